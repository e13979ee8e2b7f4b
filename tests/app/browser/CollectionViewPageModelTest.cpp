// The page model of the current folder: its five orders over names of any Unicode, unique
// rows, the order kept in the defaults, the selection and its settling, the status line; at
// the end, the real application model on a fake Drive with the pseudo rows of the root.

#include "app/browser/CollectionViewPageModel.h"

#include "app/browser/CopyPasteModel.h"
#include "app/browser/StatusBarModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/shared/AppStrings.h"
#include "datalayer/TextHelpers.h"
#include "platform/UserDefaults.h"

#include "tests/app/chrome/ModelTestSupport.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using dt::test::ChangeCount;
using dt::test::spinFor;
using dt::test::waitUntil;
using platform::UserDefaults;

namespace {

// The key under which the chosen order is stored; tests read it to check what setSortingType
// writes.
const QString sortingKey = QString::fromLatin1(AppStrings::kSortingTypeKey);
// A fixed UTC base time, so Entry's small second offsets become comparable dates: created = 2
// falls one second after created = 1.
const QDateTime epoch = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// One test row described by its sort keys. The three dates are second offsets from epoch, and the
// MIME type defaults to a generic binary type.
struct Entry {
    QString name;
    int created = 0;
    int opened = 0;
    int modified = 0;
    bool starred = false;
    QString mimeType = QStringLiteral("application/octet-stream");
};

// Builds an item in "folder". Without an identifier, the name plus "-id" is used, so two entries
// with the same name share one identifier, which the duplicate test relies on.
KQProviderItem rowOf(const Entry& entry, const QString& identifier = {})
{
    GData data;
    data.identifier = identifier.isEmpty() ? entry.name + "-id" : identifier;
    data.filename = entry.name;
    data.mimeType = entry.mimeType;
    data.parentFolderID = "folder";
    data.createdTime = epoch.addSecs(entry.created);
    data.lastOpened = epoch.addSecs(entry.opened);
    data.modifiedTime = epoch.addSecs(entry.modified);
    data.isStarred = entry.starred;
    return KQProviderItem(data);
}

QStringList namesOf(const QList<KQProviderItem>& rows)
{
    QStringList names;
    for (const KQProviderItem& row : rows)
        names << row.data->filename;
    return names;
}

// Each test starts from fresh standard defaults, so an order stored by another test does not
// change a new page's starting order.
class PageModelTest : public ::testing::Test {
protected:
    void SetUp() override { dt::test::useFreshStandardDefaults(); }

    // Sets the rows and waits for the queued sort to land.
    static void show(CollectionViewPageModel& page, const QList<KQProviderItem>& rows)
    {
        // items is the listing as given; sortedItems changes only when a sort lands.
        page.items = rows;
        sortNow(page);
    }

