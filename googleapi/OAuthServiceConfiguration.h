#pragma once
// The endpoints of an OpenID Connect issuer, as its discovery document names them.

#include "googleapi/SecureEndpoint.h"
#include "platform/Error.h"

#include <QJsonObject>
#include <QUrl>
#include <optional>

namespace googleapi {

struct OAuthServiceConfiguration {
    QUrl issuer;
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;

    // From the discovery document of `issuer`. The document must name that same issuer,
    // and every endpoint must be HTTPS (plain HTTP only on a loopback host, for local runs).
    static std::optional<OAuthServiceConfiguration> fromDiscoveryDocument(const QJsonObject& document, const QUrl& issuer,
                                                                          platform::Error* error);
    QJsonObject toJson() const;
    static std::optional<OAuthServiceConfiguration> fromJson(const QJsonObject& json);

    bool operator==(const OAuthServiceConfiguration&) const = default;
};

// The discovery document's address: {issuer}/.well-known/openid-configuration.
QUrl discoveryUrl(const QUrl& issuer);

}  // namespace googleapi
