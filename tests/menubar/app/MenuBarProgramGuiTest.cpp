// menubartovra as a user runs it, on a desktop with a window manager and a tray, a session
// bus, keyring and home of the test's own and a fake-Drive account signed in: the icon docks
// and a click opens the popover with the Recent files, one program per session, SIGTERM ends
// it, URLs over the bus, the quick-search hot key re-registered on DriveTovra's notice, and
// Return on a shortcut in the panel opening its target. On a status-notifier host the
// popover hangs from the point of the click that opened it.
// With DriveTovra's settings pane in this process: clearing the shortcut lets the key go, a
// key a second program on the display holds shows there as taken, and the login switch turned
// off lets the key go while the program runs on.

#include "HotKeyPeerProcess.h"
#include "googleapi/DriveStrings.h"
#include "googleapi/EndpointSettings.h"
#include "platform/BundleInfo.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LoginItems.h"
#include "platform/UrlSchemeHandoff.h"
#include "platform/UserDefaults.h"
#include "settings/KeyCombo.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifications.h"
#include "settings/SettingsPanelOpenAtLogin.h"
#include "settings/ShortcutRecorderStorageModel.h"
#include "settings/ShortcutRecorderViewModel.h"
#include "settings/VirtualKeyCodes.h"
#include "settings/ui/ClearButton.h"
#include "settings/ui/KQShortcutRecorder.h"
#include "settings/ui/KeyView.h"
#include "settings/ui/SettingsPanel.h"
#include "settings/ui/SettingsPanelShortcutRecorderView.h"
#include "settings/ui/SettingsSwitch.h"
#include "tests/menubar/app/StatusNotifierWatcher.h"
#include "tests/support/NextTurn.h"
#include "tests/widget/CompanionProgramFixture.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <functional>
#include <iostream>
#include <memory>

using dt::test::nextTurn;
using dt::test::spinFor;
using dt::test::waitUntil;


namespace {

using menubartest::StatusNotifierWatcher;

const KeyCombo kControlShiftK{40, KeyCombo::commandFlag | KeyCombo::shiftFlag};
const KeyCombo kControlShiftJ{38, KeyCombo::commandFlag | KeyCombo::shiftFlag};

class MenuBarProgramTest : public dt::test::widget::CompanionProgramTest {
protected:
    void SetUp() override
    {
        CompanionProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        // The program says so after each grab of its hot key, at its start too.
        ASSERT_TRUE(platform::DistributedNotificationCenter::addObserver(
            QString::fromLatin1(SettingsNotifications::kShortcutRegistered),
            QString::fromLatin1(platform::programs::kMenuBarApplication), &answers, [this] { ++grabs; }));
    }

    void TearDown() override
    {
        stopPrograms();
        if (tray.state() != QProcess::NotRunning) {
            tray.terminate();
            tray.waitForFinished(5000);
        }
        tearDown();
    }

