// The account coordinator of the selected account against the fake Drive: the folder
// history and the Back and Forward availability it drives, placeholder identifiers replaced
// in the history, and the delayed search with its history entry.

#include "tests/app/core/AppCoreFixture.h"

#include "app/chrome/SearchModel.h"
#include "datalayer/Notifications.h"

#include <functional>

using dt::test::Posted;
using dt::test::waitUntil;

namespace {

// Drive's late answer to a listing of `folder` has been handed to the account's coordinator.
// The manager counts the folder as listed once that answer is on its way into the mirror, and
// a listing read from the mirror after that is answered after it.
[[nodiscard]] bool listingAnswerHandled(GDatabaseManager& manager, const QString& folder)
{
    if (!waitUntil([&] { return manager.wasFetched(folder); }, 15000))
        return false;
    // Shared: after a time-out the answer may still come once the test has moved on.
    const auto answered = std::make_shared<bool>(false);
    const bool askedDrive = manager.listFolder(folder, false, [answered](QList<GData>, std::optional<platform::Error>) {
        *answered = true;
    });
    return !askedDrive && waitUntil([&] { return *answered; });
}

// Drive's late answer to the manager's search has been handed to the account's coordinator:
// the search stays ongoing until Drive answers it, and ends in the turn that hands the answer on.
[[nodiscard]] bool searchAnswerHandled(const GDatabaseManager& manager)
{
    return waitUntil([&] { return !manager.ongoingSearchTerm().has_value(); }, 15000);
}

// Rows handed to the page have been sorted and announced.
[[nodiscard]] bool pageSettled()
{
    const CollectionViewPageModel* page = GeneralModel::shared().pageContainerModel()->collectionViewPageModel();
    return waitUntil([&] { return !page->isSorting(); });
}

class CoordinatorModelTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        a = uniqueEmail("a");
        seedAccount(a);
        folderA = addFolder(a, "A");
        folderB = addFolder(a, "B", folderA);
        folderC = addFolder(a, "C", folderA);
        addFile(a, "report", folderC);
        addFile(a, "notes", folderB);
        startModel();
        coordinator = coordinatorOf(a);
        ASSERT_TRUE(coordinator);
        ASSERT_TRUE(waitForListing(*coordinator, "root"));
        names = {{"root", "root"}, {folderA, "A"}, {folderB, "B"}, {folderC, "C"}, {"searching-items", "search"}};
    }

    // Runs one user step and waits for the folder it leads to.
    void step(const std::function<void()>& action)
    {
        action();
        ASSERT_TRUE(coordinator->currentStack);
        ASSERT_TRUE(waitForListing(*coordinator, *coordinator->currentStack));
    }

    QStringList history() const
    {
        QStringList out;
        for (const QString& id : coordinator->currentNavigationStack)
            out << names.value(id, id);
        return out;
    }

    QString current() const { return coordinator->currentStack ? names.value(*coordinator->currentStack) : "none"; }

    QString a, folderA, folderB, folderC;
    QHash<QString, QString> names;
    std::shared_ptr<CoordinatorModel> coordinator;
};

TEST_F(CoordinatorModelTest, HistoryMovesAndButtonAvailability)
{
    enum Op { Root, OpenA, OpenB, OpenC, Back, Forward };
    struct Row {
        const char* name;
        std::vector<Op> ops;
        QStringList history;
        QString current;
        bool backDisabled;
        bool forwardDisabled;
        QStringList shown;
    };
    const std::vector<Row> rows = {
        {"opening after Back cuts the forward history", {Root, OpenA, OpenB, Back, OpenC},
         {"root", "A", "C"}, "C", false, true, {"report"}},
        {"opening an earlier folder keeps the forward history", {Root, OpenA, OpenB, OpenA},
         {"root", "A", "B"}, "A", false, false, {"B", "C"}},
        {"Forward leads back to the kept entry", {Root, OpenA, OpenB, OpenA, Forward},
         {"root", "A", "B"}, "B", false, true, {"notes"}},
        {"Back on the first entry reloads it", {Root, Back},
         {"root"}, "root", true, true, {"A"}},
        {"Forward on the last entry reloads it", {Root, OpenA, Forward},
         {"root", "A"}, "A", false, true, {"B", "C"}},
        {"Back twice reaches the root", {Root, OpenA, OpenB, Back, Back},
         {"root", "A", "B"}, "root", true, false, {"A"}},
    };
    for (const Row& row : rows) {
        coordinator->currentNavigationStack.clear();
        coordinator->currentStack.reset();
        for (Op op : row.ops) {
            step([&] {
                switch (op) {
                case Root: coordinator->navigate(QString("root")); break;
                case OpenA: coordinator->navigate(folderA); break;
                case OpenB: coordinator->navigate(folderB); break;
                case OpenC: coordinator->navigate(folderC); break;
                case Back: coordinator->goBack(); break;
                case Forward: coordinator->goForward(); break;
                }
            });
        }
        EXPECT_EQ(history(), row.history) << row.name;
        EXPECT_EQ(current(), row.current) << row.name;
        EXPECT_EQ(toolbar()->isBackButtonDisabled, row.backDisabled) << row.name;
        EXPECT_EQ(toolbar()->isForwardButtonDisabled, row.forwardDisabled) << row.name;
        EXPECT_EQ(namesShown(), row.shown) << row.name;
        EXPECT_TRUE(page()->checkConsistency()) << row.name;
    }
}

