/*
 * Checks DatabaseErrors' three classifiers against hand-built platform errors: databaseError maps
 * a lower-layer error to one of the named DatabaseErrors values, isTransient says whether a
 * failure may pass if retried, and refusalReason picks the text shown for a refusal. Each test is
 * a table of rows run under SCOPED_TRACE, so a failing row names itself. Inputs are built either
 * from a bare domain and code or through the googleapi network, HTTP and OAuth helpers.
 */
#include "datalayer/DatabaseErrors.h"

#include "googleapi/DriveError.h"
#include "googleapi/OAuthErrors.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// The fixed message and empty userInfo leave only the domain and the code to drive the mapping.
platform::Error errorWithCode(qint64 code, const QString& domain = "NSURLErrorDomain") {
    return platform::Error{domain, code, "from below", {}};
}

// A Drive 403 with Google's reason, as the REST client reports it.
platform::Error forbidden(const QString& reason) {
    // A 403 in the HTTP status domain; the reason added next is what decides among the 403 rows.
    platform::Error error = errorWithCode(403, "com.google.HTTPStatus");
    error.userInfo.insert(platform::kErrorReasonKey, reason);
    return error;
}

}  // namespace

TEST(DatabaseErrors, DatabaseErrorMapsByCodeAndA403ByItsReason) {
    struct Row {
        const char* name;
        std::optional<platform::Error> input;
        // Pointers to the named members let null stand for an expected absent result.
        const platform::Error* expected;  // null: no error
    };
    // Several rows differ only by domain: a 401 or 403 maps by reason or to noAccess only in the
    // HTTP status domain, while the same code elsewhere is otherErrors.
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
        // Every request renews a refused token once: Drive refusing the renewed one ends the sign-in.
        {"Drive's 401 after the renewal", errorWithCode(401, "com.google.HTTPStatus"), &DatabaseErrors::noAccess()},
        {"401 of another layer is some other error", errorWithCode(401), &DatabaseErrors::otherErrors()},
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
        // An empty optional in gives an empty optional out, as the first row checks.
        const std::optional<platform::Error> result = DatabaseErrors::databaseError(row.input);
        if (!row.expected) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        // Whole-error equality, so the result must match the named member in every field, not only
        // in code.
        EXPECT_EQ(*result, *row.expected);
    }
}

