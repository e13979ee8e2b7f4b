// The DriveTovra program as a user starts it: its window on the display with the no-account
// page, a single instance that later starts hand over to, running on without a window until
// the user quits, the copy marker of an earlier run gone from the clipboard, and the accounts
// and the selected one back at the next start; installed into a prefix, it runs from there.

#include "app/shared/AppStrings.h"
#include "platform/BundleInfo.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/PastFirstStart.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// The blue key badge of the no-account page's sign-in button.
const QColor kSignInBadge(0x3b, 0x7b, 0xe0);

// The test process's own X connection through Qt. It is null when Qt does not run on X11, which
// `check` turns into a failed test.
xcb_connection_t* x11()
{
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

// Interns the atom with only_if_exists 0, so it is created if the server lacks it. A failed
// request yields XCB_ATOM_NONE. The reply is freed with free because xcb hands replies out that
// way.
xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x11(), xcb_intern_atom(x11(), 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// Runs of the real program with a home and a session bus of the test's own.
class ProgramRuns {
public:
    // Runs when the test ends. A failing test first gets the last 4000 characters of each
    // program's standard error. Any program still running is then killed, so none outlives the
    // home and bus it was given.
    ~ProgramRuns()
    {
        for (auto& program : programs) {
            // What a program said before it failed the test, for the test's log.
            if (::testing::Test::HasFailure())
                std::cerr << program->readAllStandardError().right(4000).toStdString();
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
        }
    }

    // Must run before `start`: it needs the X display, the private bus and the temporary home. It
    // makes the runtime directory owner-only (0700), as the XDG base directory rules require for
    // XDG_RUNTIME_DIR.
    void check()
    {
        ASSERT_TRUE(x11()) << "needs the X display of the test session";
        ASSERT_TRUE(bus.isValid());
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Past the first start unless a test clears it: the welcome sheet would cover the window.
        ASSERT_TRUE(dt::test::app::storePastFirstStart(home.filePath("config")));
    }

    // Every program sees HOME, the XDG directories and the session bus of this test only, so it
    // neither reads the real user's settings nor finds an instance from the real session. A
    // non-empty `configHome` replaces the home's config directory.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", configHome.isEmpty() ? home.filePath("config") : configHome);
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        return env;
    }

    // Each process is held by a unique_ptr in `programs`, so the returned reference stays valid as
    // the vector grows, until this object is destroyed. A failed start is only an EXPECT failure,
    // and the reference is still returned.
    QProcess& start(const QStringList& arguments = {}, const QString& executable = QStringLiteral(DT_DRIVETOVRA_PATH))
    {
        programs.push_back(std::make_unique<QProcess>());
        QProcess& program = *programs.back();
        program.setProcessEnvironment(environment());
        program.start(executable, arguments);
        EXPECT_TRUE(program.waitForStarted(10000));
        return program;
    }

    // The program's windows on the display that are mapped.
    static QList<WId> visibleWindows(const QProcess& program)
    {
        QProcess search;
        // xdotool prints one decimal window id per line for the mapped windows of that process id.
        // Empty lines, such as the one after the final newline, are skipped.
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program.processId())});
        search.waitForFinished(5000);
        QList<WId> windows;
        for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                windows << WId(line.trimmed().toULongLong());
        }
        return windows;
    }

    static std::optional<WId> waitForWindow(const QProcess& program)
    {
        // Polls for up to 30 s and answers the first mapped window. It gives up early once the
        // program has ended, so a crashed program does not cost the full wait; then the answer is
        // empty.
        std::optional<WId> window;
        waitUntil(
            [&] {
                const QList<WId> windows = visibleWindows(program);
                if (!windows.isEmpty())
                    window = windows.first();
                return window.has_value() || program.state() == QProcess::NotRunning;
            },
            30000);
        return window;
    }

    static QString windowName(WId window)
    {
        QProcess name;
        name.start("xdotool", {"getwindowname", QString::number(window)});
        name.waitForFinished(5000);
        return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
    }

    static QSize windowSize(WId window)
    {
        // The size comes from the X server's geometry of the window. A failed request gives an
        // invalid QSize, which matches no expected size.
        xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), window), nullptr);
        const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
        free(reply);
        return size;
    }

    // What a window manager sends when the user clicks the close button.
    static void closeWindow(WId window)
    {
        // An ICCCM close request: a 32-bit ClientMessage of type WM_PROTOCOLS carrying
        // WM_DELETE_WINDOW and a timestamp. It is sent to the window with an empty event mask,
        // which delivers it to the client that created the window. The flush is needed because xcb
        // buffers requests.
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window);
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x11(), 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(x11());
    }

    static int pixelsNear(const QImage& image, const QColor& colour)
    {
        // Counts pixels within 20 of the colour on each of red, green and blue, so shades from
        // antialiasing still count. For example, (0x45, 0x80, 0xd8) is near the badge's (0x3b,
        // 0x7b, 0xe0).
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += std::abs(pixel.red() - colour.red()) <= 20 && std::abs(pixel.green() - colour.green()) <= 20 &&
                         std::abs(pixel.blue() - colour.blue()) <= 20;
            }
        }
        return count;
    }

    // SIGTERM, as the session sends at logout; answers what the program printed.
    static QString terminate(QProcess& program)
    {
        // A clean end means a normal exit with code 0 within 10 s. All of standard output is
        // returned, which the tests compare with the single diagnostic line.
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(10000)) << "the program ended within 10 s";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        return QString::fromUtf8(program.readAllStandardOutput());
    }

    dt::test::PrivateSessionBus bus;
    QTemporaryDir home;
    QString configHome;  // the home's own when empty
    std::vector<std::unique_ptr<QProcess>> programs;
};

