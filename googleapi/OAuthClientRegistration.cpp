/*
 * Resolves the OAuth client's identifier, optional secret and redirect address from the bundle's
 * settings. A client-ID prefix, from the caller or else from the bundle, yields both the
 * identifier and the redirect. Without a prefix, the bundle's explicit client ID is used. The
 * redirect then comes from the first URL scheme that contains the reversed installed-client
 * suffix.
 */
#include "googleapi/OAuthClientRegistration.h"

#include "googleapi/OAuthErrors.h"

namespace googleapi {
namespace {

const QString kRedirectPath = QStringLiteral(":/oauthredirect");

// "com.googleusercontent.apps": the installed-client suffix reversed, without the prefix.
QString reversedSuffix()
{
    QString reversed = platform::reversedClientId(QString());
    if (reversed.endsWith(QLatin1Char('.')))
        reversed.chop(1);
    return reversed;
}

}  // namespace

QString OAuthClientRegistration::clientIdForPrefix(const QString& prefix)
{
    return prefix + QString::fromLatin1(platform::kInstalledClientIdSuffix);
}

QString OAuthClientRegistration::redirectUriForPrefix(const QString& prefix)
{
    return platform::reversedClientId(prefix) + kRedirectPath;
}

std::optional<OAuthClientRegistration> OAuthClientRegistration::resolve(const platform::BundleInfo& bundle,
                                                                        const std::optional<QString>& prefix,
                                                                        platform::Error* error)
{
    OAuthClientRegistration registration;
    registration.clientSecret = bundle.string(platform::bundlekeys::kClientSecret);
    // An empty secret counts as none, so an empty setting leaves clientSecret unset, just as if
    // the key were absent.
    if (registration.clientSecret && registration.clientSecret->isEmpty())
        registration.clientSecret.reset();

    std::optional<QString> effectivePrefix = prefix;
    // An empty prefix from the caller counts as none and falls back to the bundle's prefix.
    if (!effectivePrefix || effectivePrefix->isEmpty())
        effectivePrefix = bundle.string(platform::bundlekeys::kClientIdPrefix);
    QString redirect;
    if (effectivePrefix && !effectivePrefix->isEmpty()) {
        registration.clientId = clientIdForPrefix(*effectivePrefix);
        redirect = redirectUriForPrefix(*effectivePrefix);
    } else {
        registration.clientId = bundle.string(platform::bundlekeys::kClientId).value_or(QString());
        // Only the first matching scheme is taken, with ":/oauthredirect" appended to it.
        for (const QString& scheme : bundle.stringList(platform::bundlekeys::kUrlTypes).value_or(QStringList())) {
            if (scheme.contains(reversedSuffix())) {
                redirect = scheme + kRedirectPath;
                break;
            }
        }
    }
    // A missing client ID fails first, before the redirect is looked at; error may be null, and
    // then only the nullopt reports the failure.
    if (registration.clientId.isEmpty()) {
        if (error)
            *error = oauth::clientNotConfiguredError();
        return std::nullopt;
    }
    registration.redirectUrl = QUrl(redirect, QUrl::StrictMode);
    // Parsing in StrictMode rejects a malformed address, and an address without a scheme is
    // refused as well, so the caller gets either a usable redirect or this error.
    if (redirect.isEmpty() || !registration.redirectUrl.isValid() || registration.redirectUrl.scheme().isEmpty()) {
        if (error)
            *error = oauth::generalError(oauth::clientNotConfigured,
                                         QStringLiteral("Signing in is not possible: no valid redirect address is "
                                                        "configured for the Google OAuth client."));
        return std::nullopt;
    }
    return registration;
}

}  // namespace googleapi
