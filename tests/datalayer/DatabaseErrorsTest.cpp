#include "datalayer/DatabaseErrors.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

platform::Error errorWithCode(qint64 code, const QString& domain = "NSURLErrorDomain") {
    return platform::Error{domain, code, "from below", {}};
}

// A Drive 403 with Google's reason, as the REST client reports it.
platform::Error forbidden(const QString& reason) {
    platform::Error error = errorWithCode(403, "com.google.HTTPStatus");
    error.userInfo.insert(platform::kErrorReasonKey, reason);
    return error;
}

}  // namespace

TEST(DatabaseErrors, DatabaseErrorMapsByCodeAndA403ByItsReason) {
    struct Row {
        const char* name;
        std::optional<platform::Error> input;
        const platform::Error* expected;  // null: no error
    };
    const std::vector<Row> rows = {
        {"absent stays absent", std::nullopt, nullptr},
        {"not connected", errorWithCode(-1009), &DatabaseErrors::noNetwork()},
        {"connection lost, any domain", errorWithCode(-1005, "Whatever"), &DatabaseErrors::noNetwork()},
        // Drive out of reach with the network up is the same to the user as being offline.
        {"connection refused", errorWithCode(-1004), &DatabaseErrors::noNetwork()},
        {"timed out", errorWithCode(-1001), &DatabaseErrors::noNetwork()},
        {"TLS handshake failed", errorWithCode(-1200), &DatabaseErrors::noNetwork()},
        {"invalid grant", errorWithCode(-10, "org.openid.appauth.oauth_token"), &DatabaseErrors::noAccess()},
        {"not authorised properly", errorWithCode(-100, "AuthenticationError"), &DatabaseErrors::authProblem()},
        {"403 user rate limit", forbidden("userRateLimitExceeded"), &DatabaseErrors::error403()},
        {"403 rate limit", forbidden("rateLimitExceeded"), &DatabaseErrors::error403()},
        {"403 daily limit", forbidden("dailyLimitExceeded"), &DatabaseErrors::error403()},
        {"403 without the file's permission is no rate limit", forbidden("insufficientFilePermissions"),
         &DatabaseErrors::otherErrors()},
        {"403 of the domain's policy", forbidden("domainPolicy"), &DatabaseErrors::otherErrors()},
        {"403 without a reason", errorWithCode(403, "com.google.HTTPStatus"), &DatabaseErrors::otherErrors()},
        {"403 for a scope the grant lacks", forbidden("insufficientPermissions"), &DatabaseErrors::authProblem()},
        {"http 429", errorWithCode(429, "com.google.HTTPStatus"), &DatabaseErrors::error429()},
        {"http 404 is some other error", errorWithCode(404), &DatabaseErrors::otherErrors()},
        {"code 0 is some other error", errorWithCode(0, ""), &DatabaseErrors::otherErrors()},
        {"user cancel", errorWithCode(-7, "UserDidCancel"), &DatabaseErrors::userCancelUploadDownload()},
        // Members fed back in are mapped by their own codes, which mostly mean nothing here.
        {"noNetwork fed back", DatabaseErrors::noNetwork(), &DatabaseErrors::otherErrors()},
        {"noAccess fed back", DatabaseErrors::noAccess(), &DatabaseErrors::otherErrors()},
        {"errorUploadCancelled fed back", DatabaseErrors::errorUploadCancelled(), &DatabaseErrors::otherErrors()},
        {"userCancel fed back gives itself", DatabaseErrors::userCancelUploadDownload(),
         &DatabaseErrors::userCancelUploadDownload()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<platform::Error> result = DatabaseErrors::databaseError(row.input);
        if (!row.expected) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, *row.expected);
    }
}
