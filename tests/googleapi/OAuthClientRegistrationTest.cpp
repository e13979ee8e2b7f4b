/*
 * Checks, row by row, how OAuthClientRegistration::resolve picks a client. An explicit prefix
 * argument is used over the bundle's entries. A bundle prefix brings its GIDSecretID along as the
 * secret. A full client identifier resolves only when the bundle's URL types list the matching
 * reversed scheme. Each accepted row expects a client identifier of the prefix plus the
 * user-content domain, and a redirect of the reversed scheme with path /oauthredirect; each
 * refused row expects no registration and a clientNotConfigured error with a message.
 */
#include "googleapi/OAuthClientRegistration.h"

#include "googleapi/OAuthErrors.h"

#include <gtest/gtest.h>

using googleapi::OAuthClientRegistration;
using platform::BundleInfo;

TEST(OAuthClientRegistrationTest, ClientComesFromThePrefixOrTheBundle)
{
    const QString p = "123456789012-abcdefghijklmnopqrstuvwxyz012345";
    struct Row {
        const char* name;
        QVariantMap bundle;
        std::optional<QString> prefix;
        QString clientId;        // empty: no client
        QString redirect;
        // The expected secret is set only in the row whose bundle has GIDSecretID; the
        // prefix-argument row expects none even though its bundle names another GID.
        std::optional<QString> secret;
    };
    const std::vector<Row> rows = {
        {"prefix argument wins", {{"GID", "999-other"}}, p, p + ".apps.googleusercontent.com",
         "com.googleusercontent.apps." + p + ":/oauthredirect", std::nullopt},
        {"bundle prefix", {{"GID", p}, {"GIDSecretID", "s"}}, std::nullopt, p + ".apps.googleusercontent.com",
         "com.googleusercontent.apps." + p + ":/oauthredirect", "s"},
        {"full identifier and URL types",
         {{"GIDClientID", "42-x.apps.googleusercontent.com"},
          {"CFBundleURLTypes", QStringList{"com.quandelmorrix.gtovra", "com.googleusercontent.apps.42-x"}}},
         std::nullopt, "42-x.apps.googleusercontent.com", "com.googleusercontent.apps.42-x:/oauthredirect",
         std::nullopt},
        {"full identifier without a redirect scheme", {{"GIDClientID", "42-x.apps.googleusercontent.com"}},
         std::nullopt, "", "", std::nullopt},
        {"nothing configured", {}, std::nullopt, "", "", std::nullopt},
        {"prefix of the wrong kind", {{"GID", 42}}, std::nullopt, "", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::Error error;
        const auto registration = OAuthClientRegistration::resolve(BundleInfo(row.bundle), row.prefix, &error);
        // An empty expected identifier marks a row that must fail, so the error is checked and the
        // field comparisons are skipped.
        if (row.clientId.isEmpty()) {
            ASSERT_FALSE(registration);
            EXPECT_EQ(error.code, googleapi::oauth::clientNotConfigured);
            EXPECT_FALSE(error.message.isEmpty());
            continue;
        }
        // On an unexpected failure the resolver's message is streamed into the assertion text.
        ASSERT_TRUE(registration) << error.message.toStdString();
        EXPECT_EQ(registration->clientId, row.clientId);
        EXPECT_EQ(registration->redirectUrl.toString(), row.redirect);
        EXPECT_EQ(registration->clientSecret, row.secret);
    }
}
