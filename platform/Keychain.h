#pragma once
// The platform keychain as the suite uses it: generic-password items named by a service,
// an account and an optional group, holding bytes the caller encodes (JSON). Calls block
// until the keyring answers, so callers run them off the main thread, one store's calls on
// one serial worker (KQKeychain's queue); implementations may be called from several
// threads at once.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

enum class KeychainStatus {
    ok,
    notFound,     // the keyring answered: no such item
    unavailable,  // no keyring, or it is locked: nothing may be concluded about the item
    error,        // the keyring answered with another failure
};

struct KeychainItemName {
    QString service;
    QString account;
    QString group;  // empty: no group
};

struct KeychainReadResult {
    KeychainStatus status = KeychainStatus::error;
    QByteArray value;  // set when status is ok
    QString message;   // why, when status is not ok
};

struct KeychainResult {
    KeychainStatus status = KeychainStatus::error;
    QString message;
};

struct KeychainListResult {
    KeychainStatus status = KeychainStatus::error;
    QStringList accounts;  // of the service and group, sorted; empty with ok when there are none
    QString message;
};

class Keychain {
public:
    virtual ~Keychain() = default;

    virtual KeychainReadResult read(const KeychainItemName& name) = 0;
    // Replaces an existing item in one step, so a failure never leaves the item missing.
    virtual KeychainResult write(const KeychainItemName& name, const QByteArray& value) = 0;
    // notFound when there was no item to delete.
    virtual KeychainResult remove(const KeychainItemName& name) = 0;
    virtual KeychainListResult accounts(const QString& service, const QString& group = {}) = 0;
};

}  // namespace platform
