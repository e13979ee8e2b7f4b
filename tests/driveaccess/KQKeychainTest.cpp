/*
 * Tests a keychain store that keeps JSON values per key under a service name and answers each call
 * through a completion on its worker. The helpers wrap each call in a promise and block on its
 * future, which turns the asynchronous calls into plain ones. Each test takes a fresh service
 * name, so items from other tests or runs do not collide. Together the tests cover storing,
 * replacing and removing, the order of calls within one store, the JSON text encoding, and the
 * query and equality each configuration gives.
 */
#include "driveaccess/KQKeychain.h"
#include "driveaccess/KQKeychainManager.h"

#include <QUuid>
#include <future>
#include <gtest/gtest.h>

using Status = platform::KeychainStatus;

namespace {

QString uniqueService()
{
    return "dt-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".gauth";
}

// Completions run on the store's worker: the test waits for them.
template <typename T>
std::pair<std::optional<T>, Status> read(KQKeychain& keychain, const QString& key)
{
    // The completion must set the promise exactly once: get() blocks until it does, and a second
    // set_value would throw.
    std::promise<std::pair<std::optional<T>, Status>> answer;
    keychain.object<T>(key, [&](std::optional<T> value, Status status) { answer.set_value({value, status}); });
    return answer.get_future().get();
}

template <typename T>
bool write(KQKeychain& keychain, const T& value, const QString& key)
{
    std::promise<bool> answer;
    keychain.set(value, key, [&](bool done, Status) { answer.set_value(done); });
    return answer.get_future().get();
}

std::pair<bool, Status> remove(KQKeychain& keychain, const QString& key)
{
    std::promise<std::pair<bool, Status>> answer;
    keychain.removeObject(key, [&](bool done, Status status) { answer.set_value({done, status}); });
    return answer.get_future().get();
}

}  // namespace

TEST(KQKeychainTest, StoresReplacesAndRemovesJsonValues)
{
    KQKeychain keychain("Q8HW3KZ2RD.com.quandelmorrix.drivetovra", uniqueService(), false);
    const QString key = "alice@example.com";

    // A key that was never written reads as no value with notFound.
    EXPECT_EQ(read<QJsonObject>(keychain, key), std::make_pair(std::optional<QJsonObject>(), Status::notFound));
    ASSERT_TRUE(write(keychain, QJsonObject{{"data", "b25l"}}, key));
    EXPECT_EQ(read<QJsonObject>(keychain, key).first, (QJsonObject{{"data", "b25l"}}));
    ASSERT_TRUE(write(keychain, QJsonObject{{"data", "dHdv"}}, key));
    EXPECT_EQ(read<QJsonObject>(keychain, key).first, (QJsonObject{{"data", "dHdv"}}));

    // Another shape reads as absent and leaves the item alone.
    EXPECT_EQ(read<QString>(keychain, key), std::make_pair(std::optional<QString>(), Status::error));
    EXPECT_EQ(read<QJsonObject>(keychain, key).first, (QJsonObject{{"data", "dHdv"}}));

    // A value that cannot be encoded is refused before the keychain is touched.
    EXPECT_FALSE(write(keychain, QJsonValue(QJsonValue::Undefined), key));
    EXPECT_EQ(read<QJsonObject>(keychain, key).first, (QJsonObject{{"data", "dHdv"}}));

    // Removing twice: the first call reports done with ok, and the second finds nothing and
    // reports notFound.
    EXPECT_EQ(remove(keychain, key), std::make_pair(true, Status::ok));
    EXPECT_EQ(remove(keychain, key), std::make_pair(false, Status::notFound));
    EXPECT_EQ(read<QJsonObject>(keychain, key).second, Status::notFound);
}

TEST(KQKeychainTest, CallsOfOneStoreRunInOrder)
{
    KQKeychain keychain(std::nullopt, uniqueService(), false);
    std::promise<std::optional<QString>> answer;
    // Not waited for in between: the read still sees the second write.
    keychain.set(QString("first"), "k", [](bool, Status) {});
    keychain.set(QString("second"), "k", [](bool, Status) {});
    // This read is queued behind both writes on the same store, so it runs last.
    keychain.object<QString>("k", [&](std::optional<QString> value, Status) { answer.set_value(value); });
    EXPECT_EQ(answer.get_future().get(), "second");
    EXPECT_TRUE(remove(keychain, "k").first);
}

TEST(KQKeychainTest, ScalarsEncodeAsBareJson)
{
    struct Row {
        const char* name;
        QJsonValue value;
        QByteArray text;
    };
    const std::vector<Row> rows = {
        {"string", QJsonValue("a\"b"), R"("a\"b")"},
        {"number", QJsonValue(42), "42"},
        {"object without white space", QJsonObject{{"data", "AAE="}}, R"({"data":"AAE="})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // encode gives compact JSON text and decode reverses it exactly, for scalars as well as
        // objects.
        EXPECT_EQ(KQKeychain::encode(row.value), row.text);
        EXPECT_EQ(KQKeychain::decode(row.text), row.value);
    }
    EXPECT_FALSE(KQKeychain::decode("{not json"));
    // Text with content after a complete value is refused, just like text that does not parse.
    EXPECT_FALSE(KQKeychain::decode("1,2"));
}

TEST(KQKeychainTest, QueryAndIdentity)
{
    KQKeychain withoutGroup(std::nullopt, "s", true);
    // The sync flag alone does not turn on sync: without a group, isUsingiCloud is false and the
    // query carries no synchronizable key.
    EXPECT_FALSE(withoutGroup.isUsingiCloud());
    EXPECT_EQ(withoutGroup.keychainQuery(), (QVariantMap{{"class", "genericPassword"}, {"service", "s"}}));

    KQKeychain synced("g", "s", true);
    EXPECT_EQ(synced.keychainQuery(), (QVariantMap{{"class", "genericPassword"}, {"service", "s"},
                                                   {"synchronizable", true}, {"accessGroup", "g"}}));
    KQKeychain local("g", "s", false);
    // Without sync, the query asks for the data protection keychain instead.
    EXPECT_EQ(local.keychainQuery().value("useDataProtectionKeychain"), true);
    // Stores with the same group and service but different sync flags compare unequal.
    EXPECT_FALSE(local == synced);
    EXPECT_TRUE(local == local);

    // The shared store's service name is its group name with .gauth appended.
    EXPECT_EQ(KQKeychainManager::shared().keychain().servicename(), "Q8HW3KZ2RD.com.quandelmorrix.drivetovra.gauth");
    EXPECT_EQ(KQKeychainManager::shared().keychain().groupname(), "Q8HW3KZ2RD.com.quandelmorrix.drivetovra");
}