TEST(DatabaseErrors, TransientFailuresAreTheOnesThatPassByThemselves) {
    namespace oauth = googleapi::oauth;
    struct Row {
        const char* name;
        platform::Error error;
        bool transient;
    };
    // Network failures built with an empty payload, so only the Qt error code can decide.
    const auto network = [](QNetworkReply::NetworkError code) { return googleapi::networkError(code, {}); };
    // Rate limits and 5xx answers pass by themselves; the daily limit, proxy credentials and OAuth
    // grant or client errors do not, and a token endpoint answer without an OAuth error string is
    // judged by its status alone.
    const std::vector<Row> rows = {
        {"connection refused", network(QNetworkReply::ConnectionRefusedError), true},
        {"time-out", network(QNetworkReply::TimeoutError), true},
        {"proxy refused", network(QNetworkReply::ProxyConnectionRefusedError), true},
        {"proxy closed the connection", network(QNetworkReply::ProxyConnectionClosedError), true},
        {"proxy not found", network(QNetworkReply::ProxyNotFoundError), true},
        {"proxy timed out", network(QNetworkReply::ProxyTimeoutError), true},
        {"proxy wants credentials, which nobody gives it here", network(QNetworkReply::ProxyAuthenticationRequiredError),
         false},
        {"answer not readable as HTTP", network(QNetworkReply::ProtocolFailure), true},
        {"Drive 503", googleapi::httpError(503, {}), true},
        {"Drive 429", googleapi::httpError(429, {}), true},
        {"Drive 404 refuses", googleapi::httpError(404, {}), false},
        {"Drive 401 after the token's renewal", googleapi::httpError(401, {}), false},
        {"Drive 403 rate limit", googleapi::httpError(403, R"({"error":{"errors":[{"reason":"rateLimitExceeded"}]}})"),
         true},
        {"Drive 403 daily limit, back only tomorrow",
         googleapi::httpError(403, R"({"error":{"errors":[{"reason":"dailyLimitExceeded"}]}})"), false},
        {"Drive 400 refuses", googleapi::httpError(400, {}), false},
        {"token endpoint 503, no OAuth answer", oauth::httpFailure(503, "<html>Unavailable</html>"), true},
        {"token endpoint 429, no OAuth answer", oauth::httpFailure(429, "<html>Slow down</html>"), true},
        {"token endpoint 400, no OAuth answer", oauth::httpFailure(400, "<html>Bad</html>"), false},
        {"token endpoint 503 with an unknown OAuth error", oauth::httpFailure(503, R"({"error":"backend_error"})"), true},
        {"server_error", oauth::httpFailure(500, R"({"error":"server_error"})"), true},
        {"temporarily_unavailable", oauth::httpFailure(503, R"({"error":"temporarily_unavailable"})"), true},
        {"server_error without a status", oauth::oauthError("server_error"), true},
        {"invalid_grant", oauth::httpFailure(400, R"({"error":"invalid_grant"})"), false},
        {"invalid_grant as the sign-in session hands it on", oauth::oauthError("invalid_grant"), false},
        {"invalid_client", oauth::httpFailure(401, R"({"error":"invalid_client"})"), false},
        {"unauthorized_client", oauth::httpFailure(400, R"({"error":"unauthorized_client"})"), false},
        {"no refresh token", oauth::generalError(oauth::noRefreshToken, "none"), false},
        {"sign-in service unreachable",
         platform::Error{oauth::kNetworkErrorDomain, oauth::cannotConnectToHost, "unreachable", {}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Domain and code are printed so a wrong row can be told apart from the output alone.
        EXPECT_EQ(DatabaseErrors::isTransient(row.error), row.transient)
            << row.error.domain.toStdString() << " " << row.error.code;
    }
}

TEST(DatabaseErrors, ARefusalIsToldInDrivesWordsWhereTheMappedErrorSaysNothing) {
    struct Row {
        const char* name;
        platform::Error cause;
        platform::Error told;
        QString expected;
    };
    // A known reason gets the program's own sentence; otherwise Drive's message is used only when
    // the mapped error is otherErrors, a named error such as error429 keeps its own text, and a
    // network error or a body without a message falls back to the generic text.
    const std::vector<Row> rows = {
        {"Drive's message for a bare error", googleapi::httpError(404, R"({"error":{"message":"File not found."}})"),
         DatabaseErrors::otherErrors(), "File not found."},
        {"a status line says nothing", googleapi::httpError(404, {}), DatabaseErrors::otherErrors(),
         "An error occurred"},
        {"a reason we know, in our words", forbidden("insufficientFilePermissions"), DatabaseErrors::otherErrors(),
         "You do not have permission to make this change in Google Drive."},
        {"a named error keeps its text", googleapi::httpError(429, R"({"error":{"message":"Slow down."}})"),
         DatabaseErrors::error429(), "Resource Exhausted."},
        {"no network's words are not Drive's", errorWithCode(-1004), DatabaseErrors::otherErrors(),
         "An error occurred"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DatabaseErrors::refusalReason(row.cause, row.told), row.expected);
    }
}

TEST(DatabaseErrors, AProxyAskingForAPasswordIsToldAsSuch) {
    const platform::Error proxy = googleapi::networkError(QNetworkReply::ProxyAuthenticationRequiredError, {});
    const std::optional<platform::Error> mapped = DatabaseErrors::databaseError(proxy);
    ASSERT_TRUE(mapped.has_value());
    // Compared by code only, since the message differs from otherErrors' own.
    EXPECT_EQ(mapped->code, DatabaseErrors::otherErrors().code);
    EXPECT_EQ(mapped->message, "The network's proxy asks for a user name and password.");
}
