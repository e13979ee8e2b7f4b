#include "datalayer/DatabaseErrors.h"

#include <gtest/gtest.h>

#include <functional>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Member = std::function<const platform::Error&()>;

platform::Error errorWithCode(qint64 code, const QString& domain = "NSURLErrorDomain") {
    return platform::Error{domain, code, "from below", {}};
}

}  // namespace

TEST(DatabaseErrors, MembersCarryTheirDomainCodeAndMessageAndAreBuiltOnce) {
    struct Row {
        const char* name;
        Member member;
        QString domain;
        qint64 code;
        QString message;
    };
    const std::vector<Row> rows = {
        {"noNetwork", DatabaseErrors::noNetwork, "Network", 1,
         "You are not Connected to the Internet\nAccess to your Google Drive is not possible."},
        {"error403", DatabaseErrors::error403, "Limit Exceeded", 2, "Rate limit Exceeded."},
        {"error429", DatabaseErrors::error429, "Limit Exceeded", 3, "Resource Exhaused."},
        {"noAccess", DatabaseErrors::noAccess, "No Access", -1,
         "Token has been expired or revoked. This account will now be logged out."},
        {"authProblem", DatabaseErrors::authProblem, "", -2,
         "You are not authorized or you did not authorize this operation. We cannot complete the request\n"
         "Sign Out and Add your account again."},
        {"otherErrors", DatabaseErrors::otherErrors, "Undefined", 5, "An error occured"},
        {"userCancelUploadDownload", DatabaseErrors::userCancelUploadDownload, "User Cancelled", -7,
         "Action did cancelled"},
        {"errorUploadCancelled", DatabaseErrors::errorUploadCancelled, "Undefined", 10,
         "An error occured. Upload has been cancelled"},
        {"errorDownloadCancelled", DatabaseErrors::errorDownloadCancelled, "Undefined", 20,
         "An error occured. Download has been cancelled"},
        {"maxiumUserLimitEarched", DatabaseErrors::maxiumUserLimitEarched, "Undefined", 30,
         "Sorry, you have reach the maximum number of users.\nWe may expand the limitation in the future."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const platform::Error& error = row.member();
        EXPECT_EQ(error.domain, row.domain);
        EXPECT_EQ(error.code, row.code);
        EXPECT_EQ(error.message, row.message);
        EXPECT_TRUE(error.userInfo.isEmpty());
        EXPECT_EQ(&row.member(), &error);
    }
}

TEST(DatabaseErrors, DatabaseErrorMapsByCodeAlone) {
    struct Row {
        const char* name;
        std::optional<platform::Error> input;
        const platform::Error* expected;  // null: no error
    };
    const std::vector<Row> rows = {
        {"absent stays absent", std::nullopt, nullptr},
        {"not connected", errorWithCode(-1009), &DatabaseErrors::noNetwork()},
        {"connection lost, any domain", errorWithCode(-1005, "Whatever"), &DatabaseErrors::noNetwork()},
        {"invalid grant", errorWithCode(-10, "org.openid.appauth.oauth_token"), &DatabaseErrors::noAccess()},
        {"not authorised properly", errorWithCode(-100, "AuthenticationError"), &DatabaseErrors::authProblem()},
        {"http 403", errorWithCode(403, "com.google.HTTPStatus"), &DatabaseErrors::error403()},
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
