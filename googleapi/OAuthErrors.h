#pragma once
// The errors of the sign-in client as values. The error mapping of the data layer reads
// only the code, so codes that mean something there are used for that meaning only:
// -10 is the server's "invalid_grant" (expired or revoked), -7 the user's cancel of the
// browser sign-in, -1009 and -1005 a missing or lost connection.

#include "googleapi/DriveError.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>

class QNetworkReply;

namespace googleapi::oauth {

// Errors the authorization or token endpoint answered ("error" of RFC 6749, 5.2 and 4.1.2.1).
inline constexpr const char* kOAuthErrorDomain = "OAuthError";
// Failures on our side of the protocol.
inline constexpr const char* kGeneralErrorDomain = "OAuthGeneral";
inline constexpr const char* kNetworkErrorDomain = "NetworkError";
// userInfo key of an error the token or authorization endpoint answered: its HTTP status.
inline constexpr const char* kHttpStatusKey = "status";

enum OAuthErrorCode : qint64 {
    invalidRequest = -2,
    unauthorizedClient = -3,
    accessDenied = -4,
    unsupportedResponseType = -5,
    invalidScope = -6,
    temporarilyUnavailable = -8,
    serverError = -9,  // not -7: that code stands for the user's cancel
    invalidGrant = -10,
    unsupportedGrantType = -11,
    invalidClient = -12,
    otherOAuthError = -13,
};

enum GeneralErrorCode : qint64 {
    invalidDiscoveryDocument = -20,
    invalidJson = -21,
    invalidTokenResponse = -22,
    invalidIdToken = -23,
    noRefreshToken = -24,
    clientNotConfigured = -25,
    invalidAuthorizationResponse = -26,
    httpError = -27,
    insecureEndpoint = -28,
};

// The REST client's codes of transport failures (DriveError.h), under the sign-in names.
enum NetworkErrorCode : qint64 {
    unknownNetworkError = kErrorUnknown,
    timedOut = kErrorTimedOut,
    cannotConnectToHost = kErrorCannotConnect,
    networkConnectionLost = kErrorConnectionLost,
    notConnectedToInternet = kErrorNotConnected,
    redirectRefused = kErrorRedirectRefused,
    secureConnectionFailed = kErrorSecureConnectionFailed,
};

// From the "error" and "error_description" of an OAuth answer.
platform::Error oauthError(const QString& error, const QString& description = {});
platform::Error generalError(GeneralErrorCode code, const QString& message);
// A transport failure of `reply` (not an HTTP status), coded as the REST client codes it.
platform::Error networkError(const QNetworkReply& reply);
// A failed HTTP answer: the OAuth error in its JSON body when there is one; either way
// with the status under kHttpStatusKey, which tells a busy service from a refusal.
platform::Error httpFailure(int status, const QByteArray& body);
platform::Error clientNotConfiguredError();

}  // namespace googleapi::oauth
