/*
 * Builds and checks the endpoints of an OpenID Connect issuer, either from a freshly fetched
 * discovery document or from the stored form that toJson writes. The discovery path refuses a
 * document that names another issuer, lacks an endpoint or has an endpoint failing
 * isSecureEndpoint. The stored path insists only on a valid issuer and a secure token endpoint,
 * the one place a stored refresh token is sent.
 */
#include "googleapi/OAuthServiceConfiguration.h"

#include "googleapi/OAuthErrors.h"


namespace googleapi {
namespace {

QString normalised(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments).toString();
}

}  // namespace

QUrl discoveryUrl(const QUrl& issuer)
{
    QUrl url = issuer.adjusted(QUrl::StripTrailingSlash);
    url.setPath(url.path() + QStringLiteral("/.well-known/openid-configuration"));
    return url;
}

std::optional<OAuthServiceConfiguration> OAuthServiceConfiguration::fromDiscoveryDocument(const QJsonObject& document,
                                                                                          const QUrl& issuer,
                                                                                          platform::Error* error)
{
    // Writes the error only when the caller passed somewhere to put it; std::nullopt converts to
    // the function's optional result.
    auto fail = [error](oauth::GeneralErrorCode code, const QString& message) {
        if (error)
            *error = oauth::generalError(code, message);
        return std::nullopt;
    };
    OAuthServiceConfiguration configuration;
    // A missing or non-string value becomes an empty string and so an invalid QUrl, which the
    // checks below refuse.
    configuration.issuer = QUrl(document.value(QLatin1String("issuer")).toString());
    configuration.authorizationEndpoint = QUrl(document.value(QLatin1String("authorization_endpoint")).toString());
    configuration.tokenEndpoint = QUrl(document.value(QLatin1String("token_endpoint")).toString());
    // The issuer is checked before anything else, so a document answering for another issuer is
    // refused even if its endpoints look fine.
    if (normalised(configuration.issuer) != normalised(issuer))
        return fail(oauth::invalidDiscoveryDocument, QStringLiteral("The sign-in service named another issuer."));
    if (!configuration.authorizationEndpoint.isValid() || !configuration.tokenEndpoint.isValid())
        return fail(oauth::invalidDiscoveryDocument, QStringLiteral("The sign-in service's configuration is incomplete."));
    // Both endpoints must pass, since the browser is sent to one with the client's request and the
    // code is exchanged at the other.
    if (!isSecureEndpoint(configuration.authorizationEndpoint) || !isSecureEndpoint(configuration.tokenEndpoint))
        return fail(oauth::insecureEndpoint, QStringLiteral("The sign-in service's endpoints are not secure."));
    return configuration;
}

QJsonObject OAuthServiceConfiguration::toJson() const
{
    return {
        {"issuer", issuer.toString()},
        {"authorization_endpoint", authorizationEndpoint.toString()},
        {"token_endpoint", tokenEndpoint.toString()},
    };
}

std::optional<OAuthServiceConfiguration> OAuthServiceConfiguration::fromJson(const QJsonObject& json)
{
    OAuthServiceConfiguration configuration;
    configuration.issuer = QUrl(json.value(QLatin1String("issuer")).toString());
    configuration.authorizationEndpoint = QUrl(json.value(QLatin1String("authorization_endpoint")).toString());
    configuration.tokenEndpoint = QUrl(json.value(QLatin1String("token_endpoint")).toString());
    // A stored state must not send its refresh token anywhere but a secure token endpoint.
    if (!configuration.issuer.isValid() || !isSecureEndpoint(configuration.tokenEndpoint))
        return std::nullopt;
    return configuration;
}

}  // namespace googleapi
