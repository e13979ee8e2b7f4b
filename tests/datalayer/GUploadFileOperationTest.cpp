// Uploads on the database manager's queue against the fake Drive: the placeholder gives way to
// the created item with the progress filled, failures remove it and stop the account's uploads
// (a user's cancel quietly), a cancel before start only removes it, and an upload whose
// back end is gone still leaves the queue.

#include "datalayer/GUploadFileOperation.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "tests/datalayer/GDatabaseManagerFixture.h"
#include "tests/datalayer/PostedNotifications.h"

#include <QFile>
#include <QTemporaryDir>

using dt::test::waitUntil;
using dt::test::Posted;

namespace {

// Identifiers of the given records, in order, so lists of records can be compared as text.
QStringList identifiers(const QList<GData>& records)
{
    QStringList result;
    for (const GData& record : records)
        result << record.identifier;
    return result;
}

// The manager, server, ann, store, endpoints and setOnline come from the base fixture.
class GUploadFileOperationTest : public dt::test::datalayer::ManagerTest {
protected:
    // A local file to upload, with its placeholder in the mirror and the created list.
    std::shared_ptr<UploadFile> placeholder(const QString& name, const QByteArray& content)
    {
        const QString path = local.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The "fab#" prefix marks a placeholder, so a test can tell the created Drive identifier
        // apart from it.
        const QString id = "fab#" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        GData data;
        data.identifier = id;
        data.filename = name;
        data.parentFolderID = "root";
        data.isUploading = true;
        // The placeholder is marked as uploading in the mirror and added to the created list; the
        // tests check that an upload, finished or failed, removes it from both.
        manager->database().setData(id, data);
        manager->addDummyNewCreatedItem(id);
        // The size in the map is the byte count of the content written above.
        return std::make_shared<UploadFile>("root", id, name, QUrl::fromLocalFile(path), false,
                                            QVariantMap{{"size", content.size()}});
    }

    std::shared_ptr<GUploadFileOperation> upload(const std::shared_ptr<UploadFile>& file,
                                                 const std::shared_ptr<platform::Progress>& progress)
    {
        return std::make_shared<GUploadFileOperation>(file, manager->backEnd(), progress, manager);
    }

    // Holds the local files to upload; it is removed together with the fixture.
    QTemporaryDir local;
};

TEST_F(GUploadFileOperationTest, UploadReplacesThePlaceholderAndFillsItsProgress)
{
    setOnline(true);
    Posted needUpdate(Notifications::KQSignalProviderUserInfoNeedUpdate);
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    const QByteArray content(300 * 1024, 'x');
    auto file = placeholder("big.bin", content);
    auto progress = platform::Progress::create();
    std::atomic<int> changes{0};
    // DirectConnection runs the slot in whichever thread emits the change, hence the atomic
    // counter.
    QObject::connect(progress.get(), &platform::Progress::changed, progress.get(), [&] { ++changes; },
                     Qt::DirectConnection);
    auto operation = upload(file, progress);
    manager->uploadOperationQueue().addOperation(operation);
    ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }, 10000));

    EXPECT_GT(changes.load(), 0);
    EXPECT_DOUBLE_EQ(progress->fractionCompleted(), 1.0);
    // The placeholder record is gone from the mirror; its replacement is the single updated
    // record, under the identifier Drive gave it.
    EXPECT_FALSE(manager->database().data(file->identifier()));
    const QList<GData> updated = manager->changeToEnumerateUpdate();
    ASSERT_EQ(updated.size(), 1);
    const QString driveId = updated.first().identifier;
    EXPECT_FALSE(driveId.startsWith("fab#"));
    const auto created = manager->database().data(driveId);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename, "big.bin");
    // The fake Drive holds exactly the bytes written locally.
    EXPECT_EQ(server.content(ann, driveId), content);
    EXPECT_EQ(identifiers(manager->changeToEnumerateRemove()), QStringList{file->identifier()});
    EXPECT_TRUE(manager->dummyNewCreatedItem().isEmpty());
    // An empty list means the mirror's consistency check found nothing wrong.
    EXPECT_EQ(manager->database().checkConsistency(), QStringList{});
    // One upload posts exactly one user info update and no error.
    EXPECT_TRUE(waitUntil([&] { return needUpdate.notifications.size() == 1; }));
    EXPECT_TRUE(errors.notifications.isEmpty());
}

