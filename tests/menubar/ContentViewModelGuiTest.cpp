// The popover model against the fake Drive with accounts signed in for real: the start-up
// selection and its three lists, selection changes and account re-reads, the orders of the
// lists and of the search, the popover search's delay and catch-up, answers for an account
// the user has left, the quick-search back end and opening an item in the browser.

#include "tests/menubar/MenuBarFixture.h"

#include "app/shared/IconDocumentBuilder.h"
#include "menubar/ContentViewModel.h"
#include "menubar/GeneralModel.h"
#include "menubar/MenuBarStrings.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

using dt::test::spinFor;
using dt::test::waitUntil;
using menubar::ContentViewModel;
using menubar::GeneralModel;

namespace {

// Collects each row's filenameNoExt in row order, so comparing the result checks both which names
// are listed and their order.
QStringList namesOf(const QList<KQProviderItem>& rows)
{
    QStringList names;
    for (const KQProviderItem& row : rows)
        names << row.filenameNoExt;
    return names;
}

// Gives an empty QString when nothing is selected, so tests can compare against an e-mail without
// first checking for a selected user.
QString selectedEmail(const ContentViewModel& model)
{
    return model.selectedUser() ? model.selectedUser()->email : QString();
}

// True only when none of the three list loads is running. It says nothing about whether the lists
// hold any rows.
bool listsIdle(const ContentViewModel& model)
{
    return !model.recentIsUpdating() && !model.starredIsUpdating() && !model.sharedIsUpdating();
}

// Drive metadata that gives a file one owner. addLists uses it so the shared file belongs to
// another address.
QJsonObject ownedBy(const QString& email)
{
    return QJsonObject{{"owners", QJsonArray{QJsonObject{{"emailAddress", email}}}}};
}

class ContentViewModelTest : public dt::test::menubar::MenuBarTest {
protected:
    // The store the model's selection is written to and read back from by these tests.
    static platform::UserDefaults& standard() { return platform::UserDefaults::standard(); }
    static QString selectedUserKey() { return QString::fromLatin1(menubar::MenuBarStrings::kSelectedUserKey); }

    // Recent, Starred and Shared files of `email`, named after it.
    void addLists(const QString& email, const QString& tag)
    {
        // The third argument is in the same unit as weeksAgo below, and a smaller value is more
        // recent. The starred and shared files are still recent enough to show in Recent, which is
        // why expectListsOf only checks that Recent contains the recent file.
        addFile(email, tag + " recent", 5);
        addFile(email, tag + " starred", 50, QJsonObject{{"starred", true}});
        addFile(email, tag + " shared", 60, ownedBy("someone-else@example.com"));
    }

    // Waits for the three lists of a model just made or just switched.
    static bool waitForLists(const ContentViewModel& model)
    {
        // Idle alone is not enough: right after a switch the lists are cleared and may not have
        // started loading. Every account set up with addLists has a recent file, so a non-empty
        // Recent marks a finished load.
        return waitUntil([&] { return listsIdle(model) && !model.dataRecent().isEmpty(); });
    }

