#pragma once
// The menu-bar program's models as they run: the process named as the menu-bar program, a
// private config folder whose shared suite points at the fake Drive, accounts signed in
// through the process's own account store and keychain (unique e-mails, so parallel tests
// never meet in the shared keyring), and connectivity under the test's control.

#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "driveaccess/KQKeychainManager.h"
#include "googleapi/EndpointSettings.h"
#include "googleapi/OAuthState.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "tests/datalayer/ManualNetwork.h"
#include "tests/driveaccess/SignedInState.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace dt::test::menubar {

class MenuBarTest : public ::testing::Test {
protected:
    // The kinds of Drive request the popover makes.
    enum class Request { recent, starred, shared, search, other };

    void SetUp() override
    {
        platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMenuBarApplication));
        // Before anything opens a defaults suite: this test's suites live here alone.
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

    void TearDown() override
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
        network->setPath(online ? platform::NetworkPath::Status::satisfied
                                : platform::NetworkPath::Status::unsatisfied);
        network->waitUntilDelivered();
        ASSERT_EQ(GDatabaseManager::areWeConnected(), online);
    }

    // Signs `email` in as a finished sign-in leaves it: listed in the shared suite, its state
    // in the keychain, its tokens issued by the fake server.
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
        KQCoordinatorDriveInterface::shared().reloadListOfUsers();
    }

    // A file of `email`'s root, viewed `viewedMinutesAgo` minutes before the test began: files
    // with equal minutes tie.
    QString addFile(const QString& email, const QString& name, int viewedMinutesAgo, QJsonObject extra = {})
    {
        extra.insert("name", name);
        if (!extra.contains("mimeType"))
            extra.insert("mimeType", "text/plain");
        extra.insert("parents", QJsonArray{"root"});
        extra.insert("viewedByMeTime", base.addSecs(-60 * viewedMinutesAgo).toString(Qt::ISODate));
        return server.addFile(email, extra);
    }

    static Request kindOf(const fakedrive::RequestLogEntry& entry)
    {
        if (entry.method != "GET" || !entry.path.endsWith("/files"))
            return Request::other;
        const QString q = QUrlQuery(entry.rawQuery).queryItemValue("q", QUrl::FullyDecoded);
        if (q.contains("viewedByMeTime >"))
            return Request::recent;
        if (q.contains("starred = true"))
            return Request::starred;
        if (q.contains("not 'me' in owners"))
            return Request::shared;
        if (q.contains("name contains"))
            return Request::search;
        return Request::other;
    }

    // How many requests of `kind` Drive has seen for `email` (any account when empty).
    int requests(Request kind, const QString& email = {}) const
    {
        int count = 0;
        for (const auto& entry : server.requestLog()) {
            if (kindOf(entry) == kind && (email.isEmpty() || entry.account == email))
                ++count;
        }
        return count;
    }

    // The terms searched, in order.
    QStringList searchedTerms() const
    {
        QStringList terms;
        for (const auto& entry : server.requestLog()) {
            if (kindOf(entry) != Request::search)
                continue;
            const QString q = QUrlQuery(entry.rawQuery).queryItemValue("q", QUrl::FullyDecoded);
            const qsizetype start = q.indexOf('\'') + 1;
            terms << q.mid(start, q.indexOf('\'', start) - start);
        }
        return terms;
    }

    const QDateTime base = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return now.addMSecs(-now.time().msec());
    }();
    QTemporaryDir config;
    platform::ManualNetworkPathMonitor* network = nullptr;
    fakedrive::FakeDriveServer server;
    QStringList seeded;
};

}  // namespace dt::test::menubar
