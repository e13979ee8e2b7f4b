#pragma once
// The OAuth settings of the running program, from its table of settings (BundleInfo):
// the client identifier, the redirect address and the optional client secret. Every
// function takes the table so other programs' tables can be asked too.

#include "platform/BundleInfo.h"

#include <QString>
#include <optional>

namespace KQAuthConfiguration {

enum class Key { clientID, redirectURI, serverClientID, hostedDomain, clientSecret };

// Absent when not configured.
std::optional<QString> value(Key key, const platform::BundleInfo& info = platform::BundleInfo::main());

// The "GID" prefix (12 digits, a hyphen, 32 letters and digits), when the table has one.
std::optional<QString> clientIDPrefix(const platform::BundleInfo& info = platform::BundleInfo::main());
// The prefix and Google's installed-application suffix; else "GIDClientID"; else absent.
std::optional<QString> clientID(const platform::BundleInfo& info = platform::BundleInfo::main());
// "<reversed client identifier>:/oauthredirect" for `prefix`, else for the table's prefix,
// else the first URL scheme that is a reversed Google client identifier.
std::optional<QString> redirectURI(const std::optional<QString>& prefix,
                                   const platform::BundleInfo& info = platform::BundleInfo::main());
// The prefix followed by the installed-application suffix.
QString clientID(const QString& prefix);

}  // namespace KQAuthConfiguration