    // Recent is checked with contains because the starred and shared files can also appear there.
    // Starred and Shared must each hold exactly the one file. `row` labels any failure.
    void expectListsOf(const ContentViewModel& model, const QString& tag, const char* row)
    {
        EXPECT_TRUE(namesOf(model.dataRecent()).contains(tag + " recent")) << row;
        EXPECT_EQ(namesOf(model.dataStarred()), QStringList{tag + " starred"}) << row;
        EXPECT_EQ(namesOf(model.dataShared()), QStringList{tag + " shared"}) << row;
    }
};

// Each row saves a value before building fresh models, because the selection is read when the
// model is constructed.
TEST_F(ContentViewModelTest, StartUpSelectsTheSavedAccountElseTheFirstAndLoadsItsListsOnce)
{
    {
        GeneralModel general;
        ContentViewModel model(&general);
        // Gives the event loop time in which any load would have begun, so the empty request log
        // below means something.
        spinFor(200);
        EXPECT_TRUE(model.users().isEmpty()) << "no account";
        EXPECT_FALSE(model.selectedUser());
        EXPECT_TRUE(listsIdle(model));
        EXPECT_TRUE(model.dataRecent().isEmpty() && model.dataStarred().isEmpty() && model.dataShared().isEmpty());
        EXPECT_TRUE(server.requestLog().isEmpty()) << "nothing loads";
    }

    // b is seeded before a, yet the fallback rows expect a. The "first" account is therefore not
    // simply the order of seeding.
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(b);
    seedAccount(a);
    addLists(a, "A");
    addLists(b, "B");

    struct Row {
        const char* name;
        QVariant saved;  // invalid: nothing saved
        QString selected;
        QString tag;
    };
    const std::vector<Row> rows = {
        {"a saved account still signed in", b, b, "B"},
        {"nothing saved selects the first", QVariant(), a, "A"},
        {"a saved account no longer signed in", uniqueEmail("gone"), a, "A"},
        {"a saved value that is no text", 42, a, "A"},
    };
    for (const Row& row : rows) {
        // Written before the models exist, since only start-up reads it.
        standard().setValue(selectedUserKey(), row.saved);
        // Clears the log so the per-list counts below cover this row's model only.
        server.clearRequestLog();
        GeneralModel general;
        ContentViewModel model(&general);
        EXPECT_EQ(model.users().size(), 2) << row.name;
        EXPECT_EQ(selectedEmail(model), row.selected) << row.name;
        // Checked before the event loop runs, so the three loads must start inside the
        // constructor.
        EXPECT_TRUE(model.recentIsUpdating() && model.starredIsUpdating() && model.sharedIsUpdating())
            << row.name << ": fetching from the start";
        ASSERT_TRUE(waitForLists(model)) << row.name;
        // The extra spin lets any duplicate request arrive before the counts are taken.
        spinFor(100);
        expectListsOf(model, row.tag, row.name);
        for (const Request kind : {Request::recent, Request::starred, Request::shared})
            EXPECT_EQ(requests(kind, row.selected), 1) << row.name << ": each list once";
        // The selection is written back even when it came from the fallback, replacing an unknown
        // address or a non-text value.
        EXPECT_EQ(standard().string(selectedUserKey()), row.selected) << row.name;
        ASSERT_TRUE(general.userModel()->selectedUser()) << row.name;
        EXPECT_EQ(general.userModel()->selectedUser()->email, row.selected) << row.name << ": the account model follows";
    }
}

TEST_F(ContentViewModelTest, OnlyAnotherAccountOrAReReadReloadsTheLists)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    seedAccount(b);
    addLists(a, "A");
    addLists(b, "B");
    GeneralModel general;
    ContentViewModel model(&general);
    ASSERT_TRUE(waitForLists(model));
    ASSERT_EQ(selectedEmail(model), a);

    int recentChanges = 0;
    // Counts list changes, to prove that re-selecting the current account emits nothing.
    QObject::connect(&model, &ContentViewModel::dataRecentChanged, &model, [&] { ++recentChanges; });
    server.clearRequestLog();
    // users().first() is a, which is already selected.
    model.setSelectedUser(model.users().first());
    spinFor(200);
    EXPECT_EQ(recentChanges, 0) << "the same account again changes nothing";
    EXPECT_TRUE(server.requestLog().isEmpty());
    expectListsOf(model, "A", "same account");

    model.setSelectedUser(model.users().last());
    // Checked without spinning the event loop, so setSelectedUser must clear the lists
    // synchronously.
    EXPECT_TRUE(model.dataRecent().isEmpty() && model.dataStarred().isEmpty() && model.dataShared().isEmpty())
        << "another account clears the lists at once";
    ASSERT_TRUE(waitForLists(model));
    expectListsOf(model, "B", "another account");
    EXPECT_EQ(standard().string(selectedUserKey()), b);
    EXPECT_EQ(requests(Request::recent, b), 1);

    // A re-read gives every account a new identifier; the selection is found again by e-mail.
    const QUuid before = model.selectedUser()->id;
    server.clearRequestLog();
    // The same re-read the program runs when accounts change. The e-mails stay the same but the
    // identifiers change.
    general.userModel()->loadUsers();
    // Waits for the new identifier, because the e-mail alone cannot show that the re-read has
    // reached the model.
    ASSERT_TRUE(waitUntil([&] { return model.selectedUser() && model.selectedUser()->id != before; }));
    ASSERT_TRUE(waitForLists(model));
    EXPECT_EQ(selectedEmail(model), b);
    expectListsOf(model, "B", "re-read");
    for (const Request kind : {Request::recent, Request::starred, Request::shared})
        EXPECT_EQ(requests(kind, b), 1) << "a re-read reloads";
    // The model's account list must equal the account model's after the re-read.
    EXPECT_EQ(model.users(), general.userModel()->users);
}

