// Uploads on the real operation queue against the fake Drive: the placeholder gives way to the
// created item with the progress filled, failures remove it and stop the account's uploads
// (a user's cancel quietly), a cancel before start only removes it, and an upload whose
// back end is gone still leaves the queue.

#include "datalayer/GUploadFileOperation.h"

#include "datalayer/DatabaseErrors.h"
#include "tests/datalayer/GTransferFixture.h"

#include <QFile>
#include <QTemporaryDir>

using dt::test::waitUntil;
using dt::test::transfer::Posted;

namespace {

class GUploadFileOperationTest : public dt::test::transfer::TransferTest {
protected:
    // A local file to upload, with its placeholder in the mirror and the created list.
    std::shared_ptr<UploadFile> placeholder(const QString& name, const QByteArray& content)
    {
        const QString path = local.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString id = "fab#" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        GData data;
        data.identifier = id;
        data.filename = name;
        data.parentFolderID = "root";
        data.isUploading = true;
        manager->mirror.setData(id, data);
        manager->dummyNewCreatedItem << id;
        return std::make_shared<UploadFile>("root", id, name, QUrl::fromLocalFile(path), false,
                                            QVariantMap{{"size", content.size()}});
    }

    std::shared_ptr<GUploadFileOperation> upload(const std::shared_ptr<UploadFile>& file,
                                                 const std::shared_ptr<platform::Progress>& progress)
    {
        return std::make_shared<GUploadFileOperation>(file, manager->backEnd, progress, manager);
    }

    QTemporaryDir local;
};

TEST_F(GUploadFileOperationTest, UploadReplacesThePlaceholderAndFillsItsProgress)
{
    goOnline();
    Posted needUpdate(Notifications::KQSignalProviderUserInfoNeedUpdate);
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    const QByteArray content(300 * 1024, 'x');
    auto file = placeholder("big.bin", content);
    auto progress = platform::Progress::create();
    std::atomic<int> changes{0};
    QObject::connect(progress.get(), &platform::Progress::changed, progress.get(), [&] { ++changes; },
                     Qt::DirectConnection);
    auto operation = upload(file, progress);
    manager->uploads.addOperation(operation);
    ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }, 10000));

    EXPECT_GT(changes.load(), 0);
    EXPECT_DOUBLE_EQ(progress->fractionCompleted(), 1.0);
    EXPECT_FALSE(manager->mirror.data(file->identifier()));
    std::lock_guard lock(manager->mutex);
    ASSERT_EQ(manager->updatedIds.size(), 1);
    const QString driveId = manager->updatedIds.first();
    EXPECT_FALSE(driveId.startsWith("fab#"));
    const auto created = manager->mirror.data(driveId);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename, "big.bin");
    EXPECT_EQ(server.content(ann, driveId), content);
    EXPECT_EQ(manager->removedIds, QStringList{file->identifier()});
    EXPECT_TRUE(manager->dummyNewCreatedItem.isEmpty());
    EXPECT_EQ(manager->mirror.checkConsistency(), QStringList{});
    EXPECT_TRUE(waitUntil([&] { return needUpdate.notifications.size() == 1; }));
    EXPECT_TRUE(errors.notifications.isEmpty());
}

TEST_F(GUploadFileOperationTest, FailuresRemoveThePlaceholderAndOnlyOthersThanTheUsersCancelStopTheRest)
{
    struct Row {
        const char* name;
        bool online;
        bool cancelRunning;  // the user's cancel through the progress, while Drive is slow
        bool errorPosted;
    };
    for (const Row& row : {Row{"offline", false, false, true}, Row{"Drive refuses", true, false, true},
                           Row{"the user cancels", true, true, false}}) {
        SCOPED_TRACE(row.name);
        if (row.online)
            goOnline();
        else {
            network->setPath(platform::NetworkPath::Status::unsatisfied);
            network->waitUntilDelivered();
        }
        server.clearFaults();
        if (row.online)
            server.injectFault("POST", "/upload/", fakedrive::Fault{row.cancelRunning ? 200 : 400, "badRequest", 1,
                                                                    row.cancelRunning ? 3000 : 0});
        Posted needUpdate(Notifications::KQSignalProviderUserInfoNeedUpdate);
        Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        manager->uploads.setMaxConcurrentOperationCount(1);
        auto file = placeholder("a.txt", "a");
        auto waitingFile = placeholder("b.txt", "b");
        auto progress = platform::Progress::create();
        auto waitingProgress = platform::Progress::create();
        auto operation = upload(file, progress);
        auto waiting = upload(waitingFile, waitingProgress);
        manager->uploads.addOperation(operation);
        manager->uploads.addOperation(waiting);
        if (row.cancelRunning) {
            ASSERT_TRUE(waitUntil([&] { return operation->isExecuting(); }));
            dt::test::spinFor(100);
            progress->cancel();
        }
        ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }, 10000));
        EXPECT_FALSE(manager->mirror.data(file->identifier()));
        EXPECT_EQ(waiting->isCancelled(), row.errorPosted);
        ASSERT_TRUE(waitUntil([&] { return manager->uploads.operationCount() == 0; }, 10000));
        EXPECT_TRUE(waitUntil([&] { return needUpdate.notifications.size() >= 1; }));
        dt::test::spinFor(50);
        if (row.errorPosted) {
            ASSERT_EQ(errors.notifications.size(), 1);
            EXPECT_EQ(errors.notifications.first().object.value<platform::Error>(),
                      DatabaseErrors::errorUploadCancelled());
            // Cancelled while waiting: its placeholder leaves without an upload.
            EXPECT_TRUE(waitingProgress->isCancelled());
            EXPECT_FALSE(manager->mirror.data(waitingFile->identifier()));
        } else {
            EXPECT_TRUE(errors.notifications.isEmpty());
        }
        std::lock_guard lock(manager->mutex);
        EXPECT_TRUE(manager->removedIds.contains(file->identifier()));
        EXPECT_TRUE(manager->dummyNewCreatedItem.contains(file->identifier()));
    }
}

TEST_F(GUploadFileOperationTest, AnUploadWhoseBackEndOrManagerIsGoneStillFinishes)
{
    goOnline();
    auto file = placeholder("a.txt", "a");
    auto progress = platform::Progress::create();
    std::weak_ptr<GBackEnd> noBackEnd;
    {
        auto gone = GBackEnd::create(store(), endpoints());
        noBackEnd = gone;
    }
    auto orphan = std::make_shared<GUploadFileOperation>(file, noBackEnd, progress, manager);
    auto unowned = std::make_shared<GUploadFileOperation>(placeholder("b.txt", "b"), manager->backEnd, progress,
                                                          std::weak_ptr<GTransferDelegate>());
    manager->uploads.addOperation(orphan);
    manager->uploads.addOperation(unowned);
    ASSERT_TRUE(waitUntil([&] { return manager->uploads.operationCount() == 0; }, 10000));
    EXPECT_TRUE(orphan->isFinished());
    EXPECT_TRUE(unowned->isFinished());
    EXPECT_TRUE(server.requestLog().size() >= 1);  // the one with a back end did upload
}

}  // namespace
