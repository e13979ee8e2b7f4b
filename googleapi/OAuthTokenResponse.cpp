#include "googleapi/OAuthTokenResponse.h"

#include "googleapi/OAuthErrors.h"

namespace googleapi {

std::optional<OAuthTokenResponse> OAuthTokenResponse::fromEndpointJson(const QJsonObject& json,
                                                                       const QDateTime& receivedAt,
                                                                       platform::Error* error)
{
    OAuthTokenResponse response;
    response.accessToken = json.value(QLatin1String("access_token")).toString();
    response.tokenType = json.value(QLatin1String("token_type")).toString();
    // Only bearer tokens are understood: anything else would be sent the wrong way.
    if (response.accessToken.isEmpty() || response.tokenType.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0) {
        if (error)
            *error = oauth::generalError(oauth::invalidTokenResponse,
                                         QStringLiteral("The sign-in service answered without a usable access token."));
        return std::nullopt;
    }
    const QJsonValue expiresIn = json.value(QLatin1String("expires_in"));
    if (expiresIn.isDouble())
        response.expiresAt = receivedAt.addSecs(static_cast<qint64>(expiresIn.toDouble()));
    else if (expiresIn.isString() && !expiresIn.toString().isEmpty())
        response.expiresAt = receivedAt.addSecs(expiresIn.toString().toLongLong());
    response.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    response.idToken = json.value(QLatin1String("id_token")).toString();
    response.scope = json.value(QLatin1String("scope")).toString();
    return response;
}

QJsonObject OAuthTokenResponse::toJson() const
{
    QJsonObject json{{"access_token", accessToken}, {"token_type", tokenType}};
    if (expiresAt)
        json.insert("expires_at", expiresAt->toMSecsSinceEpoch());
    if (!refreshToken.isEmpty())
        json.insert("refresh_token", refreshToken);
    if (!idToken.isEmpty())
        json.insert("id_token", idToken);
    if (!scope.isEmpty())
        json.insert("scope", scope);
    return json;
}

OAuthTokenResponse OAuthTokenResponse::fromJson(const QJsonObject& json)
{
    OAuthTokenResponse response;
    response.accessToken = json.value(QLatin1String("access_token")).toString();
    response.tokenType = json.value(QLatin1String("token_type")).toString();
    if (json.value(QLatin1String("expires_at")).isDouble())
        response.expiresAt = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(json.value(QLatin1String("expires_at")).toDouble()), Qt::UTC);
    response.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    response.idToken = json.value(QLatin1String("id_token")).toString();
    response.scope = json.value(QLatin1String("scope")).toString();
    return response;
}

}  // namespace googleapi
