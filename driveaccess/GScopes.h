#pragma once
// The process-wide constants of the account layer: the scopes every sign-in asks for and
// the two settings the coordinator hands to the account store. Never instantiated.

#include <QString>
#include <QStringList>
#include <optional>

class GScopes {
public:
    GScopes() = delete;

    // Drive full access, then "email" (so the sign-in names its account).
    static const QStringList& scopes();
    // The installed-application OAuth client of this build ("GID" of the program's table);
    // absent when the build names none.
    static std::optional<QString> clientIdentifierPrefix();
    static QString appGroupIdentifier();
};
