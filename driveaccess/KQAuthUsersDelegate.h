#pragma once
// What the account store asks of its owner: the scopes of every sign-in, and a word when
// the active account changes (always on the main thread, with the account current then).

#include "driveaccess/KQGooUser.h"

#include <QStringList>
#include <optional>

class KQAuthUsersDelegate {
public:
    virtual ~KQAuthUsersDelegate() = default;
    virtual void activeUserDidChange(const std::optional<KQGooUser>& user) = 0;
    virtual QStringList scopes() const = 0;
    virtual void setScopes(const QStringList& scopes) = 0;
};
