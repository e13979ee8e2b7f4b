// The widget host with a provider of the test's own: which stored widgets come back and
// where, when timelines are asked for and shown (on a clock that runs fast), how reload
// requests from other processes are coalesced, and the widgets a user adds and removes.

#include "platform/BundleInfo.h"
#include "platform/LoginItems.h"
#include "platform/UserDefaults.h"
#include "platform/WidgetCenter.h"
#include "platform/intents/INExtension.h"
#include "platform/intents/INOptionsProviding.h"
#include "platform/widgetkit/WidgetConfigurationDialog.h"
#include "platform/widgetkit/WidgetHost.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QPointer>
#include <QPushButton>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QContextMenuEvent>
#include <QApplication>
#include <QMutex>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

using dt::test::spinFor;
using dt::test::waitUntil;
using namespace platform::widgetkit;

namespace {

// The only kind the host is declared with. Stored records and reload calls with any other kind are
// dropped.
const QString kKind = "com.example.Clock";

// An entry carrying only a label; content and shownText cast to it to read what the host shows.
class TextEntry : public TimelineEntry {
public:
    TextEntry(QDateTime date_, QString text_) : TimelineEntry(std::move(date_)), text(std::move(text_)) {}
    QString text;
};

// Answers timelines from a worker thread, as a provider waiting on the network does.
class WorkerProvider : public TimelineProvider {
public:
    // Set by the fixture to its fast clock, so entry dates and the host's timers share one time.
    std::function<QDateTime()> now;
    // The timeline of the n-th request (from 1); by default one entry 15 minutes ahead.
    std::function<Timeline(int n)> make = [this](int n) {
        // With atEnd, the host asks again once the single entry's date passes. Each request leads
        // to the next, so timeline 1, 2 and 3 appear 15 clock minutes apart.
        return Timeline({std::make_shared<TextEntry>(now().addSecs(15 * 60), QString("timeline %1").arg(n))},
                        TimelineReloadPolicy::atEnd());
    };
    // Sleep on the worker before completing; tests raise it to keep a request outstanding while
    // something else happens.
    int answerDelayMs = 20;
    // Counts getTimeline calls across all widgets; make receives the count after incrementing, so
    // its n starts at 1.
    int requests = 0;
    // The intent JSON of each getTimeline call, in call order.
    QList<QJsonObject> configurations;

