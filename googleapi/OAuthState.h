#pragma once
// One account's authorisation: the tokens, the request that produced them and the
// signed-in e-mail. Shared by the sign-in session of the account and the refresh that
// updates it in place; stored as JSON in the keychain. Main thread only.

#include "googleapi/OAuthAuthorizationRequest.h"
#include "googleapi/OAuthServiceConfiguration.h"
#include "googleapi/OAuthTokenRequest.h"
#include "googleapi/OAuthTokenResponse.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace googleapi {

class OAuthState {
public:
    OAuthState(OAuthAuthorizationRequest lastAuthorizationRequest, OAuthTokenResponse lastTokenResponse,
               QString userEmail);

    const OAuthServiceConfiguration& configuration() const { return lastAuthorizationRequest_.configuration; }
    // The parameters of the request that signed in (no state, no verifier).
    const OAuthAuthorizationRequest& lastAuthorizationRequest() const { return lastAuthorizationRequest_; }
    const OAuthTokenResponse& lastTokenResponse() const { return lastTokenResponse_; }
    QString refreshToken() const { return refreshToken_; }
    QString scope() const { return scope_; }
    QString userEmail() const { return userEmail_; }

    // A token or the means to get one.
    bool isAuthorized() const;
    // Absent without a refresh token.
    std::optional<OAuthTokenRequest> tokenRefreshRequest(const QMap<QString, QString>& additionalParameters = {}) const;
    // Takes a refresh answer; a refresh token, when the answer has none, stays.
    void update(const OAuthTokenResponse& response);

    QByteArray toJson() const;
    static std::shared_ptr<OAuthState> fromJson(const QByteArray& json);

private:
    OAuthAuthorizationRequest lastAuthorizationRequest_;
    OAuthTokenResponse lastTokenResponse_;
    QString refreshToken_;
    QString scope_;
    QString userEmail_;
};

}  // namespace googleapi
