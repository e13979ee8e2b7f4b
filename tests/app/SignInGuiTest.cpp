// Signing in through the window of the real program, as a user does it: the shared settings
// point the program at the fake Drive, the fake's approval script is the session's web
// browser, and the user clicks "Sign in with Google" and "Add account". A sign-in that fails
// says why in the orange banner; the user's own cancel says nothing; neither adds an account.

#include "app/chrome/ui/BottomBarView.h"
#include "app/chrome/ui/ErrorViewPage.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/ui/KQSignInWaitingView.h"
#include "googleapi/EndpointSettings.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "tests/app/PastFirstStart.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// The blue key badge of the no-account page's sign-in button.
const QColor kSignInBadge(0x3b, 0x7b, 0xe0);
const QString kAnn = "ann@example.com";
const QString kBob = "bob@example.com";

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 20 && std::abs(a.green() - b.green()) <= 20 &&
           std::abs(a.blue() - b.blue()) <= 20;
}

// The pixels of `colour` in `image`: how many, and their centre.
std::pair<int, QPoint> pixelsOf(const QImage& image, const QColor& colour)
{
    int count = 0;
    qint64 x = 0, y = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            if (near(image.pixelColor(column, row), colour)) {
                ++count;
                x += column;
                y += row;
            }
        }
    }
    return {count, count ? QPoint(int(x / count), int(y / count)) : QPoint()};
}

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {})
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAll());
}

class SignInProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isValid());
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // This process writes the settings the program reads: the same files.
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        ASSERT_TRUE(keyring.start(environment()));
        ASSERT_TRUE(dt::test::app::storePastFirstStart(home.filePath("config")));

        ASSERT_TRUE(server.listen());
        server.addAccount(kAnn);
        server.addAccount(kBob);
        server.addFile(kAnn, {{"name", "ann's notes.txt"}, {"mimeType", "text/plain"}, {"parents", QJsonArray{"root"}}});
        server.addFile(kBob, {{"name", "bob's plan.txt"}, {"mimeType", "text/plain"}, {"parents", QJsonArray{"root"}}});
        // What `fakedrive --write-settings` writes.
        auto& shared = platform::UserDefaults::shared();
        shared.setString(googleapi::endpointkeys::kApiRoot, server.apiRoot().toString());
        shared.setString(googleapi::endpointkeys::kUploadRoot, server.uploadRoot().toString());
        shared.setString(googleapi::endpointkeys::kBatchPath, server.batchUrl().toString());
        shared.setString(googleapi::endpointkeys::kIssuer, server.issuer().toString());
        // The README's trial without a browser.
        const QString registered = run(kApproveScript, {"--register"}, environment());
        ASSERT_TRUE(registered.contains("now go to")) << registered.toStdString();
    }

    void TearDown() override
    {
        if (!program)
            return;
        const bool running = program->state() != QProcess::NotRunning;
        if (HasFailure()) {
            std::cerr << "sign-in requests: " << signInRequests().join(", ").toStdString() << "\n"
                      << (running ? "the program runs" : "the program ended, status ")
                      << (running ? "" : QString::number(program->exitCode()).toStdString()) << "\n"
                      << program->readAllStandardError().right(4000).toStdString();
        }
        if (running) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.insert(platform::kClientIdVariable, server.clientId());
        return env;
    }

    // Starts the program and waits for its window with the no-account page drawn.
    void start(const QProcessEnvironment& env)
    {
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->start(QStringLiteral(DT_DRIVETOVRA_PATH));
        ASSERT_TRUE(program->waitForStarted(10000));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QString found =
                    run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program->processId())});
                window = found.split('\n', Qt::SkipEmptyParts).value(0).toULongLong();
                return window != 0;
            },
            30000));
        ASSERT_TRUE(waitUntil([&] { return pixelsOf(shot(), kSignInBadge).first > 150; }));
    }

    QImage shot() const { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); }

    void click(const QPoint& point) const
    {
        run("xdotool", {"mousemove", "--window", QString::number(window), QString::number(point.x()),
                        QString::number(point.y()), "click", "1"});
    }

    void clickSignIn() const { click(pixelsOf(shot(), kSignInBadge).second); }

    // The whole bottom bar of the sidebar is the button.
    void clickAddAccount() const { click(QPoint(60, shot().height() - BottomBarView::barHeight / 2)); }

    bool bannerShown() const { return pixelsOf(shot(), ErrorViewPage::errorColour).first > 2000; }
    // The bar over the page while a sign-in waits for the browser.
    bool waitingShown() const { return pixelsOf(shot(), KQSignInWaitingView::barColour).first > 5000; }

    static QStringList signedIn()
    {
        return platform::UserDefaults::shared().stringList(KQAuthUsers::kUsersKey).value_or(QStringList());
    }

    bool listedFilesOf(const QString& email) const
    {
        for (const auto& entry : server.requestLog()) {
            if (entry.account == email && entry.method == "GET" && entry.path.endsWith("/files"))
                return true;
        }
        return false;
    }

    QStringList signInRequests() const
    {
        QStringList requests;
        for (const auto& entry : server.requestLog()) {
            if (!entry.path.startsWith("/drive/") && !entry.path.startsWith("/upload/") && !entry.path.startsWith("/batch"))
                requests << entry.method + " " + entry.path;
        }
        return requests;
    }

    // The query of the program's last authorization request, as the fake received it.
    QUrlQuery lastAuthorization() const
    {
        QUrlQuery query;
        for (const auto& entry : server.requestLog()) {
            if (entry.method == "GET" && entry.path == "/o/oauth2/v2/auth")
                query = QUrlQuery(entry.rawQuery);
        }
        return query;
    }

    // What the account page's link for `email` loads: the authorization request, approved.
    QUrl accountPageLink(const QString& email) const
    {
        QUrlQuery query = lastAuthorization();
        query.addQueryItem("login_hint", QString::fromLatin1(QUrl::toPercentEncoding(email)));
        QUrl url = server.authorizationEndpoint();
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        return url;
    }

    // One GET as a browser makes it, without following a redirect: the status, and the
    // Location when there is one, else the body.
    std::pair<int, QByteArray> browse(const QUrl& url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const QByteArray location = reply->rawHeader("Location");
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                location.isEmpty() ? reply->readAll() : location};
    }

    void saveShot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("DT_SCREENSHOT_DIR", QDir::tempPath());
        shot().save(folder + "/" + name + ".png");
    }

    inline static const QString kApproveScript = QStringLiteral(DT_SOURCE_TREE "/tools/fakedrive/approve-sign-in.sh");
    dt::test::PrivateSessionBus bus;
    QTemporaryDir home;
    dt::test::app::PrivateKeyring keyring;
    fakedrive::FakeDriveServer server;
    std::unique_ptr<QProcess> program;
    WId window = 0;
    QNetworkAccessManager network;
};

// The approval script stands in for the browser: for this iOS client it hands the redirect to
// the desktop with `gio open`, from an environment without the client id.
TEST_F(SignInProgramTest, BothAccountsSignInThroughTheWindowAgainstTheFake)
{
    server.setSignInAccounts({kAnn, kBob});
    start(environment());
    clickSignIn();
    ASSERT_TRUE(waitUntil([&] { return listedFilesOf(kAnn); }, 30000)) << "the first account's files are listed";
    EXPECT_EQ(signedIn(), QStringList{kAnn});
    EXPECT_EQ(signInRequests(),
              QStringList({"GET /.well-known/openid-configuration", "GET /o/oauth2/v2/auth", "POST /token"}));
    EXPECT_FALSE(bannerShown());
    saveShot("signin-first-account");

    ASSERT_TRUE(waitUntil([&] { return !waitingShown(); })) << "the waiting bar went with the sign-in";
    clickAddAccount();
    ASSERT_TRUE(waitUntil([&] { return signedIn().size() == 2; }, 30000))
        << signInRequests().join(", ").toStdString();
    const QStringList both = signedIn();
    EXPECT_EQ(QSet<QString>(both.begin(), both.end()), QSet<QString>({kAnn, kBob}));
    EXPECT_EQ(signInRequests().count("GET /o/oauth2/v2/auth"), 2) << signInRequests().join(", ").toStdString();
    EXPECT_EQ(signInRequests().count("POST /token"), 2) << signInRequests().join(", ").toStdString();
    EXPECT_FALSE(bannerShown());
}

