#pragma once
// What the Drive layer reads of a sign-in session beyond the bearer token: the scope text
// its OAuth state was granted, to check coverage, and the access token of its last token
// response as stored (nothing is refreshed). The sign-in session wrapper implements it.

#include "googleapi/Authorizer.h"

#include <QString>
#include <optional>

namespace googleapi {

class SignInSession : public Authorizer {
public:
    // The granted scopes, separated by single spaces; empty when the state has none.
    virtual QString grantedScope() const = 0;
    virtual std::optional<QString> lastAccessToken() const = 0;
};

}  // namespace googleapi
