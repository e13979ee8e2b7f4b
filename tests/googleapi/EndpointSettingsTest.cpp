/*
 * Checks how endpoint settings read from a user-defaults suite take the place of Google's built-in
 * endpoints. An empty suite gives Google's values. In these rows an address replaces its own key
 * only when it is https without credentials, or http on a loopback host. A refused value is
 * reported with its key and value, and Google's default stays in use.
 */
#include "googleapi/EndpointSettings.h"

#include "platform/UserDefaults.h"

#include <QUuid>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Each call names a new suite after a random UUID, so every test and every table row starts from
// empty settings, untouched by earlier runs or rows.
platform::UserDefaults& freshSuite()
{
    return platform::UserDefaults::suite(QStringLiteral("endpoints-test-") +
                                         QUuid::createUuid().toString(QUuid::WithoutBraces));
}

}  // namespace

TEST(EndpointSettings, MissingSettingsGiveGooglesEndpoints)
{
    // Nothing is set, so all four fields compared below must equal Endpoints::google().
    const googleapi::Endpoints endpoints = googleapi::endpointsFromSettings(&freshSuite());
    const googleapi::Endpoints google = googleapi::Endpoints::google();
    EXPECT_EQ(endpoints.apiRoot, google.apiRoot);
    EXPECT_EQ(endpoints.uploadRoot, google.uploadRoot);
    EXPECT_EQ(endpoints.batchPath, google.batchPath);
    EXPECT_EQ(endpoints.issuer, google.issuer);
}

TEST(EndpointSettings, OnlySafeAddressesReplaceGooglesAndEachKeyStandsAlone)
{
    struct Row {
        const char* name;
        QString value;
        bool accepted;
    };
    // The credentials row is https and still refused, so the scheme alone does not decide whether
    // an address is taken.
    const std::vector<Row> rows = {
        {"loopback http", "http://127.0.0.1:8089/drive/v3/", true},
        {"localhost http", "http://localhost:8089/drive/v3/", true},
        {"ipv6 loopback", "http://[::1]:8089/drive/v3/", true},
        {"https anywhere", "https://drive.example.test/drive/v3/", true},
        {"plain http elsewhere would send tokens in clear", "http://10.1.2.3/drive/v3/", false},
        {"other scheme", "ftp://127.0.0.1/drive/v3/", false},
        {"credentials in the address", "https://user:pw@example.test/", false},
        {"not an address", "not a url", false},
    };
    for (const Row& row : rows) {
        platform::UserDefaults& suite = freshSuite();
        suite.setString(googleapi::endpointkeys::kApiRoot, row.value);
        const googleapi::Endpoints endpoints = googleapi::endpointsFromSettings(&suite);
        // Acceptance shows as the value coming back unchanged in apiRoot; a refused row must leave
        // apiRoot different from what was stored.
        EXPECT_EQ(endpoints.apiRoot == row.value, row.accepted) << row.name;
        // Only the API root key was set, so the upload root must stay Google's in every row: one
        // key never moves another.
        EXPECT_EQ(endpoints.uploadRoot, googleapi::Endpoints::google().uploadRoot) << row.name;
    }
}

TEST(EndpointSettings, TheWebRootIsGooglesUnlessASafeOneIsNamed)
{
    struct Row {
        const char* name;
        std::optional<QString> value;
        QString root;
    };
    const std::vector<Row> rows = {
        {"none named", std::nullopt, "https://docs.google.com"},
        {"the loopback fake", "http://127.0.0.1:8089", "http://127.0.0.1:8089"},
        {"https elsewhere", "https://docs.example.test/web/", "https://docs.example.test/web/"},
        {"plain http elsewhere", "http://10.1.2.3", "https://docs.google.com"},
        {"not an address", "not a url", "https://docs.google.com"},
    };
    for (const Row& row : rows) {
        platform::UserDefaults& suite = freshSuite();
        if (row.value)
            suite.setString(googleapi::endpointkeys::kDriveWebRoot, *row.value);
        // When nothing is set, or the set value is refused, the web root falls back to the Google
        // Docs origin given in the table.
        EXPECT_EQ(googleapi::driveWebRootFromSettings(&suite).toString(), row.root) << row.name;
    }
}

TEST(EndpointSettings, RefusedSettingIsNamedWithItsValue)
{
    platform::UserDefaults& safe = freshSuite();
    safe.setString(googleapi::endpointkeys::kIssuer, "http://127.0.0.1:8089");
    safe.setString(googleapi::endpointkeys::kApiRoot, "https://drive.example.test/drive/v3/");
    // The issuer is http on loopback and the API root https elsewhere; both pass, and keys left
    // unset raise no refusal.
    EXPECT_FALSE(googleapi::refusedEndpointSetting(&safe)) << "safe values and unset keys pass";

    platform::UserDefaults& batch = freshSuite();
    batch.setString(googleapi::endpointkeys::kBatchPath, "http://192.168.1.9/batch/drive/v3");
    const std::optional<platform::Error> refused = googleapi::refusedEndpointSetting(&batch);
    ASSERT_TRUE(refused);
    // The message names the setting by the key text it is stored under, followed by the refused
    // value in parentheses.
    EXPECT_EQ(refused->message, "The setting \"googleBatchURL\" (http://192.168.1.9/batch/drive/v3) is refused: sign-in "
                                "and Drive addresses must be https, or http on a loopback address.");
    // The refused value is never used in its place.
    EXPECT_EQ(googleapi::endpointsFromSettings(&batch).batchPath, googleapi::Endpoints::google().batchPath);
}
