#include "googleapi/OAuthErrors.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace googleapi::oauth {

platform::Error oauthError(const QString& error, const QString& description)
{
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
    result.userInfo.insert(platform::kErrorReasonKey, error);
    return result;
}

platform::Error generalError(GeneralErrorCode code, const QString& message)
{
    return {QString::fromLatin1(kGeneralErrorDomain), code, message, {}};
}

platform::Error networkError(const QNetworkReply& reply)
{
    qint64 code = unknownNetworkError;
    QString message = QStringLiteral("The sign-in service could not be reached.");
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        code = notConnectedToInternet;
        message = QStringLiteral("The Internet connection appears to be offline.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        code = networkConnectionLost;
        message = QStringLiteral("The network connection was lost.");
        break;
    case QNetworkReply::ConnectionRefusedError:
        code = cannotConnectToHost;
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        code = timedOut;
        message = QStringLiteral("The sign-in service did not answer in time.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        code = secureConnectionFailed;
        message = QStringLiteral("A secure connection to the sign-in service could not be made.");
        break;
    default:
        break;
    }
    return {QString::fromLatin1(kNetworkErrorDomain), code, message, {}};
}

platform::Error httpFailure(int status, const QByteArray& body)
{
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    const QJsonValue error = json.value(QLatin1String("error"));
    if (error.isString())
        return oauthError(error.toString(), json.value(QLatin1String("error_description")).toString());
    platform::Error result = generalError(httpError, QStringLiteral("The sign-in service answered HTTP %1.").arg(status));
    result.userInfo.insert(QStringLiteral("status"), status);
    return result;
}

platform::Error clientNotConfiguredError()
{
    return generalError(clientNotConfigured,
                        QStringLiteral("Signing in is not possible: no Google OAuth client identifier is configured. "
                                       "Build with DT_GOOGLE_CLIENT_ID or set the DT_GOOGLE_CLIENT_ID environment "
                                       "variable."));
}

}  // namespace googleapi::oauth
