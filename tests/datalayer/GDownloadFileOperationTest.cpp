// Downloads on the database manager's queue against the fake Drive: the content copied to
// the chosen place under a free name (linked, not copied, on one file system), cancels
// before and during a transfer, a failure that ends only its own download unless it concerns
// the whole account, hostile names kept in their folder, and operations whose manager is gone
// still leaving the queue.

#include "datalayer/GDownloadFileOperation.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "platform/TemporaryRoot.h"
#include "tests/datalayer/GDatabaseManagerFixture.h"
#include "tests/datalayer/PostedNotifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using dt::test::waitUntil;
using dt::test::Posted;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class GDownloadFileOperationTest : public dt::test::datalayer::ManagerTest {
protected:
    // A file on Drive with `content`, mirrored as downloading.
    QString addDriveFile(const QString& name, const QByteArray& content)
    {
        const QString id = addFile(ann, name);
        server.setContent(ann, id, content);
        GData data;
        data.identifier = id;
        data.filename = name;
        data.parentFolderID = "root";
        data.size = content.size();
        data.isDownloading = true;
        manager->database().setData(id, data);
        return id;
    }

    std::shared_ptr<GDownloadFileOperation> download(const QString& id, const QString& filename,
                                                     const std::shared_ptr<platform::Progress>& progress)
    {
        return std::make_shared<GDownloadFileOperation>(id, QUrl::fromLocalFile(destination.filePath(filename)),
                                                        manager->database().data(id)->size, filename, std::nullopt,
                                                        progress, manager);
    }

    bool flagsCleared(const QString& id)
    {
        const auto data = manager->database().data(id);
        return data && !data->isDownloading && !data->isUploading && !data->isDownloaded;
    }

    QTemporaryDir destination;
};

TEST_F(GDownloadFileOperationTest, CancelBeforeStartCleansUpAndCancelWhileRunningOnlyStopsWithTheProgress)
{
    setOnline(true);
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    server.injectFault("GET", "/files/", fakedrive::Fault{200, {}, 2, 800});
    const QString waitingId = addDriveFile("waiting.txt", "w");
    const QString markedId = addDriveFile("marked.txt", "m");
    const QString stoppedId = addDriveFile("stopped.txt", "s");

    auto waitingProgress = platform::Progress::create();
    auto waiting = download(waitingId, "waiting.txt", waitingProgress);
    waiting->cancel();
    auto markedProgress = platform::Progress::create();
    auto marked = download(markedId, "marked.txt", markedProgress);
    auto stoppedProgress = platform::Progress::create();
    auto stopped = download(stoppedId, "stopped.txt", stoppedProgress);
    for (const auto& operation : {waiting, marked, stopped})
        manager->downloadOperationQueue().addOperation(operation);

    ASSERT_TRUE(waitUntil([&] { return waiting->isFinished() && marked->isExecuting() && stopped->isExecuting(); }));
    // Cancelled while waiting: only its cleanup ran.
    EXPECT_TRUE(waitingProgress->isCancelled());
    EXPECT_TRUE(waitUntil([&] { return flagsCleared(waitingId); }));

    // Marking a running download cancelled does not stop it; cancelling its progress does.
    marked->cancel();
    stoppedProgress->cancel();
    ASSERT_TRUE(waitUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }, 10000));
    EXPECT_EQ(readAll(destination.filePath("marked.txt")), "m");
    EXPECT_FALSE(QFileInfo::exists(destination.filePath("stopped.txt")));
    EXPECT_FALSE(QFileInfo::exists(destination.filePath("waiting.txt")));
    for (const QString& id : {markedId, stoppedId})
        EXPECT_TRUE(waitUntil([&] { return flagsCleared(id); })) << id.toStdString();
    for (const auto& entry : server.requestLog())
        EXPECT_FALSE(entry.path.contains(waitingId));
    dt::test::spinFor(50);
    EXPECT_TRUE(errors.notifications.isEmpty());  // a user's stop is no failure
}

