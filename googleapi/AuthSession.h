#pragma once
// One signed-in account's authorisation as the Drive client uses it: answers a fresh access
// token, renewing it first when it expires within the refresh margin, and says when the
// state changed so the owner can store the renewed tokens. Callers that ask while a renewal
// runs wait for that same renewal. Main thread only; owned by the account's facade.

#include "googleapi/SignInSession.h"
#include "googleapi/OAuthClient.h"
#include "googleapi/OAuthState.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace googleapi {

class AuthSession : public QObject, public SignInSession {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QString> accessToken, std::optional<platform::Error> error)>;
    static constexpr std::chrono::seconds kDefaultRefreshMargin{60};

    AuthSession(std::shared_ptr<OAuthState> state, OAuthClient client = OAuthClient(), QObject* parent = nullptr);

    std::shared_ptr<OAuthState> state() const { return state_; }
    // The signed-in user's e-mail, when the sign-in's ID token named one.
    std::optional<QString> userEmail() const;

    // Answers, always from the event loop, never inside the call.
    void authorize(Done done) override;
    std::optional<QString> currentToken() const override;
    // Renews unless a renewal since `rejected` already brought another token.
    void renewAfterRejection(const QString& rejected, Done done) override;
    QString grantedScope() const override;
    std::optional<QString> lastAccessToken() const override;

    // A token expiring within this margin is renewed before use.
    void setRefreshMargin(std::chrono::seconds margin) { refreshMargin_ = margin; }
    bool isTokenFresh() const;

signals:
    // The tokens were renewed: the state should be stored again.
    void stateChanged();

private:
    void startRenewal(Done done);
    void finishRefresh(std::optional<platform::Error> error);

    std::shared_ptr<OAuthState> state_;
    OAuthClient client_;
    std::chrono::seconds refreshMargin_ = kDefaultRefreshMargin;
    std::vector<Done> waiting_;  // non-empty while a renewal runs
};

}  // namespace googleapi
