/*
 * Judges a session's authorisation and expiry from its state; no session or no state means not
 * authorised and expired.
 */
#include "driveaccess/KQGooUser.h"

namespace {
constexpr double kExpiryMarginSeconds = 60.0;
}

bool KQGooUser::isAuthorized() const
{
    return auth && auth->state() && auth->state()->isAuthorized();
}

bool KQGooUser::isTokenExpired(const QDateTime& now) const
{
    if (!auth || !auth->state())
        return true;
    const std::optional<QDateTime>& expiresAt = auth->state()->lastTokenResponse().expiresAt;
    // A missing expiry gives 0 seconds, so it counts as expired; 59.5 s left is expired, 61 s is
    // not.
    const double secondsLeft = expiresAt ? double(now.msecsTo(*expiresAt)) / 1000.0 : 0.0;
    return secondsLeft < kExpiryMarginSeconds;
}
