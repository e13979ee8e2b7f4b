#pragma once
// What the token endpoint answered, with the access token's expiry made absolute.

#include "platform/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace googleapi {

struct OAuthTokenResponse {
    QString accessToken;
    QString tokenType;
    std::optional<QDateTime> expiresAt;  // absent when the server gave no lifetime
    QString refreshToken;                // empty when none was issued (Google's refresh answers)
    QString idToken;
    QString scope;

    // From the endpoint's JSON answer received at `receivedAt`.
    static std::optional<OAuthTokenResponse> fromEndpointJson(const QJsonObject& json, const QDateTime& receivedAt,
                                                              platform::Error* error);
    // Our stored form (absolute expiry).
    QJsonObject toJson() const;
    static OAuthTokenResponse fromJson(const QJsonObject& json);
};

}  // namespace googleapi