    Entry placeholder(const TimelineProviderContext&) override
    {
        // Dated now; it is what a widget shows before any timeline arrives.
        return std::make_shared<TextEntry>(now(), "placeholder");
    }
    void getSnapshot(const platform::intents::INIntent&, const TimelineProviderContext&,
                     std::function<void(Entry)> completion) override
    {
        // Answered at once on the calling thread, unlike getTimeline.
        completion(std::make_shared<TextEntry>(now(), "snapshot"));
    }
    void getTimeline(const platform::intents::INIntent& configuration, const TimelineProviderContext&,
                     std::function<void(Timeline)> completion) override
    {
        // The host must call getTimeline on the main thread; only the completion runs elsewhere.
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        configurations << configuration.toJson();
        // The timeline is built here, on the main thread, so make can read now() and the counter
        // without locking.
        Timeline timeline = make(++requests);
        // Copied out so the worker never reads the provider's field, which a test may change
        // meanwhile.
        const int delay = answerDelayMs;
        // The completion runs on a pool thread. The host must move the result to the main thread
        // itself, which shownOnMainThread checks.
        QThreadPool::globalInstance()->start([timeline, completion, delay] {
            QThread::msleep(delay);
            completion(timeline);
        });
    }
};

class WidgetHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        // Per-user configuration written during the test goes under a temporary directory that is
        // deleted with the fixture.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        clock.start();
        provider->now = [this] { return now(); };
    }

    // now() is start plus real elapsed ms times scale, plus jumpMs. At scale 1000, 900 real ms
    // give 900000 ms, which is 15 minutes.
    QDateTime now() const { return start.addMSecs(qint64(double(clock.elapsed()) * scale) + jumpMs); }

    WidgetConfiguration declaration() const
    {
        WidgetConfiguration declared;
        declared.kind = kKind;
        declared.provider = provider;
        // The lambda gets a const this, hence the const_cast. It clears shownOnMainThread if any
        // widget is built off the main thread.
        declared.content = [this](const TimelineEntry& entry, WidgetFamily, QWidget* parent) {
            const_cast<WidgetHostTest*>(this)->shownOnMainThread &= QThread::currentThread() == qApp->thread();
            return new QLabel(static_cast<const TextEntry&>(entry).text, parent);
        };
        declared.configurationDisplayName = "Clock";
        declared.supportedFamilies = {WidgetFamily::systemMedium, WidgetFamily::systemLarge};
        return declared;
    }

    // beforeStart runs before start, so settings such as a login item apply to the widgets
    // restored at start. entryShown is connected first too, so the placeholder shown at start is
    // recorded.
    WidgetHost& startHost(const std::function<void(WidgetHost&)>& beforeStart = {})
    {
        host = std::make_unique<WidgetHost>(QList<WidgetConfiguration>{declaration()}, defaults());
        // The host's timers use the same sped-up clock and scale as the provider.
        host->setClock([this] { return now(); }, scale);
        if (beforeStart)
            beforeStart(*host);
        QObject::connect(host.get(), &WidgetHost::entryShown, [this](const QString& id) {
            // Entries that are not TextEntry are skipped.
            if (auto entry = std::dynamic_pointer_cast<const TextEntry>(host->shownEntry(id)))
                shown[id] << entry->text;
        });
        host->start();
        return *host;
    }

    QString shownText(const QString& id) const
    {
        auto entry = std::dynamic_pointer_cast<const TextEntry>(host->shownEntry(id));
        return entry ? entry->text : QString();
    }

    // The same suite is written by the tests to prepare stored widgets and read by the host.
    static platform::UserDefaults& defaults() { return platform::UserDefaults::suite("widget-host-test"); }

    // Builds one stored widget as compact JSON. kind comes from more when given, else kKind; id
    // and family always overwrite.
    static QString record(const QString& id, const QString& family, QJsonObject more = {})
    {
        more.insert("id", id);
        more.insert("kind", more.value("kind").toString(kKind));
        more.insert("family", family);
        return QString::fromUtf8(QJsonDocument(more).toJson(QJsonDocument::Compact));
    }

    QTemporaryDir config;
    QElapsedTimer clock;
    // A fixed UTC start, so clock values do not depend on the real time or time zone.
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    double scale = 1.0;
    qint64 jumpMs = 0;  // a suspend: the clock moves on while no timer runs
    std::shared_ptr<WorkerProvider> provider = std::make_shared<WorkerProvider>();
    std::unique_ptr<WidgetHost> host;
    QHash<QString, QStringList> shown;
    // Once cleared by an off-thread content call, it stays false.
    bool shownOnMainThread = true;
};

TEST_F(WidgetHostTest, AWidgetIsReloadedWhenItsEntrysDateHasPassed)
{
    scale = 1000;  // 15 minutes pass in 0.9 s
    WidgetHost& widgets = startHost();
    ASSERT_EQ(widgets.instanceIds().size(), 1) << "none stored: one medium widget";
    const QString id = widgets.instanceIds().first();
    EXPECT_EQ(widgets.instance(id)->family, WidgetFamily::systemMedium);
    EXPECT_TRUE(widgets.instance(id)->configuration.isEmpty());

    // The placeholder comes first, then each timeline's entry as it arrives.
    ASSERT_TRUE(waitUntil([&] { return shownText(id) == "timeline 1"; }));
    EXPECT_EQ(shown[id].first(), "placeholder");
    // Reaching timeline 3 takes two atEnd reloads, each about 0.9 s of real time.
    ASSERT_TRUE(waitUntil([&] { return shownText(id) == "timeline 3"; }));
    EXPECT_TRUE(shownOnMainThread) << "timelines given on a worker are shown on the main thread";
    // Exactly three timelines have shown when timeline 3 appears.
    EXPECT_EQ(shown[id].filter("timeline").size(), 3);
}

