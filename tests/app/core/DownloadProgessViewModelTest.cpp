// The window's transfer progress with real transfers: downloads and uploads of the selected
// account on the fake Drive, held back by injected latency, registered as the commands do it,
// through DownloaderUploaderModel.

#include "tests/app/core/AppCoreFixture.h"

#include "app/core/DownloadProgessViewModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "datalayer/Notifications.h"
#include "platform/Error.h"
#include "platform/Progress.h"

#include <QDir>
#include <QFile>

using dt::test::Posted;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Fixture for one account per test, seeded on the fake Drive, with two temporary folders: chosen
// is the destination that downloads are written into, and local holds the sources for uploads.
class DownloadProgessViewModelTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        // Both directories are checked before the account is seeded, so a missing directory stops
        // the test before any Drive state exists.
        ASSERT_TRUE(chosen.isValid());
        ASSERT_TRUE(local.isValid());
        email = uniqueEmail("transfers");
        seedAccount(email);
    }

    // Puts a file on the fake Drive and gives it `bytes` as its content. It returns the Drive
    // identifier that download and slowDown take.
    QString addContent(const QString& name, const QByteArray& bytes)
    {
        const QString id = addFile(email, name);
        server.setContent(email, id, bytes);
        return id;
    }

    // Must run after every addContent. Waiting for the root listing brings the files into the
    // mirror, and a download of an identifier the mirror lacks gets no progress (see
    // ADownloadThatCannotStartShowsNothing).
    void start()
    {
        startModel();
        const auto coordinator = coordinatorOf(email);
        ASSERT_TRUE(coordinator);
        ASSERT_TRUE(waitForListing(*coordinator, "root"));
        // The static current manager must be this account's manager, so that registerProgress and
        // the test act on the same account.
        manager = DownloaderUploaderModel::currentDatabaseManager();
        ASSERT_EQ(manager, coordinator->databaseManager);
    }

    // Drive answers the item's requests `ms` later.
    void slowDown(const QString& id, int ms)
    {
        // The trailing `$` anchors the pattern so that only paths ending in this item's identifier
        // are held back. The answer is still a 200, only late.
        server.injectFault("GET", "/files/" + id + "$", fakedrive::Fault{200, {}, 2, ms});
    }

    void download(const QString& id)
    {
        // registerProgress is passed as the callback, so the transfer's progress joins the
        // window's overall progress the way a command's would.
        manager->downloadAsset(id, QUrl::fromLocalFile(chosen.path()), std::nullopt, false,
                               &DownloaderUploaderModel::registerProgress);
    }

    // Lists only plain files in the destination, in QDir's default order; the tests compare this
    // list with the expected names.
    QStringList downloaded() const { return QDir(chosen.path()).entryList(QDir::Files); }

    // Both helpers read live application state on each call, so they can be polled inside
    // waitUntil.
    static DownloadProgessViewModel* progress() { return model().downloadProgressModel(); }
    static bool shown() { return toolbar()->isDownloadProgressVisisble; }

    QString email;
    std::shared_ptr<GDatabaseManager> manager;
    QTemporaryDir chosen;
    QTemporaryDir local;
};

// Worked trace: two registered transfers make totalUnitCount 2. Quick answers after 400 ms, giving
// 1 of 2 = 0.5, while slow is still held for 2500 ms. When slow finishes, the bar hides and every
// figure resets to zero.
TEST_F(DownloadProgessViewModelTest, TwoSlowDownloadsShowAtOnceFollowTheBarAndHideWhenBothAreDone)
{
    const QString quick = addContent("quick.txt", "quick bytes");
    const QString slow = addContent("slow.txt", "slow bytes");
    start();
    slowDown(quick, 400);
    slowDown(slow, 2500);

    download(quick);
    download(slow);
    ASSERT_TRUE(waitUntil([&] { return shown() && progress()->transferCount() == 2; }));
    // Below one half, because neither held answer has arrived yet.
    EXPECT_LT(progress()->progressvalue(), 0.5);
    EXPECT_EQ(progress()->progress()->totalUnitCount(), 2);

    ASSERT_TRUE(waitUntil([&] { return progress()->progressvalue() == 0.5; }));
    EXPECT_TRUE(shown()) << "one of two done";
    EXPECT_TRUE(waitUntil([&] { return downloaded() == QStringList{"quick.txt"}; }));

    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    EXPECT_EQ(progress()->progressvalue(), 0);
    EXPECT_EQ(progress()->transferCount(), 0);
    // After the last transfer the totals drop to 0 instead of staying at 2 of 2, so the next batch
    // starts from an empty bar.
    EXPECT_EQ(progress()->progress()->totalUnitCount(), 0) << "reset";
    ASSERT_TRUE(waitUntil([&] { return downloaded().size() == 2; }));
    // Reading the content proves that the slow download finished in full, not only that a file
    // appeared.
    QFile file(chosen.filePath("slow.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "slow bytes");
}

TEST_F(DownloadProgessViewModelTest, CancelStopsEveryTransferOfTheAccount)
{
    constexpr int kLatencyMs = 1500;
    const QString first = addContent("first.txt", "first");
    const QString second = addContent("second.txt", "second");
    start();
    slowDown(first, kLatencyMs);
    slowDown(second, kLatencyMs);
    download(first);
    download(second);
    // Waits until both operations are executing, so the cancel hits transfers already waiting on
    // Drive rather than ones still queued.
    ASSERT_TRUE(waitUntil([&] { return shown() && manager->downloadOperationQueue().executingCount() == 2; }));
    // Keeps the overall progress from before the cancel, so the check below is made on the object
    // the two transfers were part of.
    const auto overall = progress()->progress();

    progress()->cancel();
    EXPECT_TRUE(overall->isCancelled()) << "and with it each transfer's own progress";
    EXPECT_EQ(progress()->transferCount(), 0);
    EXPECT_EQ(progress()->progressvalue(), 0);
    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    ASSERT_TRUE(waitUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }));

    // Past the held answers: nothing was written and neither item was asked for again.
    const auto askedForItems = [&] {
        qsizetype count = 0;
        // Counts the log entries whose path names either item.
        for (const auto& entry : server.requestLog())
            count += entry.path.contains(first) || entry.path.contains(second);
        return count;
    };
    const qsizetype asked = askedForItems();
    // Waits past the held latency with a margin. Any late answer would have arrived and been
    // written by now had the cancel not stopped it.
    spinFor(kLatencyMs + 300);
    EXPECT_TRUE(downloaded().isEmpty());
    EXPECT_EQ(askedForItems(), asked);
    EXPECT_FALSE(shown());
}

