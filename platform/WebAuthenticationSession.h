#pragma once
// A browser sign-in: opens an authorization address in the user's browser and waits for the
// browser to come back to our redirect address. A redirect of a custom URL scheme is handed
// to us through the URL-scheme hand-off (resume); a loopback redirect (http on 127.0.0.1) is
// taken by the session itself, on a one-shot listener on a free port of the loopback
// interface. It accepts one redirect only, and only one whose address and path are the
// expected ones and whose "state" is the one this session sent; anything else is refused
// and the session stays pending. Without a redirect it ends with an error after its time
// limit. Main thread only; the owner keeps it alive while pending.

#include "platform/Error.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHostAddress;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace platform {

class WebAuthenticationSession {
public:
    // Opens the address in a browser; answers whether a browser could be started.
    using Opener = std::function<bool(const QUrl&)>;
    // Exactly one call: the accepted redirect, or an error (cancelled, no browser, no answer in time).
    using Completion = std::function<void(std::optional<QUrl> redirect, std::optional<Error> error)>;
    // The authorization address for the redirect address the session settled on: a loopback
    // redirect learns its port only when the session starts listening.
    using AuthorizationUrl = std::function<QUrl(const QUrl& redirectUrl)>;

    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::minutes(10);
    // The session's own errors, besides the user's cancel.
    static constexpr const char* kErrorDomain = "WebAuthenticationSession";
    static constexpr qint64 kNoBrowserCode = 1;
    static constexpr qint64 kTimedOutCode = 2;
    static constexpr qint64 kCannotListenCode = 3;

    WebAuthenticationSession(QUrl authorizationUrl, QUrl redirectUrl, QString state, Completion completion,
                             Opener opener = systemBrowserOpener());
    WebAuthenticationSession(AuthorizationUrl authorizationUrl, QUrl redirectUrl, QString state, Completion completion,
                             Opener opener = systemBrowserOpener());
    ~WebAuthenticationSession();
    WebAuthenticationSession(const WebAuthenticationSession&) = delete;
    WebAuthenticationSession& operator=(const WebAuthenticationSession&) = delete;

    // The user's browser (platform/Workspace), detached.
    static Opener systemBrowserOpener();

    // "http://127.0.0.1/": a redirect the session takes itself, on the port it picks at start.
    static QUrl loopbackRedirectUrl();
    static bool isLoopbackRedirect(const QUrl& url);
    // Only a peer on this computer's loopback interface may deliver a loopback redirect.
    static bool isLoopbackPeer(const QHostAddress& address);

    // How long the session waits for its redirect once started. Set before start().
    void setTimeout(std::chrono::milliseconds limit) { timeout_ = limit; }
    // Runs once when the session ends, whichever way, just before the completion.
    void setEndObserver(std::function<void()> observer) { endObserver_ = std::move(observer); }

    // Opens the browser, after listening first for a loopback redirect. When either fails,
    // the completion receives the error at once.
    void start();
    // Answers true when `url` ended the session. A loopback session takes its redirect over
    // its listener only, so nothing handed in here ends it.
    bool resume(const QUrl& url);
    // The user gave up: the completion receives the cancel error (domain "UserDidCancel", -7).
    void cancel();
    // The sign-in cannot go on (the browser that was started gave up): the completion receives `error`.
    void fail(Error error);

    bool isPending() const { return completion_ != nullptr; }
    // Whether `url` is a redirect this session would take, without taking it.
    bool matches(const QUrl& url) const;
    // The redirect address; a loopback one carries its port once the session has started.
    QUrl redirectUrl() const { return redirectUrl_; }

private:
    std::optional<Error> listen();
    void acceptConnections();
    void answer(QTcpSocket* socket);
    void stopWaiting();
    void finish(std::optional<QUrl> redirect, std::optional<Error> error);

    AuthorizationUrl authorizationUrl_;
    QUrl redirectUrl_;
    QString state_;
    Completion completion_;
    Opener opener_;
    std::function<void()> endObserver_;
    std::chrono::milliseconds timeout_ = kDefaultTimeout;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<QTcpServer> listener_;
};

}  // namespace platform
