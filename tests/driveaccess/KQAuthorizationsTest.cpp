#include "driveaccess/KQAuthConfiguration.h"
#include "driveaccess/KQAuthorizations.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "googleapi/EndpointSettings.h"
#include "platform/UserDefaults.h"
#include "platform/WebAuthenticationSession.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

constexpr const char* kPrefix = "123456789012-abcdefghijklmnopqrstuvwxyz012345";
constexpr const char* kReversed = "com.googleusercontent.apps.123456789012-abcdefghijklmnopqrstuvwxyz012345";
constexpr const char* kOther = "210987654321-zyxwvutsrqponmlkjihgfedcba543210";

const googleapi::OAuthServiceConfiguration kConfiguration{
    QUrl("https://accounts.google.com"), QUrl("https://accounts.google.com/o/oauth2/v2/auth"),
    QUrl("https://oauth2.googleapis.com/token")};

}  // namespace

TEST(KQAuthConfigurationTest, ClientAndRedirectComeFromThePrefixOrTheTable)
{
    const QString fullId = QString::fromLatin1(kPrefix) + ".apps.googleusercontent.com";
    struct Row {
        const char* name;
        QVariantMap table;
        std::optional<QString> prefix;
        std::optional<QString> clientID;
        std::optional<QString> redirect;
    };
    const std::vector<Row> rows{
        {"a prefix argument wins over the table", {{"GID", kOther}}, QString(kPrefix),
         QString(kOther) + ".apps.googleusercontent.com", QString(kReversed) + ":/oauthredirect"},
        {"the table's prefix", {{"GID", kPrefix}}, std::nullopt, fullId, QString(kReversed) + ":/oauthredirect"},
        {"a full client identifier and its URL scheme",
         {{"GIDClientID", fullId}, {"CFBundleURLTypes", QStringList{"com.quandelmorrix.gtovra", kReversed}}}, std::nullopt,
         fullId, QString(kReversed) + ":/oauthredirect"},
        {"no scheme of a Google client", {{"GIDClientID", fullId}, {"CFBundleURLTypes", QStringList{"x.y"}}},
         std::nullopt, fullId, std::nullopt},
        {"a prefix that is not text", {{"GID", 12}}, std::nullopt, std::nullopt, std::nullopt},
        {"nothing configured", {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const platform::BundleInfo info(row.table);
        EXPECT_EQ(KQAuthConfiguration::value(KQAuthConfiguration::Key::clientID, info), row.clientID);
        EXPECT_EQ(KQAuthConfiguration::redirectURI(row.prefix, info), row.redirect);
    }
}

TEST(KQAuthorizationsTest, RequestCarriesTheClientAndItsSecretOnlyWhenConfigured)
{
    const QStringList scopes{"https://www.googleapis.com/auth/drive", "email"};
    const auto plain = KQAuthorizations::authorizationRequest(kConfiguration, scopes, QString(kPrefix), platform::BundleInfo());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->clientId, QString(kPrefix) + ".apps.googleusercontent.com");
    EXPECT_EQ(plain->redirectUrl, QUrl(QString(kReversed) + ":/oauthredirect"));
    EXPECT_EQ(plain->scopes, scopes);
    EXPECT_EQ(plain->responseType, "code");
    EXPECT_FALSE(plain->clientSecret);
    EXPECT_TRUE(plain->additionalParameters.isEmpty());

    const auto withSecret = KQAuthorizations::authorizationRequest(kConfiguration, scopes, QString(kPrefix),
                                                                   platform::BundleInfo({{"GIDSecretID", "s3cr3t"}}));
    ASSERT_TRUE(withSecret);
    EXPECT_EQ(withSecret->clientSecret, "s3cr3t");
    // A client with a secret is a desktop one: Google sends it back over a loopback address.
    EXPECT_EQ(withSecret->redirectUrl, platform::WebAuthenticationSession::loopbackRedirectUrl());
    const auto asked = KQAuthorizations::authorizationRequest(kConfiguration, scopes, QString(kPrefix),
                                                              platform::BundleInfo({{"DTLoopbackRedirect", true}}));
    ASSERT_TRUE(asked);
    EXPECT_FALSE(asked->clientSecret);
    EXPECT_EQ(asked->redirectUrl, platform::WebAuthenticationSession::loopbackRedirectUrl());

    EXPECT_FALSE(KQAuthorizations::authorizationRequest(kConfiguration, scopes, std::nullopt, platform::BundleInfo()));
}

TEST(KQAuthorizationsTest, UrlsWithoutAPendingSignInChangeNothing)
{
    KQAuthorizationsRedirectURI& holder = KQAuthorizationsRedirectURI::shared();
    EXPECT_FALSE(holder.resume(QUrl(QString(kReversed) + ":/oauthredirect?code=c&state=s")));
    EXPECT_FALSE(holder.handleGetURL("not a url"));
    EXPECT_FALSE(holder.authHolder());
}

namespace {

platform::UserDefaults& freshSuite()
{
    return platform::UserDefaults::suite(QStringLiteral("authorizations-test-") +
                                         QUuid::createUuid().toString(QUuid::WithoutBraces));
}

QJsonObject discoveryNaming(const fakedrive::FakeDriveServer& server)
{
    return {{"issuer", server.issuer().toString()},
            {"authorization_endpoint", server.authorizationEndpoint().toString()},
            {"token_endpoint", server.tokenEndpoint().toString()}};
}

}  // namespace

// Every sign-in asks the issuer of the endpoint settings; a setting that would send the sign-in
// anywhere unsafe, or a discovery answer that cannot be trusted, ends it with the reason before
// any request goes to the addresses involved.
TEST(KQAuthorizationsSignInTest, SettingsNameTheIssuerAndBadAnswersStopTheSignIn)
{
    fakedrive::FakeDriveServer server;
    ASSERT_TRUE(server.listen());
    server.addAccount("alice@example.com");
    QList<QUrl> opened;
    KQAuthorizations::setBrowserOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });

    struct Row {
        const char* name;
        std::function<void(platform::UserDefaults&)> settings;
        std::optional<QJsonObject> discovery;  // the fake's own when absent
        QString message;                       // empty: the browser opens at the fake
        QStringList requested;                 // what reached the fake, in order
    };
    auto pointAtFake = [&](platform::UserDefaults& suite) {
        suite.setString(googleapi::endpointkeys::kIssuer, server.issuer().toString());
        suite.setString(googleapi::endpointkeys::kApiRoot, server.apiRoot().toString());
    };
    const QString discoveryPath = "/.well-known/openid-configuration";
    QJsonObject otherIssuer = discoveryNaming(server);
    otherIssuer["issuer"] = "https://accounts.example.test";
    QJsonObject noTokenEndpoint = discoveryNaming(server);
    noTokenEndpoint.remove("token_endpoint");
    const std::vector<Row> rows{
        {"the loopback fake named in the settings", pointAtFake, std::nullopt, {}, {discoveryPath}},
        {"an issuer that is not https",
         [&](platform::UserDefaults& suite) {
             pointAtFake(suite);
             suite.setString(googleapi::endpointkeys::kIssuer, "http://10.1.2.3:8089");
         },
         std::nullopt,
         "The setting \"googleIssuer\" (http://10.1.2.3:8089) is refused: sign-in and Drive addresses must be "
         "https, or http on a loopback address.",
         {}},
        {"an API root with a password in it",
         [&](platform::UserDefaults& suite) {
             pointAtFake(suite);
             suite.setString(googleapi::endpointkeys::kApiRoot, "https://me:secret@drive.example.test/drive/v3/");
         },
         std::nullopt,
         "The setting \"googleAPIRoot\" (https://drive.example.test/drive/v3/) is refused: sign-in and Drive addresses "
         "must be https, or http on a loopback address.",
         {}},
        {"an upload root in plain http elsewhere",
         [&](platform::UserDefaults& suite) {
             pointAtFake(suite);
             suite.setString(googleapi::endpointkeys::kUploadRoot, "http://upload.example.test/");
         },
         std::nullopt,
         "The setting \"googleUploadRoot\" (http://upload.example.test/) is refused: sign-in and Drive addresses "
         "must be https, or http on a loopback address.",
         {}},
        {"discovery names another issuer", pointAtFake, otherIssuer, "The sign-in service named another issuer.",
         {discoveryPath}},
        {"discovery lacks the token endpoint", pointAtFake, noTokenEndpoint,
         "The sign-in service's configuration is incomplete.", {discoveryPath}},
        {"discovery is not JSON", pointAtFake, QJsonObject{}, "The sign-in service gave an unreadable answer.",
         {discoveryPath}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequestLog();
        opened.clear();
        platform::UserDefaults& suite = freshSuite();
        row.settings(suite);
        KQAuthorizations::readEndpointSettings(&suite);
        if (row.discovery) {
            fakedrive::Fault fault;
            fault.status = 200;
            fault.body = row.discovery->isEmpty() ? QByteArray("<html>not json</html>")
                                                  : QJsonDocument(*row.discovery).toJson();
            server.injectFault("GET", "^/\\.well-known/openid-configuration$", fault);
        }

        std::optional<std::optional<platform::Error>> answer;
        KQAuthorizations::authotizationSignIn({"email"}, QString(kPrefix), std::nullopt,
                                              [&](std::shared_ptr<googleapi::AuthSession> session,
                                                  std::optional<platform::Error> error) {
                                                  EXPECT_FALSE(session);
                                                  answer = error;
                                              });
        if (row.message.isEmpty()) {
            ASSERT_TRUE(dt::test::waitUntil([&] { return !opened.isEmpty(); }));
            EXPECT_EQ(opened.first().adjusted(QUrl::RemoveQuery), server.authorizationEndpoint());
            EXPECT_FALSE(answer);
            KQAuthorizationsRedirectURI::shared().setAuthHolder(nullptr);  // the user gives up
            ASSERT_TRUE(dt::test::waitUntil([&] { return answer.has_value(); }));
            ASSERT_TRUE(*answer);
            EXPECT_EQ((*answer)->code, platform::kUserCancelCode);
        } else {
            ASSERT_TRUE(dt::test::waitUntil([&] { return answer.has_value(); }));
            ASSERT_TRUE(*answer);
            EXPECT_EQ((*answer)->message, row.message);
            EXPECT_TRUE(opened.isEmpty());
        }
        QStringList requested;
        for (const auto& entry : server.requestLog())
            requested << entry.path;
        EXPECT_EQ(requested, row.requested);
    }
    KQAuthorizations::setBrowserOpener(nullptr);
    KQAuthorizations::readEndpointSettings(&freshSuite());
}

