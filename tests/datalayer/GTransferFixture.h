/*
 * Builds a transfer delegate for tests and a fixture around it, for tests that drive uploads and
 * downloads against the fake Drive. The fixture installs a manual network monitor, seeds one
 * account, creates a back end for that account and wraps it in a Manager, which hands the back end
 * its own temporary storage. Manager answers a content fetch by preparing a private download
 * location and then calling the back end's download on the main queue. It records every identifier
 * it is asked to signal, enumerate or drop, each under its mutex. TearDown cancels and drains both
 * queues before the base fixture tears down.
 */
#pragma once
// A signed-in account on the fake Drive with its back end, and a manager for the transfer
// operations built from the real pieces: the mirror, two operation queues of ten, the
// temporary storage and the back end's download. It records what it is asked to signal.

#include "tests/datalayer/PostedNotifications.h"
#include "tests/datalayer/ManualNetwork.h"
#include "datalayer/GBackEnd.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GDatabase.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "datalayer/GTransferDelegate.h"
#include "datalayer/Notifications.h"
#include "platform/MainQueue.h"
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/NotificationCenter.h"
#include "tests/driveaccess/KQDriveInterfaceFixture.h"

#include <QUuid>

#include <mutex>

namespace dt::test::transfer {

using dt::test::Posted;

class Manager : public GTransferDelegate {
public:
    // The body uses this->backEnd because the parameter has already been moved from. storage has
    // already been made by its member initializer when the body runs.
    Manager(std::shared_ptr<GBackEnd> backEnd, QString user) : backEnd(std::move(backEnd)), user(std::move(user))
    {
        uploads.setMaxConcurrentOperationCount(10);
        downloads.setMaxConcurrentOperationCount(10);
        this->backEnd->setStorageManager(storage);
    }

    void fetchItemContent(const QString& identifier, qint64 size, const QString& filename,
                          std::shared_ptr<platform::Progress> progress, std::optional<platform::ContentType>,
                          ContentCompletion completion) override
    {
        const auto location = GTemporaryStorageManager::downloadLocation(user, identifier, filename);
        // prepareDownloadLocation returns an error when it fails, so a value here means the
        // location could not be prepared, and the completion runs at once with an error.
        if (!location || GTemporaryStorageManager::prepareDownloadLocation(*location)) {
            completion(std::nullopt, platform::Error{"Undefined", 1, "no location", {}});
            return;
        }
        // Only a weak pointer goes into the posted task, so a back end freed before the task runs
        // is answered with the "gone" error instead of being kept alive.
        std::weak_ptr<GBackEnd> weakBackEnd = backEnd;
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [=] {
            if (auto strong = weakBackEnd.lock())
                strong->downloadFile(identifier, size, filename, progress, completion);
            else
                completion(std::nullopt, platform::Error{"Undefined", 1, "gone", {}});
        });
    }
    GDatabase& database() override { return mirror; }
    platform::OperationQueue& uploadOperationQueue() override { return uploads; }
    platform::OperationQueue& downloadOperationQueue() override { return downloads; }
    void signalDownloadingStateChange(const QString& identifier) override
    {
        std::lock_guard lock(mutex);
        // Every identifier is appended, repeats included, so a test can count how often one was
        // signalled.
        signalled << identifier;
    }
    void addChangesToEnumerate(const QList<GData>& removed, const QList<GData>& updated) override
    {
        std::lock_guard lock(mutex);
        for (const GData& data : removed)
            removedIds << data.identifier;
        for (const GData& data : updated)
            updatedIds << data.identifier;
        // Counts calls, including calls whose two lists are both empty.
        ++changeCalls;
    }
    void removeDummyNewCreatedItem(const QString& placeholder) override
    {
        std::lock_guard lock(mutex);
        // Removes every copy of the placeholder, not only the first.
        dummyNewCreatedItem.removeAll(placeholder);
    }

    std::shared_ptr<GBackEnd> backEnd;
    QString user;
    std::shared_ptr<GTemporaryStorageManager> storage = std::make_shared<GTemporaryStorageManager>();
    GDatabase mirror;
    platform::OperationQueue uploads{"uploads"};
    platform::OperationQueue downloads{"downloads"};
    std::mutex mutex;
    QStringList signalled;
    QStringList removedIds;
    QStringList updatedIds;
    QStringList dummyNewCreatedItem;
    int changeCalls = 0;
};


class TransferTest : public dt::test::drive::DriveAccountsTest {
protected:
    void SetUp() override
    {
        // The manual monitor is installed before the base fixture's setup and before the back end
        // is created.
        network = installManualNetwork();
        DriveAccountsTest::SetUp();
        seedAccount(ann);
        auto backEnd = GBackEnd::create(store(), endpoints());
        backEnd->setUser(ann);
        manager = std::make_shared<Manager>(backEnd, ann);
    }

    void TearDown() override
    {
        // Both queues are cancelled and then waited on, for up to 10000 ms, until they are empty,
        // so no operation is left when the base fixture tears down. The result of the wait is not
        // checked.
        if (manager) {
            manager->uploads.cancelAllOperations();
            manager->downloads.cancelAllOperations();
            dt::test::waitUntil(
                [&] { return manager->uploads.operationCount() == 0 && manager->downloads.operationCount() == 0; },
                10000);
        }
        DriveAccountsTest::TearDown();
    }

    void goOnline()
    {
        network->setPath(platform::NetworkPath::Status::satisfied);
        network->waitUntilDelivered();
        // An ASSERT inside a helper returns only from the helper; the calling test goes on unless
        // it checks for a fatal failure itself.
        ASSERT_TRUE(GBackEndConnectivity::shared().areWeConnected());
    }

    platform::ManualNetworkPathMonitor* network = nullptr;
    std::shared_ptr<Manager> manager;
    // Unique per test process, so parallel tests keep to their own folders.
    const QString ann = "ann-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
};

}  // namespace dt::test::transfer