    void startTray()
    {
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                              "--height", "28", "--SetDockType", "true", "--SetPartialStrut", "true"});
        ASSERT_TRUE(tray.waitForStarted());
    }

    QProcess& start(const QString& path = DT_MENUBAR_PATH) { return startProgram(path); }

    // menubartovra takes its key only while it starts at login, as the settings pane shows.
    static void startAtLogin()
    {
        ASSERT_TRUE(platform::LoginItems::registerItem(SettingsPanelOpenAtLogin::identifier(), "Menubar Tovra",
                                                       DT_MENUBAR_PATH));
    }

    // The docked icon is the program's one small window; the popover and the panel are large.
    static std::optional<WId> iconWindow(const QProcess& program)
    {
        for (WId window : visibleWindows(program)) {
            const QRect frame = geometry(window);
            if (frame.width() > 0 && frame.width() <= 64 && frame.height() <= 64)
                return window;
        }
        return std::nullopt;
    }

    static QList<WId> largeWindows(const QProcess& program)
    {
        QList<WId> large;
        for (WId window : visibleWindows(program)) {
            if (geometry(window).width() > 64)
                large << window;
        }
        return large;
    }

    static bool xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start("xdotool", arguments);
        return tool.waitForFinished(5000) && tool.exitCode() == 0;
    }

    static void store(const KeyCombo& combo)
    {
        platform::UserDefaults::shared().setData("quicksearch", combo.toJson());
    }

    // DriveTovra's notice that the shortcut changed; a program that heeds it grabs anew and says so.
    void postShortcutDidChange(bool heeded)
    {
        const int before = grabs;
        ASSERT_TRUE(platform::DistributedNotificationCenter::post(
            QString::fromLatin1(SettingsNotifications::kShortcutDidChange)));
        if (heeded)
            ASSERT_TRUE(waitUntil([&] { return grabs > before; })) << "the program grabbed the stored key";
        else
            spinFor(500);  // the program would grab now
    }

    // Whether the keys bring up a large window of the program; Escape closes the panel again.
    // A key that must not show the panel is given a few seconds to show it anyway; one that
    // must show it, as long as a loaded machine needs.
    static constexpr int kNotShownMs = 3000;
    bool keysShowPanel(const QProcess& program, const QString& keys, qsizetype before, int boundMs = 15000)
    {
        xdotool({"key", keys});
        const bool shown = waitUntil([&] { return largeWindows(program).size() > before; }, boundMs);
        if (shown) {
            xdotool({"key", "Escape"});
            waitUntil([&] { return largeWindows(program).size() == before; }, 15000);
        }
        return shown;
    }

    // A status-notifier host's watcher on the test's bus: Qt then shows the program's icon as
    // an item there.
    static bool watch(StatusNotifierWatcher& watcher)
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        return session.registerObject("/StatusNotifierWatcher", &watcher,
                                      QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties) &&
               session.registerService("org.kde.StatusNotifierWatcher");
    }

    // The host's click at `point` on the item registered as `entry` (its service, then its path
    // when it gave one).
    static QDBusMessage activate(const QString& entry, QPoint point)
    {
        const qsizetype slash = entry.indexOf('/');
        const QString service = slash < 0 ? entry : entry.left(slash);
        const QString path = slash < 0 ? QString("/StatusNotifierItem") : entry.mid(slash);
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, "org.kde.StatusNotifierItem", "Activate");
        call << point.x() << point.y();
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }

    QProcess tray;
    QObject answers;
    int grabs = 0;
};

TEST_F(MenuBarProgramTest, TheIconDocksAClickOpensThePopoverOneProgramPerSessionAndSigtermEndsIt)
{
    const QString ann = uniqueEmail("ann");
    seedAccount(ann);
    addOpened(ann, "Quarterly report", 10, {{"mimeType", "application/vnd.google-apps.document"}});
    addOpened(ann, "Holiday photos", 60, {{"mimeType", "image/jpeg"}});
    addOpened(ann, "Minutes.pdf", 120, {{"mimeType", "application/pdf"}});

    // Started before any tray: it runs on and docks once the tray comes.
    QProcess& program = start();
    // Under a loaded machine the program may take a while to say so; it says it once.
    QString early;
    waitUntil([&] {
        early += QString::fromUtf8(program.readAllStandardError());
        return early.contains("no system tray") || program.state() != QProcess::Running;
    }, 20000);
    spinFor(500);
    early += QString::fromUtf8(program.readAllStandardError());
    ASSERT_EQ(program.state(), QProcess::Running) << early.toStdString();
    EXPECT_EQ(early.count("no system tray"), 1) << early.toStdString();
    startTray();
    std::optional<WId> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = iconWindow(program)).has_value(); }, 20000)) << "the icon docks";
    // The tray maps the icon before it moves it into its strip: click it once it is there.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect strip(screen.right() - 119, screen.top(), 120, 28);
    QRect iconFrame;
    ASSERT_TRUE(waitUntil([&] { return strip.contains(iconFrame = geometry(*icon)); }, 10000))
        << "the icon in the tray's strip, not at " << iconFrame.x() << "," << iconFrame.y();
    EXPECT_TRUE(xdotool({"mousemove", QString::number(iconFrame.center().x()), QString::number(iconFrame.center().y())}));
    EXPECT_TRUE(xdotool({"click", "1"}));
    QList<WId> popover;
    ASSERT_TRUE(waitUntil([&] { return (popover = largeWindows(program)).size() == 1; }, 10000)) << "the popover";
    const QRect frame = geometry(popover.first());
    EXPECT_GE(frame.top(), iconFrame.top()) << "under the icon";
    // The popover asks for the account's Recent list as it opens.
    EXPECT_TRUE(waitUntil([&] { return listRequests(ann) > 0; }, 10000)) << "the popover lists the account";
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(DT_SCREENSHOT_DIR "/menubartovra-popover.png");

    // A second click closes it.
    EXPECT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return largeWindows(program).isEmpty(); }, 15000));

    // Three quick clicks count as three, though two of them make a double click: it ends open.
    // (Whether the popover is mapped between them depends on how soon the window manager maps
    // it, so only where it ends is looked at.)
    EXPECT_TRUE(xdotool({"click", "--repeat", "3", "--delay", "50", "1"}));
    EXPECT_TRUE(waitUntil([&] { return largeWindows(program).size() == 1; }, 15000)) << "open after three clicks";
    EXPECT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return largeWindows(program).isEmpty(); }, 15000)) << "closed by the next click";

    QProcess& second = start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(program.state(), QProcess::Running);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().right(4000).toStdString();
}