// Three downloads, two running at once: one fails, one is slow, one waits for a free slot.
// The failed one ends cancelled, never complete; the slow one arrives whatever the failure;
// the waiting one is cancelled only when the failure concerns the whole account.
TEST_F(GDownloadFileOperationTest, AFailedDownloadEndsAloneUnlessItsCauseConcernsTheAccount)
{
    setOnline(true);
    manager->downloadOperationQueue().setMaxConcurrentOperationCount(2);
    struct Row {
        const char* what;
        std::optional<fakedrive::Fault> fault;  // absent: the fetch works, the destination does not
        bool waitingOneGoesOn;
    };
    const std::vector<Row> rows{
        {"a file gone from Drive", fakedrive::Fault{404, "notFound", 1, 200}, true},
        {"a file Drive refuses this user", fakedrive::Fault{403, "cannotDownloadFile", 1, 200}, true},
        {"a file whose downloads ran out", fakedrive::Fault{403, "downloadQuotaExceeded", 1, 200}, true},
        {"a destination folder that is gone", std::nullopt, true},
        {"a grant without the scope", fakedrive::Fault{403, "insufficientPermissions", 1, 200}, false},
        {"the account's rate limit", fakedrive::Fault{403, "userRateLimitExceeded", 1, 200}, false},
        {"too many requests", fakedrive::Fault{429, "rateLimitExceeded", 1, 200}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir into;
        Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        const QString failingId = addDriveFile("failing.txt", "f");
        const QString slowId = addDriveFile("slow.txt", "s");
        const QString waitingId = addDriveFile("waiting.txt", "w");
        if (row.fault)
            server.injectFault("GET", "/files/" + failingId + "$", *row.fault);
        server.injectFault("GET", "/files/" + slowId + "$", fakedrive::Fault{200, {}, 1, 1500});
        const auto make = [&](const QString& id, const QString& path, const std::shared_ptr<platform::Progress>& p) {
            return std::make_shared<GDownloadFileOperation>(id, QUrl::fromLocalFile(path),
                                                            manager->database().data(id)->size,
                                                            QFileInfo(path).fileName(), std::nullopt, p, manager);
        };
        auto failingProgress = platform::Progress::create();
        auto slowProgress = platform::Progress::create();
        auto waitingProgress = platform::Progress::create();
        const QString failingPath = row.fault ? into.filePath("failing.txt") : into.filePath("gone/failing.txt");
        auto failing = make(failingId, failingPath, failingProgress);
        auto slow = make(slowId, into.filePath("slow.txt"), slowProgress);
        auto waiting = make(waitingId, into.filePath("waiting.txt"), waitingProgress);
        for (const auto& operation : {failing, slow, waiting})
            manager->downloadOperationQueue().addOperation(operation);

        ASSERT_TRUE(waitUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }, 15000));
        EXPECT_TRUE(failingProgress->isCancelled());
        EXPECT_FALSE(failingProgress->isFinished());
        EXPECT_FALSE(QFileInfo::exists(failingPath));

        EXPECT_EQ(readAll(into.filePath("slow.txt")), "s");
        EXPECT_TRUE(slowProgress->isFinished());
        EXPECT_FALSE(slowProgress->isCancelled());

        EXPECT_EQ(waiting->isCancelled(), !row.waitingOneGoesOn);
        EXPECT_EQ(waitingProgress->isCancelled(), !row.waitingOneGoesOn);
        EXPECT_EQ(waitingProgress->isFinished(), row.waitingOneGoesOn);
        EXPECT_EQ(QFileInfo::exists(into.filePath("waiting.txt")), row.waitingOneGoesOn);
        EXPECT_EQ(requestsTo("/files/" + waitingId), row.waitingOneGoesOn ? 1 : 0);

        // Only the failure is reported, once, never the error that caused it.
        ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); }));
        dt::test::spinFor(50);
        ASSERT_EQ(errors.notifications.size(), 1);
        platform::Error posted = errors.notifications.first().object.value<platform::Error>();
        EXPECT_EQ(posted.userInfo.take(platform::kErrorEmailKey).toString(), ann);
        EXPECT_EQ(posted, DatabaseErrors::errorDownloadCancelled());
        for (const QString& id : {failingId, slowId, waitingId})
            EXPECT_TRUE(waitUntil([&] { return flagsCleared(id); })) << id.toStdString();
        server.clearFaults();
    }
}