class DriveTovraTest : public ::testing::Test, public ProgramRuns {
protected:
    // Checking in SetUp makes each test fail early when the display, bus or home is missing.
    void SetUp() override { check(); }
};

TEST_F(DriveTovraTest, FirstStartShowsTheNoAccountWindow)
{
    // Removing the settings file that `check` stored undoes "past the first start", so this run
    // shows the welcome sheet.
    ASSERT_TRUE(QFile::remove(home.filePath("config/drivetovra/com.quandelmorrix.drivetovra.json")));
    QProcess& program = start();
    // The welcome sheet comes over the window; Continue (its default button) closes it.
    std::optional<WId> sheet;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (WId shown : visibleWindows(program))
                if (windowName(shown) == "Welcome")
                    sheet = shown;
            return sheet.has_value();
        },
        30000))
        << program.readAllStandardError().toStdString();
    // The window manager lets the sheet take the focus once it manages it.
    ASSERT_TRUE(waitUntil([&] {
        // Focus is asked for again on every poll until xdotool reports the sheet's id, in decimal,
        // as the focused window.
        QProcess::execute("xdotool", {"windowfocus", QString::number(*sheet)});
        QProcess focus;
        focus.start("xdotool", {"getwindowfocus"});
        focus.waitForFinished(5000);
        return focus.readAllStandardOutput().trimmed() == QByteArray::number(quint64(*sheet));
    })) << "the sheet has the keyboard";
    // Return presses the sheet's default button, Continue.
    QProcess::execute("xdotool", {"key", "--window", QString::number(*sheet), "Return"});
    // Waiting until only one window is mapped makes sure the sheet is gone, so the window taken
    // next cannot be the sheet.
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(program).size() == 1; }));
    const std::optional<WId> window = waitForWindow(program);
    ASSERT_TRUE(window) << program.readAllStandardError().toStdString();

    EXPECT_EQ(windowName(*window), "Drive Tovra");
    EXPECT_EQ(windowSize(*window), QSize(1200, 800));
    // The page is drawn a little after the window maps.
    int badge = 0;
    EXPECT_TRUE(waitUntil([&] {
        badge = pixelsNear(QGuiApplication::primaryScreen()->grabWindow(*window).toImage(), kSignInBadge);
        // More than 150 pixels near the badge colour counts as the sign-in page being drawn, not
        // just the window's background.
        return badge > 150;
    })) << "sign-in badge pixels: " << badge;

    // The desktop now hands our addresses to this program.
    QFile entry(home.filePath("data/applications/com.quandelmorrix.drivetovra.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/com.quandelmorrix.gtovra;")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=") + DT_DRIVETOVRA_PATH + " %u")) << text.toStdString();

    EXPECT_EQ(terminate(program), "canWeLeave true\n");
}

