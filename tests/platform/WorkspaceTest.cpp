// Opening addresses: desktop entries read by the desktop-entry rules, web addresses to the
// user's default browser as exactly one argument, the suite's own schemes to their program
// (over a private session bus while it runs, else by starting it), everything else dropped.

#include "platform/Workspace.h"

#include "platform/BundleInfo.h"
#include "platform/UrlSchemeHandoff.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using dt::test::spinFor;
using dt::test::waitUntil;
using platform::Workspace;

namespace {

// A URL full of what a shell would act on: it must arrive as one untouched argument.
const QUrl kAwkwardUrl(QStringLiteral("https://example.com/a%20b?q=1;touch%20x&c=$(id)|cat'\"#frag"));

// Each test starts from an empty temporary root. The XDG data and config variables point into that
// root, so Workspace's lookups see only the entries the test writes. XDG_CURRENT_DESKTOP is unset
// here, so desktop-specific mimeapps lists apply only when a test sets it.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"data/applications", "system/applications", "config", "sysconfig", "bin"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_DATA_DIRS", path("system").toUtf8());
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("sysconfig").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");

        // Records its arguments: their count, then one per line.
        browser = path("bin/fake browser");
        // The fake program takes a record file as its first argument. It writes the count of its
        // other arguments, then each of them on its own line. It writes to a .tmp file and renames
        // it, so recorded() never reads a half-written file. The program's path contains a space,
        // so every Exec line must quote it.
        write(browser, "#!/bin/sh\nout=\"$1\"; shift\n"
                       "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\" && "
                       "mv \"$out.tmp\" \"$out\"\n");
        // Gives the owner execute permission, so desktop entries can run the script.
        QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    static void write(const QString& file, const QString& text)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
    }

    // A desktop entry whose program records into `record`.
    void installApp(const QString& id, const QString& record, const QString& folder = "data",
                    const QString& extra = {})
    {
        // The Exec line runs the quoted fake program with the record path as its first argument,
        // then %u. Any extra key lines, such as TryExec, follow.
        write(path(folder + "/applications/" + id + ".desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %3 %u\n%4")
                  .arg(id, browser, path(record), extra));
    }

    // The arguments the fake program received, once it ran.
    std::optional<QStringList> recorded(const QString& record, int timeoutMs = 5000) const
    {
        const QString file = path(record);
        // The rename makes the file appear only once it is complete, so its existence is enough to
        // wait on.
        if (!waitUntil([&] { return QFile::exists(file); }, timeoutMs))
            return std::nullopt;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return std::nullopt;
        // For "2\na\nb\n" the split gives "2", "a", "b" and an empty string. Dropping the empty
        // string and taking the count leaves two lines for a count of two.
        QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
        lines.removeLast();  // after the final line break
        const int count = lines.takeFirst().toInt();
        EXPECT_EQ(count, lines.size());
        return lines;
    }

    QTemporaryDir root;
    QString browser;
};

TEST_F(WorkspaceTest, ExecLinesFollowTheDesktopEntryRules)
{
    // commandLine passes the URL in its fully encoded form, so every row expects that string.
    const QString address = kAwkwardUrl.toString(QUrl::FullyEncoded);
    const QString env = QStandardPaths::findExecutable("env");
    struct Row {
        const char* name;
        QString entry;  // the text after "[Desktop Entry]"
        std::optional<QStringList> expected;
    };
    const std::vector<Row> rows = {
        {"url code is exactly one argument", "Exec=\"" + browser + "\" %u", QStringList{browser, address}},
        {"options before a list code", "Exec=\"" + browser + "\" --new-window %U",
         QStringList{browser, "--new-window", address}},
        {"no url code appends the url", "Exec=\"" + browser + "\" --flag", QStringList{browser, "--flag", address}},
        {"other codes dropped and %% kept", "Exec=\"" + browser + "\" %i %c %k 100%% %u",
         QStringList{browser, "100%", address}},
        {"the url is given once only", "Exec=\"" + browser + "\" %u %U", QStringList{browser, address}},
        {"escapes inside quotes", "Exec=\"" + browser + "\" \"a \\\\\"b\\\\\" \\\\$HOME\" %u",
         QStringList{browser, "a \"b\" $HOME", address}},
        {"program found on the path", "Exec=env %u", QStringList{env, address}},
        {"open quote is refused", "Exec=\"" + browser + "\" \"oops %u", std::nullopt},
        {"unknown program is refused", "Exec=no-such-program-of-ours %u", std::nullopt},
        {"missing Exec is refused", "Name=x", std::nullopt},
        {"a link is no application", "Type=Link\nExec=\"" + browser + "\" %u", std::nullopt},
    };
    for (const Row& row : rows) {
        // Every row overwrites the same entry file, so no earlier row's text remains.
        const QString file = path("data/applications/row.desktop");
        write(file, "[Desktop Entry]\n" + row.entry + "\n");
        EXPECT_EQ(Workspace::commandLine(file, kAwkwardUrl), row.expected) << row.name;
    }
}

