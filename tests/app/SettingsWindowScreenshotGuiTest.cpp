// The real program's Settings window as a person sees it: Ctrl+, over the main window opens
// it at 450 by 240 with its three boxes, the quick-search row dimmed (the menu-bar program is
// not installed beside this build) and the test browser chosen as the desktop's default. With
// menubartovra starting at login and running, and a second program holding the recorded key,
// the quick-search row reads Ctrl+Alt+K and says the key is taken. With menubartovra to start
// at login but not running, the pane says it starts at the next log-in. Escape and Ctrl+W close it.

#include "HotKeyPeerProcess.h"
#include "platform/BundleInfo.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LoginItems.h"
#include "platform/UserDefaults.h"
#include "settings/KeyCombo.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifications.h"
#include "settings/SettingsPanelOpenAtLogin.h"
#include "settings/VirtualKeyCodes.h"
#include "tests/app/PastFirstStart.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <xcb/xcb.h>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

xcb_connection_t* x11()
{
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start("xdotool", arguments);
    tool.waitForFinished(5000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The program's mapped window called `name`.
std::optional<WId> windowNamed(const QProcess& program, const QString& name)
{
    for (const QString& line : xdotool({"search", "--onlyvisible", "--pid", QString::number(program.processId())})
                                   .split('\n', Qt::SkipEmptyParts)) {
        if (xdotool({"getwindowname", line}) == name)
            return WId(line.toULongLong());
    }
    return std::nullopt;
}

QSize windowSize(WId window)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), window), nullptr);
    const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
    free(geometry);
    return size;
}

// The programs' session: `home`'s folders and the test's bus.
QProcessEnvironment sessionEnvironment(const QTemporaryDir& home, const dt::test::PrivateSessionBus& bus)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    return env;
}

// Ctrl+, over the program's main window, once the window manager lets it take the keyboard.
std::optional<WId> openSettings(const QProcess& program)
{
    std::optional<WId> main;
    if (!waitUntil([&] { return (main = windowNamed(program, "Drive Tovra")).has_value(); }, 30000))
        return std::nullopt;
    if (!waitUntil([&] {
            xdotool({"windowfocus", QString::number(*main)});
            return xdotool({"getwindowfocus"}) == QString::number(*main);
        }))
        return std::nullopt;
    xdotool({"key", "ctrl+comma"});
    std::optional<WId> settings;
    waitUntil([&] { return (settings = windowNamed(program, "Settings")).has_value(); }, 10000);
    return settings;
}

// `home` past the first start, with menubartovra to start at login and `quickSearch` recorded.
void prepareStartsAtLogin(const QTemporaryDir& home, const KeyCombo& quickSearch)
{
    ASSERT_TRUE(home.isValid());
    for (const char* folder : {"config", "data", "cache", "run"})
        ASSERT_TRUE(QDir().mkpath(home.filePath(folder)));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    ASSERT_TRUE(dt::test::app::storePastFirstStart(home.filePath("config")));
    ASSERT_TRUE(platform::LoginItems::registerItem(SettingsPanelOpenAtLogin::identifier(), "Menubar Tovra",
                                                   DT_MENUBAR_PATH));
    platform::UserDefaults::shared().setData(SettingsKeys::kQuickSearch, quickSearch.toJson());
}

