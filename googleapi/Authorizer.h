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
};

}  // namespace googleapi