TEST_F(WidgetHostTest, LaterEntriesShowAtTheirDatesAndThePolicySetsTheNextRequest)
{
    scale = 600;  // a minute in 0.1 s
    provider->make = [this](int n) {
        const QDateTime base = now();
        QList<std::shared_ptr<const TimelineEntry>> entries;
        // Given out of order; shown by date, the first at once although it lies ahead.
        entries << std::make_shared<TextEntry>(base.addSecs(120), QString("%1 c").arg(n))
                << std::make_shared<TextEntry>(base.addSecs(30), QString("%1 a").arg(n))
                << std::make_shared<TextEntry>(base.addSecs(60), QString("%1 b").arg(n));
        // Only the first timeline sets a reload date: base + 240 s, about 0.4 s real at scale 600.
        // The second says never, which ends the requests.
        return Timeline(entries, n == 1 ? TimelineReloadPolicy::after(base.addSecs(240)) : TimelineReloadPolicy::never());
    };
    WidgetHost& widgets = startHost();
    const QString id = widgets.instanceIds().first();
    ASSERT_TRUE(waitUntil([&] { return shownText(id) == "2 c"; }));
    spinFor(600);  // an hour of the clock: "never" asks for nothing more
    EXPECT_EQ(provider->requests, 2);
    // Within each timeline, entries show in date order a, b, c, though given as c, a, b.
    EXPECT_EQ(shown[id], QStringList({"placeholder", "placeholder", "1 a", "1 b", "1 c", "2 a", "2 b", "2 c"}));
}

TEST_F(WidgetHostTest, ReloadRequestsFromOtherProcessesAreCoalescedPerWidget)
{
    // The host's exported object and the other connection share a private bus, apart from the
    // user's.
    dt::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isValid());
    // 200 ms answers keep each widget's request outstanding while the burst arrives.
    provider->answerDelayMs = 200;
    provider->make = [this](int n) {
        return Timeline({std::make_shared<TextEntry>(now(), QString("timeline %1").arg(n))}, TimelineReloadPolicy::never());
    };
    // Three stored widgets, restored in stored order.
    defaults().setStringList(WidgetHost::kInstancesKey, {record("one", "systemMedium"), record("two", "systemLarge"),
                                                         record("three", "systemMedium")});
    WidgetHost& widgets = startHost();
    ASSERT_TRUE(widgets.exportOnBus());
    QDBusConnection session = QDBusConnection::sessionBus();
    // Claims the well-known name that the reload calls address, on the connection the host
    // exported on.
    ASSERT_TRUE(session.registerService(platform::programs::kWidget));
    ASSERT_EQ(widgets.instanceIds(), QStringList({"one", "two", "three"}));
    ASSERT_TRUE(waitUntil([&] {
        return shownText("one").startsWith("timeline") && shownText("two").startsWith("timeline") &&
               shownText("three").startsWith("timeline");
    }));
    // One request per widget from start.
    ASSERT_EQ(provider->requests, 3);

    // A separate connection to the same bus, named other-process, sends as a different client.
    QDBusConnection other = QDBusConnection::connectToBus(bus.address(), "other-process");
    ASSERT_TRUE(other.isConnected());
    // send does not wait for a reply, so the 100 calls below reach the host back to back.
    auto call = [&](const QString& kind) {
        QDBusMessage message = QDBusMessage::createMethodCall(platform::programs::kWidget, platform::WidgetCenter::kObjectPath,
                                                              platform::WidgetCenter::kInterface,
                                                              platform::WidgetCenter::kReloadMethod);
        message << kind;
        other.send(message);
    };
    // Other kinds, a kind of 10,000 characters: nothing.
    call("com.example.Other");
    call(QString(10000, 'k'));
    // Kind matching is case-sensitive, so the upper-cased kind must reload nothing.
    call(kKind.toUpper());
    spinFor(500);
    EXPECT_EQ(provider->requests, 3);

    // Each widget already has 1 request from start. The 100 calls must add at least one and at
    // most two, giving 2 or 3 per widget.
    for (int i = 0; i < 100; ++i)
        call(kKind);
    ASSERT_TRUE(waitUntil([&] { return provider->requests >= 6; }));
    spinFor(1000);
    for (const QString& id : widgets.instanceIds()) {
        EXPECT_GE(widgets.timelineRequests(id), 2) << id.toStdString();
        EXPECT_LE(widgets.timelineRequests(id), 3) << id.toStdString() << ": at most two for the burst";
    }
    // Drops the extra connection and the name, so later tests on the bus start without them.
    QDBusConnection::disconnectFromBus("other-process");
    session.unregisterService(platform::programs::kWidget);
}

