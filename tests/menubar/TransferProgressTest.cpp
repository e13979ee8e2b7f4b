// The status item's transfer bar over real downloads from the fake Drive, started the way the
// popover's row actions start them: the bar stays while any registered transfer runs, a
// cancelled or failed one drops out without taking the others along, and nothing started
// shows nothing.

#include "tests/menubar/MenuBarFixture.h"

#include "datalayer/DatabaseErrors.h"
#include "menubar/ContentViewModel.h"
#include "menubar/DownloadProgessViewModel.h"
#include "menubar/DownloaderUploaderModel.h"
#include "menubar/GeneralModel.h"
#include "menubar/ProgressViewModel.h"
#include "platform/Progress.h"

#include <QDir>
#include <QFileInfo>

#include <thread>

using dt::test::spinFor;
using dt::test::waitUntil;
using menubar::ContentViewModel;
using menubar::DownloaderUploaderModel;
using menubar::GeneralModel;

namespace {

class TransferProgressTest : public dt::test::menubar::MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        ASSERT_TRUE(chosen.isValid());
        const QString a = uniqueEmail("a");
        seedAccount(a);
        for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
            const QString id = addFile(a, name, 5);
            server.setContent(a, id, QByteArray(name) + " content");
            ids << id;
        }
        // The popover's Recent list puts the files in the account's mirror.
        ContentViewModel& model = ContentViewModel::shared();
        ASSERT_TRUE(waitUntil([&] { return model.dataRecent().size() == 3 && !model.recentIsUpdating(); }));
        QObject::connect(progressView(), &menubar::ProgressViewModel::isDownloadProgressVisisbleChanged,
                         progressView(), [this] { notices << progressView()->isDownloadProgressVisisble(); });
    }

    static menubar::ProgressViewModel* progressView() { return GeneralModel::shared().progressViewModel(); }
    static bool barShown() { return progressView()->isDownloadProgressVisisble(); }

    // Holds the download of `id` for `ms` milliseconds at Drive.
    void holdDownload(const QString& id, int ms)
    {
        server.injectFault("GET", "/files/" + id + "$", fakedrive::Fault{200, {}, 1, ms});
    }

    // Starts the download as a row action does; answers its progress, kept here as the views do.
    std::shared_ptr<platform::Progress> download(const QString& id)
    {
        auto manager = DownloaderUploaderModel::databaseManagerOfSelectedUser();
        EXPECT_TRUE(manager);
        if (!manager)
            return nullptr;
        auto answer = std::make_shared<std::shared_ptr<platform::Progress>>();
        manager->downloadAsset(id, QUrl::fromLocalFile(chosen.path()), std::nullopt, false,
                               [answer](std::shared_ptr<platform::Progress> progress) {
                                   *answer = progress;
                                   DownloaderUploaderModel::addTransferProgress(progress);
                               });
        EXPECT_TRUE(waitUntil([&] { return *answer != nullptr; }));
        return *answer;
    }

    QTemporaryDir chosen;
    QStringList ids;
    QList<bool> notices;
};

TEST_F(TransferProgressTest, TwoDownloadsKeepTheBarUntilBothHaveEnded)
{
    holdDownload(ids[0], 300);
    holdDownload(ids[1], 1200);
    const auto first = download(ids[0]);
    const auto second = download(ids[1]);
    ASSERT_TRUE(waitUntil(barShown));
    EXPECT_EQ(GeneralModel::shared().downloadProgressModel()->progress()->totalUnitCount(), 2);

    ASSERT_TRUE(waitUntil([&] { return first->isFinished(); }));
    spinFor(100);
    EXPECT_TRUE(barShown()) << "the second still runs";
    EXPECT_FALSE(second->isFinished());

    ASSERT_TRUE(waitUntil([&] { return !barShown(); }));
    EXPECT_TRUE(second->isFinished());
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(chosen.filePath("two.txt")); }))
        << QDir(chosen.path()).entryList().join(",").toStdString();
    EXPECT_EQ(notices, QList<bool>({true, false})) << "the second registration announces nothing";
    EXPECT_EQ(GeneralModel::shared().downloadProgressModel()->progress()->totalUnitCount(), 0) << "reset";
}

TEST_F(TransferProgressTest, ACancelledTransferLeavesTheOthersOnTheBar)
{
    holdDownload(ids[0], 1500);
    holdDownload(ids[1], 1500);
    const auto first = download(ids[0]);
    const auto second = download(ids[1]);
    ASSERT_TRUE(waitUntil(barShown));

    // The user cancels one transfer; its cancel is reported as every cancel is.
    first->cancel();
    GDatabaseManager::notifyError(DatabaseErrors::errorDownloadCancelled());
    spinFor(300);
    EXPECT_TRUE(barShown()) << "the other transfer still runs";
    EXPECT_FALSE(second->isFinished());

    ASSERT_TRUE(waitUntil([&] { return second->isFinished(); }));
    ASSERT_TRUE(waitUntil([&] { return !barShown(); }));
    EXPECT_EQ(notices, QList<bool>({true, false}));
}

TEST_F(TransferProgressTest, AFailedDownloadTakesTheBarAway)
{
    // Drive drops the connection before any of the file came.
    fakedrive::Fault dropped;
    dropped.count = 20;
    dropped.dropConnection = true;
    server.injectFault("GET", "/files/" + ids[2] + "$", dropped);
    const auto failing = download(ids[2]);
    ASSERT_TRUE(waitUntil(barShown));
    ASSERT_TRUE(waitUntil([&] { return !barShown(); }));
    EXPECT_TRUE(failing->isFinished() || failing->isCancelled()) << "the data layer ends a failed transfer's progress";
    EXPECT_EQ(notices, QList<bool>({true, false}));
}

TEST_F(TransferProgressTest, NothingStartedOrALateReportShowsNothing)
{
    DownloaderUploaderModel::addTransferProgress(nullptr);
    spinFor(200);
    EXPECT_FALSE(barShown()) << "no transfer was started";

    // A transfer that ends takes the bar away; its later reports, a fraction of 0 included,
    // no longer reach it.
    const auto transfer = platform::Progress::create(10);
    DownloaderUploaderModel::addTransferProgress(transfer);
    ASSERT_TRUE(waitUntil(barShown));
    transfer->setCompletedUnitCount(10);
    ASSERT_TRUE(waitUntil([] { return !barShown(); }));
    transfer->setCompletedUnitCount(0);
    spinFor(200);
    EXPECT_FALSE(barShown());
    EXPECT_EQ(notices, QList<bool>({true, false}));

    // The same visibility asked twice is announced once, from any thread.
    notices.clear();
    progressView()->setDownloadProgressVisible(true);
    std::thread([] { progressView()->setDownloadProgressVisible(true); }).join();
    ASSERT_TRUE(waitUntil(barShown));
    spinFor(100);
    progressView()->setDownloadProgressVisible(false);
    ASSERT_TRUE(waitUntil([] { return !barShown(); }));
    EXPECT_EQ(notices, QList<bool>({true, false}));
}

}  // namespace
