#pragma once
// The browser sign-in of a Google account and the renewal of its tokens: discovery of the
// issuer, the authorization request, presentation in the browser and the code exchange,
// all through the OAuth client. Main thread only; each handler runs exactly once.

#include "googleapi/AuthSession.h"
#include "googleapi/OAuthAuthorizationRequest.h"
#include "googleapi/OAuthClient.h"
#include "googleapi/OAuthServiceConfiguration.h"
#include "googleapi/OAuthState.h"
#include "platform/BundleInfo.h"
#include "platform/Error.h"
#include "platform/WebAuthenticationSession.h"

#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

class KQAuthorizations {
public:
    using SessionHandler =
        std::function<void(std::shared_ptr<googleapi::AuthSession> session, std::optional<platform::Error> error)>;
    using StateHandler = googleapi::OAuthClient::StateHandler;
    using RequestHandler = std::function<void(std::optional<googleapi::OAuthAuthorizationRequest> request,
                                              std::optional<platform::Error> error)>;
    // Whether the program has a window a sign-in may be presented for.
    using WindowCheck = std::function<bool()>;

    KQAuthorizations() = delete;

    // Ends without a session with the error: discovery's, the OAuth client's (the user's
    // cancel is -7), a missing client identifier or redirect (-25), no window (KQAuthError).
    // `KQAppGroupName` is not used.
    static void authotizationSignIn(const QStringList& scopes, const std::optional<QString>& GID,
                                    const std::optional<QString>& KQAppGroupName, SessionHandler handler);
    // On success the handler receives the same state, updated; on failure no state, and the
    // state is unchanged.
    static void refreshToken(const std::shared_ptr<googleapi::OAuthState>& state, StateHandler handler);

    // The steps of a sign-in.
    static void discoverAuthorizationRequest(const QStringList& scopes, const std::optional<QString>& GID,
                                             const std::optional<QString>& KQAppGroupName, RequestHandler handler);
    static std::optional<googleapi::OAuthAuthorizationRequest> authorizationRequest(
        const googleapi::OAuthServiceConfiguration& configuration, const QStringList& scopes,
        const std::optional<QString>& GID, const platform::BundleInfo& info = platform::BundleInfo::main());
    static void present(std::optional<googleapi::OAuthAuthorizationRequest> request,
                        std::optional<platform::Error> error, SessionHandler handler);
    static bool presentingWindow();

    // The issuer of the shared endpoint settings ("googleIssuer", Google's when unset), read
    // once on first use, so a program follows the settings it started with.
    static QUrl issuer();
    static void setIssuer(const QUrl& issuer);
    // Reads the issuer from `defaults` (the shared suite without one). An unsafe endpoint
    // there makes every sign-in fail with the reason, before any request.
    static void readEndpointSettings(platform::UserDefaults* defaults = nullptr);
    // How the authorization address reaches the browser; unless set, the user's browser, and a
    // desktop opener that finds none ends the sign-in with that error.
    static void setBrowserOpener(platform::WebAuthenticationSession::Opener opener);
    // How long a sign-in waits for the browser to come back (ten minutes unless set).
    static void setRedirectTimeout(std::chrono::milliseconds limit);
    // Without a check every program counts as having a window: the browser needs none.
    static void setWindowCheck(WindowCheck check);
};
