/*
 * Tests how OAuthTokenResponse reads expiry in two places. fromEndpointJson turns a token
 * endpoint's expires_in into an absolute expiresAt counted from the receipt time, and refuses any
 * lifetime that isn't a positive number up to kLongestLifetimeSeconds. A missing or null value is
 * accepted and leaves no expiry. fromJson, reading the stored form, drops an unusable expires_at
 * but keeps the rest of the token.
 */
#include "googleapi/OAuthTokenResponse.h"

#include "googleapi/OAuthErrors.h"

#include <gtest/gtest.h>

using googleapi::OAuthTokenResponse;

namespace {

// A fixed receipt time makes secsTo on expiresAt equal the accepted lifetime exactly: 3599 in
// gives 3599 out.
const QDateTime kReceived = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

}  // namespace

TEST(OAuthTokenResponseTest, LifetimeOutsideWhatAServerCanMeanIsRefused)
{
    struct Row {
        const char* name;
        QJsonValue expiresIn;         // undefined: left out of the answer
        // A quoted number counts as a number, but text that is not a positive integer within the
        // longest lifetime is refused like any other bad value.
        std::optional<qint64> secondsLeft;  // none: refused (or, when `accepted`, no expiry kept)
        bool accepted;
    };
    const qint64 longest = OAuthTokenResponse::kLongestLifetimeSeconds;
    const std::vector<Row> rows = {
        {"Google's hour", 3599, 3599, true},
        {"quoted number", "3599", 3599, true},
        {"the longest lifetime taken", double(longest), longest, true},
        {"missing: renewed before each use", QJsonValue(QJsonValue::Undefined), std::nullopt, true},
        {"null: as if missing", QJsonValue(), std::nullopt, true},
        {"beyond any integer (1e300)", 1e300, std::nullopt, false},
        {"4.44e74", 4.44e74, std::nullopt, false},
        {"just past the longest lifetime", double(longest + 1), std::nullopt, false},
        {"largest 64-bit integer as text", "9223372036854775807", std::nullopt, false},
        {"negative", -5, std::nullopt, false},
        {"zero", 0, std::nullopt, false},
        {"a word", "abc", std::nullopt, false},
        {"empty text", "", std::nullopt, false},
        {"not a number at all", true, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject json{{"access_token", "ya29.token"}, {"token_type", "Bearer"}, {"refresh_token", "1//refresh"}};
        // An undefined value marks a missing field, so the key is left out of the JSON rather than
        // inserted.
        if (!row.expiresIn.isUndefined())
            json.insert("expires_in", row.expiresIn);
        platform::Error error;
        const auto response = OAuthTokenResponse::fromEndpointJson(json, kReceived, &error);
        ASSERT_EQ(response.has_value(), row.accepted);
        if (!row.accepted) {
            EXPECT_EQ(error.domain, googleapi::oauth::kGeneralErrorDomain);
            EXPECT_EQ(error.code, googleapi::oauth::invalidTokenResponse);
            // Every refusal shares one domain and code; only the message is required to mention
            // the lifetime.
            EXPECT_TRUE(error.message.contains("lifetime")) << error.message.toStdString();
            continue;
        }
        ASSERT_EQ(response->expiresAt.has_value(), row.secondsLeft.has_value());
        if (row.secondsLeft) {
            EXPECT_EQ(kReceived.secsTo(*response->expiresAt), *row.secondsLeft);
        }
    }
}

TEST(OAuthTokenResponseTest, UnreadableStoredExpiryIsLeftOutSoTheTokenIsRenewed)
{
    struct Row {
        const char* name;
        QJsonValue expiresAt;
        bool kept;
    };
    // The stored form is milliseconds since the epoch; an hour past receipt is a value as a write
    // would leave it.
    const qint64 stored = kReceived.addSecs(3600).toMSecsSinceEpoch();
    const std::vector<Row> rows = {
        {"as we write it", double(stored), true},
        {"beyond any integer (1e300)", 1e300, false},
        {"after year 9999", 253'402'300'800'000.0, false},
        {"negative", -5, false},
        {"largest 64-bit integer as text", "9223372036854775807", false},
        {"a word", "abc", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const OAuthTokenResponse response = OAuthTokenResponse::fromJson(
            {{"access_token", "ya29.token"}, {"token_type", "Bearer"}, {"expires_at", row.expiresAt}});
        EXPECT_EQ(response.accessToken, "ya29.token");  // the rest of the account stays
        // Values that are too large, negative, past year 9999, or not numbers leave expiresAt
        // unset, which the test name ties to renewing the token.
        ASSERT_EQ(response.expiresAt.has_value(), row.kept);
        if (row.kept) {
            EXPECT_EQ(response.expiresAt->toMSecsSinceEpoch(), stored);
        }
    }
}