    // Counts sourceItemsDidChange after reloadSortedItems and waits for the first one. It then
    // disconnects, so later counts in the test are unaffected, and checks the page's consistency.
    static void sortNow(CollectionViewPageModel& page)
    {
        int sorted = 0;
        const auto connection =
            QObject::connect(&page, &CollectionViewPageModel::sourceItemsDidChange, [&] { ++sorted; });
        page.reloadSortedItems();
        EXPECT_TRUE(waitUntil([&] { return sorted > 0; }));
        QObject::disconnect(connection);
        EXPECT_TRUE(page.checkConsistency());
    }
};

TEST_F(PageModelTest, EachOrderPlacesRowsByItsKeysAndKeepsTheListingOrderOfEqualRows)
{
    const QString composed = QString::fromUtf8("\xC3\xA9.txt");     // é as one scalar
    const QString decomposed = QString::fromUtf8("e\xCC\x81.txt");  // e + combining acute
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80.txt");  // U+1F600
    const QString fullwidthTilde = QString::fromUtf8("\xEF\xBD\x9E.txt");  // U+FF5E
    const QString doc = "application/vnd.google-apps.document";
    const QString sheet = "application/vnd.google-apps.spreadsheet";
    // Orders 0 to 4 are name, last opened, modified, kind and starred. In order 0, "report.pdf"
    // (created 2) and "Report.pdf" (created 1) compare equal, so the earlier creation date puts
    // "Report.pdf" first. In order 1, c (opened 9) leads, and b, a and d, all opened at 5, keep
    // their listing order.
    const struct {
        const char* name;
        int order;
        std::vector<Entry> rows;
        QStringList expected;
    } cases[] = {
        {"equal lower-case names fall to the creation date", 0,
         {{"report.pdf", 2}, {"Report.pdf", 1}}, {"Report.pdf", "report.pdf"}},
        {"no numeric ordering", 0, {{"file2.txt"}, {"file10.txt"}}, {"file10.txt", "file2.txt"}},
        {"canonically equivalent names are equal and fall to the creation date", 0,
         {{composed, 2}, {"f.txt", 0}, {decomposed, 1}}, {"f.txt", decomposed, composed}},
        {"a character above U+FFFF comes after U+FF5E, by scalar value", 0,
         {{astral}, {fullwidthTilde}}, {fullwidthTilde, astral}},
        {"last opened: newest first, equal dates keep the listing order", 1,
         {{"b", 0, 5}, {"a", 0, 5}, {"c", 0, 9}, {"d", 0, 5}}, {"c", "b", "a", "d"}},
        {"modified: newest first, equal dates keep the listing order", 2,
         {{"z", 0, 0, 1}, {"y", 0, 0, 3}, {"x", 0, 0, 1}}, {"y", "z", "x"}},
        {"kind, then name", 3,
         {{"b", 0, 0, 0, false, sheet}, {"c", 0, 0, 0, false, doc}, {"a", 0, 0, 0, false, doc}},
         {"a", "c", "b"}},
        {"starred first, each group by name", 4,
         {{"d"}, {"c", 0, 0, 0, true}, {"b"}, {"a", 0, 0, 0, true}}, {"a", "c", "b", "d"}},
    };
    // Each case gets a new page, so no rows or selection carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionViewPageModel page;
        page.setSortingType(c.order);
        QList<KQProviderItem> rows;
        for (const Entry& entry : c.rows)
            rows << rowOf(entry);
        show(page, rows);
        EXPECT_EQ(namesOf(page.sortedItems), c.expected);
        // QList equality checks that items still holds the rows in the order given.
        EXPECT_EQ(page.items, rows) << "the listing itself is never reordered";
    }
}

TEST_F(PageModelTest, NamesOfAnyUnicodeSortWithoutFaultInEveryOrder)
{
    // Combining marks, right-to-left text, control characters, characters above U+FFFF and
    // lone surrogates, with dates that are equal, invalid or apart.
    const QList<char32_t> alphabet = {U'a', U'B', U'\u0301', U'\u05D0', U'\u0627', U'\u200F', U'\u0001', U'\u007F',
                                      U'\uFF5E', U'\U0001F600', U'\U00010000', U'\u00E9', U'e', U'\uFFFF'};
    // The fixed seed 42 makes the 400 names the same on every run, so a failure can be reproduced.
    QRandomGenerator random(42);
    QList<KQProviderItem> rows;
    for (int i = 0; i < 400; ++i) {
        QString name;
        // bounded(1, 6) gives names of 1 to 5 characters drawn from the alphabet.
        const int length = random.bounded(1, 6);
        for (int k = 0; k < length; ++k) {
            const char32_t c = alphabet.at(random.bounded(alphabet.size()));
            name += QString::fromUcs4(&c, 1);
        }
        // About one name in ten gets a code unit from 0xD800 to 0xDFFF with nothing to pair it.
        if (random.bounded(10) == 0)
            name += QChar(char16_t(0xD800 + random.bounded(0x800)));  // a lone surrogate
        // Dates fall 0 to 2 seconds past epoch, so many rows tie, and about half the rows are
        // starred.
        Entry entry{name, random.bounded(3), random.bounded(3), random.bounded(3), random.bounded(2) == 0};
        // The index serves as identifier, so rows with the same name stay distinct.
        KQProviderItem row = rowOf(entry, QString::number(i));
        // About one row in eight gets an invalid last-opened date.
        if (random.bounded(8) == 0)
            row.data->lastOpened = QDateTime();
        rows << row;
    }
    // Only the count is checked in each order: no row may be lost or doubled.
    for (int order = 0; order < CollectionViewPageModel::sortingTypeCount; ++order) {
        SCOPED_TRACE(order);
        CollectionViewPageModel page;
        page.setSortingType(order);
        show(page, rows);
        EXPECT_EQ(page.sortedItems.size(), rows.size());
    }
}

