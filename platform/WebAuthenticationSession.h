#pragma once
// A browser sign-in: opens an authorization address in the user's browser and waits for the
// browser to come back to our redirect address (handed to us through the URL-scheme
// hand-off). It accepts one redirect only, and only one whose scheme and path are the
// expected ones and whose "state" is the one this session sent; anything else is refused
// and the session stays pending. Main thread only; the owner keeps it alive while pending.

#include "platform/Error.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace platform {

class WebAuthenticationSession {
public:
    // Opens the address in a browser; answers whether a browser could be started.
    using Opener = std::function<bool(const QUrl&)>;
    // Exactly one call: the accepted redirect, or an error (cancelled, no browser).
    using Completion = std::function<void(std::optional<QUrl> redirect, std::optional<Error> error)>;

    WebAuthenticationSession(QUrl authorizationUrl, QUrl redirectUrl, QString state, Completion completion,
                             Opener opener = systemBrowserOpener());

    // The user's browser (platform/Workspace), detached.
    static Opener systemBrowserOpener();

    // Opens the browser. When it cannot, the completion receives the error at once.
    void start();
    // Answers true when `url` ended the session.
    bool resume(const QUrl& url);
    // The user gave up: the completion receives the cancel error (domain "UserDidCancel", -7).
    void cancel();
    // The sign-in cannot go on (the browser that was started gave up): the completion receives `error`.
    void fail(Error error);

    bool isPending() const { return completion_ != nullptr; }
    // Whether `url` is a redirect this session would take, without taking it.
    bool matches(const QUrl& url) const;

private:
    void finish(std::optional<QUrl> redirect, std::optional<Error> error);

    QUrl authorizationUrl_;
    QUrl redirectUrl_;
    QString state_;
    Completion completion_;
    Opener opener_;
};

}  // namespace platform
