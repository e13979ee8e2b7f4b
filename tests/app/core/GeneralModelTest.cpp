// The application model's reactions to the data layer: the selection follows a placeholder
// replaced by Drive's item, changes list the current folder again only when they touch it,
// connectivity and reported transfer cancellations; and its queries on the selected account.

#include "tests/app/core/AppCoreFixture.h"

#include "app/chrome/SearchModel.h"
#include "app/core/DownloadProgessViewModel.h"
#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "datalayer/TextHelpers.h"
#include "platform/Progress.h"

#include <QUrlQuery>

using dt::test::Posted;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Each test starts with a fresh account holding one folder, Projects, and one file, budget, with
// the model started and the account's coordinator already showing root. The tests reach the model
// through the coordinator and manager fields below.
class GeneralModelTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        a = uniqueEmail("a");
        // The account and its items are seeded before startModel, so the first root listing
        // already holds Projects and budget. The second test depends on budget being among
        // page()->items.
        seedAccount(a);
        folder = addFolder(a, "Projects");
        addFile(a, "budget");
        startModel();
        coordinator = coordinatorOf(a);
        // A fatal assertion in SetUp stops SetUp at that point, and gtest then skips the test
        // body.
        ASSERT_TRUE(coordinator);
        // Waiting for root's listing means page()->items holds root's rows before any test body
        // runs.
        ASSERT_TRUE(waitForListing(*coordinator, "root"));
        manager = coordinator->databaseManager;
        // The delays are set after the first listing, so the seeded listing is not slowed by them.
        // The fixed spins in the tests have to outlast them.
        manager->setSignalDelay(10);
        manager->setNewFolderDelay(20);
    }

    // Returns the identifiers of the page's selection in the order selectedItems() yields them.
    // The tests only compare it with a one-element list, so the order never matters to them.
    static QStringList selectedNames()
    {
        QStringList out;
        for (const KQProviderItem& item : page()->selectedItems())
            out << item.itemIdentifier;
        return out;
    }

    // a is the seeded account's address, and folder is the identifier addFolder returned for
    // Projects.
    QString a, folder;
    std::shared_ptr<CoordinatorModel> coordinator;
    std::shared_ptr<GDatabaseManager> manager;
};

TEST_F(GeneralModelTest, TheSelectionFollowsANewFolderWhenDriveReplacesItsPlaceholder)
{
    // createNewFolder returns a placeholder identifier at once. The real folder replaces it only
    // after the manager's new-folder delay.
    const QString placeholder = manager->createNewFolder("Fresh", "root");
    // The placeholder is selected before the replacement arrives, so the selection has to move
    // from it to the real item.
    model().selectItem(*manager->data(placeholder));
    // Collects every set announced as an external selection change, so the last one can be checked
    // against the real identifier.
    QList<QSet<KQProviderItem>> toldViews;
    QObject::connect(page(), &CollectionViewPageModel::selectedItemsDidChangeExternally, page(),
                     [&](const QSet<KQProviderItem>& items) { toldViews << items; });
    Posted replaced(Notifications::KQSignalProviderDidChangeFolders);

    ASSERT_TRUE(waitUntil([&] { return !replaced.notifications.isEmpty(); }));
    // The notification's object maps placeholder identifiers to real ones. If the placeholder is
    // missing, value() gives an empty string and the next wait fails.
    const QString real = replaced.notifications.first().object.value<QMap<QString, QString>>().value(placeholder);
    // Passes only if the selection holds exactly the real item. A selection that kept the
    // placeholder, or held both, fails.
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList{real}; }));
    ASSERT_FALSE(toldViews.isEmpty());
    // values().first() takes an arbitrary member of the set. That is exact here only because one
    // item is expected.
    EXPECT_EQ(toldViews.last().values().first().itemIdentifier, real);
    // The rows follow too: the real folder is shown, the placeholder is gone. The placeholder
    // shows the same name, so the wait is for the real identifier.
    ASSERT_TRUE(waitUntil([&] {
        // sortedItems is checked by identifier, because the placeholder shows the same name as the
        // real folder.
        return std::any_of(page()->sortedItems.begin(), page()->sortedItems.end(),
                           [&](const KQProviderItem& item) { return item.itemIdentifier == real; });
    }));
    EXPECT_TRUE(namesShown().contains("Fresh"));
    bool showsReal = false;
    // items must no longer hold the placeholder at all: the row was replaced, not joined by a
    // second one.
    for (const KQProviderItem& item : std::as_const(page()->items)) {
        EXPECT_NE(item.itemIdentifier, placeholder);
        showsReal = showsReal || item.itemIdentifier == real;
    }
    EXPECT_TRUE(showsReal);
    // The change signal comes after the rows followed.
    EXPECT_TRUE(waitUntil([&] { return manager->changeToEnumerateRemove().isEmpty(); })) << "each change is handled";
}

