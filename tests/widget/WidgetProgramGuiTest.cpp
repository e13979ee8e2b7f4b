// drivetovra-widgets as a user runs it, on a desktop with a window manager, a session bus,
// keyring and home of the test's own and a fake-Drive account signed in: the widget at the
// top right with the account's Recent files, one host per session, a dragged widget back
// where it was left at the next start, and stored widgets another program spoiled.

#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "platform/widgetkit/WidgetHost.h"
#include "platform/widgetkit/WidgetInstance.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/widget/WidgetAccountsFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <iostream>
#include <memory>

using dt::test::spinFor;
using dt::test::waitUntil;
using platform::widgetkit::WidgetHost;
using platform::widgetkit::WidgetInstance;

namespace {

class WidgetProgramTest : public ::testing::Test, public dt::test::widget::WidgetAccounts {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) << "needs an X display";
        ASSERT_TRUE(bus.isValid());
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(keyring.start(bus.address(), home.filePath("keyring"), home.filePath("run")));
        setUp();
    }

    void TearDown() override
    {
        for (auto& program : programs) {
            if (::testing::Test::HasFailure())
                std::cerr << program->readAllStandardError().right(4000).toStdString();
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
        }
        tearDown();
    }

    QProcess& start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        programs.push_back(std::make_unique<QProcess>());
        QProcess& program = *programs.back();
        program.setProcessEnvironment(env);
        program.start(DT_WIDGETS_PATH, {});
        EXPECT_TRUE(program.waitForStarted(10000));
        return program;
    }

    static QList<WId> visibleWindows(const QProcess& program)
    {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program.processId())});
        search.waitForFinished(5000);
        QList<WId> windows;
        for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                windows << WId(line.trimmed().toULongLong());
        }
        return windows;
    }

    static QList<WId> waitForWindows(const QProcess& program, qsizetype count)
    {
        QList<WId> windows;
        waitUntil([&] { return (windows = visibleWindows(program)).size() >= count; }, 30000);
        return windows;
    }

    static QRect geometry(WId window)
    {
        QProcess search;
        search.start("xdotool", {"getwindowgeometry", "--shell", QString::number(window)});
        search.waitForFinished(5000);
        QMap<QString, int> values;
        for (const QString& line : QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            const QStringList pair = line.split('=');
            if (pair.size() == 2)
                values.insert(pair[0], pair[1].toInt());
        }
        return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
    }

    static void xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start("xdotool", arguments);
        tool.waitForFinished(5000);
    }

    static int whitePixels(const QImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == qRgb(255, 255, 255);
        }
        return count;
    }

    static platform::UserDefaults& hostDefaults()
    {
        return platform::UserDefaults::suite(QString::fromLatin1(platform::programs::kWidget));
    }

    static std::optional<WidgetInstance> storedInstance(qsizetype index)
    {
        const QStringList stored = hostDefaults().stringList(WidgetHost::kInstancesKey).value_or(QStringList());
        return index < stored.size() ? WidgetInstance::fromJsonText(stored.at(index)) : std::nullopt;
    }

    dt::test::PrivateSessionBus bus;
    QTemporaryDir home;
    dt::test::app::PrivateKeyring keyring;
    std::vector<std::unique_ptr<QProcess>> programs;
};