TEST_F(GDownloadFileOperationTest, AHostileNameStaysInItsDownloadFolder)
{
    setOnline(true);
    const QString id = addDriveFile("../../escape", "payload");
    auto progress = platform::Progress::create();
    auto operation = std::make_shared<GDownloadFileOperation>(id, QUrl::fromLocalFile(destination.filePath("escape")), 7,
                                                              "../../escape", std::nullopt, progress, manager);
    manager->downloadOperationQueue().addOperation(operation);
    ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }, 10000));
    EXPECT_EQ(readAll(destination.filePath("escape")), "payload");

    const QString root = QFileInfo(platform::TemporaryRoot::path()).canonicalFilePath();
    const QString folder = root + "/" + platform::TemporaryRoot::safeComponent(ann) + "/Download/" + id;
    // Fetched under its safe name, then removed once handed over.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(root + "/" + platform::TemporaryRoot::safeComponent(ann) + "/Download/escape"));
    EXPECT_FALSE(QFileInfo::exists(root + "/" + platform::TemporaryRoot::safeComponent(ann) + "/escape"));
    EXPECT_FALSE(QFileInfo::exists(root + "/escape"));
}

TEST_F(GDownloadFileOperationTest, DownloadsWhoseManagerIsGoneStillFinish)
{
    setOnline(true);
    server.injectFault("GET", "/files/", fakedrive::Fault{200, {}, 1, 500});
    const QString inFlightId = addDriveFile("inflight.txt", "i");
    const QString laterId = addDriveFile("later.txt", "l");
    platform::OperationQueue queue("orphans");
    queue.setMaxConcurrentOperationCount(10);
    auto progress = platform::Progress::create();
    auto inFlight = download(inFlightId, "inflight.txt", progress);
    auto later = download(laterId, "later.txt", progress);
    queue.addOperation(inFlight);
    ASSERT_TRUE(waitUntil([&] { return inFlight->isExecuting(); }));

    // The manager goes while one download waits for Drive and before the other starts.
    std::weak_ptr<GDatabaseManager> gone = manager;
    manager.reset();
    ASSERT_TRUE(waitUntil([&] { return gone.expired(); }));
    queue.addOperation(later);
    ASSERT_TRUE(waitUntil([&] { return queue.operationCount() == 0; }, 10000));
    EXPECT_TRUE(inFlight->isFinished());
    EXPECT_TRUE(later->isFinished());
    EXPECT_FALSE(QFileInfo::exists(destination.filePath("inflight.txt")));
    EXPECT_FALSE(QFileInfo::exists(destination.filePath("later.txt")));
}

TEST(GDownloadFileOperationCopyTest, CopyIsALinkOnOneFileSystemAndSurvivesALaterFetch)
{
    const auto statOf = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info;
    };
    QTemporaryDir fetched;
    QTemporaryDir sameFileSystem(fetched.path() + "/chosen-XXXXXX");
    QTemporaryDir otherFileSystem("/dev/shm/chosen-XXXXXX");
    struct Row {
        const char* what;
        QString folder;
        bool linked;
    };
    std::vector<Row> rows{{"same file system: a second link", sameFileSystem.path(), true}};
    if (otherFileSystem.isValid() && statOf(otherFileSystem.path()).st_dev != statOf(fetched.path()).st_dev)
        rows.push_back({"another file system: a copy", otherFileSystem.path(), false});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString source = fetched.filePath("Budget.pdf");
        QFile::remove(source);
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("first fetch");
        file.close();
        QFile taken(row.folder + "/Budget.pdf");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("the user's own");
        taken.close();

        QString written;
        ASSERT_FALSE(GDownloadFileOperation::copyItemWithUniqueName(source, row.folder + "/Budget.pdf", &written));

        EXPECT_EQ(written, row.folder + "/Budget 1.pdf");
        EXPECT_EQ(readAll(written), "first fetch");
        EXPECT_EQ(readAll(row.folder + "/Budget.pdf"), "the user's own");
        EXPECT_EQ(statOf(written).st_ino == statOf(source).st_ino, row.linked);
        EXPECT_EQ(readAll(source), "first fetch");

        // A later fetch of the item replaces its file by rename, as every writer there does.
        QFile refetched(fetched.filePath(".next"));
        ASSERT_TRUE(refetched.open(QIODevice::WriteOnly));
        refetched.write("second fetch");
        refetched.close();
        ASSERT_EQ(::rename(QFile::encodeName(refetched.fileName()).constData(), QFile::encodeName(source).constData()),
                  0);
        EXPECT_EQ(readAll(written), "first fetch");
    }
}

}  // namespace
