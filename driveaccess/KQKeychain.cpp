/*
 * Runs a store's keychain reads, writes and deletes as tasks on a private one-thread pool. Values
 * are turned into compact JSON bytes and back. Each task captures the keychain pointer, item name
 * and completion when it is queued, so it does not read the store's members while it runs.
 * Destroying the store waits for queued tasks.
 */
#include "driveaccess/KQKeychain.h"

#include "platform/SecretServiceKeychain.h"

#include <QJsonDocument>
#include <QThreadPool>

namespace {

constexpr const char* kQueueName = "com.KQKeychain.keychainAccessQueue";

}  // namespace

// iCloud use is switched on only when a group is given. Without a keychain, the Secret Service one
// is made.
KQKeychain::KQKeychain(std::optional<QString> groupname, QString servicename, bool isUsingiCloud,
                       std::shared_ptr<platform::Keychain> keychain)
    : id_(QUuid::createUuid()),
      groupname_(std::move(groupname)),
      servicename_(std::move(servicename)),
      isUsingiCloud_(groupname_.has_value() && isUsingiCloud),
      keychain_(keychain ? std::move(keychain) : std::make_shared<platform::SecretServiceKeychain>()),
      keychainQueue_(std::make_unique<QThreadPool>())
{
    // One thread and a FIFO queue: the store's calls run one at a time, in order.
    keychainQueue_->setObjectName(QString::fromLatin1(kQueueName));
    keychainQueue_->setMaxThreadCount(1);
}

KQKeychain::~KQKeychain()
{
    // Blocks the destroying thread until every queued task, including its completion, has run.
    keychainQueue_->waitForDone();
}

platform::KeychainItemName KQKeychain::itemName(const QString& key) const
{
    // With no group, the item's group is an empty string.
    return {servicename_, key, groupname_.value_or(QString())};
}

QVariantMap KQKeychain::keychainQuery() const
{
    // Without a group the query holds only the class and service. With one, it adds either
    // synchronizable or the data-protection flag, plus the access group.
    QVariantMap query{{"class", "genericPassword"}, {"service", servicename_}};
    if (!groupname_)
        return query;
    if (isUsingiCloud_)
        query.insert("synchronizable", true);
    else
        query.insert("useDataProtectionKeychain", true);
    query.insert("accessGroup", *groupname_);
    return query;
}

QByteArray KQKeychain::encode(const QJsonValue& value)
{
    if (value.isUndefined())
        return {};
    // QJsonDocument holds only arrays and objects: encode inside one and take it out.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Strips the wrapping brackets. Example: the string abc wraps to ["abc"] and yields "abc"; the
    // number 5 wraps to [5] and yields 5.
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> KQKeychain::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    // Wrapping in brackets lets a bare scalar parse. Empty bytes give [] (size 0), and bytes
    // holding 1,2 give two elements; both answer nullopt.
    const QJsonDocument document = QJsonDocument::fromJson('[' + bytes + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

void KQKeychain::object(const QString& key, ValueCompletion completion)
{
    keychainQueue_->start([keychain = keychain_, name = itemName(key), completion = std::move(completion)] {
        const platform::KeychainReadResult result = keychain->read(name);
        if (result.status != Status::ok) {
            completion(std::nullopt, result.status);
            return;
        }
        // A read that succeeds but holds bytes that are not JSON answers no value with status
        // error.
        std::optional<QJsonValue> value = decode(result.value);
        completion(value, value ? Status::ok : Status::error);
    });
}

void KQKeychain::set(const QJsonValue& value, const QString& key, DoneCompletion completion)
{
    keychainQueue_->start([keychain = keychain_, name = itemName(key), bytes = encode(value),
                           completion = std::move(completion)] {
        // Empty bytes mean encode() was given an undefined value; nothing is written.
        if (bytes.isEmpty()) {
            completion(false, Status::error);
            return;
        }
        const platform::KeychainResult result = keychain->write(name, bytes);
        completion(result.status == Status::ok, result.status);
    });
}

void KQKeychain::removeObject(const QString& key, DoneCompletion completion)
{
    keychainQueue_->start([keychain = keychain_, name = itemName(key), completion = std::move(completion)] {
        const platform::KeychainResult result = keychain->remove(name);
        completion(result.status == Status::ok, result.status);
    });
}
