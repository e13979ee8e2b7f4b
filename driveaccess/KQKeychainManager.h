#pragma once
// The process-wide keychain store of the accounts' authorisations. Its service is the
// suite's access group, a dot and "gauth"; every program of the suite reads the same items.

#include "driveaccess/KQKeychain.h"

#include <QString>
#include <optional>

class KQKeychainManager {
public:
    static KQKeychainManager& shared();

    // The suite's shared group: the application group of the running program's table.
    // The Secret Service has no access groups to probe for; the group only names the items.
    static std::optional<QString> accessGroup();
    static QString serviceSuffix();

    KQKeychain& keychain() { return keychain_; }

private:
    KQKeychainManager();
    KQKeychain keychain_;
};
