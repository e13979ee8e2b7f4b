#include "platform/UrlSchemeHandoff.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using platform::UrlSchemeHandoff;

namespace {

const QStringList kSchemes = {"com.quandelmorrix.gtovra", "com.googleusercontent.apps.123-abc"};
// Set, to the bus name, in the child process that plays the later instance.
constexpr const char* kChildIdentity = "DT_TEST_HANDOFF_IDENTITY";

QString uniqueIdentity()
{
    return "com.quandelmorrix.drivetovra.test.t" + QUuid::createUuid().toString(QUuid::Id128);
}

bool callOpenUrl(const QString& identity, const QString& url)
{
    QDBusMessage call = QDBusMessage::createMethodCall(identity, UrlSchemeHandoff::kObjectPath,
                                                       UrlSchemeHandoff::kInterface, "OpenURL");
    call << url;
    QDBusReply<bool> reply = QDBusConnection::sessionBus().call(call);
    return reply.isValid() && reply.value();
}

// The later instance, as the desktop starts it for a redirect: without the OAuth client, so
// it knows no redirect scheme. Started with URLs of ours, two sign-in redirects (its running
// instance's client's and another's) and a foreign one.
void runLaterInstance(const QString& identity)
{
    const QStringList known = {"com.quandelmorrix.gtovra"};
    UrlSchemeHandoff handoff(identity, known);
    const QList<QUrl> urls = UrlSchemeHandoff::urlsInArguments(
        {"--flag", "com.quandelmorrix.gtovra:action?newaccount", "com.quandelmorrix.menubargtovra:action?reloaduser",
         "com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s",
         "com.googleusercontent.apps.999-zzz:/oauthredirect?code=x&state=s"},
        known, true);
    ASSERT_EQ(urls, (QList<QUrl>{QUrl("com.quandelmorrix.gtovra:action?newaccount"),
                                 QUrl("com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s"),
                                 QUrl("com.googleusercontent.apps.999-zzz:/oauthredirect?code=x&state=s")}));
    EXPECT_EQ(handoff.start(urls + QList<QUrl>{QUrl("com.quandelmorrix.quicklook:action?open")}),
              UrlSchemeHandoff::Role::handedOff);
    // A peer that skips our own filter is refused by the running instance.
    EXPECT_FALSE(callOpenUrl(identity, "com.quandelmorrix.quicklook:action?open"));
    EXPECT_FALSE(callOpenUrl(identity, "not a url"));
    EXPECT_FALSE(callOpenUrl(identity, "com.googleusercontent.apps.999-zzz:/oauthredirect?code=x&state=s"));
}

}  // namespace

TEST(UrlSchemeHandoffTest, LaterInstanceHandsItsUrlToTheRunningOne)
{
    if (qEnvironmentVariableIsSet(kChildIdentity)) {
        runLaterInstance(qEnvironmentVariable(kChildIdentity));
        return;
    }
    const QString identity = uniqueIdentity();
    QList<QUrl> received;
    {
        UrlSchemeHandoff first(identity, kSchemes);
        QObject::connect(&first, &UrlSchemeHandoff::urlReceived, [&](const QUrl& url) { received << url; });
        ASSERT_EQ(first.start({QUrl("com.quandelmorrix.gtovra:action?open")}), UrlSchemeHandoff::Role::primary);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildIdentity, identity);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=UrlSchemeHandoffTest.LaterInstanceHandsItsUrlToTheRunningOne"});
        // The event loop must run here: the child's calls are answered by this process.
        ASSERT_TRUE(dt::test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        dt::test::waitUntil([&] { return received.size() >= 3; }, 2000);
        EXPECT_EQ(received, (QList<QUrl>{QUrl("com.quandelmorrix.gtovra:action?open"),
                                         QUrl("com.quandelmorrix.gtovra:action?newaccount"),
                                         QUrl("com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s")}));
    }
    // Once the first instance is gone the name is free again.
    UrlSchemeHandoff next(identity, kSchemes);
    EXPECT_EQ(next.start(), UrlSchemeHandoff::Role::primary);
}