TEST_F(GeneralModelTest, ChangesListTheCurrentFolderAgainOnlyWhenTheyTouchIt)
{
    // Finds budget's record among root's rows. It yields an empty GData if budget is absent, which
    // the assertion below catches.
    const GData budget = [&] {
        for (const KQProviderItem& item : std::as_const(page()->items))
            if (item.filenameNoExt == "budget")
                return GData(item.data);
        return GData{};
    }();
    ASSERT_FALSE(budget.identifier.isEmpty());
    // elsewhere has another identifier and parent, so it touches no row of root.
    GData elsewhere = budget;
    elsewhere.identifier = "elsewhere";
    elsewhere.parentFolderID = "some-other-folder";
    // renamed keeps budget's identifier and parent, so it counts as a change inside the current
    // folder.
    GData renamed = budget;
    renamed.filename = "budget 2027";
    model().selectItem(budget);

    struct Row {
        const char* name;
        QList<GData> removed;
        QList<GData> updated;
        bool listsAgain;
    };
    // For each row the pending removed and updated lists are set and the model is told of a
    // change. The last row mixes an unrelated update with one of root, and that must still list
    // root again.
    const std::vector<Row> rows = {
        {"an item of another folder", {}, {elsewhere}, false},
        {"an item of the current folder", {}, {renamed}, true},
        {"a removed item of the current folder", {budget}, {}, true},
        {"an empty removed list keeps the selection", {}, {elsewhere, renamed}, true},
    };
    for (const Row& row : rows) {
        // Counts toolbar changes seen while the sorting button is disabled. The bool adds 0 or 1.
        int listings = 0;
        // A listing starts by making the toolbar busy.
        QObject::connect(toolbar(), &ToolbarModel::changed, toolbar(),
                         [&] { listings += toolbar()->isSortingButtonDisabled; });
        manager->setChangeToEnumerateRemove(row.removed);
        manager->setChangeToEnumerateUpdate(row.updated);
        model().signalProviderDidChange();
        if (row.listsAgain)
            EXPECT_TRUE(waitUntil([&] { return listings > 0; })) << row.name << ": the folder is listed again";
        else
            spinFor(60);  // a listing would start by now
        EXPECT_EQ(listings > 0, row.listsAgain) << row.name;
        // Even in the row that lists budget as removed, the selection still holds budget's
        // identifier afterwards.
        EXPECT_EQ(selectedNames(), QStringList{budget.identifier}) << row.name;
        // The update list is drained whether or not it touched root.
        EXPECT_TRUE(manager->changeToEnumerateUpdate().isEmpty()) << row.name;
        // A null slot disconnects every connection from the toolbar's changed signal to the
        // toolbar, including this row's lambda, so counts never carry into the next row.
        QObject::disconnect(toolbar(), &ToolbarModel::changed, toolbar(), nullptr);
    }
}

TEST_F(GeneralModelTest, FoldersInsideTheTrashCountAsTrash)
{
    // The Trash is entered first, then Projects from there. Coming back to root must clear the
    // Trash flag.
    coordinator->navigate(QString("Special-Trash-Identifier"));
    ASSERT_TRUE(waitForListing(*coordinator, "Special-Trash-Identifier"));
    EXPECT_TRUE(model().isTrashFolder());
    coordinator->navigate(folder);
    ASSERT_TRUE(waitForListing(*coordinator, folder));
    EXPECT_TRUE(model().isTrashFolder()) << "opened from the Trash";
    EXPECT_FALSE(model().isSharedWithMeFolder());
    coordinator->navigate(QString("root"));
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    EXPECT_FALSE(model().isTrashFolder());
    EXPECT_TRUE(model().isRootFolder());
}