// Without a browser set for web addresses the desktop's opener decides; one that finds no
// browser ends with a failure status, and the sign-in ends with it instead of waiting forever.
TEST(KQAuthorizationsSignInTest, DesktopOpenerThatFindsNoBrowserEndsTheSignIn)
{
    fakedrive::FakeDriveServer server;
    ASSERT_TRUE(server.listen());
    KQAuthorizations::setIssuer(server.issuer());
    KQAuthorizations::setBrowserOpener(nullptr);
    QTemporaryDir bin;
    QTemporaryDir config;  // no mimeapps.list: no browser chosen
    const QByteArray path = qgetenv("PATH");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("PATH", bin.path().toUtf8());

    struct Row {
        const char* name;
        std::optional<int> openerStatus;  // no opener at all when absent
        bool ends;
    };
    const std::vector<Row> rows{
        {"no opener installed", std::nullopt, true},
        {"the opener finds no browser", 3, true},
        {"the opener started a browser", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(bin.filePath("xdg-open"));
        if (row.openerStatus) {
            QFile opener(bin.filePath("xdg-open"));
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\nexit " + QByteArray::number(*row.openerStatus) + "\n");
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        std::optional<std::optional<platform::Error>> answer;
        KQAuthorizations::authotizationSignIn({"email"}, QString(kPrefix), std::nullopt,
                                              [&](std::shared_ptr<googleapi::AuthSession>, std::optional<platform::Error> error) {
                                                  answer = error;
                                              });
        if (row.ends) {
            ASSERT_TRUE(dt::test::waitUntil([&] { return answer.has_value(); }));
            ASSERT_TRUE(*answer);
            EXPECT_EQ((*answer)->message, "No web browser could be opened for signing in.");
        } else {
            dt::test::spinFor(500);
            EXPECT_FALSE(answer);
            EXPECT_TRUE(KQAuthorizationsRedirectURI::shared().authHolder());
            KQAuthorizationsRedirectURI::shared().setAuthHolder(nullptr);
        }
    }
    qputenv("PATH", path);
    qputenv("XDG_CONFIG_HOME", configHome);
}
