#pragma once
// One signed-in account as the account model lists it. The identifier is made anew on every
// reload of the list, so two values are the same account only when both fields are equal.

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QUuid>

struct User {
    QUuid id;
    QString email;

    bool operator==(const User&) const = default;
};

inline size_t qHash(const User& user, size_t seed = 0) noexcept
{
    return qHashMulti(seed, user.id, user.email);
}

Q_DECLARE_METATYPE(User)