TEST_F(GeneralModelTest, SharedWithMeOrASearchReachedFromTheTrashIsListedAsItself)
{
    // Team is owned by another address. The steps below expect Shared With Me to list it, with
    // minutes inside.
    const QString team = server.addFile(a, QJsonObject{{"name", "Team"},
                                                       {"mimeType", dt::test::app::kFolderMimeType},
                                                       {"owners", QJsonArray{QJsonObject{{"emailAddress", "eve@example.com"}}}}});
    addFile(a, "minutes", team);
    const QString trash = "Special-Trash-Identifier";
    const QString sharedWithMe = "shared-with-me";
    const QString searching = "searching-items";
    // A very short wait before the cloud update lets the search step send its query within the
    // wait below.
    coordinator->searchTimerToWaitBeforeCloudUpdate = 0.01;
    coordinator->navigate(trash);
    ASSERT_TRUE(waitForListing(*coordinator, trash));
    ASSERT_TRUE(model().isTrashFolder());

    // The account's folder listings and searches Drive was asked for, by their query.
    const auto listingsAsked = [&] {
        QStringList queries;
        for (const auto& entry : server.requestLog()) {
            if (entry.method == "GET" && entry.path == "/drive/v3/files" && entry.account == a)
                queries << QUrlQuery(entry.rawQuery).queryItemValue("q", QUrl::FullyDecoded);
        }
        return queries;
    };
    struct Step {
        const char* name;
        std::function<void()> go;
        QString folder;
        bool inTrash, inSharedWithMe;
        QString askedDrive;  // the query of the one listing sent; empty: answered from the mirror
        QStringList shown;
    };
    // Going back is answered from the mirror and sends nothing. Opening Shared With Me, opening
    // Team and searching each send exactly one query. Only the Trash step keeps the Trash flag.
    const std::vector<Step> steps = {
        {"Shared With Me straight from the Trash", [&] { coordinator->navigate(sharedWithMe); }, sharedWithMe, false,
         true, "sharedWithMe and trashed=false", {"Team"}},
        {"a shared folder opened from it", [&] { coordinator->navigate(team); }, team, false, true,
         "'" + team + "' in parents and trashed=false", {"minutes"}},
        {"back to Shared With Me", [&] { coordinator->goBack(); }, sharedWithMe, false, true, "", {"Team"}},
        {"back to the Trash", [&] { coordinator->goBack(); }, trash, true, false, "", {}},
        {"a search started in the Trash", [&] { model().searchModel()->setSearchQuery("minutes"); }, searching, false,
         false, "fullText contains 'minutes'", {"minutes"}},
    };
    for (const Step& step : steps) {
        const QStringList before = listingsAsked();
        step.go();
        // The step is done once the coordinator is in the folder, the toolbar is idle, the page is
        // consistent and the expected names are shown.
        EXPECT_TRUE(waitUntil([&] {
            return coordinator->currentStack == step.folder && !toolbar()->isSortingButtonDisabled &&
                   page()->checkConsistency() && namesShown() == step.shown;
        })) << step.name << ": shows " << namesShown().join(", ").toStdString();
        // The spin lets any late request reach the log before this step's requests are counted.
        spinFor(50);
        EXPECT_EQ(model().isTrashFolder(), step.inTrash) << step.name;
        EXPECT_EQ(model().isSharedWithMeFolder(), step.inSharedWithMe) << step.name;
        // mid(before.size()) keeps only the entries appended during this step, relying on the log
        // only growing.
        const QStringList sent = listingsAsked().mid(before.size());
        if (step.askedDrive.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty()) << step.name << ": " << sent.join(" | ").toStdString();
        } else {
            ASSERT_EQ(sent.size(), 1) << step.name << ": " << sent.join(" | ").toStdString();
            // contains rather than equality, so the query may carry further clauses besides the
            // expected one.
            EXPECT_TRUE(sent.first().contains(step.askedDrive)) << step.name << ": " << sent.first().toStdString();
        }
    }
    // Ending the search must bring back the Trash, the folder the search started in.
    model().endSearch();
    EXPECT_TRUE(waitForListing(*coordinator, trash));
}

TEST_F(GeneralModelTest, StorageTextsOfTheSelectedAccount)
{
    // userInfo arrives asynchronously. Its fields are then overwritten directly for each row.
    ASSERT_TRUE(waitUntil([&] { return coordinator->userInfo.has_value(); }));
    struct Row {
        const char* name;
        std::optional<qint64> limit;
        QString limitText;
    };
    // Both an absent limit and -1 read as unlimited. A real limit of 15 << 30 = 16106127360 is
    // formatted by TextHelpers::toString.
    const std::vector<Row> rows = {
        {"no limit", std::nullopt, "unlimited"},
        {"a limit of -1", -1, "unlimited"},
        {"a real limit", qint64(15) << 30, TextHelpers::toString(qint64(15) << 30)},
    };
    for (const Row& row : rows) {
        // Usage stays at 1536 in every row, so the used text must not depend on the limit.
        coordinator->userInfo->usage = 1536;
        coordinator->userInfo->limit = row.limit;
        EXPECT_EQ(model().storageLimitText(), row.limitText) << row.name;
        EXPECT_EQ(model().storageUsedText(), TextHelpers::toString(1536)) << row.name;
    }
    // value_or(true) makes an absent answer fail the check.
    EXPECT_FALSE(model().isCurrentAccessTokenExpired().value_or(true));
    EXPECT_TRUE(model().currentAccessToken().has_value());
}

