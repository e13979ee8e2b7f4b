// The quick-search model against a host whose search answers when the test says so.

#include "menubar/quicksearch/DTQuickSearchContentViewModel.h"

#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using dt::test::spinFor;
using dt::test::waitUntil;

// Builds one item per id, titled "title of " plus the id, with an empty icon and payload; order
// and duplicates of `ids` are kept, so tests can feed duplicated ids.
QList<QuickSearchItem> itemsOf(const QStringList& ids)
{
    QList<QuickSearchItem> items;
    for (const QString& id : ids)
        items.append({id, "title of " + id, {}, {}});
    return items;
}

// Reduces items to their ids in order, so a whole result list compares as one QStringList.
QStringList idsOf(const QList<QuickSearchItem>& items)
{
    QStringList ids;
    for (const auto& item : items)
        ids << item.id;
    return ids;
}

// Each test owns a model whose search function never answers by itself: every call is recorded in
// `searches` with its completion, and the test calls `done` when it chooses, which puts the timing
// of every answer under the test's control.
class QuickSearchModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A debounce of 0.05 s keeps the waits short; a test that needs slack sets its own.
        model.setSearchTimerToWaitBeforeCloudUpdate(delaySeconds);
        model.setSearchFunction([this](std::optional<QString> term, DTQuickSearchContentViewModel::SearchCompletion done) {
            // An absent term is recorded as an empty string, and the completion is moved into the
            // record, so only the recorded copy can answer.
            searches.push_back({term.value_or(QString()), std::move(done)});
        });
        // Counts every `changed` emission; tests reset `published` before the steps they measure.
        QObject::connect(&model, &DTQuickSearchContentViewModel::changed, [this] { ++published; });
    }

    // What the search field does on each change.
    void type(const QString& term)
    {
        model.setSearchTerm(term);
        // Each call restarts the debounce, so a run of quick calls leaves a single pending timer,
        // as the keystroke test checks.
        model.restartSearchTimer();
    }

    // Types `term`, lets the debounce fire and answers its search with `ids`.
    void searchAndAnswer(const QString& term, const QStringList& ids,
                         QuickSearchErrorType error = QuickSearchErrorType::none)
    {
        // Counting before typing lets the wait detect exactly one new search even while earlier
        // ones stay recorded.
        const size_t before = searches.size();
        type(term);
        ASSERT_TRUE(waitUntil([&] { return searches.size() == before + 1; }));
        // If the wait fails, the assertion returns from this helper alone, so `searches.back()` is
        // never reached on a list without the new search.
        searches.back().done(itemsOf(ids), error);
    }

    // The collapsed state tests take as "nothing shown": no items, list hidden, the small window
    // height and no selection.
    void expectNoResults()
    {
        EXPECT_TRUE(model.items().isEmpty());
        EXPECT_FALSE(model.isResultShown());
        EXPECT_EQ(model.windowHeight(), 28.0);
        EXPECT_FALSE(model.selectedItem());
    }

    // One call of the search function: the term it was given and the completion that answers it.
    struct Search {
        QString term;
        DTQuickSearchContentViewModel::SearchCompletion done;
    };

    // Waits are built from this, e.g. `spinFor(int(delaySeconds * 3000))` spins 150 ms, three
    // delays.
    static constexpr double delaySeconds = 0.05;
    DTQuickSearchContentViewModel model;
    std::vector<Search> searches;
    int published = 0;
};

// Items with the same id compare equal and hash alike under both qHash and std::hash even when
// title and payload differ; a different id alone makes them unequal.
TEST(QuickSearchItemTest, EqualityAndHashFollowTheIdAlone)
{
    const QuickSearchItem a{"1", "one", QIcon(), QVariant(1)};
    const QuickSearchItem sameId{"1", "other", QIcon(), QVariant("x")};
    const QuickSearchItem otherId{"2", "one", QIcon(), QVariant(1)};
    EXPECT_EQ(a, sameId);
    EXPECT_EQ(qHash(a), qHash(sameId));
    EXPECT_EQ(std::hash<QuickSearchItem>()(a), std::hash<QuickSearchItem>()(sameId));
    EXPECT_FALSE(a == otherId);
}