TEST_F(ContentViewModelTest, ListsAreNewestOpenedFirstAndSearchesZToAWithNamesUnchanged)
{
    const QString a = uniqueEmail("a");
    seedAccount(a);
    // Markup, quotes, a BEL character and a tab must all come through untouched, as must the
    // 10000-character name below.
    const QString markup = "<b>Bold</b> & \"quoted\"\x07\t";
    const QString longName = QString(10000, QChar(u'x'));
    // By age, the expected Recent order is Newest (1), the two ties (10), markup (20), longName
    // (25) and Older (30).
    addFile(a, "Older", 30);
    addFile(a, "Tie one", 10);
    addFile(a, "Newest", 1);
    addFile(a, "Tie two", 10);
    addFile(a, markup, 20);
    addFile(a, longName, 25);
    // Viewed too long ago for Recent; found by the search.
    const int weeksAgo = 3 * 7 * 24 * 60;
    for (const char* name : {"alpha report", "Zulu report", "same report", "mike report", "Same report"})
        addFile(a, name, weeksAgo);

    GeneralModel general;
    ContentViewModel model(&general);
    ASSERT_TRUE(waitForLists(model));

    // Drive's own order of an answer, for the names that tie.
    auto manager = model.selectedUserAccount()->databaseManager;
    // Runs a list request and waits for its answer. The completion posts the names to the model's
    // thread with invokeMethod before setting `names`, so the wait loop reads the value on the
    // thread that polls it.
    auto driveOrder = [&](auto request) {
        std::optional<QStringList> names;
        request([&](QList<GData> items) {
            QStringList answer;
            for (const GData& item : items)
                answer << item.filename;
            // `answer` is captured by value because the posted call runs after this completion has
            // returned.
            QMetaObject::invokeMethod(&model, [&, answer] { names = answer; });
        });
        EXPECT_TRUE(waitUntil([&] { return names.has_value(); }));
        return names.value_or(QStringList());
    };
    const QStringList ties =
        driveOrder([&](GDatabaseManager::ListCompletion done) { manager->widgetListForRecent(done); })
            .filter(QRegularExpression("^Tie "));
    // Only the two names that differ by case alone. Their relative order in Drive's answer is what
    // the model must keep.
    const QStringList sameNames =
        driveOrder([&](GDatabaseManager::ListCompletion done) { manager->widgetListForSearch("report", done); })
            .filter(QRegularExpression("^[sS]ame report$"));
    ASSERT_EQ(ties.size(), 2);
    const QStringList expected = QStringList{"Newest"} + ties + QStringList{markup, longName, "Older"};
    EXPECT_EQ(namesOf(model.dataRecent()), expected) << "newest first, ties in Drive's order, names as Drive holds them";

    // A short delay keeps the test quick.
    model.searchTimerToWaitBeforeCloudUpdate = 0.02;
    model.searchTermMenubar = "report";
    model.restartMenubarSearchTimer();
    // Waits for both rows and an idle search, so a partly updated state is never checked.
    ASSERT_TRUE(waitUntil([&] { return !model.dataSearched().isEmpty() && !model.searchIsUpdating(); }));
    // Names equal but for case keep the order of Drive's answer.
    const QStringList searched = namesOf(model.dataSearched());
    // Z to A on the lower-cased name: "zulu report", then the two "same report" names tied, then
    // "mike report", then "alpha report". The tie keeps Drive's order.
    ASSERT_EQ(searched.size(), 5);
    EXPECT_EQ(searched.first(), "Zulu report");
    ASSERT_EQ(sameNames.size(), 2);
    EXPECT_EQ(searched.mid(1, 2), sameNames);
    EXPECT_EQ(searched.mid(3), QStringList({"mike report", "alpha report"}));
    // The quick search's items are built from the same rows, so they must follow the popover's
    // order.
    const QList<QuickSearchItem> items = ContentViewModel::quickSearchItems(model.dataSearched());
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[1].title, searched[1]) << "the quick search lists the same order";
}