TEST_F(MenuBarProgramTest, WithAStatusNotifierHostItsItemRegistersAndActivateOpensThePopover)
{
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(watch(watcher));
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 20000)) << "the item registers";
    const QDBusMessage reply = activate(watcher.registered.first(), QPoint(10, 10));
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(waitUntil([&] { return largeWindows(program).size() == 1; }, 10000)) << "the popover";
}

// A status-notifier host tells nothing of where the icon is: the popover hangs from the point
// of the click that opened it, below it or above it, and keeps that edge there as its height
// changes with the pointer inside it, whole on the screen.
TEST_F(MenuBarProgramTest, OnAStatusNotifierHostThePopoverKeepsTheEdgeAtTheClickAsItsHeightChanges)
{
    // Sorted first, the empty account is the one shown.
    const QString empty = uniqueEmail("empty");
    const QString full = uniqueEmail("full");
    seedAccount(empty);
    seedAccount(full);
    for (const char* name : {"Plan one", "Plan two", "Plan three"})
        addOpened(full, name, 10);
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(watch(watcher));
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return !watcher.registered.isEmpty(); }, 20000)) << "the item registers";

    // Where its parts sit, from its top left: the account picker, the Recent and Search
    // categories and the search field under them.
    const QPoint picker(100, 26), recent(47, 68), search(256, 68), field(150, 117);
    const auto popover = [&] {
        const QList<WId> large = largeWindows(program);
        return large.size() == 1 ? geometry(large.first()) : QRect();
    };
    const auto click = [&](QPoint part) {
        const QPoint at = popover().topLeft() + part;
        ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
        ASSERT_TRUE(xdotool({"click", "1"}));
    };
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    struct Opening {
        const char* name;
        QPoint at;
        bool bottomEdge;
        std::vector<Change> changes;
    };
    const std::vector<Opening> openings = {
        {"clicked at the bottom right, it stands on the point",
         QPoint(1500, 1170),
         true,
         {
             {"another account from its own picker",
              [&] {
                  click(picker);
                  ASSERT_TRUE(waitUntil([&] { return largeWindows(program).size() == 2; }, 10000)) << "the menu";
                  ASSERT_TRUE(xdotool({"key", "Down", "Down", "Return"}));
              }},
             {"a click on its Search category", [&] { click(search); }},
             {"typing in its search field",
              [&] {
                  click(field);
                  const int before = popover().height();
                  ASSERT_TRUE(xdotool({"type", "--delay", "15", "Plan"}));
                  // A search that found nothing is typed anew, as a user would.
                  const auto shown = [&] { return popover().height() != before; };
                  ASSERT_TRUE(waitUntil(
                      [&] {
                          if (waitUntil(shown, 3000))
                              return true;
                          xdotool({"key", "ctrl+a"});
                          xdotool({"type", "--delay", "15", "Plan"});
                          return false;
                      },
                      30000))
                      << "the results";
              }},
         }},
        {"clicked at the top, as on a top panel, it hangs from the point",
         QPoint(1500, 20),
         false,
         {
             {"a click on its Recent category", [&] { click(recent); }},
         }},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        ASSERT_TRUE(xdotool({"mousemove", QString::number(opening.at.x()), QString::number(opening.at.y())}));
        ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == opening.at; }));
        const QDBusMessage reply = activate(watcher.registered.first(), opening.at);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        QRect frame;
        ASSERT_TRUE(waitUntil([&] { return (frame = popover()).isValid(); }, 10000)) << "the popover";
        const int edge = opening.bottomEdge ? frame.bottom() : frame.top();
        EXPECT_LE(std::abs(edge - opening.at.y()), 1) << "at the point, not " << edge;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const Change& change : opening.changes) {
            SCOPED_TRACE(change.name);
            const int height = popover().height();
            change.make();
            EXPECT_TRUE(waitUntil(
                [&] {
                    frame = popover();
                    return frame.height() != height && (opening.bottomEdge ? frame.bottom() : frame.top()) == edge &&
                           screen.contains(frame);
                },
                10000))
                << "the popover at " << frame.top() << ".." << frame.bottom() << ", " << height << " high before, "
                << "opened at " << edge << " with the pointer at " << QCursor::pos().y();
        }
        ASSERT_TRUE(xdotool({"key", "Escape"}));
        ASSERT_TRUE(waitUntil([&] { return largeWindows(program).isEmpty(); }, 10000));
    }
}