TEST_F(DownloadProgessViewModelTest, CancellingWithoutAnAccountStillCancelsAndHides)
{
    start();
    // A bare progress of 10 units, tied to no transfer, registered the same way a command
    // registers one.
    auto transfer = platform::Progress::create(10);
    DownloaderUploaderModel::registerProgress(transfer);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));
    ASSERT_FALSE(DownloaderUploaderModel::currentDatabaseManager() == nullptr);
    // Deselecting the user clears the current manager. The cancel must still reach the registered
    // progress and hide the bar.
    model().userModel()->setSelectedUser(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return DownloaderUploaderModel::currentDatabaseManager() == nullptr; }));

    progress()->cancel();
    EXPECT_TRUE(transfer->isCancelled());
    EXPECT_TRUE(waitUntil([&] { return !shown(); }));
}

TEST_F(DownloadProgessViewModelTest, ADownloadThatCannotStartShowsNothing)
{
    start();
    // Not in the mirror: the manager passes no progress.
    bool answered = false;
    // An unknown identifier: the callback still runs (answered), but gets no progress. Registering
    // that must not show the bar.
    manager->downloadAsset("not-listed", QUrl::fromLocalFile(chosen.path()), std::nullopt, false,
                           [&](std::shared_ptr<platform::Progress> transfer) {
                               answered = true;
                               DownloaderUploaderModel::registerProgress(std::move(transfer));
                           });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // A short extra spin, so that a late show of the bar would still be caught.
    spinFor(100);
    EXPECT_FALSE(shown());
    EXPECT_EQ(progress()->transferCount(), 0);
}

TEST_F(DownloadProgessViewModelTest, AFolderUploadShowsAtOnceAndHidesWhenItsFilesAreSent)
{
    start();
    ASSERT_TRUE(QDir(local.path()).mkpath("Photos"));
    for (const QString name : {"Photos/a.txt", "Photos/b.txt"}) {
        QFile file(local.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    // The files wait for their folder; they are registered when Drive has made it.
    server.injectFault("", "^/upload/", fakedrive::Fault{200, {}, 2, 600});
    manager->uploadAssets({QUrl::fromLocalFile(local.filePath("Photos"))}, "root",
                          &DownloaderUploaderModel::registerProgress);
    ASSERT_TRUE(waitUntil([&] { return shown(); }));

    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    EXPECT_EQ(progress()->progressvalue(), 0);
    const auto uploaded = [&] {
        for (const QString& id : server.childrenOf(email, "root")) {
            if (server.file(email, id).value("name").toString() == "Photos")
                return server.childrenOf(email, id).size();
        }
        return qsizetype(0);
    };
    // The upload is over once both files are children of the new Photos folder on Drive and the
    // upload queue is empty.
    EXPECT_TRUE(waitUntil([&] { return uploaded() == 2 && manager->uploadOperationQueue().operationCount() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return !shown() && progress()->transferCount() == 0; })) << "nothing left waiting";
}

TEST_F(DownloadProgessViewModelTest, AFailedUploadLeavesARunningDownloadShown)
{
    const QString slow = addContent("slow.txt", "slow bytes");
    start();
    // 3000 ms keeps the download running throughout the upload's failure.
    slowDown(slow, 3000);
    download(slow);
    ASSERT_TRUE(waitUntil([&] { return shown() && progress()->transferCount() == 1; }));

    QFile file(local.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    // Drive refuses the upload: the data layer cancels the account's uploads and reports it.
    server.injectFault("", "^/upload/", fakedrive::Fault{400, "invalid", 5});
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    manager->uploadAssets({QUrl::fromLocalFile(file.fileName())}, "root", &DownloaderUploaderModel::registerProgress);
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& posted : std::as_const(errors.notifications)) {
            // Waits for the posted error whose code is 10. Other backend errors posted meanwhile
            // are ignored.
            if (posted.object.value<platform::Error>().code == 10)
                return true;
        }
        return false;
    }));
    // The failed upload ends as cancelled, not as done: only the download is left counted.
    EXPECT_TRUE(waitUntil([&] { return progress()->transferCount() == 1; })) << progress()->transferCount();
    EXPECT_TRUE(shown()) << "the download still runs";
    // Still below one, because the download has not finished.
    EXPECT_LT(progress()->progressvalue(), 1);

    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
    EXPECT_TRUE(waitUntil([&] { return downloaded() == QStringList{"slow.txt"}; }));
}

}  // namespace
