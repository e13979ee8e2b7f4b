#include "googleapi/AuthSession.h"

#include "googleapi/OAuthErrors.h"

#include <QPointer>
#include <QTimer>

namespace googleapi {

namespace {

bool endsAuthorisation(const platform::Error& error)
{
    if (error.domain == QLatin1String(oauth::kOAuthErrorDomain))
        return error.code == oauth::invalidGrant || error.code == oauth::invalidClient
            || error.code == oauth::unauthorizedClient;
    if (error.domain == QLatin1String(oauth::kGeneralErrorDomain))
        return error.code == oauth::noRefreshToken || error.code == oauth::clientNotConfigured;
    return false;
}

}  // namespace

AuthSession::AuthSession(std::shared_ptr<OAuthState> state, OAuthClient client, QObject* parent)
    : QObject(parent), state_(std::move(state)), client_(std::move(client))
{
}

std::optional<QString> AuthSession::userEmail() const
{
    if (!state_ || state_->userEmail().isEmpty())
        return std::nullopt;
    return state_->userEmail();
}

QString AuthSession::grantedScope() const
{
    return state_ ? state_->scope() : QString();
}

std::optional<QString> AuthSession::lastAccessToken() const
{
    if (!state_ || state_->lastTokenResponse().accessToken.isEmpty())
        return std::nullopt;
    return state_->lastTokenResponse().accessToken;
}

bool AuthSession::isTokenFresh() const
{
    if (!state_ || state_->lastTokenResponse().accessToken.isEmpty())
        return false;
    const std::optional<QDateTime>& expiresAt = state_->lastTokenResponse().expiresAt;
    // A token without a lifetime counts as expired: renewing it is the safe guess. So does
    // one said to last longer than any answer gives (a stored expiry edited, the clock moved).
    if (!expiresAt)
        return false;
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(*expiresAt);
    return left >= refreshMargin_.count() && left <= OAuthTokenResponse::kLongestLifetimeSeconds;
}

void AuthSession::authorize(Done done)
{
    if (std::optional<QString> token = currentToken()) {
        QTimer::singleShot(0, this, [done = std::move(done), token = *token] { done(token, std::nullopt); });
        return;
    }
    startRenewal(std::move(done));
}

std::optional<QString> AuthSession::currentToken() const
{
    if (!isTokenFresh())
        return std::nullopt;
    return state_->lastTokenResponse().accessToken;
}

void AuthSession::renewAfterRejection(const QString& rejected, Done done)
{
    // Without the rejected token (a batch's parts carry the one last given) it is the current one.
    if (isTokenFresh() && !rejected.isEmpty() && state_->lastTokenResponse().accessToken != rejected) {
        const QString token = state_->lastTokenResponse().accessToken;
        QTimer::singleShot(0, this, [done = std::move(done), token] { done(token, std::nullopt); });
        return;
    }
    startRenewal(std::move(done));
}

void AuthSession::startRenewal(Done done)
{
    waiting_.push_back(std::move(done));
    if (waiting_.size() > 1)
        return;  // joins the renewal already running
    QPointer<AuthSession> self(this);
    // The copy keeps the state alive for the handler even if this session goes first.
    client_.refresh(state_, [self](std::shared_ptr<OAuthState> refreshed, std::optional<platform::Error> error) {
        if (!self)
            return;
        // A state-less refresh answers inside the call: deliver from the event loop all the same.
        QTimer::singleShot(0, self, [self, ok = refreshed != nullptr, error] {
            if (self)
                self->finishRefresh(ok ? std::nullopt : error);
        });
    });
}

void AuthSession::finishRefresh(std::optional<platform::Error> error)
{
    std::vector<Done> waiting = std::move(waiting_);
    waiting_.clear();
    if (!error)
        emit stateChanged();
    // A grant the server no longer renews, or one that cannot be renewed here, ends the
    // authorisation: the account has to sign in again, whatever the server called it.
    if (error && endsAuthorisation(*error))
        error = oauth::oauthError(QStringLiteral("invalid_grant"), error->message);
    // Nothing of this session is touched below: a caller may delete it.
    const QString token = error ? QString() : state_->lastTokenResponse().accessToken;
    for (Done& done : waiting) {
        if (error)
            done(std::nullopt, error);
        else
            done(token, std::nullopt);
    }
}

}  // namespace googleapi
