#pragma once
// Which OAuth client the program signs in as: the client identifier, the optional secret
// and the redirect address, from a client-identifier prefix or the program's bundle table.

#include "platform/BundleInfo.h"
#include "platform/Error.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace googleapi {

struct OAuthClientRegistration {
    QString clientId;
    std::optional<QString> clientSecret;
    QUrl redirectUrl;

    // "P" -> "P.apps.googleusercontent.com".
    static QString clientIdForPrefix(const QString& prefix);
    // "P" -> "com.googleusercontent.apps.P:/oauthredirect".
    static QString redirectUriForPrefix(const QString& prefix);

    // With `prefix`, or else the bundle's "GID": the identifier and redirect of that prefix;
    // else the bundle's "GIDClientID" and the first of its URL schemes that is a reversed
    // client identifier. Without a client, the error says plainly that none is configured.
    static std::optional<OAuthClientRegistration> resolve(const platform::BundleInfo& bundle,
                                                          const std::optional<QString>& prefix, platform::Error* error);
};

}  // namespace googleapi