// An iOS client's redirect, handed by `gio open` as a browser hands it, reaches the running
// program through the handler the program registered for its scheme. The desktop starts that
// handler without the client id, as a browser started before DriveTovra would; the running
// program, which has it, takes the redirect of its own sign-in and refuses another state.
TEST_F(SignInProgramTest, RedirectHandedByGioWithoutTheClientInTheHandlersEnvironmentSignsIn)
{
    server.setAccountChooser(true);  // the sign-in waits, as for a person at the account page
    start(environment());
    clickSignIn();
    ASSERT_TRUE(waitUntil([&] { return lastAuthorization().hasQueryItem("state"); }, 30000));
    const QUrl redirect(lastAuthorization().queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_TRUE(platform::isReversedClientIdScheme(redirect.scheme())) << redirect.toString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return waitingShown(); })) << "the window says the sign-in waits for the browser";
    saveShot("signin-waiting-for-browser");

    QProcessEnvironment handler = environment();
    handler.remove(platform::kClientIdVariable);
    const QString forged = run("gio", {"open", redirect.toString() + "?code=forged&state=forged"}, handler);
    const auto [status, location] = browse(accountPageLink(kAnn));
    ASSERT_EQ(status, 302);
    const QString real = run("gio", {"open", QString::fromLatin1(location)}, handler);
    ASSERT_TRUE(waitUntil([&] { return listedFilesOf(kAnn); }, 30000))
        << "the account's files are listed; gio said: " << forged.toStdString() << real.toStdString();
    EXPECT_EQ(signedIn(), QStringList{kAnn});
    EXPECT_EQ(signInRequests().count("POST /token"), 1) << "the forged redirect was refused, not exchanged";
    EXPECT_FALSE(bannerShown());
    EXPECT_TRUE(waitUntil([&] { return !waitingShown(); }));
}

// A desktop client (one with a secret) comes back over the program's own loopback listener:
// requests that are not the sign-in's redirect get 400 and the sign-in waits on; the browser
// following the real redirect signs the account in. The approval script then does the same
// for the second account.
TEST_F(SignInProgramTest, DesktopClientComesBackOverTheLoopbackListener)
{
    const QString secret = "fakedrive-desktop-secret";
    server.setClientSecret(secret);
    server.setAccountChooser(true);
    QProcessEnvironment env = environment();
    env.insert(platform::kClientSecretVariable, secret);
    start(env);
    clickSignIn();
    ASSERT_TRUE(waitUntil([&] { return lastAuthorization().hasQueryItem("state"); }, 30000));
    const QString state = lastAuthorization().queryItemValue("state", QUrl::FullyDecoded);
    const QUrl redirect(lastAuthorization().queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.scheme(), "http");
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    EXPECT_GT(redirect.port(), 0);
    ASSERT_TRUE(waitUntil([&] { return waitingShown(); }));

    struct Row {
        const char* name;
        QString url;
    };
    const std::vector<Row> refused{
        {"another state", redirect.toString() + "?code=forged&state=forged"},
        {"no state", redirect.toString() + "?code=forged"},
        {"another path", redirect.resolved(QUrl("/favicon.ico")).toString() + "?state=" + state},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(browse(QUrl(row.url)).first, 400);
    }
    EXPECT_TRUE(waitingShown()) << "the sign-in waits on";

    const auto [status, location] = browse(accountPageLink(kAnn));
    ASSERT_EQ(status, 302);
    ASSERT_TRUE(QString::fromLatin1(location).startsWith(redirect.toString())) << location.constData();
    const auto [pageStatus, page] = browse(QUrl::fromEncoded(location));
    EXPECT_EQ(pageStatus, 200);
    EXPECT_TRUE(page.contains("return to DriveTovra")) << page.constData();
    ASSERT_TRUE(waitUntil([&] { return listedFilesOf(kAnn); }, 30000)) << "the account's files are listed";
    EXPECT_EQ(signedIn(), QStringList{kAnn});
    EXPECT_EQ(browse(QUrl::fromEncoded(location)).first, 0) << "the listener closed with the redirect";

    // The add-account bar takes a click once the first sign-in has ended on screen.
    ASSERT_TRUE(waitUntil([&] { return !waitingShown(); })) << "the waiting bar went with the sign-in";
    server.setAccountChooser(false);
    server.setSignInAccounts({kBob});
    clickAddAccount();
    ASSERT_TRUE(waitUntil([&] { return signedIn().size() == 2; }, 30000))
        << signInRequests().join(", ").toStdString();
    EXPECT_EQ(signInRequests().count("POST /token"), 2);
    EXPECT_FALSE(bannerShown());
}

