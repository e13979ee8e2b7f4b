/*
 * Builds and stores authorization-code requests with PKCE. make copies the caller's parameters and
 * draws a fresh state and code verifier, and the S256 challenge is derived from that verifier.
 * authorizationUrl turns the request into the browser's address by form-encoding every parameter
 * onto the configured endpoint. toJson and fromJson keep the reusable parameters; state and
 * verifier are left out and come back empty.
 */
#include "googleapi/OAuthAuthorizationRequest.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>

namespace googleapi {
namespace {

QString base64Url(const QByteArray& bytes)
{
    // Base64url uses '-' and '_' in place of '+' and '/', and the '=' padding is dropped, so 32
    // bytes give 43 characters.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

QByteArray formEncode(const QList<std::pair<QString, QString>>& parameters)
{
    QByteArray body;
    for (const auto& [key, value] : parameters) {
        // The '&' goes only between pairs: no pairs give an empty body, and a single pair gives
        // "k=v".
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

OAuthAuthorizationRequest OAuthAuthorizationRequest::make(OAuthServiceConfiguration configuration, QString clientId,
                                                          std::optional<QString> clientSecret, QStringList scopes,
                                                          QUrl redirectUrl, QString responseType,
                                                          QMap<QString, QString> additionalParameters)
{
    OAuthAuthorizationRequest request;
    request.configuration = std::move(configuration);
    request.clientId = std::move(clientId);
    request.clientSecret = std::move(clientSecret);
    request.scopes = std::move(scopes);
    request.redirectUrl = std::move(redirectUrl);
    request.responseType = std::move(responseType);
    request.additionalParameters = std::move(additionalParameters);
    // The challenge must be derived from this very verifier, because the token endpoint checks the
    // verifier sent with the code against the challenge the browser address carried.
    request.state = randomToken();
    request.codeVerifier = randomToken();
    request.codeChallenge = codeChallengeS256(request.codeVerifier);
    return request;
}

QString OAuthAuthorizationRequest::randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange fills whole 32-bit words, so the 32 bytes take 8 draws from the system generator;
    // the buffer starts uninitialized and every byte is overwritten.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return base64Url(bytes);
}

QString OAuthAuthorizationRequest::codeChallengeS256(const QString& codeVerifier)
{
    return base64Url(QCryptographicHash::hash(codeVerifier.toLatin1(), QCryptographicHash::Sha256));
}

QUrl OAuthAuthorizationRequest::authorizationUrl() const
{
    QList<std::pair<QString, QString>> parameters = {
        {"response_type", responseType},
        {"client_id", clientId},
        {"redirect_uri", redirectUrl.toString(QUrl::FullyEncoded)},
        {"scope", scopes.join(QLatin1Char(' '))},
        {"state", state},
        {"code_challenge", codeChallenge},
        {"code_challenge_method", codeChallengeMethod},
    };
    // Extra parameters come after the standard ones, in the map's key order; one with a standard
    // name is appended a second time rather than replacing it.
    for (auto it = additionalParameters.cbegin(); it != additionalParameters.cend(); ++it)
        parameters.append({it.key(), it.value()});
    QUrl url = configuration.authorizationEndpoint;
    // Appended to any query the endpoint already has.
    const QByteArray existing = url.query(QUrl::FullyEncoded).toLatin1();
    // An endpoint such as ".../auth?hd=x" keeps hd=x first, followed by '&' and the encoded
    // parameters.
    const QByteArray query = existing.isEmpty() ? formEncode(parameters) : existing + '&' + formEncode(parameters);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QJsonObject OAuthAuthorizationRequest::toJson() const
{
    QJsonObject additional;
    for (auto it = additionalParameters.cbegin(); it != additionalParameters.cend(); ++it)
        additional.insert(it.key(), it.value());
    QJsonObject json{
        {"client_id", clientId},
        {"redirect_uri", redirectUrl.toString()},
        {"scope", QJsonArray::fromStringList(scopes)},
        {"response_type", responseType},
        {"additional_parameters", additional},
    };
    if (clientSecret)
        json.insert("client_secret", *clientSecret);
    return json;
}

OAuthAuthorizationRequest OAuthAuthorizationRequest::fromJson(const QJsonObject& json,
                                                              const OAuthServiceConfiguration& configuration)
{
    OAuthAuthorizationRequest request;
    request.configuration = configuration;
    request.clientId = json.value(QLatin1String("client_id")).toString();
    // A missing or non-string secret leaves clientSecret empty, matching toJson, which writes it
    // only when one is present.
    if (json.value(QLatin1String("client_secret")).isString())
        request.clientSecret = json.value(QLatin1String("client_secret")).toString();
    request.redirectUrl = QUrl(json.value(QLatin1String("redirect_uri")).toString());
    for (const QJsonValue& scope : json.value(QLatin1String("scope")).toArray())
        request.scopes << scope.toString();
    // A stored request without a string response_type falls back to "code"; scope is read only as
    // an array, the form toJson writes.
    request.responseType = json.value(QLatin1String("response_type")).toString(QStringLiteral("code"));
    const QJsonObject additional = json.value(QLatin1String("additional_parameters")).toObject();
    for (auto it = additional.begin(); it != additional.end(); ++it)
        request.additionalParameters.insert(it.key(), it.value().toString());
    return request;
}

}  // namespace googleapi