TEST_F(DriveTovraTest, LaterStartsHandOverAndTheWindowComesBack)
{
    // This first run owns the single instance that every later start in the table hands over to.
    QProcess& first = start();
    const std::optional<WId> window = waitForWindow(first);
    ASSERT_TRUE(window);

    struct Row {
        const char* name;
        QStringList arguments;
    };
    const std::vector<Row> rows = {
        {"plain second start", {}},
        {"start with the open address", {"com.quandelmorrix.gtovra:action?open"}},
        {"start with a foreign address", {"https://example.com/"}},
    };
    // Whatever its arguments, even an address that is not ours, a later start exits with code 0
    // and maps no window. The first program keeps exactly one window.
    for (const Row& row : rows) {
        QProcess& later = start(row.arguments);
        EXPECT_TRUE(later.waitForFinished(30000)) << row.name;
        EXPECT_EQ(later.exitCode(), 0) << row.name;
        EXPECT_EQ(visibleWindows(first).size(), 1) << row.name << ": never a second window";
        EXPECT_TRUE(visibleWindows(later).isEmpty()) << row.name;
    }

    closeWindow(*window);
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(first).isEmpty(); }));
    // Half a second gives the program time to end if closing its last window were to quit it.
    spinFor(500);
    EXPECT_EQ(first.state(), QProcess::Running) << "closing the window does not end the program";

    QProcess& again = start();
    // The later start ends, and the earlier program maps its window again.
    EXPECT_TRUE(again.waitForFinished(30000));
    EXPECT_TRUE(waitForWindow(first)) << "a later start brings the window back";
    EXPECT_EQ(visibleWindows(first).size(), 1);

    EXPECT_EQ(terminate(first), "canWeLeave true\n");
}

TEST_F(DriveTovraTest, QuitCommandEndsTheProgram)
{
    QProcess& program = start();
    const std::optional<WId> window = waitForWindow(program);
    ASSERT_TRUE(window);
    // With --sync, xdotool waits until the focus has really moved, so Ctrl+Q reaches the window
    // and not whatever had the focus.
    QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(*window)});
    QProcess::execute("xdotool", {"key", "--window", QString::number(*window), "ctrl+q"});
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), "canWeLeave true\n");
}

TEST_F(DriveTovraTest, CopyMarkerOfAnEarlierRunIsGoneAfterLaunch)
{
    const QString marker = QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType);
    struct Row {
        const char* name;
        bool marker;
    };
    // Both rows put the user's text on the clipboard; only the first adds our marker beside it.
    for (const Row& row : {Row{"our marker is cleared", true}, Row{"the user's text stays", false}}) {
        auto* mime = new QMimeData;
        mime->setText("the user's own text");
        if (row.marker)
            mime->setData(marker, QByteArray());
        QGuiApplication::clipboard()->setMimeData(mime);

        QProcess& program = start();
        ASSERT_TRUE(waitForWindow(program)) << row.name;
        const auto holdsText = [] {
            const QMimeData* now = QGuiApplication::clipboard()->mimeData();
            return now && now->hasText();
        };
        // With the marker, the program's launch replaces the clipboard, so the text disappears.
        // Without it there is no change to wait for, so the test waits half a second and checks
        // the text is still there.
        if (row.marker) {
            EXPECT_TRUE(waitUntil([&] { return !holdsText(); })) << row.name;
        } else {
            spinFor(500);
            EXPECT_TRUE(holdsText()) << row.name;
        }
        terminate(program);
        // The same holds after quitting: a cleared clipboard stays cleared, and the user's text
        // survives.
        EXPECT_EQ(holdsText(), !row.marker) << row.name << ", also after quit";
    }
}

