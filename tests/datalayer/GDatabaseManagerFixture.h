#pragma once
// The database manager of one signed-in account on the fake Drive, with connectivity under
// the test's control. A test sets the timings it wants and goes online in its own SetUp; at
// the end every transfer is cancelled and the account's temporary copies are removed.

#include "tests/datalayer/ManualNetwork.h"
#include "datalayer/GDatabaseManager.h"

#include "datalayer/GBackEndCachingActions.h"
#include "platform/TemporaryRoot.h"
#include "tests/driveaccess/KQDriveInterfaceFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace dt::test::datalayer {

class ManagerTest : public dt::test::drive::DriveAccountsTest {
protected:
    void SetUp() override
    {
        network = installManualNetwork();
        DriveAccountsTest::SetUp();
        seedAccount(ann);
        manager = GDatabaseManager::create(ann, store(), endpoints());
    }

    void TearDown() override
    {
        if (manager) {
            manager->userInitiatedCancelAllOperations();
            for (const auto& progress : progresses)
                progress->cancel();
            dt::test::waitUntil([&] { return drained(); }, 15000);
        }
        // The suite leaves its temporary copies; a test leaves none.
        if (const QString root = platform::TemporaryRoot::path(); !root.isEmpty())
            QDir(root + "/" + platform::TemporaryRoot::safeComponent(ann)).removeRecursively();
        DriveAccountsTest::TearDown();
    }

    // Change signals, batches and account refreshes in milliseconds instead of seconds.
    void useShortTimings(int signalMs = 10)
    {
        manager->setSignalDelay(signalMs);
        batcher()->setTimerToWaitBeforeCloudUpdate(0.05);
        batcher()->setUserInfoUpdateDelay(0.01);
    }

    void setOnline(bool online)
    {
        network->setPath(online ? platform::NetworkPath::Status::satisfied
                                : platform::NetworkPath::Status::unsatisfied);
        network->waitUntilDelivered();
        ASSERT_EQ(GDatabaseManager::areWeConnected(), online);
    }

    std::shared_ptr<GBackEndCachingActions> batcher() const { return manager->backEnd()->backendCachingActions(); }

    bool drained()
    {
        return manager->uploadOperationQueue().operationCount() == 0 &&
               manager->downloadOperationQueue().operationCount() == 0;
    }

    // An item of My Drive in the manager's mirror, as a listing leaves it.
    void mirrorItem(const QString& identifier, const QString& name, const QString& mimeType, qint64 size = 0)
    {
        GData data;
        data.identifier = identifier;
        data.filename = name;
        data.mimeType = mimeType;
        data.parentFolderID = "root";
        data.size = size;
        manager->database().setData(identifier, data);
    }

    // What fileProgress received before downloadAsset returned, when it had been called by then.
    std::optional<std::shared_ptr<platform::Progress>> downloadAnswerAtOnce(const QString& identifier,
                                                                            const QString& folder)
    {
        // Shared: a late answer must not land on this frame.
        auto answer = std::make_shared<std::optional<std::shared_ptr<platform::Progress>>>();
        manager->downloadAsset(identifier, QUrl::fromLocalFile(folder), std::nullopt, false,
                               [answer](std::shared_ptr<platform::Progress> progress) { *answer = progress; });
        return *answer;
    }

    platform::ManualNetworkPathMonitor* network = nullptr;
    std::shared_ptr<GDatabaseManager> manager;
    // Every progress the manager handed over, kept alive as the views keep them.
    std::vector<std::shared_ptr<platform::Progress>> progresses;
    // Unique per test process, so parallel tests keep to their own folders.
    const QString ann = "ann-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
};

}  // namespace dt::test::datalayer