TEST_F(PageModelTest, EachRowShowsOnceAndTheFirstOfEqualRowsStays)
{
    CollectionViewPageModel page;
    KQProviderItem first = rowOf({"a", 1});
    KQProviderItem again = rowOf({"a", 0});  // equal as a row, older as a date
    // Both "b" rows are identical, and the two "a" rows share name and identifier but differ in
    // creation date. sortedItems keeps one of each.
    show(page, {rowOf({"b"}), first, again, rowOf({"b"})});
    ASSERT_EQ(page.sortedItems.size(), 2);
    // By name, "a" comes first, and its creation date shows which of the two equal rows was kept.
    EXPECT_EQ(page.sortedItems.at(0).data->createdTime, first.data->createdTime) << "the listing's first stays";
    // items still holds all four rows, duplicates included.
    EXPECT_EQ(page.items.size(), 4);
}

TEST_F(PageModelTest, SettingTheOrderSortsAnnouncesAndStoresItEvenWhenUnchanged)
{
    CollectionViewPageModel page;
    show(page, {rowOf({"b", 0, 1}), rowOf({"a", 0, 2})});
    QList<int> types;
    int sorts = 0;
    // The slot checks that sortTypeDidChange fires before the re-sort lands, while sortedItems
    // still holds the by-name result.
    QObject::connect(&page, &CollectionViewPageModel::sortTypeDidChange, [&](int type) {
        types << type;
        EXPECT_EQ(namesOf(page.sortedItems), QStringList({"a", "b"})) << "announced before the re-sort";
    });
    QObject::connect(&page, &CollectionViewPageModel::sourceItemsDidChange, [&] { ++sorts; });

    // Order 1 is last opened, newest first: a (opened 2) leads b (opened 1), so the result happens
    // to match name order.
    page.setSortingType(1);
    EXPECT_EQ(types, QList<int>{1});
    EXPECT_EQ(UserDefaults::standard().integer(sortingKey), 1);
    ASSERT_TRUE(waitUntil([&] { return sorts == 1; }));
    EXPECT_EQ(namesOf(page.sortedItems), QStringList({"a", "b"}));

    // The stored value is changed behind the page. Setting the same order again still emits,
    // writes 1 back and sorts once more.
    UserDefaults::standard().setInteger(sortingKey, 3);  // another program's write, say
    page.setSortingType(1);
    EXPECT_EQ(types, QList<int>({1, 1}));
    EXPECT_EQ(UserDefaults::standard().integer(sortingKey), 1) << "rewritten";
    EXPECT_TRUE(waitUntil([&] { return sorts == 2; }));

    // An order of 7 is ignored: after the spin the order is still 1 and no further sort has
    // landed.
    page.setSortingType(7);
    spinFor(50);
    EXPECT_EQ(page.sortingType(), 1) << "no control writes 7";
    EXPECT_EQ(sorts, 2);
}

