/*
 * Reads OAuth settings from a BundleInfo and derives the client identifier and redirect address
 * from the "GID" prefix when there is one. Otherwise it falls back to an explicit client
 * identifier, or to a registered URL scheme.
 */
#include "driveaccess/KQAuthConfiguration.h"

namespace KQAuthConfiguration {
namespace {

constexpr QLatin1StringView kRedirectPath(":/oauthredirect");
constexpr QLatin1StringView kReversedSuffix("com.googleusercontent.apps");

// Treats an empty string like an absent one, so every lookup answers absent instead of "".
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

}  // namespace

std::optional<QString> clientIDPrefix(const platform::BundleInfo& info)
{
    return nonEmpty(info.string(platform::bundlekeys::kClientIdPrefix));
}

QString clientID(const QString& prefix)
{
    return prefix + QString::fromLatin1(platform::kInstalledClientIdSuffix);
}

std::optional<QString> clientID(const platform::BundleInfo& info)
{
    // A prefix in the table wins over an explicit client identifier under kClientId.
    if (const std::optional<QString> prefix = clientIDPrefix(info))
        return clientID(*prefix);
    return nonEmpty(info.string(platform::bundlekeys::kClientId));
}

std::optional<QString> redirectURI(const std::optional<QString>& prefix, const platform::BundleInfo& info)
{
    // An explicit non-empty `prefix` comes first; an empty one falls through to the table.
    if (prefix && !prefix->isEmpty())
        return platform::reversedClientId(*prefix) + kRedirectPath;
    if (const std::optional<QString> own = clientIDPrefix(info))
        return platform::reversedClientId(*own) + kRedirectPath;
    const std::optional<QStringList> schemes = info.stringList(platform::bundlekeys::kUrlTypes);
    if (!schemes)
        return std::nullopt;
    for (const QString& scheme : *schemes) {
        // The first scheme containing the reversed Google suffix is used as it stands; schemes are
        // tried in table order.
        if (scheme.contains(kReversedSuffix))
            return scheme + kRedirectPath;
    }
    return std::nullopt;
}

std::optional<QString> value(Key key, const platform::BundleInfo& info)
{
    switch (key) {
    case Key::clientID:
        return clientID(info);
    case Key::redirectURI:
        // No explicit prefix is passed, so this uses the table's prefix or URL schemes only.
        return redirectURI(std::nullopt, info);
    case Key::serverClientID:
        return nonEmpty(info.string(QStringLiteral("GIDServerClientID")));
    case Key::hostedDomain:
        return nonEmpty(info.string(QStringLiteral("GIDHostedDomain")));
    case Key::clientSecret:
        return nonEmpty(info.string(platform::bundlekeys::kClientSecret));
    }
    // Reached only for a Key value outside the enumerators.
    return std::nullopt;
}

}  // namespace KQAuthConfiguration