TEST_F(WidgetHostTest, EachStoredWidgetIsReadOnItsOwn)
{
    QJsonObject starred{{"type", QJsonObject{{"identifier", "Starred"}, {"displayString", "Starred"}}}};
    QJsonObject wrongTyped = starred;
    // Same as starred plus account as a number; the provider must get this configuration with
    // account removed, equal to starred.
    wrongTyped.insert("account", 5);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    struct Row {
        const char* name;
        QString text;
        bool kept;
    };
    // Kept rows must load in this order. Unreadable or wrongly typed records, unknown kinds or
    // families, and a repeated id ("placed") are dropped.
    const std::vector<Row> rows{
        {"a placed medium widget", record("placed", "systemMedium", {{"x", 100}, {"y", 120}, {"configuration", starred}}), true},
        {"unreadable JSON", "{\"id\": \"broken\", \"kind\": ", false},
        {"a JSON array", "[1, 2]", false},
        {"an unknown family", record("small", "systemSmall"), false},
        {"an unknown kind", record("stranger", "systemMedium", {{"kind", "com.example.Other"}}), false},
        {"an id that is a number", "{\"id\": 7, \"kind\": \"com.example.Clock\", \"family\": \"systemMedium\"}", false},
        {"the same id again", record("placed", "systemLarge"), false},
        {"off every screen", record("lost", "systemLarge", {{"x", 99999}, {"y", -99999}}), true},
        {"a wrong-typed configuration member", record("wrong", "systemMedium", {{"configuration", wrongTyped}}), true},
        {"a configuration that is text", record("text", "systemMedium", {{"configuration", "Starred"}}), true},
        {"a position in fractions", record("half", "systemMedium", {{"x", 10.5}, {"y", 20}}), true},
    };
    QStringList stored;
    for (const Row& row : rows)
        stored << row.text;
    defaults().setStringList(WidgetHost::kInstancesKey, stored);

    WidgetHost& widgets = startHost();
    // Only the kept rows, in stored order.
    EXPECT_EQ(widgets.instanceIds(), QStringList({"placed", "lost", "wrong", "text", "half"}));
    EXPECT_EQ(widgets.instance("placed")->position, QPoint(100, 120));
    EXPECT_EQ(widgets.instance("placed")->family, WidgetFamily::systemMedium);
    const QPoint moved = *widgets.instance("lost")->position;
    // A position off every screen is moved so the whole large-sized rectangle lies in the
    // available area.
    EXPECT_TRUE(screen.contains(QRect(moved, widgetFamilySize(WidgetFamily::systemLarge)))) << "moved onto the screen";
    // Five kept widgets mean five requests. Indices below follow the restored order: placed, lost,
    // wrong, text, half.
    ASSERT_TRUE(waitUntil([&] { return provider->requests == 5; }));
    spinFor(100);
    // The configurations as the provider got them: a wrong-typed member is absent.
    EXPECT_EQ(provider->configurations.at(0), starred);
    EXPECT_EQ(provider->configurations.at(2), starred);
    // A configuration stored as text reaches the provider as an empty object.
    EXPECT_EQ(provider->configurations.at(3), QJsonObject());

    // The readable ones, as they were, are what is stored now.
    QStringList ids;
    // stringList returns an optional; value_or gives an empty list if nothing is stored. The
    // stored list now holds only the readable records.
    for (const QString& text : defaults().stringList(WidgetHost::kInstancesKey).value_or(QStringList()))
        ids << QJsonDocument::fromJson(text.toUtf8()).object().value("id").toString();
    EXPECT_EQ(ids, QStringList({"placed", "lost", "wrong", "text", "half"}));
    // The rewritten first record still parses with its original position.
    EXPECT_EQ(WidgetInstance::fromJsonText(defaults().stringList(WidgetHost::kInstancesKey)->first())->position,
              QPoint(100, 120));
}

