#pragma once
// Signed-in accounts on the fake Drive, as the programs find them: a private config folder
// whose shared suite points at the fake Drive and sign-in server, accounts signed in through
// the process's own account store and keychain (unique e-mails, so parallel tests never meet
// in the shared keyring), and connectivity under the test's control. The fixtures of the
// main window, the menu-bar program and the widget build on it.

#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQKeychainManager.h"
#include "googleapi/EndpointSettings.h"
#include "googleapi/OAuthState.h"
#include "platform/UserDefaults.h"
#include "tests/datalayer/ManualNetwork.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/SignedInState.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace dt::test {

class FakeDriveAccounts {
public:
    // Before anything opens a defaults suite or the keychain: this test's suites live here alone.
    void setUp()
    {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        network = installManualNetwork();
        setOnline(true);
        ASSERT_TRUE(server.listen());
        auto& shared = platform::UserDefaults::shared();
        shared.setString(googleapi::endpointkeys::kApiRoot, server.apiRoot().toString());
        shared.setString(googleapi::endpointkeys::kUploadRoot, server.uploadRoot().toString());
        shared.setString(googleapi::endpointkeys::kBatchPath, server.batchUrl().toString());
        shared.setString(googleapi::endpointkeys::kIssuer, server.issuer().toString());
    }

    void tearDown()
    {
        for (const QString& email : std::as_const(seeded)) {
            bool done = false;
            KQKeychainManager::shared().keychain().removeObject(email, [&done](bool, KQKeychain::Status) {
                done = true;
            });
            waitUntil([&] { return done; });
        }
    }

    // An address no other test uses, sorting by `prefix`.
    static QString uniqueEmail(const QString& prefix)
    {
        return prefix + "-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
    }

    void setOnline(bool online)
    {
        GBackEndConnectivity::shared();  // starts watching the test's monitor
        network->setPath(online ? platform::NetworkPath::Status::satisfied
                                : platform::NetworkPath::Status::unsatisfied);
        network->waitUntilDelivered();
        ASSERT_EQ(GDatabaseManager::areWeConnected(), online);
    }

    // Signs `email` in as a finished sign-in leaves it: listed in the shared suite, its state
    // in the keychain, its tokens issued by the fake server. A revoked account's access token
    // has expired and its refresh token no longer works. Whoever reads the list of users
    // already is told by the caller.
    void seedAccount(const QString& email, bool revoked = false, qint64 lifetime = 3600)
    {
        server.addAccount(email);
        const auto state = fakedrive::signedInState(server, email, revoked ? -60 : lifetime);
        if (revoked)
            server.revokeRefreshToken(state->lastTokenResponse().refreshToken);

        bool done = false;
        KQKeychainManager::shared().keychain().set(AuthStateCodable{state->toJson()}, email,
                                                   [&done](bool, KQKeychain::Status) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        seeded << email;
        KQAuthUsers::shared().userDefaults().update(KQAuthUsers::kUsersKey, [&](const QVariant& current) {
            QStringList list = current.toStringList();
            list << email;
            return QVariant(list);
        });
    }

    QTemporaryDir config;
    platform::ManualNetworkPathMonitor* network = nullptr;
    fakedrive::FakeDriveServer server;
    QStringList seeded;
};

}  // namespace dt::test
