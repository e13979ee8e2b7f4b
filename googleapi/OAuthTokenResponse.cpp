#include "googleapi/OAuthTokenResponse.h"

#include "googleapi/OAuthErrors.h"
#include "platform/Numbers.h"

namespace googleapi {
namespace {

// The end of year 9999 UTC: any later stored expiry is not one we wrote.
constexpr qint64 kLatestExpiryMSecs = 253'402'300'799'999;

// Seconds from a number or a number's text (some servers quote it), when they make a lifetime.
std::optional<qint64> lifetimeSeconds(const QJsonValue& value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return platform::Numbers::integerWithin(number, 1, OAuthTokenResponse::kLongestLifetimeSeconds);
}

}  // namespace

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
    // Without a lifetime the token is renewed before each use; a lifetime that cannot be
    // meant (negative, beyond a few days, not a number) is refused rather than stored.
    const QJsonValue expiresIn = json.value(QLatin1String("expires_in"));
    if (!expiresIn.isUndefined() && !expiresIn.isNull()) {
        const std::optional<qint64> seconds = lifetimeSeconds(expiresIn);
        if (!seconds) {
            if (error)
                *error = oauth::generalError(oauth::invalidTokenResponse,
                                             QStringLiteral("The sign-in service answered with an unusable access token lifetime."));
            return std::nullopt;
        }
        response.expiresAt = receivedAt.addSecs(*seconds);
    }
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
    // An expiry that cannot be read is left out, so the token is renewed before use.
    const QJsonValue expiresAt = json.value(QLatin1String("expires_at"));
    if (expiresAt.isDouble()) {
        if (const auto msecs = platform::Numbers::integerWithin(expiresAt.toDouble(), 0, kLatestExpiryMSecs))
            response.expiresAt = QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
    }
    response.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    response.idToken = json.value(QLatin1String("id_token")).toString();
    response.scope = json.value(QLatin1String("scope")).toString();
    return response;
}

}  // namespace googleapi
