/*
 * Holds one account's authorisation and turns it into refresh requests and a versioned JSON blob.
 * The constructor derives the refresh token and scope from the first token response; update() then
 * replaces the last response while keeping the refresh token and scope unless the answer brings
 * new ones. fromJson reverses toJson, refusing another format version, an insecure stored
 * configuration or a request without a client identifier.
 */
#include "googleapi/OAuthState.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace googleapi {
namespace {
// Written by toJson; fromJson refuses any other value, and a missing key reads as 0 and is refused
// too.
constexpr int kFormatVersion = 1;
}

// Scope falls back to the requested scopes joined by single spaces: scopes {"openid", "email"}
// with an empty response scope give "openid email".
OAuthState::OAuthState(OAuthAuthorizationRequest lastAuthorizationRequest, OAuthTokenResponse lastTokenResponse,
                       QString userEmail)
    : lastAuthorizationRequest_(std::move(lastAuthorizationRequest)),
      lastTokenResponse_(std::move(lastTokenResponse)),
      refreshToken_(lastTokenResponse_.refreshToken),
      scope_(lastTokenResponse_.scope.isEmpty() ? lastAuthorizationRequest_.scopes.join(QLatin1Char(' '))
                                                : lastTokenResponse_.scope),
      userEmail_(std::move(userEmail))
{
    // Spent on the code exchange; never kept.
    lastAuthorizationRequest_.state.clear();
    lastAuthorizationRequest_.codeVerifier.clear();
    lastAuthorizationRequest_.codeChallenge.clear();
}

bool OAuthState::isAuthorized() const
{
    // An access token alone counts as authorised, even when no refresh token exists to renew it.
    return !refreshToken_.isEmpty() || !lastTokenResponse_.accessToken.isEmpty();
}

std::optional<OAuthTokenRequest> OAuthState::tokenRefreshRequest(const QMap<QString, QString>& additionalParameters) const
{
    if (refreshToken_.isEmpty())
        return std::nullopt;
    OAuthTokenRequest request;
    // The client identifier and secret come from the request that signed in, so the refresh
    // authenticates as the same client.
    request.tokenEndpoint = configuration().tokenEndpoint;
    request.grantType = QStringLiteral("refresh_token");
    request.refreshToken = refreshToken_;
    request.clientId = lastAuthorizationRequest_.clientId;
    request.clientSecret = lastAuthorizationRequest_.clientSecret;
    request.additionalParameters = additionalParameters;
    return request;
}

void OAuthState::update(const OAuthTokenResponse& response)
{
    // The whole response is replaced, so an answer without a lifetime leaves expiresAt absent and
    // drops the old expiry.
    lastTokenResponse_ = response;
    if (!response.refreshToken.isEmpty())
        refreshToken_ = response.refreshToken;
    if (!response.scope.isEmpty())
        scope_ = response.scope;
}

QByteArray OAuthState::toJson() const
{
    // The refresh token and scope are stored at top level because update() may keep them when the
    // last token response lacks them.
    const QJsonObject json{
        {"version", kFormatVersion},
        {"configuration", configuration().toJson()},
        {"last_authorization_request", lastAuthorizationRequest_.toJson()},
        {"last_token_response", lastTokenResponse_.toJson()},
        {"refresh_token", refreshToken_},
        {"scope", scope_},
        {"email", userEmail_},
    };
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::shared_ptr<OAuthState> OAuthState::fromJson(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Bytes that are not JSON, or JSON that is not an object, give no state rather than an error.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return nullptr;
    const QJsonObject json = document.object();
    if (json.value(QLatin1String("version")).toInt() != kFormatVersion)
        return nullptr;
    const auto configuration = OAuthServiceConfiguration::fromJson(json.value(QLatin1String("configuration")).toObject());
    if (!configuration)
        return nullptr;
    auto request = OAuthAuthorizationRequest::fromJson(json.value(QLatin1String("last_authorization_request")).toObject(),
                                                       *configuration);
    // Refused because a refresh request must name the client that signed in.
    if (request.clientId.isEmpty())
        return nullptr;
    // The constructor clears the state, verifier and challenge again and derives the refresh token
    // and scope, which the two lines below then overwrite.
    auto state = std::make_shared<OAuthState>(std::move(request),
                                              OAuthTokenResponse::fromJson(json.value(QLatin1String("last_token_response")).toObject()),
                                              json.value(QLatin1String("email")).toString());
    // Stored values win over the derived ones; a missing key leaves the refresh token or scope
    // empty, and an empty refresh token makes tokenRefreshRequest absent.
    state->refreshToken_ = json.value(QLatin1String("refresh_token")).toString();
    state->scope_ = json.value(QLatin1String("scope")).toString();
    return state;
}

}  // namespace googleapi