TEST(SettingsWindowScreenshotTest, CtrlCommaShowsTheSettingsWindow)
{
    ASSERT_TRUE(x11()) << "needs the X display of the test session";
    dt::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isValid());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const char* folder : {"config", "data/applications", "cache", "run", "bin"})
        ASSERT_TRUE(QDir().mkpath(home.filePath(folder)));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The desktop's default browser: an entry of the test's own that records what it is given.
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(0x2a, 0x7a, 0xe2));
    ASSERT_TRUE(icon.save(home.filePath("data/test-browser.png")));
    QFile browser(home.filePath("data/applications/test-browser.desktop"));
    ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
    browser.write(("[Desktop Entry]\nType=Application\nName=Test Browser\nIcon=" + home.filePath("data/test-browser.png") +
                   "\nExec=true %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
                      .toUtf8());
    browser.close();
    QFile mimeapps(home.filePath("config/mimeapps.list"));
    ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
    mimeapps.write("[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n");
    mimeapps.close();

    const QProcessEnvironment env = sessionEnvironment(home, bus);
    ASSERT_TRUE(dt::test::app::storePastFirstStart(home.filePath("config")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(DT_DRIVETOVRA_PATH, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const std::optional<WId> settings = openSettings(program);
    ASSERT_TRUE(settings) << program.readAllStandardError().toStdString();
    EXPECT_EQ(windowSize(*settings), QSize(450, 240));

    // The program paints the pane in its own time: wait for the browser's icon in it.
    QImage window;
    int iconPixels = 0;
    waitUntil([&] {
        window = QGuiApplication::primaryScreen()->grabWindow(*settings).toImage();
        iconPixels = 0;
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 0; x < window.width(); ++x)
                iconPixels += window.pixelColor(x, y) == QColor(0x2a, 0x7a, 0xe2);
        }
        return iconPixels >= 16 * 16;
    });
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window.save(DT_BUILD_TREE "/settings-window.png"));
    EXPECT_GE(iconPixels, 16 * 16) << "the chosen browser's icon, 16 by 16";
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(screen.save(DT_BUILD_TREE "/settings-window-screen.png"));

    // The pane shows the desktop's default without storing it as a choice the user made.
    {
        QFile suite(home.filePath("config/drivetovra/Q8HW3KZ2RD.com.quandelmorrix.drivetovra.json"));
        EXPECT_FALSE(suite.open(QIODevice::ReadOnly) && suite.readAll().contains("test-browser.desktop"));
    }

    // Escape and Ctrl+W close it, as they close other dialogs of the desktop.
    for (const char* key : {"Escape", "ctrl+w"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(waitUntil([&] {
            xdotool({"windowfocus", QString::number(*settings)});
            return xdotool({"getwindowfocus"}) == QString::number(*settings);
        })) << "the Settings window has the keyboard";
        xdotool({"key", key});
        EXPECT_TRUE(waitUntil([&] { return !windowNamed(program, "Settings").has_value(); }, 10000));
        ASSERT_TRUE(waitUntil([&] {
            xdotool({"windowfocus", QString::number(*main)});
            return xdotool({"getwindowfocus"}) == QString::number(*main);
        }));
        xdotool({"key", "ctrl+comma"});
        ASSERT_TRUE(waitUntil([&] { return (settings = windowNamed(program, "Settings")).has_value(); }, 10000));
    }

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    if (::testing::Test::HasFailure())
        std::cerr << program.readAllStandardError().right(4000).toStdString();
}

TEST(SettingsWindowScreenshotTest, AKeyAnotherProgramHoldsShowsAsTakenUnderItsLinuxName)
{
    ASSERT_TRUE(x11()) << "needs the X display of the test session";
    dt::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isValid());
    QTemporaryDir home;
    const KeyCombo controlAltK{40, KeyCombo::commandFlag | KeyCombo::optionFlag};
    ASSERT_NO_FATAL_FAILURE(prepareStartsAtLogin(home, controlAltK));
    dt::test::HotKeyPeerProcess holder;
    ASSERT_EQ(holder.start(*VirtualKeyCodes::xKeycode(controlAltK.keyCode),
                           VirtualKeyCodes::xModifiers(controlAltK.carbonModifiers())),
              "granted");
    // menubartovra says so after its own grab, and again to each Settings pane that asks.
    QObject context;
    int taken = 0;
    ASSERT_TRUE(platform::DistributedNotificationCenter::addObserver(
        SettingsNotifications::kShortcutTaken, platform::programs::kMenuBarApplication, &context, [&] { ++taken; }));

    const QProcessEnvironment env = sessionEnvironment(home, bus);
    QProcess menuBar;
    menuBar.setProcessEnvironment(env);
    menuBar.start(DT_MENUBAR_PATH, {});
    ASSERT_TRUE(menuBar.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return taken >= 1; }, 30000)) << menuBar.readAllStandardError().toStdString();

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(DT_DRIVETOVRA_PATH, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const std::optional<WId> settings = openSettings(program);
    ASSERT_TRUE(settings) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return taken >= 2; }, 10000)) << "the pane asked and heard the answer";
    spinFor(500);  // the status line has no mark of its own to wait for in the picture

    const QImage window = QGuiApplication::primaryScreen()->grabWindow(*settings).toImage();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window.size(), QSize(450, 240));
    EXPECT_TRUE(window.save(DT_BUILD_TREE "/settings-window-shortcut-taken.png"));

    program.terminate();
    menuBar.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_TRUE(menuBar.waitForFinished(10000));
    if (::testing::Test::HasFailure())
        std::cerr << program.readAllStandardError().right(4000).toStdString()
                  << menuBar.readAllStandardError().right(4000).toStdString();
}

TEST(SettingsWindowScreenshotTest, TheSwitchOnWithoutMenubartovraRunningSaysItStartsAtTheNextLogIn)
{
    ASSERT_TRUE(x11()) << "needs the X display of the test session";
    dt::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isValid());
    QTemporaryDir home;
    ASSERT_NO_FATAL_FAILURE(prepareStartsAtLogin(home, {40, KeyCombo::commandFlag | KeyCombo::shiftFlag}));

    QProcess program;
    program.setProcessEnvironment(sessionEnvironment(home, bus));
    program.start(DT_DRIVETOVRA_PATH, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const std::optional<WId> settings = openSettings(program);
    ASSERT_TRUE(settings) << program.readAllStandardError().toStdString();
    // Drawn once both switches show on, in the style's highlight.
    const QColor on = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    QImage window;
    int onPixels = 0;
    EXPECT_TRUE(waitUntil([&] {
        window = QGuiApplication::primaryScreen()->grabWindow(*settings).toImage();
        onPixels = 0;
        for (int y = 0; y < window.height(); ++y) {
            for (int x = 0; x < window.width(); ++x)
                onPixels += window.pixelColor(x, y) == on;
        }
        return onPixels > 2 * 150;
    })) << onPixels;
    EXPECT_EQ(window.size(), QSize(450, 240));
    EXPECT_TRUE(window.save(DT_BUILD_TREE "/settings-window-next-login.png"));

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    if (::testing::Test::HasFailure())
        std::cerr << program.readAllStandardError().right(4000).toStdString();
}

}  // namespace
