/*
 * Turns failures of the REST client into platform::Error values with the domains and codes the
 * header declares. Google's JSON error body is read through errorObject(), which httpError() and
 * googleErrorReason() share. QtNetwork transport codes are mapped in networkError(). The remaining
 * builders return fixed errors for cancellation, missing authorisation and unreadable answers.
 */
#include "googleapi/DriveError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace googleapi {

namespace {

// A body that is not JSON, or that has no "error" object, yields an empty object. Every lookup on
// it then answers an empty value, and callers fall back to their defaults.
QJsonObject errorObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.object().value(QLatin1StringView("error")).toObject();
}

}  // namespace

// For {"error":{"errors":[{"reason":"userRateLimitExceeded"}],"status":"PERMISSION_DENIED"}} the
// reason wins. With no errors array, or an empty first reason, the status word is answered
// instead, and it is empty when neither is present.
QString googleErrorReason(const QByteArray& body)
{
    const QJsonObject error = errorObject(body);
    const QJsonArray errors = error.value(QLatin1StringView("errors")).toArray();
    if (!errors.isEmpty()) {
        const QString reason = errors.first().toObject().value(QLatin1StringView("reason")).toString();
        if (!reason.isEmpty())
            return reason;
    }
    // Newer Google errors carry only a status word.
    return error.value(QLatin1StringView("status")).toString();
}

bool isRateLimitReason(const QString& reason)
{
    // An exact, case-sensitive match against these four words; an empty reason matches none.
    static const QStringList reasons{QStringLiteral("rateLimitExceeded"), QStringLiteral("userRateLimitExceeded"),
                                     QStringLiteral("dailyLimitExceeded"), QStringLiteral("sharingRateLimitExceeded")};
    return reasons.contains(reason);
}

// For example, 503 gives "The server answered with HTTP status 503."
QString statusOnlyMessage(int status)
{
    return QStringLiteral("The server answered with HTTP status %1.").arg(status);
}

// The code is the status as received, so a 403 stays 403. Google's message is kept when present,
// otherwise the status-only text is used, and the reason key is set only when a reason was found.
platform::Error httpError(int status, const QByteArray& body)
{
    platform::Error error;
    error.domain = QString::fromLatin1(kHttpStatusDomain);
    error.code = status;
    const QJsonObject object = errorObject(body);
    error.message = object.value(QLatin1StringView("message")).toString();
    if (error.message.isEmpty())
        error.message = statusOnlyMessage(status);
    const QString reason = googleErrorReason(body);
    if (!reason.isEmpty())
        error.userInfo.insert(QString::fromLatin1(platform::kErrorReasonKey), reason);
    return error;
}

platform::Error networkError(QNetworkReply::NetworkError code, const QString& detail)
{
    // Codes not listed below keep kErrorUnknown (-1) and get a generic message.
    qint64 mapped = kErrorUnknown;
    QString message;
    switch (code) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        mapped = kErrorNotConnected;
        message = QStringLiteral("The Internet connection appears to be offline.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        mapped = kErrorConnectionLost;
        message = QStringLiteral("The network connection was lost.");
        break;
    case QNetworkReply::ConnectionRefusedError:
        mapped = kErrorCannotConnect;
        message = QStringLiteral("Could not connect to the server.");
        break;
    case QNetworkReply::TimeoutError:
    // A stop by the owner is told apart before mapping; an abort here is the idle timeout.
    case QNetworkReply::OperationCanceledError:
        mapped = kErrorTimedOut;
        message = QStringLiteral("The request timed out.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        mapped = kErrorSecureConnectionFailed;
        message = QStringLiteral("A secure connection to the server could not be made.");
        break;
    // A proxy on the way is part of the transport: its failures pass as the network's do.
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
        mapped = kErrorCannotConnect;
        message = QStringLiteral("Could not connect through the proxy.");
        break;
    // Unlike its other failures, this one lasts until someone gives the proxy a password.
    case QNetworkReply::ProxyAuthenticationRequiredError:
        mapped = kErrorProxyAuthenticationRequired;
        message = QStringLiteral("The network's proxy asks for a user name and password.");
        break;
    case QNetworkReply::ProxyConnectionClosedError:
    // An answer that broke off or could not be read as HTTP.
    case QNetworkReply::ProtocolFailure:
        mapped = kErrorConnectionLost;
        message = QStringLiteral("The network connection was lost.");
        break;
    // A proxy time-out shares the direct time-out code, so both read as one kind of failure.
    case QNetworkReply::ProxyTimeoutError:
        mapped = kErrorTimedOut;
        message = QStringLiteral("The request timed out.");
        break;
    // Both kinds of refused redirect, insecure or too many, map to the same code.
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        mapped = kErrorRedirectRefused;
        message = QStringLiteral("The server redirected the request elsewhere.");
        break;
    default:
        message = QStringLiteral("The request failed.");
        break;
    }
    // userInfo starts empty and gets the QtNetwork detail text only when there is some.
    platform::Error error{QString::fromLatin1(kNetworkErrorDomain), mapped, message, {}};
    if (!detail.isEmpty())
        error.userInfo.insert(QStringLiteral("detail"), detail);
    return error;
}

platform::Error userCancelError()
{
    return platform::Error{QString::fromLatin1(kUserCancelDomain), kErrorUserCancelled, QString(), {}};
}

// Its domain is a literal string rather than one of the header's domain constants.
platform::Error notAuthorizedError()
{
    return platform::Error{QStringLiteral("AuthenticationError"), kErrorNotAuthorized, QString(), {}};
}

// The message is the same for every cause; the specific cause is kept under "detail" in userInfo.
platform::Error badResponseError(const QString& detail)
{
    return platform::Error{QString::fromLatin1(kResponseErrorDomain), kErrorCannotParseResponse,
                           QStringLiteral("The server's answer could not be read."),
                           {{QStringLiteral("detail"), detail}}};
}

}  // namespace googleapi
