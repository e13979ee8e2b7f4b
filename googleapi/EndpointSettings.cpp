/*
 * Uses each endpoint setting only when it parses strictly as a URL with no user info and passes
 * isSecureEndpoint; otherwise Google's value stays. endpointsFromSettings and
 * driveWebRootFromSettings fall back without a word, while refusedEndpointSetting walks the four
 * endpoint keys with the same parse and test, so it reports exactly the values the builders
 * ignore.
 */
#include "googleapi/EndpointSettings.h"

#include "googleapi/OAuthErrors.h"
#include "googleapi/SecureEndpoint.h"
#include "platform/UserDefaults.h"


namespace googleapi {

bool isAcceptableEndpoint(const QUrl& url)
{
    // An address that carries a user name or password is refused even when its scheme and host
    // pass isSecureEndpoint.
    return url.userInfo().isEmpty() && isSecureEndpoint(url);
}

namespace {

// The keys refusedEndpointSetting checks, in the order it reports them; the web root key is not
// among them.
constexpr const char* kEndpointKeys[] = {endpointkeys::kIssuer, endpointkeys::kApiRoot, endpointkeys::kUploadRoot,
                                         endpointkeys::kBatchPath};

void readInto(platform::UserDefaults& defaults, const char* key, QString& endpoint)
{
    const std::optional<QString> value = defaults.string(QString::fromLatin1(key));
    // StrictMode makes a malformed value parse as invalid rather than be repaired, so it fails the
    // check and endpoint keeps the value it already had.
    if (value && isAcceptableEndpoint(QUrl(*value, QUrl::StrictMode)))
        endpoint = *value;
}

}  // namespace

Endpoints endpointsFromSettings(platform::UserDefaults* defaults)
{
    // A null suite selects the application's shared one.
    platform::UserDefaults& suite = defaults ? *defaults : platform::UserDefaults::shared();
    Endpoints endpoints = Endpoints::google();
    readInto(suite, endpointkeys::kApiRoot, endpoints.apiRoot);
    readInto(suite, endpointkeys::kUploadRoot, endpoints.uploadRoot);
    readInto(suite, endpointkeys::kBatchPath, endpoints.batchPath);
    readInto(suite, endpointkeys::kIssuer, endpoints.issuer);
    return endpoints;
}

QUrl driveWebRootFromSettings(platform::UserDefaults* defaults)
{
    platform::UserDefaults& suite = defaults ? *defaults : platform::UserDefaults::shared();
    QString root = QString::fromLatin1(kGoogleDriveWebRoot);
    readInto(suite, endpointkeys::kDriveWebRoot, root);
    // root is either the constant or a value that has already parsed in StrictMode, and the URL is
    // built from it with the same mode.
    return QUrl(root, QUrl::StrictMode);
}

std::optional<platform::Error> refusedEndpointSetting(platform::UserDefaults* defaults)
{
    platform::UserDefaults& suite = defaults ? *defaults : platform::UserDefaults::shared();
    for (const char* key : kEndpointKeys) {
        const std::optional<QString> value = suite.string(QString::fromLatin1(key));
        if (!value)
            continue;
        // Parsed exactly as readInto parses it, so any value reported here is one that readInto
        // skipped.
        const QUrl url(*value, QUrl::StrictMode);
        if (isAcceptableEndpoint(url))
            continue;
        // A password in the address is not repeated on screen.
        const QString shown = url.isValid() ? url.toString(QUrl::RemoveUserInfo) : *value;
        return oauth::generalError(oauth::insecureEndpoint,
                                   QStringLiteral("The setting \"%1\" (%2) is refused: sign-in and Drive addresses must "
                                                  "be https, or http on a loopback address.")
                                       .arg(QString::fromLatin1(key), shown));
    }
    // Also reached when none of the keys is set.
    return std::nullopt;
}

}  // namespace googleapi
