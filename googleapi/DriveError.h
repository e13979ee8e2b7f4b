#pragma once
// How the REST client reports failures, so the data layer can map them by code alone:
// network failures carry the URL-loading codes (-1009 not connected or host not found,
// -1005 connection lost, ...) in kNetworkErrorDomain; an HTTP failure carries its status as
// the code in kHttpStatusDomain with Google's error reason under platform::kErrorReasonKey;
// a fetch stopped by its owner carries -7 in kUserCancelDomain.

#include "platform/Error.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

namespace googleapi {

inline constexpr const char* kHttpStatusDomain = "com.google.HTTPStatus";
inline constexpr const char* kNetworkErrorDomain = "com.quandelmorrix.drivetovra.URLError";
inline constexpr const char* kUserCancelDomain = platform::kUserCancelDomain;
inline constexpr const char* kResponseErrorDomain = "com.quandelmorrix.drivetovra.BadResponse";

// URL-loading codes the data layer tells apart.
inline constexpr qint64 kErrorNotConnected = -1009;
inline constexpr qint64 kErrorConnectionLost = -1005;
inline constexpr qint64 kErrorCannotConnect = -1004;
inline constexpr qint64 kErrorTimedOut = -1001;
inline constexpr qint64 kErrorSecureConnectionFailed = -1200;
inline constexpr qint64 kErrorRedirectRefused = -1007;
inline constexpr qint64 kErrorProxyAuthenticationRequired = -1013;
inline constexpr qint64 kErrorUnknown = -1;
inline constexpr qint64 kErrorUserCancelled = platform::kUserCancelCode;
inline constexpr qint64 kErrorCannotParseResponse = -1017;
inline constexpr qint64 kErrorNotAuthorized = -100;

// An HTTP error from its status and body (Google's JSON error shape when present).
platform::Error httpError(int status, const QByteArray& body);
// The message of an answer whose body named no reason: it says nothing a user can act on.
QString statusOnlyMessage(int status);

// Google's first error reason of a JSON error body ("userRateLimitExceeded"...), or empty.
QString googleErrorReason(const QByteArray& body);

// Whether a 403's reason means "too many requests" (worth another try later) rather than
// "not allowed" (insufficientFilePermissions, domainPolicy, ...).
bool isRateLimitReason(const QString& reason);

// A transport failure of QtNetwork (no HTTP status came back).
platform::Error networkError(QNetworkReply::NetworkError error, const QString& detail);

platform::Error userCancelError();

// An account without a usable authorisation: the authoriser gave no token (domain
// "AuthenticationError", code -100).
platform::Error notAuthorizedError();

// An answer that came back with success but could not be read.
platform::Error badResponseError(const QString& detail);

}  // namespace googleapi
