#pragma once
// The account layer's own error: information a sign-in needs is missing (no delegate, no
// window to present from, no account named by the sign-in).

#include "platform/Error.h"

#include <QString>

namespace KQAuthError {

inline constexpr const char* kDomain = "KQGoogleAuth.KQAuthError";
inline constexpr qint64 kMissingInfoCode = 0;

inline platform::Error missingInfo(const QString& message)
{
    return platform::Error{QString::fromLatin1(kDomain), kMissingInfoCode, message, {}};
}

}  // namespace KQAuthError