TEST_F(DriveTovraTest, InstalledProgramRunsFromItsPrefixWithTheEntryItsInstallationWrote)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Installs the build tree into a temporary prefix, allowing up to 120 s. Merged output
    // channels put both of cmake's outputs in the failure message.
    install.start(QStringLiteral(DT_CMAKE_COMMAND), {"--install", DT_BUILD_TREE, "--prefix", prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString installed = prefix.filePath("bin/drivetovra");
    ASSERT_TRUE(QFileInfo(installed).isExecutable());
    QFile entry(prefix.filePath("share/applications/com.quandelmorrix.drivetovra.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("\nName=Drive Tovra\n")) << text.toStdString();
    // The entry's Exec holds the installed binary's absolute path followed by the URL placeholder.
    EXPECT_TRUE(text.contains("\nExec=" + installed + " %u\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/com.quandelmorrix.gtovra;\n")) << text.toStdString();

    // Each program the user starts has an entry and an icon of its own in the desktop's menu.
    struct Program {
        const char* id;
        const char* name;
        const char* executable;
        const char* execArguments;
    };
    // Each row gives the desktop id, menu name, binary and arguments that the entry's Exec line
    // must carry. The widget host takes no URL, so its Exec has no %u.
    const std::vector<Program> entries = {
        {"com.quandelmorrix.drivetovra", "Drive Tovra", "drivetovra", " %u"},
        {"com.quandelmorrix.drivetovra.menubar", "Menubar Tovra", "menubartovra", " %u"},
        {"com.quandelmorrix.drivetovra.Widget", "Drive Tovra Widgets", "drivetovra-widgets", ""},
    };
    for (const Program& row : entries) {
        QFile file(prefix.filePath(QStringLiteral("share/applications/%1.desktop").arg(row.id)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.id;
        const QString lines = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(lines.contains(QStringLiteral("\nName=%1\n").arg(row.name))) << lines.toStdString();
        // The Exec line is expected to be the prefix's bin path plus the row's arguments, for
        // example "<prefix>/bin/menubartovra %u".
        EXPECT_TRUE(lines.contains(QStringLiteral("\nExec=%1%2\n").arg(prefix.filePath(QStringLiteral("bin/") + row.executable), row.execArguments)))
            << lines.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("\nIcon=%1\n").arg(row.id))) << lines.toStdString();
        EXPECT_FALSE(lines.contains("NoDisplay")) << row.id;
        EXPECT_TRUE(QFile::exists(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(row.id)))) << row.id;
    }

    // The widget host keeps its widgets across log-ins: it starts at login, as installed.
    const QString autostart = home.filePath("config/autostart/com.quandelmorrix.drivetovra.Widget.desktop");
    // The widget host writes its autostart entry into the home's config once started; the test
    // waits up to 30 s for the file.
    QProcess& widgets = start({}, prefix.filePath("bin/drivetovra-widgets"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(autostart); }, 30000)) << widgets.readAllStandardError().toStdString();
    QFile autostartEntry(autostart);
    ASSERT_TRUE(autostartEntry.open(QIODevice::ReadOnly));
    const QString autostartText = QString::fromUtf8(autostartEntry.readAll());
    // In the autostart entry the binary's path is quoted and has no arguments.
    EXPECT_TRUE(autostartText.contains("\nExec=\"" + prefix.filePath("bin/drivetovra-widgets") + "\"\n")) << autostartText.toStdString();
    terminate(widgets);
    EXPECT_TRUE(QFile::exists(autostart)) << "quitting keeps the widgets for the next log-in";

    QProcess& program = start({}, installed);
    ASSERT_TRUE(waitForWindow(program)) << program.readAllStandardError().toStdString();
    // Our libraries come from the prefix, not from the build tree.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromUtf8(maps.readAll());
    EXPECT_TRUE(mapped.contains(prefix.filePath(DT_INSTALL_LIBDIR "/libdt_app_core_ui.so")));
    EXPECT_FALSE(mapped.contains(QStringLiteral(DT_BUILD_TREE "/")));
    // An installed program leaves the desktop's entries to its installation.
    EXPECT_FALSE(QFile::exists(home.filePath("data/applications/com.quandelmorrix.drivetovra.desktop")));
    EXPECT_EQ(terminate(program), "canWeLeave true\n");
}

// Signed-in accounts in the keyring and shared settings the program reads, pointing it at the
// fake Drive of this test.
class DriveTovraAccountsTest : public dt::test::app::AppCoreTest, public ProgramRuns {
protected:
    // The order matters. `check` readies the home and bus that the keyring is started on, with its
    // files under that home. The fixture's own setup follows. Only then is `configHome` set to the
    // fixture's `config` path, so programs started later get it as XDG_CONFIG_HOME.
    void SetUp() override
    {
        check();
        ASSERT_TRUE(keyring.start(bus.address(), home.filePath("keyring"), home.filePath("run")));
        AppCoreTest::SetUp();
        configHome = config.path();
    }

    // Whether the program listed a folder of `email`'s Drive.
    bool listedFolderOf(const QString& email) const
    {
        // Scans the fake Drive's request log for a GET on a path ending in /files made for that
        // account.
        for (const auto& entry : server.requestLog()) {
            if (entry.account == email && entry.method == "GET" && entry.path.endsWith("/files"))
                return true;
        }
        return false;
    }

    dt::test::app::PrivateKeyring keyring;
};

TEST_F(DriveTovraAccountsTest, AccountsAndTheSelectedOneAreBackAtTheNextStart)
{
    const QString ann = uniqueEmail("ann");
    const QString bob = uniqueEmail("bob");
    seedAccount(ann);
    seedAccount(bob);
    addFile(ann, "ann.txt");
    addFile(bob, "bob.txt");
    // An earlier run's choice, and not the account that comes first.
    platform::UserDefaults::suite(QString::fromLatin1(platform::programs::kMainApplication))
        .setString(AppStrings::kSelectedUserKey, bob);

    QProcess& program = start();
    ASSERT_TRUE(waitForWindow(program));
    EXPECT_TRUE(waitUntil([&] { return listedFolderOf(bob); }, 30000)) << "the selected account's folder shows";
    // Half a second after bob's listing leaves time for any listing of ann to reach the log before
    // it is checked.
    spinFor(500);
    EXPECT_FALSE(listedFolderOf(ann)) << "the other account is signed in but not shown";
    EXPECT_EQ(terminate(program), "canWeLeave true\n");
}

TEST_F(DriveTovraAccountsTest, ClosedWindowComesBackOnEveryWayOfOpeningIt)
{
    const QString ann = uniqueEmail("ann");
    const QString bob = uniqueEmail("bob");
    seedAccount(ann);
    seedAccount(bob);
    addFile(bob, "bob.txt");
    platform::UserDefaults::suite(QString::fromLatin1(platform::programs::kMainApplication))
        .setString(AppStrings::kSelectedUserKey, bob);

    QProcess& program = start();
    std::optional<WId> window = waitForWindow(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return listedFolderOf(bob); }, 30000));

    // How the desktop reopens it: a start from the menu, the tray's "Open Drive Tovra...", an
    // address of ours.
    struct Row {
        const char* name;
        std::function<void()> reopen;
    };
    // Builds one reopen action per argument list. The list is captured by value because the action
    // runs after `later` has returned.
    const auto later = [this](const QStringList& arguments) {
        return [this, arguments] {
            QProcess& again = start(arguments);
            EXPECT_TRUE(again.waitForFinished(30000));
            EXPECT_EQ(again.exitCode(), 0);
        };
    };
    const std::vector<Row> rows = {
        {"a second start", later({})},
        {"the open address", later({"com.quandelmorrix.gtovra:action?open"})},
        {"the tray's hand-over", [this] {
             // Run with the program's environment, dbus-send reaches the test's private bus.
             // --print-reply makes it wait for OpenURL's answer, so exit code 0 means the call was
             // accepted.
             QProcess call;
             call.setProcessEnvironment(environment());
             call.start("dbus-send", {"--session", "--print-reply", "--dest=com.quandelmorrix.drivetovra",
                                      "/com/quandelmorrix/drivetovra/UrlHandoff",
                                      "com.quandelmorrix.drivetovra.UrlHandoff.OpenURL",
                                      "string:com.quandelmorrix.gtovra:action?open"});
             EXPECT_TRUE(call.waitForFinished(10000));
             EXPECT_EQ(call.exitCode(), 0) << call.readAllStandardError().toStdString();
         }},
    };
    // Each way is tried on the same running program: close the window, confirm the program still
    // runs, reopen, then expect exactly one window back at 1200×800.
    for (const Row& row : rows) {
        closeWindow(*window);
        ASSERT_TRUE(waitUntil([&] { return visibleWindows(program).isEmpty(); })) << row.name;
        ASSERT_EQ(program.state(), QProcess::Running) << row.name;
        row.reopen();
        window = waitForWindow(program);
        ASSERT_TRUE(window) << row.name << ": the window comes back";
        EXPECT_EQ(visibleWindows(program).size(), 1) << row.name;
        EXPECT_EQ(windowSize(*window), QSize(1200, 800)) << row.name;
    }
    EXPECT_EQ(terminate(program), "canWeLeave true\n");
}

}  // namespace