// Uses the model's static ordering functions alone, with no fixture or accounts.
TEST(ContentViewModelOrderTest, LargeAnswersKeepEveryRowInAStableOrder)
{
    // Many ties and long cycles of moves: every row must arrive once, in the order a plain
    // stable sort of the records gives.
    QList<GData> records;
    // (i * 7919) % 97 gives at most 97 names, so about 20 records share each name. The time offset
    // % 89 gives at most 89 instants. For example, i = 1 gives "Name 62" and 1'700'000'065
    // seconds.
    for (int i = 0; i < 2000; ++i) {
        GData data;
        data.identifier = QString::number(i);
        data.filename = QString("Name %1").arg((i * 7919) % 97);
        data.mimeType = "text/plain";
        data.lastOpened = QDateTime::fromSecsSinceEpoch(1'700'000'000 + (i * 104729) % 89, Qt::UTC);
        records << data;
    }
    // The reference: a std::stable_sort of a copy with the given "greater" comparator, read back
    // as identifiers. Equal keys keep their input order.
    auto expected = [&](auto greater) {
        QList<GData> sorted = records;
        std::stable_sort(sorted.begin(), sorted.end(), greater);
        QStringList ids;
        for (const GData& data : std::as_const(sorted))
            ids << data.identifier;
        return ids;
    };
    auto idsOf = [](const QList<KQProviderItem>& rows) {
        QStringList ids;
        for (const KQProviderItem& row : rows)
            ids << row.itemIdentifier;
        return ids;
    };
    // Compares the lower-cased names that KQProviderItem derives, descending, which is the key
    // rowsByNameDescending is expected to use.
    const QStringList byName = expected([](const GData& a, const GData& b) {
        return KQProviderItem(a).filenamelowercase > KQProviderItem(b).filenamelowercase;
    });
    EXPECT_EQ(idsOf(ContentViewModel::rowsByNameDescending(records)), byName);
    QStringList itemIds;
    // Each quick-search item must carry its own row: the KQProviderItem behind representedObject
    // has the same identifier as the item.
    for (const QuickSearchItem& item : ContentViewModel::quickSearchItems(ContentViewModel::searchAnswer(records))) {
        ASSERT_EQ(static_cast<const KQProviderItem*>(item.representedObject.constData())->itemIdentifier, item.id);
        itemIds << item.id;
    }
    EXPECT_EQ(itemIds, byName) << "the quick search's items, each with its own row";
    // Newest opened first. Equal times keep their input order.
    EXPECT_EQ(idsOf(ContentViewModel::rowsByLastOpened(records)),
              expected([](const GData& a, const GData& b) { return a.lastOpened > b.lastOpened; }));
    EXPECT_TRUE(ContentViewModel::rowsByNameDescending({}).isEmpty());
}

TEST_F(ContentViewModelTest, SearchNeedsThreeCharactersWaitsForTheLastKeystrokeAndCatchesUp)
{
    const QString a = uniqueEmail("a");
    seedAccount(a);
    addFile(a, "alpha report", 5);
    addFile(a, "alpha plan", 6);
    addFile(a, "alps trip", 7);
    GeneralModel general;
    ContentViewModel model(&general);
    ASSERT_TRUE(waitForLists(model));
    model.searchTimerToWaitBeforeCloudUpdate = 0.05;

    // Under three user-perceived characters nothing reaches Drive.
    for (const QString& term : {QString(), QString("al"), QString("e\u0301a"), QString("  ")}) {
        server.clearRequestLog();
        model.searchTermMenubar = term;
        model.restartMenubarSearchTimer();
        spinFor(200);
        EXPECT_EQ(requests(Request::search), 0) << term.toStdString();
        EXPECT_TRUE(model.dataSearched().isEmpty()) << term.toStdString();
        EXPECT_FALSE(model.searchIsUpdating()) << term.toStdString();
    }

    // A burst of keystrokes: one request, after the delay, for the last term.
    server.clearRequestLog();
    // Typed faster than the delay: on a loaded machine any wait between them might outlast it.
    for (const char* term : {"alp", "alph", "alpha"}) {
        model.searchTermMenubar = term;
        model.restartMenubarSearchTimer();
    }
    // Checked before the event loop runs, so the timer cannot have fired yet.
    EXPECT_EQ(requests(Request::search), 0) << "still waiting";
    ASSERT_TRUE(waitUntil([&] { return !model.dataSearched().isEmpty() && !model.searchIsUpdating(); }));
    EXPECT_EQ(searchedTerms(), QStringList{"alpha"});
    // "alps trip" does not contain "alpha". The other two are listed Z to A, since "r" sorts after
    // "p".
    EXPECT_EQ(namesOf(model.dataSearched()), QStringList({"alpha report", "alpha plan"}));

    // A character typed while a slow search runs is searched as soon as that one ends, and
    // the older term's results never show.
    server.clearRequestLog();
    // Slows Drive's answers to files requests by 800 ms with a successful status.
    fakedrive::Fault slow;
    slow.status = 200;
    slow.latencyMs = 800;
    server.injectFault("GET", "files$", slow);
    // Records every list the popover publishes, to prove the "alps" answer never appears.
    QList<QStringList> shown;
    QObject::connect(&model, &ContentViewModel::dataSearchedChanged, &model,
                     [&] { shown << namesOf(model.dataSearched()); });
    model.searchTermMenubar = "alps";
    model.restartMenubarSearchTimer();
    // The second term is typed only once the first search is in flight.
    ASSERT_TRUE(waitUntil([&] { return model.searchIsUpdating(); }));
    model.searchTermMenubar = "alpha";
    model.restartMenubarSearchTimer();
    // Long enough for the delay to pass while the slowed "alps" search is still running.
    spinFor(200);
    EXPECT_EQ(searchedTerms(), QStringList{"alps"}) << "one search at a time";
    ASSERT_TRUE(waitUntil([&] { return searchedTerms().size() == 2 && !model.searchIsUpdating(); }));
    EXPECT_EQ(searchedTerms(), QStringList({"alps", "alpha"}));
    EXPECT_EQ(namesOf(model.dataSearched()), QStringList({"alpha report", "alpha plan"}));
    EXPECT_FALSE(shown.contains(QStringList{"alps trip"})) << "the older term's answer is never shown";
}

TEST_F(ContentViewModelTest, AnAccountSwitchDuringASlowLoadShowsOnlyTheNewAccountsFiles)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    seedAccount(b);
    addLists(a, "A");
    addLists(b, "B");
    // The first account's three lists are slow to come.
    fakedrive::Fault slow;
    slow.status = 200;
    slow.latencyMs = 1000;
    slow.count = 3;
    server.injectFault("GET", "files$", slow);

    GeneralModel general;
    ContentViewModel model(&general);
    ASSERT_EQ(selectedEmail(model), a);
    // The running load is confirmed to have reached Drive before the reload is asked for.
    ASSERT_TRUE(waitUntil([&] { return requests(Request::recent, a) == 1; }));
    // A reload for the same account while its load is still running. No second request may go out.
    model.loadRecent();
    spinFor(50);
    EXPECT_EQ(requests(Request::recent, a), 1) << "the same account's reload waits for the running load";

    QList<QStringList> shown;
    // Records every Recent list shown from the switch onward.
    QObject::connect(&model, &ContentViewModel::dataRecentChanged, &model,
                     [&] { shown << namesOf(model.dataRecent()); });
    // users().last() is b.
    model.setSelectedUser(model.users().last());
    ASSERT_TRUE(waitForLists(model));
    EXPECT_EQ(requests(Request::recent, b), 1) << "the new account's loads start while the old ones run";
    expectListsOf(model, "B", "before the old answers");
    // The old account's answers arrive now and are dropped.
    spinFor(1300);
    expectListsOf(model, "B", "after the old answers");
    EXPECT_TRUE(listsIdle(model));
    for (const QStringList& names : std::as_const(shown))
        EXPECT_FALSE(names.contains("A recent")) << "the old account's files never show";
}