TEST_F(GeneralModelTest, RegainedNetworkRefreshesTheAccountAndLosingItDoesNot)
{
    int loads = 0;
    // A listing shows up as a toolbar change with sorting disabled, the same measure the change
    // test uses.
    QObject::connect(toolbar(), &ToolbarModel::changed, toolbar(), [&] { loads += toolbar()->isSortingButtonDisabled; });
    setOnline(false);
    spinFor(50);
    // Losing the network starts no listing; only regaining it refreshes.
    EXPECT_EQ(loads, 0);
    setOnline(true);
    EXPECT_TRUE(waitUntil([&] { return loads > 0; }));
    EXPECT_TRUE(waitForListing(*coordinator, "root"));
}

TEST_F(GeneralModelTest, AReportedCancellationKeepsTheTransfersStillRunning)
{
    DownloadProgessViewModel* progress = model().downloadProgressModel();
    struct Row {
        const char* name;
        platform::Error error;
    };
    const std::vector<Row> rows = {
        {"an upload cancelled", DatabaseErrors::errorUploadCancelled()},
        {"a download cancelled", DatabaseErrors::errorDownloadCancelled()},
        {"no network", DatabaseErrors::noNetwork()},
    };
    for (const Row& row : rows) {
        // Each row uses two fresh transfers of 10 units, so rows do not share state.
        auto cancelled = platform::Progress::create(10);
        auto running = platform::Progress::create(10);
        progress->registerTransfer(cancelled);
        progress->registerTransfer(running);
        ASSERT_TRUE(waitUntil([&] { return toolbar()->isDownloadProgressVisisble; })) << row.name;
        // Keeps the aggregate progress object, so the check below shows a reported error did not
        // replace it.
        const auto overall = progress->progress();
        // As the data layer does with a transfer that failed.
        cancelled->cancel();
        GDatabaseManager::notifyError(row.error);
        spinFor(30);
        EXPECT_TRUE(toolbar()->isDownloadProgressVisisble) << row.name;
        EXPECT_EQ(progress->progress(), overall) << row.name;
        // Only the transfer cancelled by hand is dropped, whichever of the three errors is
        // reported.
        EXPECT_EQ(progress->transferCount(), 1) << row.name;
        EXPECT_FALSE(running->isCancelled()) << row.name;
        // Cancelling the last transfer hides the indicator, so the next row starts with none
        // registered.
        running->cancel();
        ASSERT_TRUE(waitUntil([&] { return !toolbar()->isDownloadProgressVisisble; })) << row.name;
    }
}

TEST_F(GeneralModelTest, TheIndicatorFollowsTheTransfersUntilAllHaveCompleted)
{
    DownloadProgessViewModel* progress = model().downloadProgressModel();
    auto first = platform::Progress::create(4);
    auto second = platform::Progress::create(4);
    progress->registerTransfer(first);
    progress->registerTransfer(second);
    ASSERT_TRUE(waitUntil([&] { return toolbar()->isDownloadProgressVisisble; }));
    // Two transfers of 4 units each give a total of 2, not 8: the aggregate counts one unit per
    // transfer.
    EXPECT_EQ(progress->progress()->totalUnitCount(), 2);

    first->setCompletedUnitCount(4);
    // One of two transfers complete gives 1 of 2 units, 0.5.
    ASSERT_TRUE(waitUntil([&] { return progress->progressvalue() == 0.5; }));
    EXPECT_TRUE(toolbar()->isDownloadProgressVisisble);
    second->setCompletedUnitCount(9);  // past its total: a full bar, no more
    // Once both transfers are done, the indicator hides and the aggregate goes back to value 0 and
    // total 0.
    ASSERT_TRUE(waitUntil([&] { return !toolbar()->isDownloadProgressVisisble; }));
    EXPECT_EQ(progress->progressvalue(), 0);
    EXPECT_EQ(progress->progress()->totalUnitCount(), 0) << "reset";

    // Cancelling stops every registered transfer.
    auto third = platform::Progress::create(4);
    progress->registerTransfer(third);
    // Cancelling on the view model cancels the registered transfer and hides the indicator.
    progress->cancel();
    EXPECT_TRUE(third->isCancelled());
    ASSERT_TRUE(waitUntil([&] { return !toolbar()->isDownloadProgressVisisble; }));
}

}  // namespace