TEST_F(WidgetHostTest, NothingReadableStoredGivesOneMediumWidgetAtTheTopRight)
{
    // Three unreadable stored values: a list whose items are not objects, a plain string and an
    // integer.
    for (const QVariant& value : {QVariant(QStringList{"not json", "[]"}), QVariant(QString("a text")), QVariant(42)}) {
        SCOPED_TRACE(value.toString().toStdString());
        defaults().setValue(WidgetHost::kInstancesKey, value);
        WidgetHost& widgets = startHost();
        ASSERT_EQ(widgets.instanceIds().size(), 1);
        const WidgetInstance only = *widgets.instance(widgets.instanceIds().first());
        EXPECT_EQ(only.family, WidgetFamily::systemMedium);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Top right with a 16 px margin, 330 being the widget width. With an area 1920 wide from x
        // 0: x = 1920 - 16 - 330 = 1574, y = top + 16.
        EXPECT_EQ(only.position, QPoint(area.right() + 1 - 16 - 330, area.top() + 16));
        EXPECT_EQ(defaults().stringList(WidgetHost::kInstancesKey)->size(), 1) << "and it is stored";
        // The host is destroyed before the next value is stored and a new host built.
        host.reset();
        spinFor(100);  // the gone host's answer arrives and is dropped
    }
}

TEST_F(WidgetHostTest, AnAddedWidgetShowsItsSnapshotAndTheLastOneTakesTheLoginItem)
{
    const QString item = "com.example.widgethost";
    WidgetHost& widgets = startHost([&](WidgetHost& made) {
        // The login item is set before start, so the restored widget enables it at start.
        made.setLoginItem(item, "Widgets", QCoreApplication::applicationFilePath());
    });
    bool quit = false;
    QObject::connect(&widgets, &WidgetHost::quitRequested, [&] { quit = true; });
    EXPECT_TRUE(platform::LoginItems::isEnabled(item)) << "the restored widget starts the host at login";
    const QString first = widgets.instanceIds().first();
    ASSERT_TRUE(waitUntil([&] { return shownText(first) == "timeline 1"; }));

    const QString large = widgets.addWidget(kKind, WidgetFamily::systemLarge);
    ASSERT_FALSE(large.isEmpty());
    EXPECT_TRUE(widgets.addWidget("com.example.Other", WidgetFamily::systemMedium).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shownText(large) == "timeline 2"; }));
    // The added large widget shows its snapshot before its timeline. Its timeline is the second
    // request overall.
    EXPECT_EQ(shown[large], QStringList({"placeholder", "placeholder", "snapshot", "timeline 2"}));
    QWidget* window = widgets.window(large);
    ASSERT_TRUE(window);
    // 330 x 350 is the window size for the large family.
    EXPECT_EQ(window->size(), QSize(330, 350));
    EXPECT_TRUE(window->windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint));
    // The new widget is placed below the first.
    EXPECT_GT(widgets.instance(large)->position->y(), widgets.instance(first)->position->y()) << "below the first";
    EXPECT_EQ(defaults().stringList(WidgetHost::kInstancesKey)->size(), 2);

    // The user's entry switched off is the user's choice: an added widget leaves it so.
    ASSERT_TRUE(platform::LoginItems::unregisterItem(item, "Widgets"));
    // Adding a widget while the entry is off must not turn it back on.
    widgets.addWidget(kKind, WidgetFamily::systemMedium);
    EXPECT_FALSE(platform::LoginItems::isEnabled(item));
    // Re-enabled so the effect of the last removal can be checked.
    ASSERT_TRUE(platform::LoginItems::registerItem(item, "Widgets", QCoreApplication::applicationFilePath()));

    // While widgets remain, removals keep the login item and do not ask to quit.
    EXPECT_TRUE(widgets.removeWidget(first));
    EXPECT_TRUE(widgets.removeWidget(widgets.instanceIds().last()));
    EXPECT_EQ(widgets.instanceIds(), QStringList{large});
    EXPECT_EQ(defaults().stringList(WidgetHost::kInstancesKey)->size(), 1);
    EXPECT_TRUE(platform::LoginItems::isEnabled(item));
    EXPECT_FALSE(quit);

    // The last removal empties the stored list, deletes the desktop entry and emits quitRequested.
    EXPECT_TRUE(widgets.removeWidget(large));
    EXPECT_TRUE(widgets.instanceIds().isEmpty());
    EXPECT_EQ(defaults().stringList(WidgetHost::kInstancesKey)->size(), 0);
    EXPECT_FALSE(QFile::exists(platform::LoginItems::userFolder() + "/" + item + ".desktop")) << "the entry is gone";
    EXPECT_TRUE(quit) << "a host without widgets ends";
}