TEST_F(ContentViewModelTest, AnAccountSwitchSearchesTheNewAccountForTheTermOnShow)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    seedAccount(b);
    addFile(a, "alpha of A", 5);
    addFile(b, "alpha of B", 5);
    GeneralModel general;
    ContentViewModel model(&general);
    ASSERT_EQ(selectedEmail(model), a);
    model.searchTimerToWaitBeforeCloudUpdate = 0.05;
    model.searchTermMenubar = "alpha";
    model.restartMenubarSearchTimer();
    ASSERT_TRUE(waitUntil([&] { return namesOf(model.dataSearched()) == QStringList{"alpha of A"}; }));

    struct Row {
        const char* what;
        bool slowSearch;  // the switch comes while the previous account's search still runs
    };
    // Each row switches from whichever account is selected to the other one.
    for (const Row row : {Row{"after the search ended", false}, Row{"while a search runs", true}}) {
        SCOPED_TRACE(row.what);
        const QString from = selectedEmail(model);
        const QString to = from == a ? b : a;
        server.clearRequestLog();
        // Starts a slowed search for "alph", then changes the term to "alpha" without restarting
        // the timer. The term on show at the switch is therefore "alpha", with an "alph" search
        // still running.
        if (row.slowSearch) {
            fakedrive::Fault slow;
            slow.status = 200;
            slow.latencyMs = 600;
            server.injectFault("GET", "files$", slow);
            model.searchTermMenubar = "alph";
            model.restartMenubarSearchTimer();
            ASSERT_TRUE(waitUntil([&] { return model.searchIsUpdating(); }));
            model.searchTermMenubar = "alpha";
        }
        QList<QStringList> shown;
        // Kept so it can be disconnected at the end of the row. The lambda refers to `shown`,
        // which lives only for this iteration.
        const auto connection = QObject::connect(&model, &ContentViewModel::dataSearchedChanged, &model,
                                                 [&] { shown << namesOf(model.dataSearched()); });
        model.setSelectedUser(*std::find_if(model.users().begin(), model.users().end(),
                                            [&](const User& user) { return user.email == to; }));
        // Checked before the event loop runs, so the switch clears the results synchronously.
        EXPECT_TRUE(model.dataSearched().isEmpty()) << "the previous account's results go at once";
        const QString expected = to == a ? "alpha of A" : "alpha of B";
        ASSERT_TRUE(waitUntil([&] { return namesOf(model.dataSearched()) == QStringList{expected}; }));
        EXPECT_TRUE(waitUntil([&] { return !model.searchIsUpdating(); }));
        // Exactly one search, for the new account, using the term on show.
        EXPECT_EQ(requests(Request::search, to), 1);
        for (const QStringList& names : std::as_const(shown))
            EXPECT_FALSE(names.contains(to == a ? "alpha of B" : "alpha of A")) << "the other account's files never show";
        QObject::disconnect(connection);
        // Removes the slow fault so it cannot affect the next row.
        server.clearFaults();
    }
}

