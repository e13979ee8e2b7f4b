#include "datalayer/DatabaseErrors.h"

#include "googleapi/DriveError.h"
#include "googleapi/HttpFetcher.h"
#include "googleapi/OAuthErrors.h"

#include <QHash>
#include <QStringList>

namespace {

// A 403 is a rate limit only for a rate-limit reason. A refusal that a new sign-in can mend
// (the grant lacks a scope, the app may not open the file) is the authorisation problem;
// any other refusal (the user's role on the file, the domain's policy, a quota) is none of
// the named errors.
const platform::Error& forbiddenError(const platform::Error& error)
{
    static const QStringList authorisationReasons{QStringLiteral("insufficientPermissions"),
                                                  QStringLiteral("appNotAuthorizedToFile"),
                                                  QStringLiteral("appNotAuthorizedToChild")};
    const QString reason = error.userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString();
    if (googleapi::isRateLimitReason(reason))
        return DatabaseErrors::error403();
    if (authorisationReasons.contains(reason))
        return DatabaseErrors::authProblem();
    return DatabaseErrors::otherErrors();
}

// The account is put in place of %1, or nothing when none is known.
constexpr const char* kNoAccessMessage = "Token has been expired or revoked. This account%1 will now be logged out.";

}  // namespace

// Each value is a function-local static: built once on first use, safely across threads,
// and the same object on every read.

const platform::Error& DatabaseErrors::noNetwork() {
    static const platform::Error error{"Network", 1,
        "You are not Connected to the Internet\nAccess to your Google Drive is not possible.", {}};
    return error;
}

const platform::Error& DatabaseErrors::error403() {
    static const platform::Error error{"Limit Exceeded", 2,
        "Rate limit Exceeded.", {}};
    return error;
}

const platform::Error& DatabaseErrors::error429() {
    static const platform::Error error{"Limit Exceeded", 3,
        "Resource Exhausted.", {}};
    return error;
}

const platform::Error& DatabaseErrors::noAccess() {
    static const platform::Error error{"No Access", -1, QString::fromLatin1(kNoAccessMessage).arg(QString()), {}};
    return error;
}

QString DatabaseErrors::noAccessMessage(const QString& email) {
    return QString::fromLatin1(kNoAccessMessage).arg(email.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(email));
}

const platform::Error& DatabaseErrors::authProblem() {
    static const platform::Error error{"", -2,
        "You are not authorized or you did not authorize this operation. We cannot complete the "
        "request\nSign Out and Add your account again.", {}};
    return error;
}

const platform::Error& DatabaseErrors::otherErrors() {
    static const platform::Error error{"Undefined", 5,
        "An error occurred", {}};
    return error;
}

const platform::Error& DatabaseErrors::userCancelUploadDownload() {
    static const platform::Error error{"User Cancelled", -7,
        "Action did cancelled", {}};
    return error;
}

const platform::Error& DatabaseErrors::errorUploadCancelled() {
    static const platform::Error error{"Undefined", 10,
        "An error occurred. Upload has been cancelled", {}};
    return error;
}

const platform::Error& DatabaseErrors::errorDownloadCancelled() {
    static const platform::Error error{"Undefined", 20,
        "An error occurred. Download has been cancelled", {}};
    return error;
}

const platform::Error& DatabaseErrors::maxiumUserLimitEarched() {
    static const platform::Error error{"Undefined", 30,
        "Sorry, you have reach the maximum number of users.\nWe may expand the limitation in the "
        "future.", {}};
    return error;
}
const platform::Error& DatabaseErrors::keptBusy() {
    static const platform::Error error{"Limit Exceeded", 4,
        "Google Drive kept answering that it is busy.", {}};
    return error;
}

const platform::Error& DatabaseErrors::errorFileNotUploaded() {
    static const platform::Error error{"Undefined", 11,
        "A file cannot be read and was not uploaded", {}};
    return error;
}

