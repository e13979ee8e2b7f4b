/*
 * Builds and presents the browser sign-in of a Google account and renews its tokens. Process-wide
 * settings (the issuer, a refused endpoint, the browser opener, the redirect limit and the window
 * check) live in one mutex-guarded struct. The endpoint settings are read lazily on first use. A
 * sign-in goes from authotizationSignIn to discoverAuthorizationRequest, which runs the
 * refused-endpoint and client checks and then issuer discovery. It continues through
 * authorizationRequest to present, which starts the browser through the OAuth client and parks a
 * still-pending session in the shared redirect slot.
 */
#include "driveaccess/KQAuthorizations.h"

#include "driveaccess/KQAuthConfiguration.h"
#include "driveaccess/KQAuthError.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "googleapi/EndpointSettings.h"
#include "googleapi/OAuthErrors.h"
#include "platform/Workspace.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Process-wide state behind the static setters; every field is read or written only while `mutex`
// is held.
struct Settings {
    QMutex mutex;
    // An empty value also marks that the endpoint settings have not been read yet; once setIssuer
    // fills it, a later first use no longer reads them.
    std::optional<QUrl> issuer;  // unread until the first use
    std::optional<platform::Error> refusedEndpoint;
    platform::WebAuthenticationSession::Opener opener;  // the user's browser, watched, unless set
    std::chrono::milliseconds redirectTimeout = platform::WebAuthenticationSession::kDefaultTimeout;
    KQAuthorizations::WindowCheck windowCheck;
};

// Built on the first call; C++ makes the initialisation of a function-local static thread-safe.
Settings& settings()
{
    static Settings s;
    return s;
}

// Under the mutex.
void readEndpoints(Settings& s, platform::UserDefaults* defaults)
{
    // Issuer and refused endpoint come from the same defaults; with `nullptr` the endpoint helpers
    // pick their own source.
    s.issuer = QUrl(googleapi::endpointsFromSettings(defaults).issuer);
    s.refusedEndpoint = googleapi::refusedEndpointSetting(defaults);
}

std::optional<platform::Error> refusedEndpoint()
{
    QMutexLocker lock(&settings().mutex);
    // Reading the settings here too means a refused endpoint is known even if issuer() was never
    // called.
    if (!settings().issuer)
        readEndpoints(settings(), nullptr);
    return settings().refusedEndpoint;
}

// Checked before discovery, so a program without a client asks no server anything.
bool hasClient(const std::optional<QString>& GID)
{
    // A non-empty GID or a client identifier in the bundle counts as a client, and a redirect is
    // needed either way; an empty GID is treated like none.
    const platform::BundleInfo info = platform::BundleInfo::main();
    const bool hasPrefix = GID && !GID->isEmpty();
    return (hasPrefix || KQAuthConfiguration::clientID(info)) && KQAuthConfiguration::redirectURI(GID, info);
}

}  // namespace

QUrl KQAuthorizations::issuer()
{
    QMutexLocker lock(&settings().mutex);
    if (!settings().issuer)
        readEndpoints(settings(), nullptr);
    return *settings().issuer;
}

void KQAuthorizations::setIssuer(const QUrl& issuer)
{
    // An explicit issuer replaces what the settings said.
    QMutexLocker lock(&settings().mutex);
    settings().issuer = issuer;
    // Clearing it means a refused endpoint read earlier no longer blocks sign-ins.
    settings().refusedEndpoint.reset();
}

void KQAuthorizations::readEndpointSettings(platform::UserDefaults* defaults)
{
    QMutexLocker lock(&settings().mutex);
    readEndpoints(settings(), defaults);
}

void KQAuthorizations::setBrowserOpener(platform::WebAuthenticationSession::Opener opener)
{
    QMutexLocker lock(&settings().mutex);
    settings().opener = std::move(opener);
}

void KQAuthorizations::setRedirectTimeout(std::chrono::milliseconds limit)
{
    QMutexLocker lock(&settings().mutex);
    settings().redirectTimeout = limit;
}

void KQAuthorizations::setWindowCheck(WindowCheck check)
{
    QMutexLocker lock(&settings().mutex);
    settings().windowCheck = std::move(check);
}

bool KQAuthorizations::presentingWindow()
{
    // The check is copied out and called after the lock is released, so a check that calls one of
    // these setters does not block on the non-recursive mutex.
    WindowCheck check;
    {
        QMutexLocker lock(&settings().mutex);
        check = settings().windowCheck;
    }
    return !check || check();
}

void KQAuthorizations::authotizationSignIn(const QStringList& scopes, const std::optional<QString>& GID,
                                           const std::optional<QString>& KQAppGroupName, SessionHandler handler)
{
    // Discovery's outcome, request or error, goes straight to present(), which reports a missing
    // request itself.
    discoverAuthorizationRequest(scopes, GID, KQAppGroupName,
                                 [handler = std::move(handler)](std::optional<googleapi::OAuthAuthorizationRequest> request,
                                                                std::optional<platform::Error> error) {
                                     present(std::move(request), std::move(error), handler);
                                 });
}