TEST_F(ContentViewModelTest, AFirstAccountAddedWhileRunningFillsTheLists)
{
    GeneralModel general;
    ContentViewModel model(&general);
    spinFor(50);
    ASSERT_TRUE(model.users().isEmpty());

    const QString a = uniqueEmail("a");
    seedAccount(a);
    addLists(a, "A");
    // As the program does when the main application reports a new account.
    general.userModel()->loadUsers();
    // The model selects the new account once the re-read reaches it.
    ASSERT_TRUE(waitUntil([&] { return selectedEmail(model) == a; }));
    ASSERT_TRUE(waitForLists(model));
    expectListsOf(model, "A", "the first account");
}

TEST_F(ContentViewModelTest, QuickSearchAnswersOnceOnTheMainThreadWithTheRows)
{
    const QString a = uniqueEmail("a");
    seedAccount(a);
    const QString report = addFile(a, "alpha report", 5);
    const QString doc = addFile(a, "alpha notes", 6, QJsonObject{{"mimeType", "application/vnd.google-apps.document"}});
    GeneralModel general;
    ContentViewModel model(&general);
    ASSERT_TRUE(waitForLists(model));
    // Built with no GeneralModel, so it has no accounts.
    ContentViewModel withoutAccounts(nullptr);

    struct Short {
        const char* name;
        ContentViewModel* model;
        std::optional<QString> term;
    };
    // Each row must be answered with no items, no error and no request to Drive.
    const std::vector<Short> shortRows = {
        {"no term", &model, std::nullopt},
        {"two characters", &model, QString("al")},
        {"no account", &withoutAccounts, QString("alpha")},
    };
    server.clearRequestLog();
    for (const Short& row : shortRows) {
        int calls = 0;
        row.model->quickSearch(row.term, [&](QList<QuickSearchItem> items, QuickSearchErrorType error) {
            ++calls;
            EXPECT_TRUE(items.isEmpty()) << row.name;
            EXPECT_EQ(error, QuickSearchErrorType::none) << row.name;
        });
        // Counted before the event loop runs, so these cases are answered synchronously.
        EXPECT_EQ(calls, 1) << row.name << ": answered at once";
    }
    EXPECT_EQ(requests(Request::search), 0);

    int calls = 0;
    QThread* thread = nullptr;
    QList<QuickSearchItem> found;
    model.quickSearch(QString("alpha"), [&](QList<QuickSearchItem> items, QuickSearchErrorType error) {
        ++calls;
        thread = QThread::currentThread();
        found = items;
        EXPECT_EQ(error, QuickSearchErrorType::none);
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // The spin after the first call gives a second call time to show.
    spinFor(200);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread, qApp->thread());
    ASSERT_EQ(found.size(), 2);
    // Z to A: "alpha report" comes before "alpha notes".
    EXPECT_EQ(found[0].id, report) << "Z to A";
    EXPECT_EQ(found[0].title, "alpha report");
    EXPECT_EQ(found[1].id, doc);
    EXPECT_EQ(found[1].title, "alpha notes");
    for (const QuickSearchItem& item : std::as_const(found)) {
        EXPECT_FALSE(item.image.isNull()) << item.title.toStdString();
        // The represented object must hold a KQProviderItem for the cast below to be valid.
        ASSERT_EQ(item.representedObject.metaType(), QMetaType::fromType<KQProviderItem>());
        EXPECT_EQ(static_cast<const KQProviderItem*>(item.representedObject.constData())->itemIdentifier, item.id);
    }
    EXPECT_EQ(requests(Request::search), 1);
    // The quick search must leave the popover's search results and busy flag as they were.
    EXPECT_TRUE(model.dataSearched().isEmpty() && !model.searchIsUpdating()) << "the popover's search is untouched";

    // Offline the account answers an empty list, still with `none` and still once.
    setOnline(false);
    calls = 0;
    // Pre-filled with a stale item, so an empty answer is seen to overwrite it.
    found = {QuickSearchItem{"stale", "stale", {}, {}}};
    model.quickSearch(QString("alpha"), [&](QList<QuickSearchItem> items, QuickSearchErrorType error) {
        ++calls;
        found = items;
        EXPECT_EQ(error, QuickSearchErrorType::none);
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    spinFor(50);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(found.isEmpty());
    // Still one: offline, no search reached the fake server.
    EXPECT_EQ(requests(Request::search), 1);
}

TEST_F(ContentViewModelTest, OpenItemOpensTheDocsPageInThePreferredBrowser)
{
    // A browser whose program appends each address it is given to its log.
    const QString data = config.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data + "/applications"));
    // Points XDG_DATA_HOME at the test's folder, so the .desktop entry written below is found
    // among the applications.
    qputenv("XDG_DATA_HOME", data.toUtf8());
    const QString script = config.filePath("browser.sh");
    const QString log = config.filePath("browser.log");
    {
        QFile program(script);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The fake browser appends its first argument to the log, one line per call.
        program.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(log).toUtf8());
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(data + "/applications/dt-test-menubar-browser.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // %u passes the address as the program's first argument.
        entry.write(QString("[Desktop Entry]\nType=Application\nName=Browser\nExec=%1 %u\n").arg(script).toUtf8());
    }
    // The preferred browser is named by its .desktop file in the shared settings.
    platform::UserDefaults::shared().setString(SettingsKeys::kWebBrowser, "dt-test-menubar-browser.desktop");
    // Returns the logged addresses, or an empty list while the log does not exist yet.
    auto received = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };

    ContentViewModel model(nullptr);
    model.openItem(QString());
    model.openItem("1a&b=c#d");
    // A longer wait, since a separate process has to start and write the log.
    ASSERT_TRUE(waitUntil([&] { return !received().isEmpty(); }, 15000));
    // Gives a second address, such as one from the empty identifier, time to appear before the log
    // is compared.
    spinFor(300);
    // The identifier's "&", "=" and "#" are percent-encoded as %26, %3D and %23, so it stays one
    // query value.
    EXPECT_EQ(received(), QStringList{"https://docs.google.com/open?id=1a%26b%3Dc%23d"})
        << "the identifier stays one query value; an empty one opens nothing";
}

}  // namespace
