#pragma once
// A small asynchronous store of JSON values in the platform keychain: one generic-password
// item per key, named by the store's service and optional access group. Every keychain
// call of one store runs on that store's own serial worker, in the order asked; the
// completion runs on that worker too, so callers hop to their own thread themselves.
// Each completion also gets the keychain's status, so a caller can tell an item that is
// not there from a keyring that could not be asked.

#include "platform/Keychain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// How a value type becomes JSON and back: a type with `QJsonValue toJson() const` and
// `static std::optional<T> fromJson(const QJsonValue&)`, or one of the specialisations.
template <typename T>
struct KQKeychainCoding {
    static QJsonValue encode(const T& value) { return value.toJson(); }
    static std::optional<T> decode(const QJsonValue& json) { return T::fromJson(json); }
};

template <>
struct KQKeychainCoding<QString> {
    static QJsonValue encode(const QString& value) { return value; }
    static std::optional<QString> decode(const QJsonValue& json)
    {
        return json.isString() ? std::optional<QString>(json.toString()) : std::nullopt;
    }
};

template <>
struct KQKeychainCoding<QJsonObject> {
    static QJsonValue encode(const QJsonObject& value) { return value; }
    static std::optional<QJsonObject> decode(const QJsonValue& json)
    {
        return json.isObject() ? std::optional<QJsonObject>(json.toObject()) : std::nullopt;
    }
};

class KQKeychain {
public:
    using Status = platform::KeychainStatus;
    using ValueCompletion = std::function<void(std::optional<QJsonValue> value, Status status)>;
    using DoneCompletion = std::function<void(bool done, Status status)>;

    // Without a keychain the store uses the Secret Service.
    KQKeychain(std::optional<QString> groupname, QString servicename, bool isUsingiCloud,
               std::shared_ptr<platform::Keychain> keychain = nullptr);
    // Waits for the work already queued.
    ~KQKeychain();
    KQKeychain(const KQKeychain&) = delete;
    KQKeychain& operator=(const KQKeychain&) = delete;

    QUuid id() const { return id_; }
    std::optional<QString> groupname() const { return groupname_; }
    QString servicename() const { return servicename_; }
    bool isUsingiCloud() const { return isUsingiCloud_; }
    bool operator==(const KQKeychain& other) const { return id_ == other.id_; }

    // The value of `key`, absent when there is none, the keyring failed (see the status) or
    // the stored bytes are not JSON (status error; the item stays).
    void object(const QString& key, ValueCompletion completion);
    // True when the value is now stored. The item is replaced in one step: a failed write
    // leaves the old value. A value that cannot be encoded answers false and touches nothing.
    void set(const QJsonValue& value, const QString& key, DoneCompletion completion);
    // True when an item was deleted.
    void removeObject(const QString& key, DoneCompletion completion);

    template <typename T>
    void object(const QString& key, std::function<void(std::optional<T> value, Status status)> completion)
    {
        object(key, [completion = std::move(completion)](std::optional<QJsonValue> json, Status status) {
            if (!json) {
                completion(std::nullopt, status);
                return;
            }
            std::optional<T> value = KQKeychainCoding<T>::decode(*json);
            completion(value, value ? status : Status::error);
        });
    }
    template <typename T>
    void set(const T& value, const QString& key, DoneCompletion completion)
    {
        set(KQKeychainCoding<T>::encode(value), key, std::move(completion));
    }

    // The base attributes of the store's items.
    QVariantMap keychainQuery() const;

    // JSON text without white space; top-level scalars too. Empty for an undefined value.
    static QByteArray encode(const QJsonValue& value);
    static std::optional<QJsonValue> decode(const QByteArray& bytes);

private:
    platform::KeychainItemName itemName(const QString& key) const;

    QUuid id_;
    std::optional<QString> groupname_;
    QString servicename_;
    bool isUsingiCloud_ = false;
    std::shared_ptr<platform::Keychain> keychain_;
    std::unique_ptr<QThreadPool> keychainQueue_;
};

inline size_t qHash(const KQKeychain& keychain, size_t seed = 0)
{
    return qHash(keychain.id(), seed);
}