void KQAuthorizations::discoverAuthorizationRequest(const QStringList& scopes, const std::optional<QString>& GID,
                                                    const std::optional<QString>&, RequestHandler handler)
{
    // Checked first, so a refused endpoint ends the sign-in before the client check or any network
    // request.
    if (std::optional<platform::Error> refused = refusedEndpoint()) {
        handler(std::nullopt, std::move(refused));
        return;
    }
    if (!hasClient(GID)) {
        handler(std::nullopt, googleapi::oauth::clientNotConfiguredError());
        return;
    }
    // The lambda copies `scopes` and `GID` because discovery answers later, when the caller's
    // references may be gone.
    googleapi::OAuthClient().discover(
        issuer(), [scopes, GID, handler = std::move(handler)](std::optional<googleapi::OAuthServiceConfiguration> configuration,
                                                             std::optional<platform::Error> error) {
            // A failed discovery passes its own error through unchanged.
            if (!configuration) {
                handler(std::nullopt, error);
                return;
            }
            std::optional<googleapi::OAuthAuthorizationRequest> request = authorizationRequest(*configuration, scopes, GID);
            // A sign-in that cannot even be asked for must not look like one that ended quietly.
            handler(request, request ? std::nullopt : std::optional(googleapi::oauth::clientNotConfiguredError()));
        });
}

std::optional<googleapi::OAuthAuthorizationRequest> KQAuthorizations::authorizationRequest(
    const googleapi::OAuthServiceConfiguration& configuration, const QStringList& scopes, const std::optional<QString>& GID,
    const platform::BundleInfo& info)
{
    // With GID "abc" the client identifier is derived from that prefix; with no GID or an empty
    // one it comes from the bundle, and a bundle without one ends here with no request.
    const bool hasPrefix = GID && !GID->isEmpty();
    const std::optional<QString> clientId =
        hasPrefix ? std::optional(KQAuthConfiguration::clientID(*GID)) : KQAuthConfiguration::clientID(info);
    if (!clientId)
        return std::nullopt;
    const std::optional<QString> redirect = KQAuthConfiguration::redirectURI(GID, info);
    if (!redirect)
        return std::nullopt;
    // Strict parsing: text such as "oauth" with no colon is a relative URL with an empty scheme
    // and is rejected, while "com.example:/oauth" keeps the scheme "com.example".
    QUrl redirectUrl(*redirect, QUrl::StrictMode);
    if (!redirectUrl.isValid() || redirectUrl.scheme().isEmpty())
        return std::nullopt;
    const std::optional<QString> secret = KQAuthConfiguration::value(KQAuthConfiguration::Key::clientSecret, info);
    // Google takes the reversed client identifier as a redirect only from iOS and Android
    // clients; a desktop client, the kind with a secret, comes back over a loopback address.
    if (secret || info.value(platform::bundlekeys::kLoopbackRedirect).toBool())
        redirectUrl = platform::WebAuthenticationSession::loopbackRedirectUrl();
    return googleapi::OAuthAuthorizationRequest::make(configuration, *clientId, secret, scopes, redirectUrl);
}

void KQAuthorizations::present(std::optional<googleapi::OAuthAuthorizationRequest> request,
                               std::optional<platform::Error> error, SessionHandler handler)
{
    // A missing request carries the error from discovery, which is handed on as it is.
    if (!request) {
        handler(nullptr, error);
        return;
    }
    if (!presentingWindow()) {
        handler(nullptr, KQAuthError::missingInfo(QStringLiteral("There is no window to sign in from.")));
        return;
    }
    // Opener and limit are copied under the lock, so this session keeps the values current now
    // even if they change while it waits.
    platform::WebAuthenticationSession::Opener opener;
    std::chrono::milliseconds timeout;
    {
        QMutexLocker lock(&settings().mutex);
        opener = settings().opener;
        timeout = settings().redirectTimeout;
    }
    // The session the browser is started for, known once authorize() has made it.
    auto started = std::make_shared<std::weak_ptr<platform::WebAuthenticationSession>>();
    // Only this default opener watches for a missing browser; an opener given to setBrowserOpener
    // gets no such fallback.
    if (!opener) {
        opener = [started](const QUrl& url) {
            // A desktop opener that finds no browser ends later: the sign-in must not wait forever.
            return platform::Workspace::openInBrowser(url, [started] {
                if (std::shared_ptr<platform::WebAuthenticationSession> session = started->lock())
                    session->fail(platform::Error{QStringLiteral("WebAuthenticationSession"), 1,
                                                  QStringLiteral("No web browser could be opened for signing in."), {}});
            });
        };
    }
    googleapi::OAuthClient client;
    std::shared_ptr<platform::WebAuthenticationSession> session = client.authorize(
        *request,
        [handler](std::shared_ptr<googleapi::OAuthState> state, std::optional<platform::Error> failure) {
            if (!state) {
                handler(nullptr, failure);
                return;
            }
            handler(std::make_shared<googleapi::AuthSession>(state), std::nullopt);
        },
        opener, timeout);
    *started = session;
    // A browser that could not be started has already answered: nothing to wait for.
    if (session->isPending())
        KQAuthorizationsRedirectURI::shared().setAuthHolder(std::move(session));
}

void KQAuthorizations::refreshToken(const std::shared_ptr<googleapi::OAuthState>& state, StateHandler handler)
{
    // A null state refreshes with no extra parameters; otherwise the parameters of its last
    // authorization request are handed to the refresh.
    const QMap<QString, QString> extra =
        state ? state->lastAuthorizationRequest().additionalParameters : QMap<QString, QString>();
    googleapi::OAuthClient().refresh(state, std::move(handler), extra);
}
