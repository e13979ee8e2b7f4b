#pragma once
// The claims of an OpenID Connect ID token. The token comes straight from the token
// endpoint over TLS, so its signature is not checked (OpenID Connect Core 3.1.3.7, 6);
// the issuer, the audience and the expiry are.

#include "platform/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace googleapi {

// The payload of a compact JWS ("header.payload.signature"), without any check.
std::optional<QJsonObject> jwtPayload(const QString& token);

// The claims, when iss is `issuer`, aud names `clientId` (and azp does when there are
// several audiences) and exp is after `now` (with a minute's leeway for clock skew).
std::optional<QJsonObject> validatedIdTokenClaims(const QString& idToken, const QString& issuer,
                                                  const QString& clientId, const QDateTime& now,
                                                  platform::Error* error);

}  // namespace googleapi
