#pragma once
// What the REST client asks for a bearer token before each authorised request. The
// sign-in layer implements it (refreshing as needed); the service holds one per account.

#include "platform/Error.h"

#include <QString>
#include <functional>
#include <optional>

namespace googleapi {

class Authorizer {
public:
    virtual ~Authorizer() = default;
    // Answers, on the main thread, the bearer token to use, or an error (refresh failed...).
    virtual void authorize(std::function<void(std::optional<QString> accessToken, std::optional<platform::Error> error)> done) = 0;
    // The token authorize() would answer without renewing anything, when there is one: a
    // request can then go out in the same turn rather than one turn of the event loop later.
    virtual std::optional<QString> currentToken() const { return std::nullopt; }
    // The server refused `rejected` (401) although it had not expired here: answers a renewed
    // token, or the error of the renewal; an empty `rejected` is the last token given. An
    // authoriser that cannot renew answers authorize().
    virtual void renewAfterRejection(
        const QString& rejected,
        std::function<void(std::optional<QString> accessToken, std::optional<platform::Error> error)> done)
    {
        Q_UNUSED(rejected);
        authorize(std::move(done));
    }
};

}  // namespace googleapi