TEST_F(MenuBarProgramTest, WithDriveTovraRunningTheHotKeyIsStillThisPrograms)
{
    startAtLogin();
    store(kControlShiftK);
    QProcess& main = start(DT_DRIVETOVRA_PATH);
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(main).isEmpty(); }, 30000)) << "DriveTovra's window";
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                           QString::fromLatin1(platform::programs::kMenuBarApplication)); },
                          15000));
    ASSERT_TRUE(waitUntil([&] { return grabs > 0; }, 15000)) << "the program grabbed its hot key";
    EXPECT_TRUE(keysShowPanel(program, "ctrl+shift+k", 0)) << "DriveTovra holds no grab of it";
    EXPECT_EQ(main.state(), QProcess::Running);
}

TEST_F(MenuBarProgramTest, URLsOfItsSchemeOnlyAreTakenOverTheBus)
{
    QProcess& program = start();
    QDBusInterface handoff(QString::fromLatin1(platform::programs::kMenuBarApplication),
                           platform::UrlSchemeHandoff::kObjectPath, platform::UrlSchemeHandoff::kInterface);
    ASSERT_TRUE(waitUntil([&] { return handoff.isValid(); }, 15000));
    struct Row {
        const char* name;
        const char* url;
        bool taken;
    };
    const std::vector<Row> rows = {
        {"reloaduser", "com.quandelmorrix.menubargtovra:action?reloaduser", true},
        {"another query of the scheme", "com.quandelmorrix.menubargtovra:action?open", true},
        {"the main application's scheme", "com.quandelmorrix.gtovra:action?reloaduser", false},
        {"a web address", "https://example.com/?reloaduser", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QDBusReply<bool> reply = handoff.call("OpenURL", QString::fromLatin1(row.url));
        ASSERT_TRUE(reply.isValid()) << reply.error().message().toStdString();
        EXPECT_EQ(reply.value(), row.taken);
    }
    spinFor(1500);
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(MenuBarProgramTest, TheStoredHotKeyShowsThePanelAndOnlyDriveTovrasNoticeChangesIt)
{
    startTray();
    startAtLogin();
    store(kControlShiftK);
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return iconWindow(program).has_value(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return grabs > 0; }, 15000)) << "the program grabbed its hot key";
    EXPECT_TRUE(keysShowPanel(program, "ctrl+shift+k", 0));

    // Also while the popover is open.
    const QRect iconFrame = geometry(*iconWindow(program));
    xdotool({"mousemove", QString::number(iconFrame.center().x()), QString::number(iconFrame.center().y())});
    xdotool({"click", "1"});
    QList<WId> popover;
    ASSERT_TRUE(waitUntil([&] { return (popover = largeWindows(program)).size() == 1; }, 10000));
    xdotool({"key", "ctrl+shift+k"});
    // The panel takes the activation, which may close the attached popover.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<WId> large = largeWindows(program);
            return std::any_of(large.begin(), large.end(), [&](WId window) { return window != popover.first(); });
        },
        15000))
        << "the panel over the open popover";
    xdotool({"key", "Escape"});
    waitUntil([&] { return largeWindows(program).size() <= 1; }, 15000);  // the panel closed
    xdotool({"mousemove", "20", "400"});
    xdotool({"click", "1"});
    waitUntil([&] { return largeWindows(program).isEmpty(); }, 15000);

    // A notice from a process that is not DriveTovra changes nothing.
    store(kControlShiftJ);
    postShortcutDidChange(false);
    EXPECT_FALSE(keysShowPanel(program, "ctrl+shift+j", 0, kNotShownMs)) << "an impostor's notice";
    EXPECT_TRUE(keysShowPanel(program, "ctrl+shift+k", 0));

    // From the owner of DriveTovra's name the new key works at once and the old one is let go.
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(QString::fromLatin1(platform::programs::kMainApplication)));
    postShortcutDidChange(true);
    EXPECT_TRUE(keysShowPanel(program, "ctrl+shift+j", 0));
    EXPECT_FALSE(keysShowPanel(program, "ctrl+shift+k", 0, kNotShownMs));
    QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(platform::programs::kMainApplication));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
}

