#pragma once
// Accounts for the widget's tests, as the widget program finds them: a private config folder
// whose shared suite points at the fake Drive and sign-in server, accounts signed in through
// the process's account store and keychain (unique e-mails, so parallel tests never meet in
// one keyring), and connectivity under the test's control. Links nothing of the main window.

#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "driveaccess/KQKeychainManager.h"
#include "googleapi/EndpointSettings.h"
#include "platform/UserDefaults.h"
#include "tests/datalayer/ManualNetwork.h"
#include "tests/driveaccess/SignedInState.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace dt::test::widget {

class WidgetAccounts {
public:
    // Before anything opens a defaults suite or the keychain.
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

    static QString uniqueEmail(const QString& prefix)
    {
        return prefix + "-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
    }

    void setOnline(bool online)
    {
        GBackEndConnectivity::shared();
        network->setPath(online ? platform::NetworkPath::Status::satisfied : platform::NetworkPath::Status::unsatisfied);
        network->waitUntilDelivered();
        ASSERT_EQ(GDatabaseManager::areWeConnected(), online);
    }

    // Signed in as a finished sign-in leaves an account: listed in the shared suite, its
    // state in the keychain, its tokens issued by the fake server.
    void seedAccount(const QString& email)
    {
        server.addAccount(email);
        const auto state = dt::test::drive::signedInState(server, email, 3600);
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

    void signOut(const QString& email)
    {
        KQAuthUsers::shared().userDefaults().update(KQAuthUsers::kUsersKey, [&](const QVariant& current) {
            QStringList list = current.toStringList();
            list.removeAll(email);
            return QVariant(list);
        });
    }

    // A file `email` opened `minutesAgo` minutes ago (Recent), in My Drive.
    QString addOpened(const QString& email, const QString& name, int minutesAgo, QJsonObject extra = {})
    {
        extra.insert("name", name);
        extra.insert("mimeType", extra.value("mimeType").toString("text/plain"));
        extra.insert("parents", QJsonArray{"root"});
        extra.insert("viewedByMeTime",
                     QDateTime::currentDateTimeUtc().addSecs(-60 * qint64(minutesAgo)).toString(Qt::ISODateWithMs));
        return server.addFile(email, extra);
    }

    // The Drive list requests made for `email` so far.
    int listRequests(const QString& email) const
    {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.account == email && entry.method == "GET" && entry.path.endsWith("/files");
        return count;
    }

    QTemporaryDir config;
    platform::ManualNetworkPathMonitor* network = nullptr;
    fakedrive::FakeDriveServer server;
    QStringList seeded;
};

}  // namespace dt::test::widget
