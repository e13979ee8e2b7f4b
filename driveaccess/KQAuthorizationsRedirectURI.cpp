#include "driveaccess/KQAuthorizationsRedirectURI.h"

#include "platform/NotificationCenter.h"
#include "platform/UrlSchemeHandoff.h"

namespace {

void announceWaiting()
{
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(KQAuthorizationsRedirectURI::kWaitingDidChangeNotification));
}

}  // namespace

KQAuthorizationsRedirectURI& KQAuthorizationsRedirectURI::shared()
{
    static KQAuthorizationsRedirectURI holder;
    return holder;
}

void KQAuthorizationsRedirectURI::setAuthHolder(std::shared_ptr<platform::WebAuthenticationSession> session)
{
    // However the session ends (redirect, cancel, time limit), the waiting shown for it ends too.
    if (session && session->isPending())
        session->setEndObserver(announceWaiting);
    std::shared_ptr<platform::WebAuthenticationSession> previous = std::exchange(authHolder_, std::move(session));
    // The slot is the only owner: dropping a pending session would leave its caller waiting forever.
    if (previous && previous != authHolder_ && previous->isPending())
        previous->cancel();
    announceWaiting();
}

void KQAuthorizationsRedirectURI::cancelWaiting()
{
    if (std::shared_ptr<platform::WebAuthenticationSession> session = authHolder_; session && session->isPending())
        session->cancel();
}

bool KQAuthorizationsRedirectURI::resume(const QUrl& url)
{
    std::shared_ptr<platform::WebAuthenticationSession> session = authHolder_;
    if (!session)
        return false;
    const bool taken = url.isValid() && session->resume(url);
    // A finished session has nothing more to wait for; a refused URL must not end a live one.
    if (authHolder_ == session && (taken || !session->isPending()))
        authHolder_.reset();
    return taken;
}

bool KQAuthorizationsRedirectURI::handleGetURL(const QString& urlText)
{
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        if (authHolder_ && !authHolder_->isPending())
            authHolder_.reset();
        return false;
    }
    return resume(url);
}

void KQAuthorizationsRedirectURI::handleURLs(platform::UrlSchemeHandoff& handoff, QObject* context)
{
    QObject::connect(&handoff, &platform::UrlSchemeHandoff::urlReceived, context,
                     [this](const QUrl& url) { resume(url); });
}
