#pragma once
// A signed-out suite in a private config folder, a keychain service of its own, the fake
// sign-in server, and a browser played by the test: it loads the authorization address
// without following the redirect and opens the resulting URL the way a desktop does, by
// starting this binary again with the URL, which hands it to the running instance over
// the session bus.

#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQAuthorizations.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "platform/BundleInfo.h"
#include "platform/MainQueue.h"
#include "platform/UrlSchemeHandoff.h"
#include "platform/UserDefaults.h"
#include "tests/support/NextTurn.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace dt::test::accounts {

inline constexpr const char* kPrefix = "123456789012-abcdefghijklmnopqrstuvwxyz012345";
inline constexpr const char* kAlice = "alice@example.com";
// Set in a child started as the desktop's "open this URL": the URL and the bus name to hand it to.
inline constexpr const char* kOpenUrlVariable = "DT_TEST_OPEN_URL";
inline constexpr const char* kIdentityVariable = "DT_TEST_HANDOFF_IDENTITY";
inline constexpr const char* kServiceVariable = "DT_TEST_KEYCHAIN_SERVICE";

inline QString currentTestFilter()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
}

// The part a child process plays as the desktop's URL opener; answers whether it ran.
inline bool runAsUrlOpener()
{
    if (!qEnvironmentVariableIsSet(kOpenUrlVariable))
        return false;
    const QUrl url(qEnvironmentVariable(kOpenUrlVariable));
    platform::UrlSchemeHandoff later(qEnvironmentVariable(kIdentityVariable), {platform::reversedClientId(kPrefix)});
    EXPECT_EQ(later.start({url}), platform::UrlSchemeHandoff::Role::handedOff);
    return true;
}

class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before anything opens a defaults suite: this test's suites live here alone.
        ASSERT_TRUE(config.isValid());
        ownsService = !qEnvironmentVariableIsSet(kServiceVariable);
        if (ownsService) {
            qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
            qputenv(kServiceVariable, ("dt-test-gauth-" + QUuid::createUuid().toString(QUuid::Id128)).toUtf8());
        }
        // The child that plays the desktop's URL opener does only that.
        if (runAsUrlOpener())
            GTEST_SKIP();
        qunsetenv(platform::kClientIdVariable);
        qunsetenv(platform::kClientSecretVariable);
        keychain = std::make_shared<KQKeychain>(std::nullopt, qEnvironmentVariable(kServiceVariable), false);
        users = std::make_unique<KQAuthUsers>(keychain);
    }

    void TearDown() override
    {
        // The store first: a sign-in still pending then has no one left to answer.
        coordinator.reset();
        users.reset();
        KQAuthorizationsRedirectURI::shared().setAuthHolder(nullptr);
        KQAuthorizations::setWindowCheck(nullptr);
        // Children share the parent's service: only the parent cleans up.
        if (ownsService)
            removeItem(kAlice);
    }

    // The fake server, the running instance's hand-off and the browser.
    void startSignInWorld()
    {
        ASSERT_TRUE(server.listen());
        server.setClientId(QString::fromLatin1(kPrefix) + platform::kInstalledClientIdSuffix);
        server.addAccount(kAlice);
        KQAuthorizations::setIssuer(server.issuer());
        KQAuthorizations::setBrowserOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        identity = "com.quandelmorrix.drivetovra.test.t" + QUuid::createUuid().toString(QUuid::Id128);
        handoff = std::make_unique<platform::UrlSchemeHandoff>(identity, QStringList{platform::reversedClientId(kPrefix)});
        ASSERT_EQ(handoff->start(), platform::UrlSchemeHandoff::Role::primary);
        KQAuthorizationsRedirectURI::shared().handleURLs(*handoff, handoff.get());
    }

    // Configures the store as the programs do, then points it at this test's client.
    void makeCoordinator()
    {
        coordinator = KQCoordinatorDriveInterface::create(*users);
        users->GID = QString::fromLatin1(kPrefix);
    }

    // The redirect the authorization endpoint answers for `authorizationUrl`.
    QUrl followAuthorization(const QUrl& authorizationUrl)
    {
        QNetworkRequest request(authorizationUrl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        return QUrl::fromEncoded(reply->rawHeader("Location"));
    }

    // Opens `url` as a desktop would: a new instance of the program, which hands it over.
    void openThroughDesktop(const QUrl& url)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kOpenUrlVariable, url.toString(QUrl::FullyEncoded));
        environment.insert(kIdentityVariable, identity);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {currentTestFilter()});
        // The child's call is answered by this process's event loop.
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    }

    // A whole browser sign-in through the coordinator; answers its result.
    bool signInThroughBrowser()
    {
        std::optional<bool> result;
        coordinator->requestNewSignIn([&](bool ok, std::optional<platform::Error>) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
        if (opened.isEmpty())
            return false;
        openThroughDesktop(followAuthorization(opened.takeFirst()));
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }

    // Waits for every keychain call queued so far, then for their results on the main thread.
    // The keychain answers in order and the accounts post each answer to the main queue, so a
    // marker posted from the last answer runs after theirs; one more turn runs what those posted.
    void settleKeychain()
    {
        bool done = false;
        keychain->object(QStringLiteral("settle"), [&done](std::optional<QJsonValue>, KQKeychain::Status) {
            platform::MainQueue::async(static_cast<QObject*>(nullptr), [&done] { done = true; });
        });
        ASSERT_TRUE(waitUntil([&] { return done; })) << "the keychain did not answer the marker read";
        ASSERT_TRUE(nextTurn()) << "the main queue did not run what the keychain answers posted";
    }

    std::optional<AuthStateCodable> readItem(const QString& email, KQKeychain::Status* status = nullptr)
    {
        std::optional<std::optional<AuthStateCodable>> answer;
        keychain->object<AuthStateCodable>(email, std::function<void(std::optional<AuthStateCodable>, KQKeychain::Status)>(
                                                      [&](std::optional<AuthStateCodable> item, KQKeychain::Status s) {
                                                          if (status)
                                                              *status = s;
                                                          answer = item;
                                                      }));
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }

    void removeItem(const QString& email)
    {
        bool done = false;
        keychain->removeObject(email, [&done](bool, KQKeychain::Status) { done = true; });
        waitUntil([&] { return done; });
    }

    platform::UserDefaults& sharedSuite() { return platform::UserDefaults::suite(platform::kAppGroupName); }
    QStringList storedUsers() { return sharedSuite().stringList(KQAuthUsers::kUsersKey).value_or(QStringList()); }

    QTemporaryDir config;
    bool ownsService = false;
    std::shared_ptr<KQKeychain> keychain;
    std::unique_ptr<KQAuthUsers> users;
    std::shared_ptr<KQCoordinatorDriveInterface> coordinator;
    fakedrive::FakeDriveServer server;
    QNetworkAccessManager network;
    QString identity;
    std::unique_ptr<platform::UrlSchemeHandoff> handoff;
    QList<QUrl> opened;
};

}  // namespace dt::test::accounts