TEST_F(WidgetHostTest, AReloadDueDuringASuspendComesWithinTheTimerLimit)
{
    WidgetHost& widgets = startHost();
    // Host timers wait at most 100 ms, so a due date passed during a jump is noticed within 100
    // ms.
    widgets.setMaximumTimerInterval(100);
    const QString id = widgets.instanceIds().first();
    ASSERT_TRUE(waitUntil([&] { return shownText(id) == "timeline 1"; }));
    spinFor(400);
    EXPECT_EQ(provider->requests, 1) << "not due yet";
    // Jumps 16 clock minutes, past the entry's 15-minute date, with no real time passing.
    jumpMs = 16 * 60 * 1000;
    EXPECT_TRUE(waitUntil([&] { return shownText(id) == "timeline 2"; }, 15000));
}

TEST_F(WidgetHostTest, TheMenuAddsAndRemovesWidgetsAndQuits)
{
    WidgetHost& widgets = startHost();
    bool quit = false;
    QObject::connect(&widgets, &WidgetHost::quitRequested, [&] { quit = true; });

    // Opens the menu of `id`'s window, notes what it offers and picks `choice`.
    QStringList offered;
    // The timer starts before the event is sent, so it fires while the menu is open. It picks the
    // choice, then closes the menu. The 100 ms spin lets the chosen action's effects run.
    auto choose = [&](const QString& id, const QString& choice) {
        offered.clear();
        QWidget* window = widgets.window(id);
        QTimer::singleShot(200, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                // Disabled actions are marked, so the expected list shows them.
                offered << action->text() + (action->isEnabled() ? "" : " (disabled)");
                if (action->text() == choice && action->isEnabled())
                    action->trigger();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), window->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(window, &event);
        spinFor(100);
    };

    const QString first = widgets.instanceIds().first();
    choose(first, "Add Large Widget");
    // All four entries are enabled even with a single widget.
    EXPECT_EQ(offered, QStringList({"Add Medium Widget", "Add Large Widget", "Remove Widget", "Quit"}))
        << "the only widget can be removed too";
    ASSERT_EQ(widgets.instanceIds().size(), 2);
    const QString large = widgets.instanceIds().last();
    EXPECT_EQ(widgets.instance(large)->family, WidgetFamily::systemLarge);
    choose(large, "Add Medium Widget");
    ASSERT_EQ(widgets.instanceIds().size(), 3);
    EXPECT_EQ(widgets.instance(widgets.instanceIds().last())->family, WidgetFamily::systemMedium);

    choose(first, "Remove Widget");
    EXPECT_EQ(offered.at(2), "Remove Widget");
    // Removal is awaited rather than checked at once.
    EXPECT_TRUE(waitUntil([&] { return widgets.instanceIds().size() == 2 && !widgets.instanceIds().contains(first); }));
    EXPECT_FALSE(quit);
    choose(large, "Quit");
    EXPECT_TRUE(quit);
    // Quit only emits quitRequested; both stored widgets remain.
    EXPECT_EQ(defaults().stringList(WidgetHost::kInstancesKey)->size(), 2);

    quit = false;
    choose(large, "Remove Widget");
    choose(widgets.instanceIds().first(), "Remove Widget");
    EXPECT_TRUE(waitUntil([&] { return widgets.instanceIds().isEmpty(); }));
    // Removing the remaining two through the menu emits quitRequested again.
    EXPECT_TRUE(quit) << "the last widget removed ends the host";
}