// Whether a second program could grab the combination now; it lets go at once.
bool isFree(const KeyCombo& combo)
{
    dt::test::HotKeyPeerProcess probe;
    return probe.start(*VirtualKeyCodes::xKeycode(combo.keyCode), VirtualKeyCodes::xModifiers(combo.carbonModifiers())) ==
           "granted";
}

TEST_F(MenuBarProgramTest, SettingsShowsAKeyAnotherProgramHoldsAndClearingLetsTheKeyGo)
{
    // This process stands for DriveTovra: it records, and only menubartovra grabs.
    ShortcutRecorderStorageModel::setRegistersHotKeys(false);
    const QString mainName = QString::fromLatin1(platform::programs::kMainApplication);
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(mainName));
    startAtLogin();
    const KeyCombo controlAltK{40, KeyCombo::commandFlag | KeyCombo::optionFlag};
    dt::test::HotKeyPeerProcess holder;
    ASSERT_EQ(holder.start(*VirtualKeyCodes::xKeycode(controlAltK.keyCode),
                           VirtualKeyCodes::xModifiers(controlAltK.carbonModifiers())),
              "granted");

    store(kControlShiftJ);
    QProcess& program = start();
    // Probing while the program starts would race its grab: the probe's own short grab makes
    // the program's fail. Its notice says it is done.
    ASSERT_TRUE(waitUntil([&] { return grabs > 0; }, 20000)) << "menubartovra grabbed the stored key";
    ASSERT_FALSE(isFree(kControlShiftJ)) << "menubartovra holds the stored key";
    auto pane = std::make_unique<SettingsPanel>(DT_MENUBAR_PATH);
    pane->show();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    SettingsPanelShortcutRecorderView* row = pane->shortcutRow();
    KQShortcutRecorder* recorder = row->recorder();
    ASSERT_TRUE(row->isEnabled());
    EXPECT_EQ(recorder->model()->displayedText(), "Shift+Ctrl+J");

    // Clearing: the key is every program's again, without a restart.
    QTest::mouseClick(recorder->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return isFree(kControlShiftJ); }, 10000)) << "menubartovra let the key go";
    EXPECT_EQ(program.state(), QProcess::Running);

    // Recording a key the other program holds: the pane says so.
    QTest::mouseClick(recorder->keyView(), Qt::LeftButton, {}, QPoint(20, 12));
    ASSERT_TRUE(waitUntil([&] { return recorder->model()->isRecording(); }, 15000));
    QTest::keyPress(recorder->keyView(), Qt::Key_Control);
    QTest::keyPress(recorder->keyView(), Qt::Key_Alt, Qt::ControlModifier);
    QTest::keyClick(recorder->keyView(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorder->model()->keyCombo(), controlAltK);
    EXPECT_EQ(recorder->model()->displayedText(), "Ctrl+Alt+K");
    const QString taken = "Another program uses this shortcut, so it does nothing. Choose another one.";
    ASSERT_TRUE(waitUntil([&] { return row->statusLabel()->isVisible() && row->statusLabel()->text() == taken; }, 10000))
        << row->statusLabel()->text().toStdString();
    ASSERT_TRUE(nextTurn()) << "the pane laid out with the status line";
    EXPECT_TRUE(pane->grab().save(DT_SCREENSHOT_DIR "/settings-shortcut-taken.png"));

    // A pane opened later asks menubartovra, which grabs nothing anew to answer.
    pane = std::make_unique<SettingsPanel>(DT_MENUBAR_PATH);
    pane->show();
    EXPECT_TRUE(waitUntil([&] { return pane->shortcutRow()->statusLabel()->isVisible(); }, 10000));
    EXPECT_EQ(pane->shortcutRow()->statusLabel()->text(), taken);

    // Clearing a taken key: nothing is left to say.
    QTest::mouseClick(pane->shortcutRow()->recorder()->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(pane->shortcutRow()->statusLabel()->isVisible());
    QDBusConnection::sessionBus().unregisterService(mainName);
    ShortcutRecorderStorageModel::setRegistersHotKeys(true);
}

TEST_F(MenuBarProgramTest, TheLoginSwitchTurnedOffLetsTheKeyGoAtOnceAndTurnedOnTakesItAgain)
{
    // This process stands for DriveTovra's settings pane.
    ShortcutRecorderStorageModel::setRegistersHotKeys(false);
    const QString mainName = QString::fromLatin1(platform::programs::kMainApplication);
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(mainName));
    startAtLogin();
    store(kControlShiftK);
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return grabs > 0; }, 20000)) << "menubartovra grabbed the stored key";
    EXPECT_TRUE(keysShowPanel(program, "ctrl+shift+k", 0));

    const int started = grabs;
    auto pane = std::make_unique<SettingsPanel>(DT_MENUBAR_PATH);
    pane->show();
    // menubartovra answers the pane's question as it opens.
    ASSERT_TRUE(waitUntil([&] { return grabs > started; }, 10000));
    ASSERT_TRUE(pane->loginSwitch()->isChecked());
    EXPECT_FALSE(pane->nextLoginLabel()->isVisible()) << "menubartovra runs already";

    // Off: the key is shown greyed, and it no longer opens the panel.
    const int asked = grabs;
    QTest::mouseClick(pane->loginSwitch(), Qt::LeftButton);
    ASSERT_FALSE(pane->loginSwitch()->isChecked());
    ASSERT_FALSE(pane->shortcutRow()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return grabs > asked; }, 10000)) << "menubartovra heard of the switch";
    EXPECT_TRUE(isFree(kControlShiftK)) << "menubartovra let the key go";
    EXPECT_FALSE(keysShowPanel(program, "ctrl+shift+k", 0, kNotShownMs));
    EXPECT_EQ(program.state(), QProcess::Running) << "it runs on until the user quits it";

    // On again: the key works at once.
    const int off = grabs;
    QTest::mouseClick(pane->loginSwitch(), Qt::LeftButton);
    ASSERT_TRUE(pane->loginSwitch()->isChecked());
    ASSERT_TRUE(waitUntil([&] { return grabs > off; }, 10000));
    EXPECT_TRUE(keysShowPanel(program, "ctrl+shift+k", 0));
    EXPECT_FALSE(pane->nextLoginLabel()->isVisible());
    QDBusConnection::sessionBus().unregisterService(mainName);
    ShortcutRecorderStorageModel::setRegistersHotKeys(true);
}

