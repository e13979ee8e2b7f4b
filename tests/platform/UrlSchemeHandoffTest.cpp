#include "platform/UrlSchemeHandoff.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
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

// The later instance: started with one URL of ours and one foreign one.
void runLaterInstance(const QString& identity)
{
    UrlSchemeHandoff handoff(identity, kSchemes);
    const QList<QUrl> urls = UrlSchemeHandoff::urlsInArguments(
        {"--flag", "com.quandelmorrix.gtovra:action?newaccount", "com.quandelmorrix.menubargtovra:action?reloaduser"},
        kSchemes);
    ASSERT_EQ(urls, QList<QUrl>{QUrl("com.quandelmorrix.gtovra:action?newaccount")});
    EXPECT_EQ(handoff.start(urls + QList<QUrl>{QUrl("com.quandelmorrix.quicklook:action?open")}),
              UrlSchemeHandoff::Role::handedOff);
    // A peer that skips our own filter is refused by the running instance.
    EXPECT_FALSE(callOpenUrl(identity, "com.quandelmorrix.quicklook:action?open"));
    EXPECT_FALSE(callOpenUrl(identity, "not a url"));
    EXPECT_TRUE(callOpenUrl(identity, "com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s"));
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
