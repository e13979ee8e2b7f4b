#pragma once
// The keychain store of the hand-over record, the same in the main application and the
// helper so both address the same item: the suite's application group as access group, the
// service that group plus ".comkey". One per process, made on first use. Any thread.

#include "driveaccess/KQKeychain.h"

#include <QString>
#include <optional>

class QuickLookKeychainManager {
public:
    static constexpr const char* serviceSuffix = "comkey";

    static QuickLookKeychainManager& shared();
    static const std::optional<QString>& accessGroup();
    // The Secret Service has no access groups: the group is the suite's application group.
    static std::optional<QString> detectAccessGroup();

    KQKeychain& keychain() { return keychain_; }

private:
    QuickLookKeychainManager();

    KQKeychain keychain_;
};
