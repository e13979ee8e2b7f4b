/*
 * Turns each kind of sign-in failure into a platform::Error with a domain, a code and a message
 * for the user: refusals the service answered, failures on the client's side, transport failures
 * and failed HTTP answers. httpFailure picks between oauthError and generalError by whether the
 * body carries a string "error", and stamps the HTTP status on both. networkError starts from the
 * REST client's mapping and rewrites only the domain and, for failures about the service, the
 * message.
 */
#include "googleapi/OAuthErrors.h"

#include "googleapi/DriveError.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace googleapi::oauth {

platform::Error oauthError(const QString& error, const QString& description)
{
    // Any error string not in this table, including an empty or differently cased one, gets
    // otherOAuthError from the lookup below.
    static const QHash<QString, qint64> codes = {
        {"invalid_request", invalidRequest},
        {"unauthorized_client", unauthorizedClient},
        {"access_denied", accessDenied},
        {"unsupported_response_type", unsupportedResponseType},
        {"invalid_scope", invalidScope},
        {"server_error", serverError},
        {"temporarily_unavailable", temporarilyUnavailable},
        {"invalid_grant", invalidGrant},
        {"unsupported_grant_type", unsupportedGrantType},
        {"invalid_client", invalidClient},
    };
    // The error decides first and the description is only a fallback: "invalid_grant" and
    // "access_denied" get fixed wording whatever the service described.
    QString message;
    if (error == QLatin1String("invalid_grant"))
        message = QStringLiteral("The authorisation has expired or was revoked. Please sign in again.");
    else if (error == QLatin1String("access_denied"))
        message = QStringLiteral("Access was not granted.");
    else if (description.isEmpty())
        message = QStringLiteral("The sign-in service refused the request (%1).").arg(error);
    else  // the service's own description may be a bare word ("Unauthorized"): the error names the cause
        message = QStringLiteral("The sign-in service refused the request (%1): %2").arg(error, description);
    platform::Error result{QString::fromLatin1(kOAuthErrorDomain), codes.value(error, otherOAuthError), message, {}};
    // The raw error string is kept, so an unlisted error such as "slow_down" still carries its
    // name, though its code is only otherOAuthError.
    result.userInfo.insert(platform::kErrorReasonKey, error);
    return result;
}

platform::Error generalError(GeneralErrorCode code, const QString& message)
{
    return {QString::fromLatin1(kGeneralErrorDomain), code, message, {}};
}

platform::Error networkError(const QNetworkReply& reply)
{
    // The code comes from the REST client's map of transport failures, so one failure has one
    // code in both; the sign-in client keeps its domain and names the service it could not reach.
    platform::Error error = googleapi::networkError(reply.error(), reply.errorString());
    // Replaced after the mapping: the code stays the REST client's, so one failure keeps one code
    // across both clients, but the domain is the sign-in client's.
    error.domain = QString::fromLatin1(kNetworkErrorDomain);
    switch (error.code) {
    case notConnectedToInternet:
    case networkConnectionLost:
    case kErrorProxyAuthenticationRequired:
        // These keep the REST client's message, which speaks of the connection; every other case
        // is reworded to name the sign-in service.
        break;  // about the connection, not the service
    case timedOut:
        error.message = QStringLiteral("The sign-in service did not answer in time.");
        break;
    case secureConnectionFailed:
        error.message = QStringLiteral("A secure connection to the sign-in service could not be made.");
        break;
    default:
        error.message = QStringLiteral("The sign-in service could not be reached.");
        break;
    }
    return error;
}

platform::Error httpFailure(int status, const QByteArray& body)
{
    // A body that is not JSON, or not a JSON object, yields an empty object, so "error" is
    // undefined and the generic branch is taken: status 503 with an HTML page becomes httpError
    // with "The sign-in service answered HTTP 503."
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    const QJsonValue error = json.value(QLatin1String("error"));
    platform::Error result =
        error.isString() ? oauthError(error.toString(), json.value(QLatin1String("error_description")).toString())
                         : generalError(httpError, QStringLiteral("The sign-in service answered HTTP %1.").arg(status));
    // Added in both branches, so a caller can tell a busy service from a refusal even when the
    // body named an OAuth error.
    result.userInfo.insert(QString::fromLatin1(kHttpStatusKey), status);
    return result;
}

platform::Error clientNotConfiguredError()
{
    // Carries the clientNotConfigured code, which OAuthClientRegistration::resolve's callers can
    // surface when no client identifier is found.
    return generalError(clientNotConfigured,
                        QStringLiteral("Signing in is not possible: no Google OAuth client identifier is configured. "
                                       "Build with DT_GOOGLE_CLIENT_ID or set the DT_GOOGLE_CLIENT_ID environment "
                                       "variable."));
}

}  // namespace googleapi::oauth
