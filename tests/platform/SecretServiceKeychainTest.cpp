#include "platform/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using platform::KeychainItemName;
using platform::KeychainStatus;
using platform::SecretServiceKeychain;

namespace {

QString uniqueService()
{
    return QStringLiteral("dt-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Set in the child process that runs without a Secret Service.
constexpr const char* kDeadBusChild = "DT_TEST_KEYCHAIN_DEAD_BUS";

}  // namespace

TEST(SecretServiceKeychainTest, StoresReplacesListsAndRemovesItems)
{
    SecretServiceKeychain keychain;
    const QString service = uniqueService();
    const KeychainItemName alice{service, "alice@example.com", {}};
    const KeychainItemName bob{service, "bob@example.com", {}};
    const KeychainItemName aliceInGroup{service, "alice@example.com", "Q8HW3KZ2RD.group"};

    EXPECT_EQ(keychain.read(alice).status, KeychainStatus::notFound);
    ASSERT_EQ(keychain.write(alice, R"({"data":"b25l"})").status, KeychainStatus::ok);
    ASSERT_EQ(keychain.write(bob, QByteArray("\x00\xff binary", 9)).status, KeychainStatus::ok);

    auto read = keychain.read(alice);
    ASSERT_EQ(read.status, KeychainStatus::ok);
    EXPECT_EQ(read.value, R"({"data":"b25l"})");
    EXPECT_EQ(keychain.read(bob).value, QByteArray("\x00\xff binary", 9));

    // Replacing keeps one item per account.
    ASSERT_EQ(keychain.write(alice, R"({"data":"dHdv"})").status, KeychainStatus::ok);
    EXPECT_EQ(keychain.read(alice).value, R"({"data":"dHdv"})");
    auto listed = keychain.accounts(service);
    ASSERT_EQ(listed.status, KeychainStatus::ok);
    EXPECT_EQ(listed.accounts, QStringList({"alice@example.com", "bob@example.com"}));

    // A group is part of an item's name: the same account in a group is another item.
    EXPECT_EQ(keychain.read(aliceInGroup).status, KeychainStatus::notFound);
    ASSERT_EQ(keychain.write(aliceInGroup, "grouped").status, KeychainStatus::ok);
    EXPECT_EQ(keychain.read(alice).value, R"({"data":"dHdv"})");
    EXPECT_EQ(keychain.accounts(service, aliceInGroup.group).accounts, QStringList({"alice@example.com"}));

    EXPECT_EQ(keychain.remove(alice).status, KeychainStatus::ok);
    EXPECT_EQ(keychain.read(alice).status, KeychainStatus::notFound);
    EXPECT_EQ(keychain.remove(alice).status, KeychainStatus::notFound);
    EXPECT_EQ(keychain.read(aliceInGroup).value, "grouped");
    EXPECT_EQ(keychain.accounts(service).accounts, QStringList({"bob@example.com"}));

    keychain.remove(bob);
    keychain.remove(aliceInGroup);
    auto none = keychain.accounts(service);
    EXPECT_EQ(none.status, KeychainStatus::ok);
    EXPECT_TRUE(none.accounts.isEmpty());
}

// Without a Secret Service nothing may read as "not found": that would drop accounts.
TEST(SecretServiceKeychainTest, ReportsUnavailableWithoutSecretService)
{
    if (qEnvironmentVariableIsSet(kDeadBusChild)) {
        SecretServiceKeychain keychain;
        const KeychainItemName name{uniqueService(), "alice@example.com", {}};
        EXPECT_EQ(keychain.read(name).status, KeychainStatus::unavailable);
        EXPECT_EQ(keychain.write(name, "x").status, KeychainStatus::unavailable);
        EXPECT_EQ(keychain.remove(name).status, KeychainStatus::unavailable);
        EXPECT_EQ(keychain.accounts(name.service).status, KeychainStatus::unavailable);
        return;
    }
    // libsecret keeps its first bus connection for the process, so the dead bus gets a
    // process of its own: this test binary again, running only this case.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kDeadBusChild, "1");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SecretServiceKeychainTest.ReportsUnavailableWithoutSecretService"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}