TEST_F(CoordinatorModelTest, EachNavigationPostsTheFolderTitleAndBackMenuListsWhatCameBefore)
{
    Posted titles(AppStrings::KQUpdateWindowTitle);
    step([&] { coordinator->navigate(folderA); });
    step([&] { coordinator->navigate(folderB); });
    ASSERT_FALSE(titles.notifications.isEmpty());
    EXPECT_EQ(titles.notifications.last().object.toString(), "B");

    QStringList back;
    for (const StackForNavigationMenu& row : model().backwardNavigationStack())
        back << row.identifier + "=" + row.name;
    EXPECT_EQ(back, QStringList({"root=Drive Tovra", folderA + "=A"}));
    EXPECT_EQ(coordinator->folderName("Special-Trash-Identifier"), "Trash");
    EXPECT_EQ(coordinator->folderName("shared-with-me"), "Shared With Me");
    EXPECT_EQ(coordinator->folderName("searching-items"), "Searching Google Drive");
    EXPECT_EQ(coordinator->folderName("not-in-the-mirror"), "Drive Tovra");

    // The history menu jumps without changing the history.
    model().goToNavigationStack(QString("root"));
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    EXPECT_EQ(history(), QStringList({"root", "A", "B"}));
    EXPECT_TRUE(model().isRootFolder());
}

TEST_F(CoordinatorModelTest, PlaceholderIdentifiersInTheHistoryBecomeDrives)
{
    auto manager = coordinator->databaseManager;
    manager->setNewFolderDelay(20);
    step([&] { coordinator->navigate(folderA); });
    const QString placeholder = manager->createNewFolder("Fresh", folderA);
    Posted replaced(Notifications::KQSignalProviderDidChangeFolders);
    coordinator->navigate(placeholder);
    ASSERT_TRUE(waitUntil([&] { return !replaced.notifications.isEmpty(); }));
    const QString real = replaced.notifications.first().object.value<QMap<QString, QString>>().value(placeholder);
    ASSERT_FALSE(real.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return coordinator->currentStack == real; }));
    EXPECT_EQ(coordinator->currentNavigationStack, QStringList({"root", folderA, real}));

    step([&] { coordinator->goBack(); });
    step([&] { coordinator->goForward(); });
    EXPECT_EQ(coordinator->currentStack, real);
    EXPECT_EQ(coordinator->folderName(real), "Fresh");

    // A table of another type, or none, changes nothing. Posted on the main thread, each is
    // handled inside post(), as the last one shows.
    const QStringList before = coordinator->currentNavigationStack;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(Notifications::KQSignalProviderDidChangeFolders, QString(folderA));
    center.post(Notifications::KQSignalProviderDidChangeFolders);
    center.post(Notifications::KQSignalProviderDidChangeFolders, QVariantMap{{folderA, 7}});
    EXPECT_EQ(coordinator->currentNavigationStack, before);
    center.post(Notifications::KQSignalProviderDidChangeFolders, QVariantMap{{folderA, "moved"}});
    EXPECT_EQ(coordinator->currentNavigationStack, QStringList({"root", "moved", real}));
}

TEST_F(CoordinatorModelTest, SearchRunsAfterTheDelayAndEndingItReturnsToTheFolder)
{
    addFile(a, "report two", folderB);
    // Longer than the test: the list must empty while the search still waits.
    coordinator->searchTimerToWaitBeforeCloudUpdate = 600;
    step([&] { coordinator->navigate(folderA); });
    SearchModel* search = model().searchModel();

    search->setSearchQuery("r");
    // The first start of a search period empties the list at once.
    EXPECT_TRUE(waitUntil([&] { return page()->items.isEmpty(); }));
    EXPECT_TRUE(coordinator->isSearchTimerActive());
    // Each keystroke starts the delay again, now a short one.
    coordinator->searchTimerToWaitBeforeCloudUpdate = 0.2;
    search->setSearchQuery("re");
    search->setSearchQuery("rep");
    EXPECT_EQ(history(), QStringList({"root", "A", "search"}));
    EXPECT_TRUE(model().isSearching());
    // The folder's two rows stay on show until the emptied list is sorted: wait for the results.
    ASSERT_TRUE(waitUntil([&] {
        QStringList shown = namesShown();
        shown.sort();
        return shown == QStringList({"report", "report two"});
    }));
    EXPECT_EQ(namesShown(), QStringList({"report two", "report"})) << "by lower-case name with extension";
    EXPECT_FALSE(coordinator->isSearchTimerActive());

    // Clearing the field drops the search entry and returns to the folder before it.
    search->setSearchQuery("");
    ASSERT_TRUE(waitForListing(*coordinator, folderA));
    EXPECT_EQ(history(), QStringList({"root", "A"}));
    EXPECT_EQ(namesShown(), QStringList({"B", "C"}));
    EXPECT_TRUE(coordinator->isItFirstTimeInSearch);
}

