#pragma once
// Accounts as the facade finds them: the fake Drive and sign-in server, a keychain service
// of this test's own and the real account store, seeded with signed-in accounts whose
// tokens the fake server issued (with the lifetime a test asks for).

#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQDriveInterface.h"
#include "driveaccess/KQKeychain.h"
#include "googleapi/OAuthState.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/SignedInState.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace dt::test::drive {

class DriveAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before anything opens a defaults suite: this test's suites live here alone.
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        keychain = std::make_shared<KQKeychain>(
            std::nullopt, "dt-test-facade-" + QUuid::createUuid().toString(QUuid::Id128), false);
        users = std::make_unique<KQAuthUsers>(keychain);
        ASSERT_TRUE(server.listen());
    }

    void TearDown() override
    {
        for (const QString& email : std::as_const(seeded)) {
            bool done = false;
            keychain->removeObject(email, [&done](bool, KQKeychain::Status) { done = true; });
            waitUntil([&] { return done; });
        }
    }

    KQDriveInterface::AccountStore store() { return KQDriveInterface::AccountStore::of(*users); }
    googleapi::Endpoints endpoints() const { return googleapi::Endpoints::loopback(server.baseUrl()); }

    // A state as a sign-in leaves it, its access token good for `lifetime` seconds.
    std::shared_ptr<googleapi::OAuthState> signedInState(const QString& email, qint64 lifetime,
                                                          bool withExpiry = true)
    {
        return fakedrive::signedInState(server, email, lifetime, withExpiry);
    }

    // Signs `email` in as a finished sign-in leaves it: listed and its state in the keychain.
    std::shared_ptr<googleapi::OAuthState> seedAccount(const QString& email, qint64 lifetime = 3600,
                                                       bool withExpiry = true)
    {
        server.addAccount(email);
        auto state = signedInState(email, lifetime, withExpiry);
        bool done = false;
        keychain->set(AuthStateCodable{state->toJson()}, email, [&done](bool, KQKeychain::Status) { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        QStringList list = users->userDefaults().stringList(KQAuthUsers::kUsersKey).value_or(QStringList());
        list << email;
        users->userDefaults().setStringList(KQAuthUsers::kUsersKey, list);
        seeded << email;
        return state;
    }

    std::shared_ptr<googleapi::OAuthState> storedState(const QString& email)
    {
        std::optional<std::optional<AuthStateCodable>> answer;
        keychain->object<AuthStateCodable>(
            email, std::function<void(std::optional<AuthStateCodable>, KQKeychain::Status)>(
                       [&](std::optional<AuthStateCodable> item, KQKeychain::Status) { answer = item; }));
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        const auto item = answer.value_or(std::nullopt);
        return item && item->data ? googleapi::OAuthState::fromJson(*item->data) : nullptr;
    }

    QString addFile(const QString& email, const QString& name, const QString& parent = "root")
    {
        return server.addFile(email, QJsonObject{{"name", name},
                                                 {"mimeType", "text/plain"},
                                                 {"parents", QJsonArray{parent}}});
    }

    int requestsTo(const QString& pathSuffix) const
    {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.path.endsWith(pathSuffix);
        return count;
    }

    QTemporaryDir config;
    std::shared_ptr<KQKeychain> keychain;
    std::unique_ptr<KQAuthUsers> users;
    fakedrive::FakeDriveServer server;
    QStringList seeded;
};

}  // namespace dt::test::drive