QString DatabaseErrors::refusalReason(const platform::Error& cause, const platform::Error& told)
{
    // "Rate limit Exceeded." or "An error occurred" would say nothing of these.
    static const QHash<QString, QString> known{
        {QStringLiteral("dailyLimitExceeded"), QStringLiteral("Google Drive's limit of requests for today is reached.")},
        {QStringLiteral("insufficientFilePermissions"),
         QStringLiteral("You do not have permission to make this change in Google Drive.")},
    };
    const QString reason = cause.userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString();
    if (known.contains(reason))
        return known.value(reason);
    // Drive's own words say more than "An error occurred"; a bare status line does not.
    const bool drivesWords = cause.domain == QLatin1String(googleapi::kHttpStatusDomain) && !cause.message.isEmpty()
        && cause.message != googleapi::statusOnlyMessage(int(cause.code));
    if (told.code == otherErrors().code && told.domain == otherErrors().domain && drivesWords)
        return cause.message;
    return told.message;
}

std::optional<platform::Error> DatabaseErrors::databaseError(const std::optional<platform::Error>& from) {
    if (!from) {
        return std::nullopt;
    }
    // The code decides (a 403 with its reason); the same code means the same thing whichever
    // layer sent it.
    switch (from->code) {
    case -1009:  // not connected to the Internet
    case -1005:  // network connection lost
    // Drive not reached with the network up is, to the user, the same as being offline.
    case googleapi::kErrorCannotConnect:
    case googleapi::kErrorTimedOut:
    case googleapi::kErrorSecureConnectionFailed:
        return noNetwork();
    case -10:  // OAuth "invalid_grant": the authorisation expired or was revoked
        return noAccess();
    case 401:
        // Every request renews a token Drive refuses, once: a 401 that still comes back is
        // Drive refusing the renewed one too, and only a new sign-in mends it.
        if (from->domain == QLatin1String(googleapi::kHttpStatusDomain))
            return noAccess();
        return otherErrors();
    case -100:  // account without a usable authorisation
        return authProblem();
    case 403:
        return forbiddenError(*from);
    case 429:
        return error429();
    case -7:
        return userCancelUploadDownload();
    case googleapi::kErrorProxyAuthenticationRequired: {
        // Nothing here passes it by itself: the user is told what stands in the way.
        platform::Error error = otherErrors();
        error.message = from->message;
        return error;
    }
    default:
        return otherErrors();
    }
}

bool DatabaseErrors::isUnreachable(const platform::Error& error)
{
    switch (error.code) {
    case googleapi::kErrorNotConnected:
    case googleapi::kErrorConnectionLost:
    case googleapi::kErrorCannotConnect:
    case googleapi::kErrorTimedOut:
    case googleapi::kErrorSecureConnectionFailed:
        return true;
    default:
        return false;
    }
}

bool DatabaseErrors::isTransient(const platform::Error& error)
{
    if (isUnreachable(error))
        return true;
    if (error.domain == QLatin1String(googleapi::kHttpStatusDomain)) {
        const QString reason = error.userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString();
        return googleapi::isRetryableStatus(int(error.code), reason);
    }
    // A renewal of the token that met a busy sign-in service; one Google refuses for good
    // comes as invalid_grant (-10), without a status.
    namespace oauth = googleapi::oauth;
    if (error.domain == QLatin1String(oauth::kOAuthErrorDomain)
        && (error.code == oauth::serverError || error.code == oauth::temporarilyUnavailable))
        return true;
    if (error.domain == QLatin1String(oauth::kOAuthErrorDomain) || error.domain == QLatin1String(oauth::kGeneralErrorDomain)) {
        bool answered = false;
        const int status = error.userInfo.value(QString::fromLatin1(oauth::kHttpStatusKey)).toInt(&answered);
        return answered && error.code != oauth::invalidGrant && (status == 429 || (status >= 500 && status <= 599));
    }
    return false;
}