TEST_F(WorkspaceTest, DesktopEntriesAreFoundTheUsersFirst)
{
    installApp("shadowed", "system-record", "system");
    installApp("shadowed", "user-record", "data");
    installApp("gone", "record", "system");
    // This overwrites the user's copy of "gone" with a Hidden entry that has no Exec.
    write(path("data/applications/gone.desktop"), "[Desktop Entry]\nType=Application\nHidden=true\n");
    installApp("needs-tool", "record", "data", "TryExec=no-such-tool-of-ours\n");
    installApp("system-only", "record", "system");

    struct Row {
        const char* name;
        QString id;
        std::optional<QString> expected;
    };
    const std::vector<Row> rows = {
        {"user entry shadows the system's", "shadowed", path("data/applications/shadowed.desktop")},
        {"id may carry its suffix", "shadowed.desktop", path("data/applications/shadowed.desktop")},
        {"system entry found", "system-only", path("system/applications/system-only.desktop")},
        {"hidden user entry hides the system's", "gone", std::nullopt},
        {"missing TryExec program", "needs-tool", std::nullopt},
        {"not installed", "nowhere", std::nullopt},
        {"no climbing out", "../applications/shadowed", std::nullopt},
        {"no folders", "applications/shadowed", std::nullopt},
        {"empty id", "", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Workspace::desktopEntryPath(row.id), row.expected) << row.name;
}

TEST_F(WorkspaceTest, DefaultBrowserComesFromMimeappsListsInTheirOrder)
{
    installApp("first", "r");
    installApp("second", "r");
    installApp("desktop-own", "r");
    // For https the config list is read first. There missing.desktop is skipped because it is not
    // installed, and first.desktop wins. Its Added Associations line does not make a default, and
    // the data folder's second.desktop is never reached.
    write(path("data/applications/mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/https=second.desktop\nx-scheme-handler/ftp=first.desktop\n");
    write(path("config/mimeapps.list"),
          "[Added Associations]\nx-scheme-handler/https=desktop-own.desktop\n"
          "[Default Applications]\nx-scheme-handler/https=missing.desktop;first.desktop;\n");
    write(path("config/testdesk-mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=desktop-own.desktop\n");

    EXPECT_EQ(Workspace::defaultApplicationForScheme("https"), "first.desktop")
        << "the user's configuration comes first and an uninstalled choice is skipped";
    // ftp appears only in the data folder's list, and the scheme matches regardless of letter
    // case.
    EXPECT_EQ(Workspace::defaultApplicationForScheme("FTP"), "first.desktop") << "data folders are read too";
    EXPECT_EQ(Workspace::defaultApplicationForScheme("gopher"), std::nullopt);
    // With this set, config/testdesk-mimeapps.list, named after the first desktop in lower case,
    // is read before config/mimeapps.list.
    qputenv("XDG_CURRENT_DESKTOP", "TestDesk:Other");
    EXPECT_EQ(Workspace::defaultApplicationForScheme("https"), "desktop-own.desktop")
        << "the current desktop's own list comes before the general one";
}

TEST_F(WorkspaceTest, WithoutAChosenDefaultTheHandlerIsTheOneTheDesktopsOpenerFinds)
{
    installApp("added", "r");
    installApp("cached", "r");
    installApp("listed", "r");
    installApp("taken-away", "r");
    struct Row {
        const char* name;
        QString userList;    // config/mimeapps.list
        QString defaults;    // system/applications/defaults.list
        QString cache;       // system/applications/mimeinfo.cache
        std::optional<QString> handler;
    };
    const QString cacheOf = "[MIME Cache]\nx-scheme-handler/https=missing.desktop;cached.desktop;\n";
    // Each row rewrites all three files. The rows set a chosen default, then added associations,
    // then defaults.list, then the cache, in that order. Removed associations are skipped and
    // uninstalled entries are passed over.
    const std::vector<Row> rows = {
        {"an application the installed applications' cache names", "", "", cacheOf, "cached.desktop"},
        {"an added association before the cache", "[Added Associations]\nx-scheme-handler/https=added.desktop;\n", "",
         cacheOf, "added.desktop"},
        {"the old defaults.list before the cache", "", "[Default Applications]\nx-scheme-handler/https=listed.desktop\n",
         cacheOf, "listed.desktop"},
        {"one the user took away is passed over",
         "[Removed Associations]\nx-scheme-handler/https=taken-away.desktop;\n", "",
         "[MIME Cache]\nx-scheme-handler/https=taken-away.desktop;cached.desktop;\n", "cached.desktop"},
        {"a chosen default before all of them",
         "[Added Associations]\nx-scheme-handler/https=added.desktop;\n"
         "[Default Applications]\nx-scheme-handler/https=taken-away.desktop\n",
         "", cacheOf, "taken-away.desktop"},
        {"no handler at all", "", "", "[MIME Cache]\nx-scheme-handler/ftp=cached.desktop;\n", std::nullopt},
    };
    for (const Row& row : rows) {
        write(path("config/mimeapps.list"), row.userList);
        write(path("system/applications/defaults.list"), row.defaults);
        write(path("system/applications/mimeinfo.cache"), row.cache);
        EXPECT_EQ(Workspace::defaultApplicationForScheme("https"), row.handler) << row.name;
    }
}

TEST_F(WorkspaceTest, ApplicationNamesAreLocalisedPlainTextWithFallbacks)
{
    write(path("data/applications/plain.desktop"), "[Desktop Entry]\nType=Application\nName=Plain Browser\n");
    write(path("data/applications/localised.desktop"),
          "[Desktop Entry]\nName=Browser\nName[de]=Netzleser\nName[de_AT]=Netzleser AT\nName[fr]=Navigateur\n");
    write(path("data/applications/nameless.desktop"), "[Desktop Entry]\nType=Application\nExec=true\n");
    write(path("data/applications/garbled.desktop"), "not a desktop entry at all\n");
    write(path("data/applications/latin1.desktop"), "[Desktop Entry]\nName=");
    {
        QFile out(path("data/applications/latin1.desktop"));
        ASSERT_TRUE(out.open(QIODevice::Append));
        // Appended as raw bytes, because write() would encode the é as UTF-8.
        out.write("Caf\xe9\n");  // not UTF-8
    }
    write(path("data/applications/markup.desktop"),
          "[Desktop Entry]\nName=<b>Bold</b>\\nSecond line\\tand &amp;\n");
    write(path("data/applications/other-group.desktop"), "[Desktop Action new]\nName=Action\n");

    struct Row {
        const char* name;
        QString id;
        QByteArray lang;
        QString expected;
    };
    // A locale such as de_AT.UTF-8@euro looks up Name[de_AT] first, then Name[de], then Name. An
    // unparsable file gives its base name, and a missing entry gives "Unknown". Escaped line
    // breaks and tabs become spaces, while markup stays text.
    const std::vector<Row> rows = {
        {"plain Name", "plain", "C", "Plain Browser"},
        {"id with suffix", "plain.desktop", "C", "Plain Browser"},
        {"language of the locale", "localised", "de_DE.UTF-8", "Netzleser"},
        {"language and country first", "localised", "de_AT.UTF-8@euro", "Netzleser AT"},
        {"other language falls back to Name", "localised", "ja_JP.UTF-8", "Browser"},
        {"no Name is Unknown", "nameless", "C", "Unknown"},
        {"unparsable file is its file name", "garbled", "C", "garbled"},
        {"not UTF-8 is unparsable", "latin1", "C", "latin1"},
        {"no entry group is unparsable", "other-group", "C", "other-group"},
        {"markup stays text on one line", "markup", "C", "<b>Bold</b> Second line and &amp;"},
        {"not installed is Unknown", "nowhere", "C", "Unknown"},
        {"empty id is Unknown", "", "C", "Unknown"},
        {"a command is no id", "sh -c 'touch x'", "C", "Unknown"},
    };
    const QByteArray savedLang = qgetenv("LANG");
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are cleared for LANG to decide.
    // Only LANG is restored afterwards.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    for (const Row& row : rows) {
        qputenv("LANG", row.lang);
        EXPECT_EQ(Workspace::applicationName(row.id), row.expected) << row.name;
    }
    qputenv("LANG", savedLang);
}

TEST_F(WorkspaceTest, BrowsersAreTheWebHandlersDefaultFirstThenByName)
{
    const auto browserEntry = [](const QString& name, const QString& extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %u\n" + extra;
    };
    const QString http = "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n";
    write(path("data/applications/zeta.desktop"), browserEntry("Zeta", http));
    write(path("data/applications/alpha.desktop"), browserEntry("alpha", http));
    write(path("system/applications/mid.desktop"), browserEntry("Mid", http));
    // The user's entry of the same id is the one that counts, and it opens no web addresses.
    write(path("system/applications/shadowed.desktop"), browserEntry("Shadowed", http));
    write(path("data/applications/shadowed.desktop"), browserEntry("Shadowed", "MimeType=text/html;\n"));
    write(path("system/applications/hidden.desktop"), browserEntry("Hidden", http));
    write(path("data/applications/hidden.desktop"), "[Desktop Entry]\nHidden=true\n");
    write(path("data/applications/removed.desktop"), browserEntry("Removed", http));
    write(path("data/applications/https-only.desktop"), browserEntry("Secure", "MimeType=x-scheme-handler/https;\n"));
    ASSERT_TRUE(QDir().mkpath(path("system/applications/vendor")));
    write(path("system/applications/vendor/sub.desktop"), browserEntry("Nested", http));
    write(path("config/mimeapps.list"), "[Removed Associations]\nx-scheme-handler/http=removed.desktop;\n");

    // Handlers are sorted by Name without regard to case: alpha, Mid, Nested, Zeta. The entry in
    // the vendor subfolder gets the id vendor-sub.desktop. Left out: shadowed (the user's copy
    // lacks http), hidden, removed (a Removed Association for http) and https-only.
    EXPECT_EQ(Workspace::applicationsForScheme("http"),
              (QStringList{"alpha.desktop", "mid.desktop", "vendor-sub.desktop", "zeta.desktop"}))
        << "by name without a default";

    write(path("config/mimeapps.list"), "[Removed Associations]\nx-scheme-handler/http=removed.desktop;\n"
                                        "[Default Applications]\nx-scheme-handler/http=zeta.desktop\n");
    // The chosen default moves to the front, and the others keep their order by name.
    EXPECT_EQ(Workspace::applicationsForScheme("http"),
              (QStringList{"zeta.desktop", "alpha.desktop", "mid.desktop", "vendor-sub.desktop"}))
        << "the default first";
    EXPECT_EQ(Workspace::applicationsForScheme("gopher"), QStringList());
    EXPECT_EQ(Workspace::applicationsForScheme(""), QStringList());
}

TEST_F(WorkspaceTest, ApplicationIconsAreImageFilesOrThemeNames)
{
    // The content is never read as an image, only whether the file exists.
    const QString image = path("data/icon.png");
    write(image, "not really a png; only its existence is read here");
    const auto entry = [](const QString& icon) { return "[Desktop Entry]\nName=x\nIcon=" + icon + "\n"; };
    write(path("data/applications/themed.desktop"), entry("web-browser"));
    write(path("data/applications/file.desktop"), entry(image));
    write(path("data/applications/gone.desktop"), entry(path("data/missing.png")));
    write(path("data/applications/relative.desktop"), entry("../icons/x.png"));
    write(path("data/applications/none.desktop"), "[Desktop Entry]\nName=x\n");

    struct Row {
        const char* name;
        QString id;
        QString expected;
    };
    // An Icon value counts only as a theme name or an absolute path to an existing file. Anything
    // else gives an empty string.
    const std::vector<Row> rows = {
        {"theme name", "themed", "web-browser"},
        {"absolute image path", "file", image},
        {"missing file", "gone", ""},
        {"relative path", "relative", ""},
        {"no Icon", "none", ""},
        {"not installed", "nowhere", ""},
        {"empty id", "", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Workspace::applicationIcon(row.id), row.expected) << row.name;
}

TEST_F(WorkspaceTest, EntryProgramIsTheExecutableTheLineStarts)
{
    struct Row {
        const char* name;
        QString exec;
        std::optional<QString> expected;
    };
    // entryProgram resolves the first word of Exec. The not-executable row points at the entry
    // file itself, which write() creates without execute permission.
    const std::vector<Row> rows = {
        {"quoted absolute path", "Exec=\"" + browser + "\" --flag", browser},
        {"found on the path", "Exec=env x", QStandardPaths::findExecutable("env")},
        {"missing program", "Exec=" + path("bin/none"), std::nullopt},
        {"not executable", "Exec=" + path("data/applications/row.desktop"), std::nullopt},
        {"open quote", "Exec=\"" + browser, std::nullopt},
        {"no Exec", "Name=x", std::nullopt},
    };
    for (const Row& row : rows) {
        const QString file = path("data/applications/row.desktop");
        write(file, "[Desktop Entry]\n" + row.exec + "\n");
        EXPECT_EQ(Workspace::entryProgram(file), row.expected) << row.name;
    }
}

TEST_F(WorkspaceTest, WebAddressesGoToTheDefaultBrowserAsOneArgument)
{
    installApp("browser", "opened");
    write(path("config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=browser.desktop\n");

    // The https default names the fake program, which records exactly one argument: the fully
    // encoded URL.
    Workspace::open(kAwkwardUrl);
    EXPECT_EQ(recorded("opened"), QStringList{kAwkwardUrl.toString(QUrl::FullyEncoded)});
}

TEST_F(WorkspaceTest, BrowserOpeningReportsWhetherItStartedAndRefusesOtherSchemes)
{
    installApp("browser", "opened");
    write(path("config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=browser.desktop\n");

    // Schemes other than the web ones return false with nothing started. A web address returns
    // true once the default browser has started.
    EXPECT_FALSE(Workspace::openInBrowser(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(Workspace::openInBrowser(QUrl("com.quandelmorrix.gtovra:action?open")));
    EXPECT_TRUE(Workspace::openInBrowser(kAwkwardUrl));
    EXPECT_EQ(recorded("opened"), QStringList{kAwkwardUrl.toString(QUrl::FullyEncoded)});
}

TEST_F(WorkspaceTest, AddressesOfOtherSchemesAreDropped)
{
    installApp("handler", "opened");
    write(path("config/mimeapps.list"), "[Default Applications]\n"
                                        "x-scheme-handler/file=handler.desktop\n"
                                        "x-scheme-handler/javascript=handler.desktop\n"
                                        "x-scheme-handler/ftp=handler.desktop\n"
                                        "x-scheme-handler/com.example.other=handler.desktop\n");
    // Each of these schemes has a handler named in mimeapps.list, yet open must drop them all. The
    // 500 ms spin gives any wrongly started program time to write its record.
    for (const char* address :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "com.example.other:run", "relative/path"})
        Workspace::open(QUrl(QString::fromLatin1(address)));
    spinFor(500);
    EXPECT_FALSE(QFile::exists(path("opened")));
}

TEST_F(WorkspaceTest, OpenWithApplicationStartsThatApplicationOnly)
{
    installApp("chosen", "chosen-record");
    const QUrl url("https://docs.google.com/document/create");
    // Only the named entry is launched, and its record shows the URL as the only argument.
    EXPECT_TRUE(Workspace::openWithApplication(url, "chosen"));
    EXPECT_EQ(recorded("chosen-record"), QStringList{url.toString(QUrl::FullyEncoded)});

    EXPECT_FALSE(Workspace::openWithApplication(url, "not-installed"));
    // A URL without a scheme is refused, so "--help" cannot reach the program as an option.
    EXPECT_FALSE(Workspace::openWithApplication(QUrl("--help"), "chosen")) << "an address without a scheme";
    EXPECT_FALSE(Workspace::openWithApplication(url, "../../bin/sh"));
}

TEST_F(WorkspaceTest, SuiteSchemesBelongToTheirPrograms)
{
    using namespace platform;
    const QStringList mainSchemes = BundleInfo::forProgram(programs::kMainApplication).urlSchemes();
    struct Row {
        const char* name;
        QString scheme;
        std::optional<QString> program;
    };
    // Scheme lookup ignores letter case. The preview helper's name maps to no program, and web and
    // empty schemes map to none.
    const std::vector<Row> rows = {
        {"main application", urlschemes::kMainApplication, QString(programs::kMainApplication)},
        {"scheme case does not matter", QString(urlschemes::kMainApplication).toUpper(),
         QString(programs::kMainApplication)},
        {"menu-bar application", urlschemes::kMenuBarApplication, QString(programs::kMenuBarApplication)},
        {"the preview helper answers no scheme", "com.quandelmorrix.quicklook", std::nullopt},
        {"web is nobody's", "https", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Workspace::programForScheme(row.scheme), row.program) << row.name;
}

// Each test gets its own PrivateSessionBus, which the tests check with isValid before using it.
class WorkspaceBusTest : public WorkspaceTest {
protected:
    dt::test::PrivateSessionBus bus;
    const QString menuBar = QString::fromLatin1(platform::programs::kMenuBarApplication);
    const QUrl reloadUser = QUrl("com.quandelmorrix.menubargtovra:action?reloaduser");
};

TEST_F(WorkspaceBusTest, SuiteAddressReachesTheRunningProgramOverTheBus)
{
    ASSERT_TRUE(bus.isValid());
    installApp(menuBar, "started");
    // The handoff registers as the primary instance for the menu-bar scheme, so Workspace::open
    // finds it on the bus.
    platform::UrlSchemeHandoff running(menuBar, {platform::urlschemes::kMenuBarApplication});
    ASSERT_EQ(running.start(), platform::UrlSchemeHandoff::Role::primary);
    QList<QUrl> received;
    QObject::connect(&running, &platform::UrlSchemeHandoff::urlReceived, [&](const QUrl& url) { received << url; });

    Workspace::open(reloadUser);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QUrl>{reloadUser});
    spinFor(200);
    // An entry for the menu-bar program is installed but must not run while the program is already
    // listening on the bus.
    EXPECT_FALSE(QFile::exists(path("started"))) << "a running program is not started again";
}

TEST_F(WorkspaceBusTest, SuiteAddressStartsTheProgramWhenItIsNotRunning)
{
    ASSERT_TRUE(bus.isValid());
    installApp(menuBar, "started");
    // With no handoff running, the program's desktop entry is launched with the address as its
    // only argument.
    Workspace::open(reloadUser);
    EXPECT_EQ(recorded("started"), QStringList{reloadUser.toString(QUrl::FullyEncoded)});
}

}  // namespace