// The pane open while menubartovra starts (the user launched it): the note that it starts at
// the next log-in goes once the program answers, holding the key.
TEST_F(MenuBarProgramTest, TheNextLogInNoteGoesWhenTheProgramStartsWhileSettingsIsOpen)
{
    // This process stands for DriveTovra's settings pane.
    ShortcutRecorderStorageModel::setRegistersHotKeys(false);
    const QString mainName = QString::fromLatin1(platform::programs::kMainApplication);
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(mainName));
    startAtLogin();
    store(kControlShiftK);
    auto pane = std::make_unique<SettingsPanel>(DT_MENUBAR_PATH);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    ASSERT_TRUE(pane->nextLoginLabel()->isVisible()) << "menubartovra does not run yet";

    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return grabs > 0; }, 20000)) << "menubartovra grabbed the stored key";
    EXPECT_TRUE(waitUntil([&] { return !pane->nextLoginLabel()->isVisible(); }, 10000));
    EXPECT_TRUE(keysShowPanel(program, "ctrl+shift+k", 0)) << "the key works now, not at the next log-in";
    QDBusConnection::sessionBus().unregisterService(mainName);
    ShortcutRecorderStorageModel::setRegistersHotKeys(true);
}

TEST_F(MenuBarProgramTest, ReturnOnAShortcutInQuickSearchOpensItsTargetInTheChosenBrowser)
{
    const QString email = uniqueEmail("quick");
    seedAccount(email);
    const QString plan = server.addFile(email, QJsonObject{{"name", "Plan"},
                                                           {"mimeType", "application/vnd.google-apps.document"},
                                                           {"parents", QJsonArray{"root"}}});
    server.addFile(email, QJsonObject{{"name", "Plan shortcut"},
                                      {"mimeType", QString(googleapi::kShortcutMimeType)},
                                      {"parents", QJsonArray{"root"}},
                                      {"shortcutDetails", QJsonObject{{"targetId", plan}}}});
    platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot, server.baseUrl().toString());
    // The browser chosen in the settings, installed where the program looks: it records what it is handed.
    const QString log = home.filePath("browser.log");
    const QString script = home.filePath("browser.sh");
    QFile program(script);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(log).toUtf8());
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(home.filePath("data/applications")));
    QFile entry(home.filePath("data/applications/dt-test-chosen-browser.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QString("[Desktop Entry]\nType=Application\nName=Chosen\nExec=%1 %u\n").arg(script).toUtf8());
    entry.close();
    platform::UserDefaults::shared().setString(QString::fromLatin1(SettingsKeys::kWebBrowser),
                                               "dt-test-chosen-browser.desktop");
    const auto received = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };

    startAtLogin();
    store(kControlShiftK);
    QProcess& menubar = start();
    ASSERT_TRUE(waitUntil([&] { return grabs > 0; }, 20000)) << "the program grabbed its hot key";
    xdotool({"key", "ctrl+shift+k"});
    QList<WId> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = largeWindows(menubar)).size() == 1; }, 15000)) << "the panel";
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "Plan"}));
    // The panel grows to show results. A search made before the program had the account's
    // files found nothing: the term is typed anew, as a user would.
    const auto resultsShown = [&] { return geometry(panel.first()).height() > 200; };
    ASSERT_TRUE(waitUntil(
        [&] {
            if (resultsShown())
                return true;
            xdotool({"key", "BackSpace"});
            xdotool({"type", "n"});
            return waitUntil(resultsShown, 2000);
        },
        30000))
        << "the results";
    // "Plan" comes first and is selected; Down goes to the shortcut.
    ASSERT_TRUE(xdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return !received().isEmpty(); }, 20000)) << "nothing reached the chosen browser";
    EXPECT_EQ(received().toStdString(), (server.baseUrl().toString() + "/open?id=" + plan).toStdString());
}

}  // namespace
