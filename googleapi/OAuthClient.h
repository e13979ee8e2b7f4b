#pragma once
// The OAuth 2.0 / OpenID Connect client of a native application, on QtNetwork: issuer
// discovery, the browser sign-in with PKCE and its code exchange, and token refresh.
// Main thread only; every handler runs exactly once, on the main thread. Handlers may
// outlive the client: they keep only the network access they need. Nothing here logs.

#include "googleapi/OAuthAuthorizationRequest.h"
#include "googleapi/OAuthServiceConfiguration.h"
#include "googleapi/OAuthState.h"
#include "googleapi/OAuthTokenRequest.h"
#include "googleapi/OAuthTokenResponse.h"
#include "platform/Error.h"
#include "platform/WebAuthenticationSession.h"

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace googleapi {

class OAuthClient {
public:
    using ConfigurationHandler =
        std::function<void(std::optional<OAuthServiceConfiguration> configuration, std::optional<platform::Error> error)>;
    using TokenHandler =
        std::function<void(std::optional<OAuthTokenResponse> response, std::optional<platform::Error> error)>;
    using StateHandler = std::function<void(std::shared_ptr<OAuthState> state, std::optional<platform::Error> error)>;

    // Without a network access manager the client makes its own.
    explicit OAuthClient(std::shared_ptr<QNetworkAccessManager> network = nullptr);

    // Reads {issuer}/.well-known/openid-configuration.
    void discover(const QUrl& issuer, ConfigurationHandler handler) const;

    // Opens the request in the browser through `opener`. The returned session is pending
    // until the redirect reaches it (handed in with resume, or on its own loopback listener
    // when the request's redirect is a loopback address), it is cancelled or `timeout` has
    // passed; then the code is exchanged and the handler receives the new state. Errors: the
    // server's (access_denied -4...), the user's cancel (-7, "UserDidCancel"), the session's
    // (no browser, no answer in time), the exchange's, an invalid ID token.
    std::shared_ptr<platform::WebAuthenticationSession> authorize(
        const OAuthAuthorizationRequest& request, StateHandler handler,
        platform::WebAuthenticationSession::Opener opener = platform::WebAuthenticationSession::systemBrowserOpener(),
        std::chrono::milliseconds timeout = platform::WebAuthenticationSession::kDefaultTimeout) const;

    void performTokenRequest(const OAuthTokenRequest& request, TokenHandler handler) const;

    // Refreshes `state` in place: on success the handler receives the same object, updated;
    // on failure no state, and `state` is as it was. A state without a refresh token fails
    // with code -24 (domain "OAuthGeneral").
    void refresh(const std::shared_ptr<OAuthState>& state, StateHandler handler,
                 const QMap<QString, QString>& additionalParameters = {}) const;

private:
    std::shared_ptr<QNetworkAccessManager> network_;
};

}  // namespace googleapi
