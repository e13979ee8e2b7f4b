#pragma once
// What the token endpoint answered, with the access token's expiry made absolute.

#include "platform/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace googleapi {

struct OAuthTokenResponse {
    // Google's access tokens live an hour; no server means one to last beyond a few days.
    static constexpr qint64 kLongestLifetimeSeconds = 3 * 24 * 3600;

    QString accessToken;
    QString tokenType;
    std::optional<QDateTime> expiresAt;  // absent: no lifetime given, or the stored one unreadable
    QString refreshToken;                // empty when none was issued (Google's refresh answers)
    QString idToken;
    QString scope;

    // From the endpoint's JSON answer received at `receivedAt`; refused when it has no bearer
    // token or a lifetime outside 1 s to kLongestLifetimeSeconds.
    static std::optional<OAuthTokenResponse> fromEndpointJson(const QJsonObject& json, const QDateTime& receivedAt,
                                                              platform::Error* error);
    // Our stored form (absolute expiry); an unreadable stored expiry is left out.
    QJsonObject toJson() const;
    static OAuthTokenResponse fromJson(const QJsonObject& json);
};

}  // namespace googleapi