TEST_F(QuickSearchModelTest, QuickKeystrokesRunOneSearchAfterTheLastOne)
{
    // The last key comes 0.6 s after the one before: the search comes no sooner than the delay
    // after the last key, where the earlier key's delay would have ended 0.4 s after it. A
    // stall only makes the wait longer. A delay of a second leaves room for the stalls of a
    // loaded machine before the last key where the fixture's 50 ms would leave none.
    const double delay = 1.0;
    model.setSearchTimerToWaitBeforeCloudUpdate(delay);
    type("a");
    type("ab");
    spinFor(600);
    ASSERT_TRUE(searches.empty()) << "the earlier key's delay ran out before the last key";
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    type("abc");
    ASSERT_TRUE(waitUntil([&] { return !searches.empty(); })) << "the search after the last key";
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(sinceLastKey.elapsed(), qint64(delay * 950)) << "searched before the delay after the last key";
    // The model reports searching from the start of the search until its recorded completion is
    // called.
    EXPECT_TRUE(model.isSearching());
    // 1500 ms is one and a half delays.
    spinFor(int(delay * 1500));  // another search would come by now
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].term, "abc");
}

// Each row gives what the host delivers, with which error, and the ids that must then be shown;
// rows share one fixture, so each first shows the single item "x".
TEST_F(QuickSearchModelTest, CompletionsSetTheResultsAndTheirSelection)
{
    struct Row {
        const char* name;
        QStringList delivered;
        QuickSearchErrorType error;
        QStringList shown;
    };
    const std::vector<Row> rows = {
        {"results are shown with the first selected", {"a", "b", "c"}, QuickSearchErrorType::none, {"a", "b", "c"}},
        {"an empty success hides the list", {}, QuickSearchErrorType::none, {}},
        {"a request error shows none of its items", {"a", "b"}, QuickSearchErrorType::requesterror, {}},
        {"no network shows none of its items", {"a"}, QuickSearchErrorType::nonetwork, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a shown list, so clearing is seen too.
        searchAndAnswer(QString("before ") + row.name, {"x"});
        ASSERT_EQ(model.items().size(), 1);
        searchAndAnswer(row.name, row.delivered, row.error);
        EXPECT_FALSE(model.isSearching());
        EXPECT_EQ(idsOf(model.items()), row.shown);
        // An empty shown list must match the full collapsed state; otherwise the list is shown at
        // height 400 with the first delivered id selected.
        if (row.shown.isEmpty()) {
            expectNoResults();
        } else {
            EXPECT_TRUE(model.isResultShown());
            EXPECT_EQ(model.windowHeight(), 400.0);
            EXPECT_EQ(model.selectedItem(), row.shown.first());
        }
    }
}

// An emptied term clears the list without calling the search function, so the count stays at the
// one search for "abc".
TEST_F(QuickSearchModelTest, AnEmptiedTermClearsTheListWithoutTheHost)
{
    searchAndAnswer("abc", {"a", "b"});
    ASSERT_TRUE(model.isResultShown());
    type("");
    // Polled, since the clearing may come only after the debounce.
    ASSERT_TRUE(waitUntil([&] { return !model.isResultShown(); }));
    expectNoResults();
    EXPECT_EQ(searches.size(), 1u);
}

TEST_F(QuickSearchModelTest, KeysMoveTheSelectionInsideTheList)
{
    enum Key { up, down, altUp, altDown };
    struct Row {
        const char* name;
        QStringList items;
        std::optional<QString> selected;
        std::vector<Key> keys;
        std::optional<QString> expected;
        // Number of `changed` emissions caused by the keys alone.
        int publishes;
    };
    // A key that cannot move still publishes once ("up on the first"), a selection no item carries
    // leaves the model silent, and a duplicated id moves from its first row, so down from "a" in
    // a, b, a lands on "b".
    const std::vector<Row> rows = {
        {"up on the first keeps it", {"a", "b", "c"}, "a", {up}, "a", 1},
        {"down three times ends on the last", {"a", "b", "c"}, "a", {down, down, down}, "c", 3},
        {"up from the middle", {"a", "b", "c"}, "b", {up}, "a", 1},
        {"alt+up selects the first", {"a", "b", "c"}, "c", {altUp}, "a", 1},
        {"alt+down selects the last", {"a", "b", "c"}, "a", {altDown}, "c", 1},
        {"alt+down without a selection selects the first", {"a", "b", "c"}, std::nullopt, {altDown}, "a", 1},
        {"down without a selection selects the first", {"a", "b", "c"}, std::nullopt, {down}, "a", 1},
        {"up and down on nothing stay empty but publish", {}, std::nullopt, {up, down}, std::nullopt, 2},
        {"a stale selection on an empty list stays", {}, "gone", {up, down}, "gone", 0},
        {"a selection no item carries stays", {"a", "b"}, "gone", {down}, "gone", 0},
        {"a duplicated id moves from its first row", {"a", "b", "a"}, "a", {down}, "b", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model.setItems(itemsOf(row.items));
        model.setSelectedItem(row.selected);
        // Reset after setItems and setSelectedItem, so only the key presses are counted.
        published = 0;
        for (Key key : row.keys) {
            switch (key) {
            case up: model.selectPreviousItem(); break;
            case down: model.selectNextItem(); break;
            case altUp: model.selectFirstItem(); break;
            case altDown: model.selectLastItem(); break;
            }
        }
        EXPECT_EQ(model.selectedItem(), row.expected);
        EXPECT_EQ(published, row.publishes);
    }
}

// Validating with no selection calls neither the validate action nor the termination and leaves
// the supporting window shown.
TEST_F(QuickSearchModelTest, ReturnWithoutSelectionDoesNothing)
{
    QWidget window;
    window.show();
    model.setSupportingWindow(&window);
    int calls = 0;
    model.setValidateAction([&](std::optional<QString>, QVariant) { ++calls; });
    model.setTermination([&] { ++calls; });
    model.validateSelectedItem();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(window.isVisible());
}

// The validate action runs while the window is still visible, then the window is hidden, then the
// termination runs; the item handed over is the first row with the selected id, so its title is
// "title of b", not "second b".
TEST_F(QuickSearchModelTest, ReturnOpensTheSelectedItemThenClosesThenEnds)
{
    QWidget window;
    window.show();
    model.setSupportingWindow(&window);
    QStringList steps;
    model.setValidateAction([&](std::optional<QString> id, QVariant item) {
        steps << "validate " + id.value_or("none") + " " + item.value<QuickSearchItem>().title +
                     (window.isVisible() ? " open" : " closed");
    });
    model.setTermination([&] { steps << QString("termination") + (window.isVisible() ? " open" : " closed"); });
    // A duplicated id hands over its first row, as the selection finds it.
    QList<QuickSearchItem> items = itemsOf({"a", "b", "b"});
    items[2].title = "second b";
    model.setItems(items);
    model.setSelectedItem("b");
    model.validateSelectedItem();
    EXPECT_EQ(steps, QStringList({"validate b title of b open", "termination closed"}));
}

// A selection no item carries still calls the validate action, but with an invalid QVariant in
// place of the item.
TEST_F(QuickSearchModelTest, ReturnOnAStaleSelectionHandsOverNoItem)
{
    // The optional tells "never called" apart from "called with an invalid variant".
    std::optional<QVariant> handed;
    model.setValidateAction([&](std::optional<QString>, QVariant item) { handed = item; });
    model.setSelectedItem("gone");
    model.validateSelectedItem();
    ASSERT_TRUE(handed);
    EXPECT_FALSE(handed->isValid());
}

// A term typed during a search is searched as soon as that search completes, and the completed
// search's results are dropped rather than shown.
TEST_F(QuickSearchModelTest, ATermChangedDuringASearchIsSearchedWhenItEnds)
{
    type("abc");
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 1; }));
    type("abd");
    // The debounce fires during the search and is dropped: one search at a time.
    spinFor(int(delaySeconds * 3000));
    ASSERT_EQ(searches.size(), 1u);
    searches[0].done(itemsOf({"old"}), QuickSearchErrorType::none);
    // The second search starts inside `done` itself, so the count is checked right after the call
    // with no wait.
    ASSERT_EQ(searches.size(), 2u) << "the current term waited for another keystroke";
    EXPECT_EQ(searches[1].term, "abd");
    EXPECT_FALSE(model.items().contains(itemsOf({"old"}).first())) << "results of the old term were shown";
    EXPECT_TRUE(model.isSearching());
    searches[1].done(itemsOf({"new"}), QuickSearchErrorType::none);
    EXPECT_EQ(idsOf(model.items()), QStringList{"new"});
    EXPECT_EQ(model.selectedItem(), "new");
}