TEST_F(WidgetProgramTest, TheWidgetAtTheTopRightShowsTheRecentFilesOfTheFirstAccount)
{
    const QString ann = uniqueEmail("a-ann"), zed = uniqueEmail("z-zed");
    seedAccount(zed);
    seedAccount(ann);
    addOpened(ann, "Quarterly report", 10, {{"mimeType", "application/vnd.google-apps.document"}});
    addOpened(ann, "Holiday photos", 60, {{"mimeType", "image/jpeg"}});
    addOpened(ann, "Budget <b>2026</b>", 120, {{"mimeType", "application/vnd.google-apps.spreadsheet"}});
    addOpened(ann, "Old minutes", 600);
    addOpened(zed, "Not this account's", 1);

    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 1);
    ASSERT_EQ(windows.size(), 1) << program.readAllStandardError().toStdString();
    const QRect frame = geometry(windows.first());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(frame.size(), QSize(330, 160));
    EXPECT_EQ(frame.topRight(), QPoint(screen.right() - 16, screen.top() + 16)) << "at the top right";
    // On every desktop, below the other windows, out of the task bar and the pager.
    QProcess properties;
    properties.start("xprop", {"-id", QString::number(windows.first()), "_NET_WM_DESKTOP", "_NET_WM_STATE"});
    properties.waitForFinished(5000);
    const QString hints = QString::fromUtf8(properties.readAllStandardOutput());
    EXPECT_TRUE(hints.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << hints.toStdString();
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_BELOW"})
        EXPECT_TRUE(hints.contains(state)) << state;

    // Three white rows once the Recent list has come.
    QImage shot;
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage();
            return whitePixels(shot) > 3 * 40 * 280;
        },
        30000));
    EXPECT_GT(listRequests(ann), 0);
    EXPECT_EQ(listRequests(zed), 0) << "the account whose e-mail sorts first";
    spinFor(500);
    shot = QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage();
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/widget-recent.png"));
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(DT_BUILD_TREE "/widget-desktop.png");

    // One host per session: a second start leaves and shows nothing.
    QProcess& second = start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(visibleWindows(program).size(), 1);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().right(4000).toStdString();
}

TEST_F(WidgetProgramTest, ADraggedWidgetIsThereAgainAtTheNextStart)
{
    QProcess& first = start();
    const QList<WId> windows = waitForWindows(first, 1);
    ASSERT_EQ(windows.size(), 1);
    const QRect before = geometry(windows.first());
    spinFor(500);

    // A drag of the background, as the mouse does it.
    const QPoint grab = before.topLeft() + QPoint(6, 6);
    xdotool({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
    xdotool({"mousedown", "1"});
    // The window manager takes the move over once the program has asked it to.
    spinFor(500);
    for (int step = 1; step <= 10; ++step) {
        xdotool({"mousemove", QString::number(grab.x() - 40 * step), QString::number(grab.y() + 30 * step)});
        spinFor(30);
    }
    xdotool({"mouseup", "1"});
    QRect after;
    ASSERT_TRUE(waitUntil([&] { return (after = geometry(windows.first())).topLeft() != before.topLeft(); }))
        << "the window manager moved it";
    EXPECT_LT(after.x(), before.x() - 200);
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = storedInstance(0);
        return stored && stored->position == after.topLeft();
    })) << "the new place is stored";

    // As at logout: the program ends cleanly.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    QProcess& again = start();
    const QList<WId> restored = waitForWindows(again, 1);
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(geometry(restored.first()).topLeft(), after.topLeft());
}

TEST_F(WidgetProgramTest, SpoiledStoredWidgetsAreLeftOutAndTheRestComeBack)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString kind = platform::programs::kWidget;
    auto record = [&](const QString& id, const QString& family, int x, int y, const QString& configuration) {
        return QString(R"({"id":"%1","kind":"%2","family":"%3","x":%4,"y":%5,"configuration":%6})")
            .arg(id, kind, family)
            .arg(x)
            .arg(y)
            .arg(configuration);
    };
    hostDefaults().setStringList(WidgetHost::kInstancesKey,
                                 {record("large", "systemLarge", 40, 40, R"({"type":{"identifier":7}})"),
                                  "{ not json", record("small", "systemSmall", 400, 40, "{}"),
                                  record("far", "systemMedium", 50000, 50000, R"({"account":[]})")});
    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 2);
    ASSERT_EQ(windows.size(), 2) << program.readAllStandardError().toStdString();
    QList<QRect> frames{geometry(windows.at(0)), geometry(windows.at(1))};
    std::sort(frames.begin(), frames.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    EXPECT_EQ(frames.at(0), QRect(40, 40, 330, 350));
    EXPECT_TRUE(screen.contains(frames.at(1))) << "moved onto the screen";
    EXPECT_EQ(frames.at(1).size(), QSize(330, 160));
    ASSERT_TRUE(waitUntil([&] {
        const QStringList stored = hostDefaults().stringList(WidgetHost::kInstancesKey).value_or(QStringList());
        return stored.size() == 2 && storedInstance(0)->id == "large" && storedInstance(1)->id == "far";
    }));
    EXPECT_TRUE(screen.contains(QRect(*storedInstance(1)->position, QSize(330, 160))));
}

}  // namespace