// The clock's own options handler: time zones, asked for by parameter name.
class ZoneHandler : public platform::intents::INExtension, public platform::intents::INOptionsProviding {
public:
    // Counts option requests, for any parameter.
    int asked = 0;
    void provideOptionsCollection(const QString& parameter, const platform::intents::INIntent&,
                                  Completion completion) override
    {
        ++asked;
        using platform::intents::INObject;
        // Only "zone" gets options; any other parameter is answered with no collection and no
        // error.
        if (parameter == "zone")
            completion(platform::intents::INObjectCollection<INObject>(
                           QList<INObject>{INObject("UTC", "UTC"), INObject("Paris", "Paris")}),
                       std::nullopt);
        else
            completion(std::nullopt, std::nullopt);
    }
};

TEST_F(WidgetHostTest, DoneAsksForTheNewConfigurationAndDropsAnswersToTheOldOne)
{
    // 400 ms answers keep the reload below outstanding when Done is pressed.
    provider->answerDelayMs = 400;
    const QJsonObject utc{{"zone", QJsonObject{{"identifier", "UTC"}, {"displayString", "UTC"}}}};
    defaults().setStringList(WidgetHost::kInstancesKey,
                             {record("one", "systemMedium", {{"configuration", utc}}), record("two", "systemLarge")});
    ZoneHandler handler;
    WidgetConfiguration declared = declaration();
    // One intent parameter, "zone", labelled "Time Zone"; the dialog shows a combo box for it.
    declared.intentDefinition = {"Clock", {{"zone", "Time Zone"}}};
    host = std::make_unique<WidgetHost>(QList<WidgetConfiguration>{declared}, defaults());
    host->setClock([this] { return now(); }, scale);
    // editWidget fills the dialog's choices by asking this handler.
    host->setIntentsExtension(&handler);
    QObject::connect(host.get(), &WidgetHost::entryShown, [this](const QString& id) {
        if (auto entry = std::dynamic_pointer_cast<const TextEntry>(host->shownEntry(id)))
            shown[id] << entry->text;
    });
    host->start();
    ASSERT_TRUE(waitUntil(
        [&] { return shownText("one").startsWith("timeline") && shownText("two").startsWith("timeline"); }));
    const int before = provider->requests;

    // A reload is still out when the user presses Done.
    host->reloadTimelines(kKind);
    QPointer<WidgetConfigurationDialog> dialog = qobject_cast<WidgetConfigurationDialog*>(host->editWidget("one"));
    ASSERT_TRUE(dialog);
    // Opening the dialog asked once, for the zone options.
    EXPECT_EQ(handler.asked, 1);
    QComboBox* zone = dialog->comboBox("zone");
    ASSERT_EQ(zone->count(), 2);
    // Preselected from the widget's stored configuration.
    EXPECT_EQ(zone->currentText(), "UTC");
    zone->setCurrentIndex(1);
    dialog->doneButton()->click();
    // Done stores the new configuration and requests a timeline with it before click returns.
    EXPECT_EQ(host->instance("one")->configuration.value("zone").toObject().value("identifier"), "Paris");
    EXPECT_EQ(provider->configurations.last().value("zone").toObject().value("identifier"), "Paris");
    // newest is the label of the request made for Paris. The answer to the earlier reload for
    // "one" must not replace it.
    const QString newest = QString("timeline %1").arg(provider->requests);
    ASSERT_TRUE(waitUntil([&] { return shownText("one") == newest; }));
    // Longer than the 400 ms answer delay, so any late answer to the old request has arrived.
    spinFor(600);
    EXPECT_EQ(shownText("one"), newest);
    EXPECT_EQ(shown["one"].filter("timeline").size(), 2) << "the first, then the one for the new configuration";
    // Two requests from reloadTimelines, one for both widgets, plus one from Done.
    EXPECT_EQ(provider->requests, before + 3) << "the reload of both, then the edited one's";

    // A widget removed takes its open dialog along.
    dialog = qobject_cast<WidgetConfigurationDialog*>(host->editWidget("two"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(host->removeWidget("two"));
    // The QPointer turns null because removing the widget deleted its dialog.
    EXPECT_TRUE(dialog.isNull());
}

}  // namespace
