/*
 * Encodes a token-endpoint request as a form body: grant_type first, then only the fields of that
 * grant type, the client identifier, an optional secret and any extra parameters.
 */
#include "googleapi/OAuthTokenRequest.h"

#include "googleapi/OAuthAuthorizationRequest.h"

namespace googleapi {

QByteArray OAuthTokenRequest::formBody() const
{
    QList<std::pair<QString, QString>> parameters{{"grant_type", grantType}};
    if (grantType == QLatin1String("authorization_code")) {
        parameters.append({"code", code});
        parameters.append({"redirect_uri", redirectUrl.toString(QUrl::FullyEncoded)});
        parameters.append({"code_verifier", codeVerifier});
    } else if (grantType == QLatin1String("refresh_token")) {
        parameters.append({"refresh_token", refreshToken});
    }
    parameters.append({"client_id", clientId});
    // An empty secret counts as none, so it is left out.
    if (clientSecret && !clientSecret->isEmpty())
        parameters.append({"client_secret", *clientSecret});
    // Extras follow in key order and may repeat a name already sent.
    for (auto it = additionalParameters.cbegin(); it != additionalParameters.cend(); ++it)
        parameters.append({it.key(), it.value()});
    return formEncode(parameters);
}

}  // namespace googleapi
