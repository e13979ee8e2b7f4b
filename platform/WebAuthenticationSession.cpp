#include "platform/WebAuthenticationSession.h"

#include "platform/Workspace.h"

#include <QUrlQuery>

namespace platform {

WebAuthenticationSession::WebAuthenticationSession(QUrl authorizationUrl, QUrl redirectUrl, QString state,
                                                   Completion completion, Opener opener)
    : authorizationUrl_(std::move(authorizationUrl)),
      redirectUrl_(std::move(redirectUrl)),
      state_(std::move(state)),
      completion_(std::move(completion)),
      opener_(std::move(opener))
{
}

WebAuthenticationSession::Opener WebAuthenticationSession::systemBrowserOpener()
{
    // The user's browser, started without a shell; only web addresses are opened.
    return [](const QUrl& url) { return Workspace::openInBrowser(url); };
}

void WebAuthenticationSession::start()
{
    if (!isPending())
        return;
    if (!opener_ || !opener_(authorizationUrl_))
        finish(std::nullopt, Error{QStringLiteral("WebAuthenticationSession"), 1,
                                   QStringLiteral("No web browser could be opened for signing in."), {}});
}

bool WebAuthenticationSession::matches(const QUrl& url) const
{
    if (!isPending() || !url.isValid())
        return false;
    if (url.scheme().compare(redirectUrl_.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    if (url.host() != redirectUrl_.host() || url.path() != redirectUrl_.path())
        return false;
    const QUrlQuery query(url);
    // A redirect carrying several "state" values is refused rather than guessed at.
    const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    return states.size() == 1 && !state_.isEmpty() && states.first() == state_;
}

bool WebAuthenticationSession::resume(const QUrl& url)
{
    if (!matches(url))
        return false;
    finish(url, std::nullopt);
    return true;
}

void WebAuthenticationSession::cancel()
{
    finish(std::nullopt, Error{QString::fromLatin1(kUserCancelDomain), kUserCancelCode,
                               QStringLiteral("The sign-in was cancelled."), {}});
}

void WebAuthenticationSession::fail(Error error)
{
    finish(std::nullopt, std::move(error));
}

void WebAuthenticationSession::finish(std::optional<QUrl> redirect, std::optional<Error> error)
{
    if (!completion_)
        return;
    // Cleared before the call, so a completion that resumes or cancels again does nothing.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    completion(std::move(redirect), std::move(error));
}

}  // namespace platform