// A term emptied during a search makes that search's answer be dropped: the list collapses, the
// spinner stops and no further search starts.
TEST_F(QuickSearchModelTest, ATermEmptiedDuringASearchClearsWhenItEnds)
{
    searchAndAnswer("abc", {"a"});
    type("abcd");
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 2; }));
    type("");
    spinFor(int(delaySeconds * 3000));
    searches[1].done(itemsOf({"b"}), QuickSearchErrorType::none);
    expectNoResults();
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(searches.size(), 2u);
}

// Here the debounce for "abcd" is still pending when the first search answers, so the answer must
// not start a search at once; the pending timer starts it later.
TEST_F(QuickSearchModelTest, ADebouncePendingAtTheEndOfASearchSearchesItself)
{
    type("abc");
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 1; }));
    type("abcd");
    searches[0].done(itemsOf({"old"}), QuickSearchErrorType::none);
    EXPECT_EQ(searches.size(), 1u) << "searched before the typing paused";
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 2; }));
    EXPECT_EQ(searches[1].term, "abcd");
}

// With the search function cleared, a typed term ends with no items and the searching flag off,
// rather than waiting for a completion that cannot come.
TEST_F(QuickSearchModelTest, WithoutASearchFunctionATermEndsEmptyAtOnce)
{
    model.setItems(itemsOf({"a"}));
    model.setSearchFunction({});
    type("abc");
    ASSERT_TRUE(waitUntil([&] { return model.items().isEmpty(); }));
    EXPECT_FALSE(model.isSearching()) << "the spinner would turn for good";
    expectNoResults();
}