// Sorts run on a worker: one asked for later wins over one still running, whose result never
// shows, even for a moment.
TEST_F(PageModelTest, ANewerSortSupersedesOneStillRunning)
{
    // Enough rows that the first sort is likely still running when the second is asked for.
    QList<KQProviderItem> many;
    // Row k is modified k seconds past epoch, so by date "row 19999" comes first. By name, "row
    // 0", "row 1" and "row 10" lead, because digits compare as text.
    for (int k = 0; k < 20'000; ++k)
        many << rowOf({"row " + QString::number(k), 0, 0, k});
    const QList<KQProviderItem> few = {rowOf({"b", 0, 0, 1}), rowOf({"a", 0, 0, 2})};
    // Each case asks for a second sort while the by-date sort of many rows may still be running:
    // either another order over the same rows, or a new listing with the order left as it is.
    const struct {
        const char* name;
        std::function<void(CollectionViewPageModel&)> next;
        QStringList expectedFirst;
        qsizetype expectedCount;
    } cases[] = {
        {"another order", [](CollectionViewPageModel& page) { page.setSortingType(CollectionViewPageModel::byName); },
         {"row 0", "row 1", "row 10"}, many.size()},
        {"another folder's listing",
         [&](CollectionViewPageModel& page) {
             page.items = few;
             page.reloadSortedItems();
         },
         {"a", "b"}, few.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionViewPageModel page;
        page.setSortingType(CollectionViewPageModel::byName);
        // The page first shows one row by name, so the later sorts replace an existing result.
        show(page, {rowOf({"first"})});
        page.items = many;
        page.setSortingType(CollectionViewPageModel::byDateModified);
        QCoreApplication::processEvents();  // the by-date sort starts on its worker
        // landed records the first three names of each result that lands after this point; a
        // by-date result must not appear in it.
        QList<QStringList> landed;
        QObject::connect(&page, &CollectionViewPageModel::sourceItemsDidChange,
                         [&] { landed << namesOf(page.sortedItems).mid(0, 3); });
        c.next(page);
        // Once isSorting() is false, the processEvents that follows lets a queued older result
        // arrive if one was sent.
        ASSERT_TRUE(waitUntil([&] { return !page.isSorting(); }));
        QCoreApplication::processEvents();  // a stale result still queued would land here
        ASSERT_EQ(landed.size(), 1) << "only the newer sort lands";
        EXPECT_EQ(landed.first(), c.expectedFirst);
        EXPECT_EQ(page.sortedItems.size(), c.expectedCount);
        EXPECT_TRUE(page.checkConsistency());
    }
}

TEST_F(PageModelTest, AStoredOrderReadsAsNameUnlessItIsAnIntegerFromZeroToFour)
{
    // Only whole numbers from 0 to 4 read as themselves; absence, text, 7 and -1 all read as 0, by
    // name.
    const struct {
        const char* name;
        QVariant stored;
        int read;
    } cases[] = {
        {"absent", QVariant(), 0},
        {"an order", QVariant(qint64(3)), 3},
        {"the last order", QVariant(qint64(4)), 4},
        {"a text", QVariant(QStringLiteral("abc")), 0},
        {"past the last order", QVariant(qint64(7)), 0},
        {"negative", QVariant(qint64(-1)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().setValue(sortingKey, c.stored);
        CollectionViewPageModel page;
        EXPECT_EQ(page.sortingType(), c.read);
        // Reading the order at construction leaves the stored value untouched, even an invalid
        // one.
        EXPECT_EQ(UserDefaults::standard().object(sortingKey), c.stored) << "not rewritten at launch";
    }
}

TEST_F(PageModelTest, ThePseudoRowsAreNeverSelectedAndAnEqualSelectionTellsNobody)
{
    CollectionViewPageModel page;
    const KQProviderItem a = rowOf({"a"});
    show(page, {a});
    ChangeCount inspector(page.fileDetailPageModel());
    ChangeCount settled(&page);

    // A selection of only the trash pseudo row ends up empty, starts no settle timer and leaves
    // the inspector alone.
    page.setSelectedItems({KQProviderItem::trashItem()});
    EXPECT_TRUE(page.selectedItems().isEmpty());
    EXPECT_FALSE(page.isSelectionTimerActive());
    EXPECT_EQ(inspector.count, 0);

    // The shared-with-me pseudo row is filtered out. The inspector updates at once, while the
    // page's own change comes only after the settle delay.
    page.setSelectedItems({a, KQProviderItem::sharedWithMeItem()});
    EXPECT_EQ(page.selectedItems(), QSet<KQProviderItem>{a});
    EXPECT_EQ(page.fileDetailPageModel()->items, QSet<KQProviderItem>{a});
    EXPECT_EQ(inspector.count, 1);
    ASSERT_TRUE(waitUntil([&] { return settled.count == 1; }));
    // Copy is enabled once the selection has settled on a real row.
    EXPECT_TRUE(page.copyPasteModel()->isCopyEnabled());

    // Setting an equal selection starts no timer and raises no count, even after waiting.
    page.setSelectedItems({a});
    EXPECT_FALSE(page.isSelectionTimerActive());
    spinFor(60);
    EXPECT_EQ(inspector.count, 1);
    EXPECT_EQ(settled.count, 1);

    // An empty selection still settles, and copy is then disabled.
    page.setSelectedItems({});
    ASSERT_TRUE(waitUntil([&] { return settled.count == 2; }));
    EXPECT_FALSE(page.copyPasteModel()->isCopyEnabled()) << "nothing to copy";
}

TEST_F(PageModelTest, ABurstOfSelectionChangesSettlesOnceWhileTheInspectorHearsEach)
{
    CollectionViewPageModel page;
    // A loaded machine may hold a turn for longer than 20 ms; the burst's spacing stays far
    // below this pause.
    page.selectionSettleDelayMs = 150;
    QList<KQProviderItem> rows;
    for (int i = 0; i < 50; ++i)
        rows << rowOf({QString("row %1").arg(i)});
    show(page, rows);
    // The sort itself refreshes the status line, so that refresh is let through before counting
    // starts.
    spinFor(20);  // the sort's own status refresh
    ChangeCount inspector(page.fileDetailPageModel());
    ChangeCount settled(&page);
    ChangeCount status(page.statusBarModel());
    QString statusDuringBurst;

    for (int i = 0; i < 50; ++i) {
        page.setSelectedItems({rows.at(i)});
        spinFor(5);
        if (i == 25)
            statusDuringBurst = page.statusBarModel()->statusText();
    }
    // The inspector follows all 50 changes at once, while the settled state and the status line do
    // not change during the burst.
    EXPECT_EQ(inspector.count, 50);
    EXPECT_EQ(settled.count, 0);
    EXPECT_EQ(status.count, 0);
    ASSERT_TRUE(waitUntil([&] { return settled.count > 0 && status.count > 0; }));
    // After the first settle, the extra spin makes sure no second settle or status change follows.
    spinFor(200);
    EXPECT_EQ(settled.count, 1);
    EXPECT_EQ(status.count, 1);
    EXPECT_EQ(page.statusBarModel()->statusText(), "1 of 50 selected");
}

TEST_F(PageModelTest, ASelectedRowThatChangedOrLeftIsDroppedAtTheNextSort)
{
    const KQProviderItem kept = rowOf({"kept"});
    KQProviderItem base = rowOf({"changed"});
    // A change of name, star, parent or downloading state drops the row from the selection, as
    // does leaving the listing. A changed size alone, or no change, keeps it.
    const struct {
        const char* name;
        std::optional<KQProviderItem> next;  // none: gone from the listing
        bool stays;
    } cases[] = {
        {"unchanged", base, true},
        {"renamed", [&] { GData d = base.data; d.filename = "renamed"; return KQProviderItem(d); }(), false},
        {"starred", [&] { GData d = base.data; d.isStarred = true; return KQProviderItem(d); }(), false},
        {"moved", [&] { GData d = base.data; d.parentFolderID = "other"; return KQProviderItem(d); }(), false},
        {"downloading", [&] { GData d = base.data; d.isDownloading = true; return KQProviderItem(d); }(), false},
        {"gone", std::nullopt, false},
        {"only its size changed", [&] { GData d = base.data; d.size = 99; return KQProviderItem(d); }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionViewPageModel page;
        show(page, {kept, base});
        page.setSelectedItems({kept, base});
        QList<KQProviderItem> next{kept};
        if (c.next)
            next << *c.next;
        // The second show runs a sort, and that sort is when the selection is checked against the
        // new rows.
        show(page, next);
        EXPECT_TRUE(page.selectedItems().contains(kept));
        EXPECT_EQ(page.selectedItems().size(), c.stays ? 2 : 1);
        // The inspector holds exactly the selection that remains.
        EXPECT_EQ(page.fileDetailPageModel()->items, page.selectedItems());
    }
}

TEST(StatusBarModel, TheFourFormsWithOneItemInTheSingular)
{
    // statusText is static, so it is checked without a page. The storage part is added whenever
    // used storage is given, after either the item count or the "x of n selected" form, and one
    // item reads "1 item".
    const struct {
        const char* name;
        qsizetype items, selected;
        std::optional<QString> used;
        QString capacity;
        QString text;
    } cases[] = {
        {"nothing selected, storage known", 5, 0, "1.2 GB", "15 GB", "5 items, 1.2 GB used | 15 GB capacity"},
        {"nothing selected, storage unknown", 0, 0, std::nullopt, "unlimited", "0 items"},
        {"one row", 1, 0, std::nullopt, "unlimited", "1 item"},
        {"one row, storage known", 1, 0, "1.2 GB", "15 GB", "1 item, 1.2 GB used | 15 GB capacity"},
        {"the one row selected", 1, 1, std::nullopt, "unlimited", "1 of 1 selected"},
        {"a selection with storage", 12345, 2, "10 KB", "unlimited",
         "2 of 12345 selected, 10 KB used | unlimited capacity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusBarModel::statusText(c.items, c.selected, c.used, c.capacity), c.text) << c.name;
}

// The real application model on the fake Drive.
class PageOfTheAccountTest : public dt::test::app::AppCoreTest {};

TEST_F(PageOfTheAccountTest, AnEmptyRootShowsThePseudoRowsAndTheStorageOnceKnown)
{
    const QString email = uniqueEmail("status");
    seedAccount(email);
    startModel();
    auto coordinator = coordinatorOf(email);
    ASSERT_TRUE(coordinator);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    // An empty account's root still lists trash and then shared-with-me, and both count as items.
    ASSERT_EQ(page()->sortedItems.size(), 2);
    EXPECT_EQ(page()->sortedItems.at(0), KQProviderItem::trashItem());
    EXPECT_EQ(page()->sortedItems.at(1), KQProviderItem::sharedWithMeItem());
    ASSERT_TRUE(waitUntil([&] { return coordinator->userInfo.has_value(); }));
    EXPECT_TRUE(waitUntil([&] {
        return page()->statusBarModel()->statusText().startsWith("2 items, ") &&
               page()->statusBarModel()->statusText().endsWith(" capacity");
    })) << page()->statusBarModel()->statusText().toStdString();

    // The storage record's odd figures.
    const QString used = TextHelpers::toString(1536);
    // A missing limit or any negative limit reads as unlimited capacity. A negative usage drops
    // the storage part entirely, leaving only the item count.
    const struct {
        const char* name;
        qint64 usage;
        std::optional<qint64> limit;
        QString text;
    } cases[] = {
        {"no limit", 1536, std::nullopt, "2 items, " + used + " used | unlimited capacity"},
        {"Drive's -1", 1536, -1, "2 items, " + used + " used | unlimited capacity"},
        {"another negative limit", 1536, -7, "2 items, " + used + " used | unlimited capacity"},
        {"a limit", 1536, 2048, "2 items, " + used + " used | " + TextHelpers::toString(2048) + " capacity"},
        {"a negative usage", -5, 2048, "2 items"},
    };
    for (const auto& c : cases) {
        // The record is changed in place and the text read right after, so statusText reflects the
        // current record on each read.
        coordinator->userInfo->usage = c.usage;
        coordinator->userInfo->limit = c.limit;
        EXPECT_EQ(page()->statusBarModel()->statusText(), c.text) << c.name;
    }

    // A folder of its own has no pseudo rows, and an empty one counts 0.
    const QString folder = addFolder(email, "Empty");
    coordinator->navigate(folder);
    ASSERT_TRUE(waitForListing(*coordinator, folder));
    // An empty folder of the account's own shows no rows at all, pseudo rows included.
    EXPECT_TRUE(page()->sortedItems.isEmpty());
    EXPECT_TRUE(page()->checkConsistency());
}

TEST_F(PageOfTheAccountTest, ANewStorageRecordRefreshesTheStatusLine)
{
    const QString email = uniqueEmail("record");
    seedAccount(email);
    addFile(email, "one.txt");
    startModel();
    auto coordinator = coordinatorOf(email);
    ASSERT_TRUE(coordinator);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    ASSERT_TRUE(waitUntil([&] { return coordinator->userInfo.has_value(); }));
    spinFor(50);
    ChangeCount status(page()->statusBarModel());
    // After didReceiveUserInfo the status change waits for a later turn: the count is still 0
    // right after the call and reaches 1 afterwards.
    coordinator->didReceiveUserInfo(std::nullopt);  // as an offline answer leaves it
    EXPECT_EQ(status.count, 0) << "one turn later";
    EXPECT_TRUE(waitUntil([&] { return status.count == 1; }));
    // The three items are one.txt and the two pseudo rows, with no storage part now that the
    // record is empty.
    EXPECT_EQ(page()->statusBarModel()->statusText(), "3 items");
}

}  // namespace