TEST_F(CoordinatorModelTest, ShortQueriesShowNothingWithoutAskingDrive)
{
    coordinator->searchTimerToWaitBeforeCloudUpdate = 0.01;
    server.clearRequestLog();
    int loadingShown = 0;
    QObject counting;  // ends the connection with the test: the page model outlives it
    QObject::connect(loading(), &LoadingPageModel::changed, &counting, [&] { loadingShown += loading()->isLoading; });
    ASSERT_TRUE(coordinator->isItFirstTimeInSearch);
    model().searchModel()->setSearchQuery("ab");
    // The delay starts with the search period, a turn after the keystroke; its end runs the search.
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isItFirstTimeInSearch && !coordinator->isSearchTimerActive(); }));
    ASSERT_TRUE(waitForListing(*coordinator, "searching-items"));
    // Had the search gone to Drive, the fake would have seen it by the time it is answered.
    ASSERT_TRUE(searchAnswerHandled(*coordinator->databaseManager));
    EXPECT_TRUE(page()->items.isEmpty());
    EXPECT_EQ(loadingShown, 0);
    for (const auto& request : server.requestLog())
        EXPECT_FALSE(request.path.endsWith("/files")) << request.rawQuery.toStdString();
}

TEST_F(CoordinatorModelTest, TypingDuringADriveSearchRerunsItWithTheLatestText)
{
    coordinator->searchTimerToWaitBeforeCloudUpdate = 0.01;
    addFile(a, "annual plan");
    const auto manager = coordinator->databaseManager;
    const QString report = server.childrenOf(a, folderC).value(0);
    ASSERT_FALSE(manager->data(report).has_value()) << "only the first search brings it into the mirror";
    QList<QStringList> reached;  // what the page holds at each change from here on
    QObject recording;           // ends the connection with the test: the page model outlives it
    QObject::connect(page(), &platform::ObservableModel::changed, &recording, [&] { reached << namesShown(); });

    // The first search answers slowly; meanwhile the text changes.
    fakedrive::Fault slow;
    slow.status = 200;
    slow.latencyMs = 400;
    server.injectFault("GET", "/drive/v3/files$", slow);
    model().searchModel()->setSearchQuery("report");
    ASSERT_TRUE(waitUntil([&] { return manager->ongoingSearchTerm().has_value(); }));
    model().searchModel()->setSearchQuery("annual");
    ASSERT_TRUE(waitUntil([&] { return loading()->isLoading; }));
    // The first answer reaches the coordinator in the turn that stores its items.
    ASSERT_TRUE(waitUntil([&] { return manager->data(report).has_value(); }, 15000));
    EXPECT_TRUE(waitUntil([&] { return namesShown() == QStringList{"annual plan"}; }, 15000));
    ASSERT_TRUE(pageSettled());
    EXPECT_EQ(namesShown(), QStringList{"annual plan"});
    for (const QStringList& shown : std::as_const(reached)) {
        EXPECT_FALSE(shown.contains("report"))
            << "the first results are never shown; the page held " << shown.join(", ").toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return !loading()->isLoading; })) << "the loading page goes with the results";
}

}  // namespace

namespace {

TEST_F(CoordinatorModelTest, AnswersThatArriveAfterTheWindowMovedOnAreNotShown)
{
    fakedrive::Fault slow;
    slow.status = 200;
    slow.latencyMs = 400;

    // A folder Drive is slow to list, left for the root before its answer comes.
    server.injectFault("GET", "/drive/v3/files$", slow);
    coordinator->navigate(folderA);
    ASSERT_TRUE(waitUntil([&] { return loading()->isLoading; }));
    coordinator->navigate(QString("root"));
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    ASSERT_TRUE(listingAnswerHandled(*coordinator->databaseManager, folderA));
    ASSERT_TRUE(pageSettled());
    EXPECT_EQ(namesShown(), QStringList{"A"}) << "the folder's late answer";

    // A Drive search still running when the field is cleared.
    server.injectFault("GET", "/drive/v3/files$", slow);
    coordinator->searchTimerToWaitBeforeCloudUpdate = 0.01;
    model().searchModel()->setSearchQuery("report");
    ASSERT_TRUE(waitUntil([&] { return coordinator->databaseManager->ongoingSearchTerm().has_value(); }));
    model().searchModel()->setSearchQuery("");
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    ASSERT_TRUE(searchAnswerHandled(*coordinator->databaseManager));
    ASSERT_TRUE(pageSettled());
    EXPECT_EQ(namesShown(), QStringList{"A"}) << "the search's late answer";
    EXPECT_EQ(history(), QStringList{"root"}) << "searching from the root cut the forward history";
}

}  // namespace