TEST_F(SignInProgramTest, FailedSignInsSayWhyInTheBannerAndTheUsersCancelSaysNothing)
{
    struct Row {
        const char* name;
        std::function<void(QProcessEnvironment&)> arrange;
        bool clickTwice;  // the user starts again while the first sign-in waits: the first is cancelled
        bool banner;
    };
    QTemporaryDir emptyPath;
    const std::vector<Row> rows{
        {"no client id", [](QProcessEnvironment& env) { env.remove(platform::kClientIdVariable); }, false, true},
        {"discovery failure",
         [&](QProcessEnvironment&) {
             server.injectFault("GET", "^/\\.well-known/openid-configuration$", fakedrive::Fault{});
         },
         false, true},
        {"no http handler",
         [&](QProcessEnvironment& env) {
             run(kApproveScript, {"--unregister"}, environment());
             env.insert("PATH", emptyPath.path());  // no xdg-open, no gio
         },
         false, true},
        {"refused token exchange",
         [&](QProcessEnvironment&) {
             fakedrive::Fault refused;
             refused.status = 401;
             refused.body = R"({"error": "invalid_client", "error_description": "Unauthorized"})";
             server.injectFault("POST", "^/token$", refused);
         },
         false, true},
        {"the user's cancel",
         // The account page waits for a person, so the first sign-in is still open at the second click.
         [&](QProcessEnvironment&) { server.setAccountChooser(true); }, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment env = environment();
        row.arrange(env);
        start(env);
        clickSignIn();
        if (row.clickTwice) {
            ASSERT_TRUE(waitUntil([&] { return signInRequests().contains("GET /o/oauth2/v2/auth"); }));
            // The waiting bar moves the button down: it is clicked where it is once the bar shows.
            ASSERT_TRUE(waitUntil([&] { return waitingShown(); }));
            clickSignIn();
            ASSERT_TRUE(waitUntil([&] { return signInRequests().count("GET /o/oauth2/v2/auth") == 2; }));
        }
        if (row.banner) {
            EXPECT_TRUE(waitUntil([&] { return bannerShown(); })) << "the banner says why";
            saveShot(QString("signin-failure-%1").arg(QString(row.name).replace(' ', '-').remove('\'')));
        } else {
            spinFor(1500);
            EXPECT_FALSE(bannerShown());
        }
        EXPECT_TRUE(signedIn().isEmpty()) << "no account was added";
        program->kill();
        program->waitForFinished(5000);
        server.clearRequestLog();
        server.setAccountChooser(false);
        run(kApproveScript, {"--register"}, environment());
    }
}

}  // namespace