TEST(UrlSchemeHandoffTest, WritesADesktopEntryForItsSchemes)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    const QString error = UrlSchemeHandoff::writeDesktopEntry("com.quandelmorrix.drivetovra", "DriveTovra",
                                                              "/opt/Drive Tovra/bin/drive$tovra", kSchemes);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QFile file(home.filePath("applications/com.quandelmorrix.drivetovra.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains(R"(Exec="/opt/Drive Tovra/bin/drive\\$tovra" %u)")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(
        "MimeType=x-scheme-handler/com.quandelmorrix.gtovra;x-scheme-handler/com.googleusercontent.apps.123-abc;"));
    EXPECT_FALSE(UrlSchemeHandoff::writeDesktopEntry("../evil", "x", "/bin/x", kSchemes).isEmpty());
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The entry is registered where GIO (and so the browsers) and xdg-utils look for a scheme's
// handler: the user's mimeapps.list, beside whatever else the file says. `gio open` and
// `xdg-open` of our addresses then start the program.
TEST(UrlSchemeHandoffTest, RegistersItsEntryWhereGioAndXdgOpenFindIt)
{
    for (const char* tool : {"gio", "xdg-open"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing: scripts/install-deps.sh";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    const QString redirectScheme = "com.googleusercontent.apps.123456789012-abc";
    const QStringList schemes = {"com.quandelmorrix.gtovra", redirectScheme};
    const QString list = home.filePath("config/mimeapps.list");
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# the user's own\n[Default Applications]\ntext/plain=editor.desktop\n"
                   "x-scheme-handler/com.quandelmorrix.gtovra=old.desktop;\n\n"
                   "[Added Associations]\nimage/png=viewer.desktop;\n");
    }
    // The program: records each address it is started with. Generic xdg-open cannot start a
    // program whose path needs quoting, so this one needs none.
    const QString received = home.filePath("received");
    const QString program = home.filePath("drivetovra");
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" + received.toUtf8() + "'\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    const QString error = UrlSchemeHandoff::writeDesktopEntry("com.quandelmorrix.drivetovra", "DriveTovra", program, schemes);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString written = QString::fromUtf8(readAll(list));
    EXPECT_EQ(written,
              "# the user's own\n[Default Applications]\ntext/plain=editor.desktop\n"
              "x-scheme-handler/com.quandelmorrix.gtovra=com.quandelmorrix.drivetovra.desktop;old.desktop;\n"
              "x-scheme-handler/" + redirectScheme + "=com.quandelmorrix.drivetovra.desktop;\n\n"
              "[Added Associations]\nimage/png=viewer.desktop;\n"
              "x-scheme-handler/com.quandelmorrix.gtovra=com.quandelmorrix.drivetovra.desktop;\n"
              "x-scheme-handler/" + redirectScheme + "=com.quandelmorrix.drivetovra.desktop;\n")
        << written.toStdString();
    // Once registered, a later start changes nothing.
    EXPECT_TRUE(UrlSchemeHandoff::registerSchemeHandler("com.quandelmorrix.drivetovra", schemes).isEmpty());
    EXPECT_EQ(QString::fromUtf8(readAll(list)), written);
    EXPECT_FALSE(QFile::exists(list + ".lock"));

    const QString redirect = redirectScheme + ":/oauthredirect?code=c&state=s";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_CURRENT_DESKTOP");  // xdg-open's generic mode, as on a bare session
    auto open = [&](const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(tool, arguments);
        EXPECT_TRUE(process.waitForFinished(20000));
        return QString::number(process.exitCode()) + " " + QString::fromUtf8(process.readAll());
    };
    // GIO is what browsers hand custom schemes to; Debian 12's generic xdg-open reads a scheme
    // with digits as a file name, so it is checked with our own scheme only.
    EXPECT_TRUE(open("gio", {"open", redirect}).startsWith("0 ")) << open("gio", {"open", redirect}).toStdString();
    EXPECT_TRUE(open("xdg-open", {"com.quandelmorrix.gtovra:action?open"}).startsWith("0 "))
        << open("xdg-open", {"com.quandelmorrix.gtovra:action?open"}).toStdString();
    EXPECT_TRUE(dt::test::waitUntil([&] { return readAll(received).split('\n').size() >= 3; }));
    const QList<QByteArray> starts = readAll(received).split('\n');
    EXPECT_TRUE(starts.contains(redirect.toUtf8())) << readAll(received).constData();
    EXPECT_TRUE(starts.contains("com.quandelmorrix.gtovra:action?open")) << readAll(received).constData();

    // A file that is not text is nobody's to rewrite.
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Default Applications]\n\xff\xfe\n");
    }
    EXPECT_FALSE(UrlSchemeHandoff::registerSchemeHandler("com.quandelmorrix.drivetovra", schemes).isEmpty());
    EXPECT_EQ(readAll(list), QByteArray("[Default Applications]\n\xff\xfe\n"));
}
