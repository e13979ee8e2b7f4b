#pragma once
// The keychain on the freedesktop Secret Service (gnome-keyring, KWallet...) through
// libsecret. Items live in the default collection under a schema of our own with the
// attributes "service", "account" and "group". There is no fallback store: without a
// Secret Service every call answers `unavailable`.
// libsecret's synchronous calls block on D-Bus: never call this on the main thread.

#include "platform/Keychain.h"

namespace platform {

class SecretServiceKeychain : public Keychain {
public:
    // The schema name that marks our items in the keyring.
    static constexpr const char* kSchemaName = "com.quandelmorrix.drivetovra.GenericPassword";

    KeychainReadResult read(const KeychainItemName& name) override;
    KeychainResult write(const KeychainItemName& name, const QByteArray& value) override;
    KeychainResult remove(const KeychainItemName& name) override;
    KeychainListResult accounts(const QString& service, const QString& group = {}) override;
};

}  // namespace platform