namespace {

// Two accounts with Drive slow to answer the one the user leaves: whatever that account's
// coordinator was waiting for (its root with the Trash's items, a folder, a search) arrives
// while the other account is shown, goes into its own mirror and never reaches the page.
class CoordinatorSwitchTest : public dt::test::app::AppCoreTest {
protected:
    void select(const QString& email)
    {
        UserModel* users = model().userModel();
        for (const User& user : std::as_const(users->users)) {
            if (user.email == email)
                users->setSelectedUser(user);
        }
    }

    int filesRequestsOf(const QString& email) const
    {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.account == email && entry.path.endsWith("/files");
        return count;
    }
};

TEST_F(CoordinatorSwitchTest, LateAnswersOfAnAccountTheUserLeftNeverReachThePage)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    seedAccount(b);
    addFile(a, "a file");
    const QString bFile = addFile(b, "b report");
    server.addFile(b, {{"name", "b trashed"}, {"mimeType", "text/plain"}, {"parents", QJsonArray{"root"}}, {"trashed", true}});
    const QString bFolder = addFolder(b, "b folder");
    addFile(b, "b notes", bFolder);
    startModel();
    ASSERT_TRUE(waitForListing(*coordinatorOf(a), "root"));
    ASSERT_EQ(namesShown(), QStringList{"a file"});

    QList<QStringList> reached;  // what the page model holds at each change from here on
    QObject::connect(page(), &platform::ObservableModel::changed, page(), [&] { reached << namesShown(); });
    fakedrive::Fault slow;
    slow.status = 200;
    slow.latencyMs = 800;

    struct Row {
        const char* name;
        std::function<void(CoordinatorModel& coordinator)> askSlowly;  // with `b` shown
        std::function<bool(GDatabaseManager& manager)> answerHandled;  // of `b`
    };
    const std::vector<Row> rows{
        {"root listing", [](CoordinatorModel&) {},
         [](GDatabaseManager& manager) { return listingAnswerHandled(manager, "root"); }},
        {"search",
         [](CoordinatorModel& coordinator) {
             coordinator.searchTimerToWaitBeforeCloudUpdate = 0.01;
             model().searchModel()->setSearchQuery("report");
         },
         [](GDatabaseManager& manager) { return searchAnswerHandled(manager); }},
        {"folder listing", [&](CoordinatorModel& coordinator) { coordinator.navigate(bFolder); },
         [&](GDatabaseManager& manager) { return listingAnswerHandled(manager, bFolder); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = filesRequestsOf(b);
        std::shared_ptr<CoordinatorModel> coordinator;
        if (std::string(row.name) == "root listing") {
            server.injectFault("GET", "/drive/v3/files$", slow);
            select(b);
        } else {
            select(b);
            coordinator = coordinatorOf(b);
            ASSERT_TRUE(waitForListing(*coordinator, "root"));
            server.injectFault("GET", "/drive/v3/files$", slow);
            row.askSlowly(*coordinator);
        }
        ASSERT_TRUE(waitUntil([&] { return filesRequestsOf(b) > before; }));
        reached.clear();
        select(a);
        ASSERT_TRUE(waitUntil([&] {
            return coordinatorOf(a)->currentStack == QString("root") && namesShown() == QStringList{"a file"};
        }));
        ASSERT_TRUE(row.answerHandled(*coordinatorOf(b)->databaseManager));
        ASSERT_TRUE(pageSettled());
        EXPECT_EQ(namesShown(), QStringList{"a file"});
        for (const QStringList& shown : std::as_const(reached)) {
            for (const QString& name : shown)
                EXPECT_FALSE(name.startsWith("b ")) << "the page held " << shown.join(", ").toStdString();
        }
        model().searchModel()->setSearchQuery("");
    }
    EXPECT_EQ(coordinatorOf(b)->databaseManager->dataFilename(bFile), "b report") << "the answers are in b's mirror";
    EXPECT_EQ(coordinatorOf(b)->databaseManager->filterData(bFolder, false).size(), 1);
}

}  // namespace
