#pragma once
// A sign-in state as a finished sign-in leaves it, its tokens issued by the fake sign-in
// server: for the test fixtures and the benchmarks that seed signed-in accounts.

#include "googleapi/OAuthAuthorizationRequest.h"
#include "googleapi/OAuthServiceConfiguration.h"
#include "googleapi/OAuthState.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDateTime>
#include <QUrl>

#include <memory>

namespace fakedrive {

// The access token is good for `lifetime` seconds; without `withExpiry` the token answer
// names no expiry.
inline std::shared_ptr<googleapi::OAuthState> signedInState(fakedrive::FakeDriveServer& server, const QString& email,
                                                            qint64 lifetime, bool withExpiry = true)
{
    googleapi::OAuthServiceConfiguration configuration{server.issuer(), server.authorizationEndpoint(),
                                                       server.tokenEndpoint()};
    auto request = googleapi::OAuthAuthorizationRequest::make(configuration, server.clientId(), std::nullopt,
                                                              {fakedrive::kDriveScope, "email"},
                                                              QUrl("com.googleusercontent.apps.x:/oauthredirect"));
    googleapi::OAuthTokenResponse tokens;
    tokens.accessToken = server.issueAccessToken(email, lifetime);
    tokens.tokenType = "Bearer";
    if (withExpiry)
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(lifetime);
    tokens.refreshToken = server.issueRefreshToken(email);
    return std::make_shared<googleapi::OAuthState>(request, tokens, email);
}

}  // namespace fakedrive
