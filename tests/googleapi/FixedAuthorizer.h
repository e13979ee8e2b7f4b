#pragma once
// Authorisers that always answer one token: for tests of the Drive layer, where sign-in
// is not what is being tested.

#include "googleapi/Authorizer.h"
#include "googleapi/SignInSession.h"

#include <QString>

class FixedAuthorizer : public googleapi::Authorizer {
public:
    explicit FixedAuthorizer(QString token) : token_(std::move(token)) {}
    void authorize(std::function<void(std::optional<QString>, std::optional<platform::Error>)> done) override
    {
        done(token_, std::nullopt);
    }

private:
    QString token_;
};

namespace dt::test {

// A signed-in session as the Drive layer sees one: a bearer token and its granted scopes.
class StaticSession : public googleapi::SignInSession {
public:
    StaticSession(QString token, QString scope) : token_(std::move(token)), scope_(std::move(scope)) {}
    void authorize(std::function<void(std::optional<QString>, std::optional<platform::Error>)> done) override
    {
        done(token_, std::nullopt);
    }
    QString grantedScope() const override { return scope_; }
    std::optional<QString> lastAccessToken() const override { return token_; }

private:
    QString token_;
    QString scope_;
};

}  // namespace dt::test
