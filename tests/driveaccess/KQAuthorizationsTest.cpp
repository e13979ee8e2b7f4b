#include "driveaccess/KQAuthConfiguration.h"
#include "driveaccess/KQAuthorizations.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "tests/support/TestSupport.h"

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

    EXPECT_FALSE(KQAuthorizations::authorizationRequest(kConfiguration, scopes, std::nullopt, platform::BundleInfo()));
}

TEST(KQAuthorizationsTest, UrlsWithoutAPendingSignInChangeNothing)
{
    KQAuthorizationsRedirectURI& holder = KQAuthorizationsRedirectURI::shared();
    EXPECT_FALSE(holder.resume(QUrl(QString(kReversed) + ":/oauthredirect?code=c&state=s")));
    EXPECT_FALSE(holder.handleGetURL("not a url"));
    EXPECT_FALSE(holder.authHolder());
}