// A completion called twice from another thread changes the model only on the model's thread, and
// only the first answer counts.
TEST_F(QuickSearchModelTest, ACompletionFromAnotherThreadLandsOnTheMainThreadOnce)
{
    type("abc");
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 1; }));
    bool touchedOffMain = false;
    QObject::connect(&model, &DTQuickSearchContentViewModel::changed,
                     [&] { touchedOffMain |= QThread::currentThread() != model.thread(); });
    // Copied so the host thread calls its own completion while the recorded one stays untouched.
    auto done = searches[0].done;
    std::thread host([done] {
        done(itemsOf({"a", "b"}), QuickSearchErrorType::none);
        done(itemsOf({"late"}), QuickSearchErrorType::none);
    });
    host.join();
    // Right after the join the model must still be searching: the answer is queued to the model's
    // thread and no events have run yet.
    EXPECT_TRUE(model.isSearching()) << "the model was written from the host's thread";
    ASSERT_TRUE(waitUntil([&] { return !model.isSearching(); }));
    // 20 ms more lets a queued second answer arrive if one was going to.
    spinFor(20);
    EXPECT_FALSE(touchedOffMain);
    EXPECT_EQ(idsOf(model.items()), QStringList({"a", "b"})) << "a second answer replaced the first";
}

// A completion that outlives its model is called on this thread and on another; the test asks only
// that both calls return and the event loop then runs on.
TEST_F(QuickSearchModelTest, ACompletionAfterTheModelIsGoneDoesNothing)
{
    DTQuickSearchContentViewModel::SearchCompletion done;
    {
        DTQuickSearchContentViewModel gone;
        gone.setSearchFunction([&](std::optional<QString>, DTQuickSearchContentViewModel::SearchCompletion c) { done = c; });
        gone.setSearchTerm("abc");
        // Called directly, skipping the debounce, so the completion is captured before the model
        // is destroyed.
        gone.performSearch();
    }
    ASSERT_TRUE(done);
    done(itemsOf({"a"}), QuickSearchErrorType::none);
    std::thread([done] { done(itemsOf({"a"}), QuickSearchErrorType::none); }).join();
    spinFor(20);
}

}  // namespace