TEST_F(GUploadFileOperationTest, FailuresRemoveThePlaceholderAndOnlyOthersThanTheUsersCancelStopTheRest)
{
    // Offline is no failure: an upload that starts then waits for the network.
    struct Row {
        const char* name;
        bool cancelRunning;  // the user's cancel through the progress, while Drive is slow
        bool errorPosted;
    };
    setOnline(true);
    // In the first row Drive refuses, so the upload fails at once. In the second row Drive is slow
    // and the user cancels through the progress in mid-upload.
    for (const Row& row : {Row{"Drive refuses", false, true}, Row{"the user cancels", true, false}}) {
        SCOPED_TRACE(row.name);
        // Faults left from the previous row are cleared before this row's fault is injected.
        server.clearFaults();
        server.injectFault("POST", "/upload/", fakedrive::Fault{row.cancelRunning ? 200 : 400, "badRequest", 1,
                                                                row.cancelRunning ? 3000 : 0});
        Posted needUpdate(Notifications::KQSignalProviderUserInfoNeedUpdate);
        Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        // One upload at a time, so the second upload waits in the queue while the first runs, and
        // it is the one a failure can cancel before it starts.
        manager->uploadOperationQueue().setMaxConcurrentOperationCount(1);
        auto file = placeholder("a.txt", "a");
        auto waitingFile = placeholder("b.txt", "b");
        auto progress = platform::Progress::create();
        auto waitingProgress = platform::Progress::create();
        auto operation = upload(file, progress);
        auto waiting = upload(waitingFile, waitingProgress);
        manager->uploadOperationQueue().addOperation(operation);
        manager->uploadOperationQueue().addOperation(waiting);
        if (row.cancelRunning) {
            ASSERT_TRUE(waitUntil([&] { return operation->isExecuting(); }));
            // A short spin lets the upload get under way before the cancel.
            dt::test::spinFor(100);
            progress->cancel();
        }
        ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }, 10000));
        EXPECT_FALSE(manager->database().data(file->identifier()));
        EXPECT_TRUE(progress->isFinished() || progress->isCancelled())
            << "a progress that never ends would show the upload running";
        // Only Drive's refusal cancels the waiting upload; after the user's cancel the waiting
        // upload still runs.
        EXPECT_EQ(waiting->isCancelled(), row.errorPosted);
        ASSERT_TRUE(waitUntil([&] { return manager->uploadOperationQueue().operationCount() == 0; }, 10000));
        EXPECT_TRUE(waitUntil([&] { return needUpdate.notifications.size() >= 1; }));
        if (row.errorPosted) {
            ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); })) << "no error says the upload was cancelled";
            ASSERT_EQ(errors.notifications.size(), 1);
            platform::Error posted = errors.notifications.first().object.value<platform::Error>();
            // take removes the account's email from the info while checking it.
            EXPECT_EQ(posted.userInfo.take(platform::kErrorEmailKey).toString(), ann);
            EXPECT_EQ(posted.code, DatabaseErrors::errorUploadCancelled().code);
            EXPECT_EQ(posted.domain, DatabaseErrors::errorUploadCancelled().domain);
            // Named: the failed file, and the one the failure stopped before it went.
            EXPECT_EQ(posted.userInfo.value(QString(TransferFailure::filesKey)).toStringList(),
                      (QStringList{"a.txt", "b.txt"}));
            // The message has one line per file, each name in curly quotes, and only the failed
            // file carries Drive's reason.
            EXPECT_EQ(posted.message.toStdString(),
                      "\u201Ca.txt\u201D was not uploaded: Bad Request\n\u201Cb.txt\u201D was not uploaded");
            // Cancelled while waiting: its placeholder leaves without an upload.
            EXPECT_TRUE(waitingProgress->isCancelled());
            EXPECT_FALSE(manager->database().data(waitingFile->identifier()));
        } else {
            dt::test::spinFor(50);  // an error would be posted soon after the upload ends
            EXPECT_TRUE(errors.notifications.isEmpty());
        }
        // contains rather than equality, since other placeholders, such as the waiting file's, may
        // be listed too.
        EXPECT_TRUE(identifiers(manager->changeToEnumerateRemove()).contains(file->identifier()));
        EXPECT_FALSE(manager->dummyNewCreatedItem().contains(file->identifier()));
    }
}

TEST_F(GUploadFileOperationTest, AnUploadWhoseBackEndOrManagerIsGoneStillFinishes)
{
    setOnline(true);
    auto file = placeholder("a.txt", "a");
    auto progress = platform::Progress::create();
    // The back end is made and dropped inside the block, so noBackEnd has already expired when the
    // operation is built.
    std::weak_ptr<GBackEnd> noBackEnd;
    {
        auto gone = GBackEnd::create(store(), endpoints());
        noBackEnd = gone;
    }
    auto orphan = std::make_shared<GUploadFileOperation>(file, noBackEnd, progress, manager);
    // This operation gets an empty delegate pointer and the same progress object as the orphan.
    auto unowned = std::make_shared<GUploadFileOperation>(placeholder("b.txt", "b"), manager->backEnd(), progress,
                                                          std::weak_ptr<GTransferDelegate>());
    manager->uploadOperationQueue().addOperation(orphan);
    manager->uploadOperationQueue().addOperation(unowned);
    // Both operations must leave the queue within 10000 ms, even though each lacks its back end or
    // its delegate.
    ASSERT_TRUE(waitUntil([&] { return manager->uploadOperationQueue().operationCount() == 0; }, 10000));
    EXPECT_TRUE(orphan->isFinished());
    EXPECT_TRUE(unowned->isFinished());
    EXPECT_TRUE(server.requestLog().size() >= 1);  // the one with a back end did upload
}

}  // namespace
