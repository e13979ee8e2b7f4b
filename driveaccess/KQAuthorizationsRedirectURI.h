#pragma once
// The single slot of the browser sign-in that waits for its redirect, and the means to
// hand it a URL that came back to the program (URL-scheme hand-off, sign-in views).
// Main thread only.

#include "platform/WebAuthenticationSession.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace platform {
class UrlSchemeHandoff;
}

class KQAuthorizationsRedirectURI {
public:
    // Posted on the main thread whenever a sign-in starts or stops waiting for the browser.
    static constexpr const char* kWaitingDidChangeNotification = "KQAuthorizationsRedirectURIWaitingDidChange";

    static KQAuthorizationsRedirectURI& shared();

    // Whether a sign-in waits for the browser to come back.
    bool isWaiting() const { return authHolder_ && authHolder_->isPending(); }
    // The user gave up waiting: the sign-in ends as cancelled (-7).
    void cancelWaiting();

    std::shared_ptr<platform::WebAuthenticationSession> authHolder() const { return authHolder_; }
    // A sign-in still waiting in the slot is cancelled (its caller hears -7), never just dropped.
    void setAuthHolder(std::shared_ptr<platform::WebAuthenticationSession> session);

    // Hands `url` to the waiting sign-in; answers whether it took it. A URL the sign-in
    // refuses (another state, another address) leaves it waiting for the real one.
    bool resume(const QUrl& url);
    // The same for a URL as text; text that is no URL changes nothing.
    bool handleGetURL(const QString& urlText);
    // Every URL `handoff` receives goes to resume() while `context` lives.
    void handleURLs(platform::UrlSchemeHandoff& handoff, QObject* context);

private:
    KQAuthorizationsRedirectURI() = default;

    std::shared_ptr<platform::WebAuthenticationSession> authHolder_;
};
