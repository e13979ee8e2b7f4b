// The list view in a real window: on a page model of the test's own rows for what the table
// and its cells do by themselves (header, selection, keys, cells, right click), and on the
// running application with an account on the fake Drive for what reaches Drive (open, rename,
// trash, put back) and for the screenshot.

#include "tests/app/browser/ui/FolderRowsFixture.h"
#include "tests/app/chrome/ui/ChromeViewsFixture.h"
#include "tests/support/NextTurn.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CollectionViewPageSteps.h"
#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/EditableTVTextField.h"
#include "app/browser/ui/FirstColumnCellView.h"
#include "app/browser/ui/KQCVTVDelegate.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/ui/FileDetailPageSections.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/shared/AppStrings.h"
#include "datalayer/ui/KQProviderItemImages.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using dt::test::browser::fileRow;
using dt::test::browser::fileRows;
using dt::test::browser::FolderSteps;
using dt::test::nextTurn;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

using DS = KQTableViewDiffableDataSource;

// Pixels of `rect` that stand out from the row's background, sampled at x `backgroundX` (the
// cell's left edge, before its icon) on the rect's middle line.
int inkIn(const QImage& image, const QRect& rect, qreal ratio, int backgroundX = 2)
{
    // Scales the logical rect to device pixels so a high-density grab is read where the widget
    // drew. For example, a rect at (10,5) of 20x8 with ratio 2 becomes (20,10) of 40x16.
    const QRect r(rect.topLeft() * ratio, rect.size() * ratio);
    // The reference colour is one pixel on the scaled rect's middle line at the scaled
    // `backgroundX`. Ink is therefore measured against whatever the row shows there, plain or
    // selected.
    const QColor background = image.pixelColor(int(backgroundX * ratio), r.center().y());
    int ink = 0;
    // Both loops run to `bottom()` and `right()` inclusive, so every pixel of the scaled rect is
    // visited once.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // Pixels outside the grabbed image are skipped, not read, so a rect that runs off the
            // viewport counts only what was drawn.
            if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
                continue;
            // A pixel counts when its red, green and blue differences from the background add up
            // to more than 60. Against (255,255,255), a pixel of (230,230,230) sums to 75 and
            // counts; one of (240,240,240) sums to 45 and does not.
            const QColor c = image.pixelColor(x, y);
            ink += qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                       qAbs(c.blue() - background.blue()) > 60;
        }
    }
    // The result is a pixel count. Callers compare it with zero for an empty place, or with a
    // small floor such as 10 for something drawn.
    return ink;
}

// Records what the table's keys ask for.
class KeyRecorder final : public KQCVTVDelegate {
public:
    // Each override appends one fixed word and does nothing else. A test can then compare `calls`
    // with a single expected word, or with an empty list when the table kept the key.
    void quickLookSelection() override { calls << "quickLook"; }
    void openSelection() override { calls << "open"; }
    void goBack() override { calls << "goBack"; }
    void trashSelection() override { calls << "trash"; }
    // The tests clear this before each key, so it only ever holds the calls of one key press.
    QStringList calls;
};

// Adds to the window fixture a list view built on a page model the test owns, plus helpers that
// click, right click and read the selection the way a user would.
class ListViewTest : public dt::test::views::ChromeViewsTest {
protected:
    void TearDown() override
    {
        // The window goes first, so the list view it shows is gone before the page model that view
        // was built on is released.
        window.reset();
        ownPage.reset();
        // The base fixture is torn down last, once the test's own widgets and models no longer
        // exist.
        ChromeViewsTest::TearDown();
    }

    // The list alone on a page model of its own holding `rows`.
    void showList(const QList<KQProviderItem>& rows, bool root = true, QSize size = QSize(1000, 400))
    {
        // The list's view type is picked before the view is built, so this list counts as the view
        // in front that follows the page's rows.
        toolbar()->setSelectedViewType(1);
        // With `root` true the rows begin with the Trash and Shared With Me pseudo-rows, as the
        // Trash test shows. With `root` false, row N is simply the Nth file.
        steps = std::make_unique<FolderSteps>(root);
        ownPage = std::make_unique<CollectionViewPageModel>();
        // The steps are attached before any rows are set or sorted, so the first sort already runs
        // with them.
        ownPage->setSteps(steps.get());
        ownPage->items = rows;
        // The view is built on the model before `reloadSortedItems`, so the first sorted result
        // reaches a view that already listens.
        listView = new CollectionViewPageListView(ownPage.get());
        show(listView, size);
        ownPage->reloadSortedItems();
        // Fails the test at once if the table never shows the sorted rows, rather than letting
        // later clicks land on an empty table.
        ASSERT_TRUE(waitForRows(*ownPage));
    }

    KQNSTableView* table() const { return listView->tableView(); }
    CoordinatorTVS* coordinator() const { return listView->coordinator(); }
    // The coordinator's diffable data source is the model the table reads. Its rows are compared
    // with the page's sorted items throughout these tests.
    DS* source() const { return coordinator()->dataSource(); }

    bool waitForRows(const CollectionViewPageModel& page) const
    {
        // The non-empty check stops the wait from passing at once while both lists are still
        // empty, before the first sort has landed.
        return waitUntil([&] { return !page.sortedItems.isEmpty() && source()->rows() == page.sortedItems; });
    }

    // A linear search on `filenameNoExt`. It returns the first match for a duplicate name, and -1
    // when no row has that name.
    int rowOf(const CollectionViewPageModel& page, const QString& name) const
    {
        for (int row = 0; row < page.sortedItems.size(); ++row) {
            if (page.sortedItems.at(row).filenameNoExt == name)
                return row;
        }
        return -1;
    }

    // The centre of the cell in viewport coordinates, which is what `QTest` mouse calls on the
    // viewport expect.
    QPoint cellPoint(int row, int column = 0) const { return table()->visualRect(source()->index(row, column)).center(); }

    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Clicks column 1, not the name. A click on an already selected name starts an edit, as a
        // later test shows, and that would get in the way of plain selection.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers, cellPoint(row, 1));
        // Lets the selection's queued notices run, so the page model reflects the click before the
        // test reads it.
        QCoreApplication::processEvents();
    }

    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : table()->selectionModel()->selectedRows())
            rows << index.row();
        // Selection order follows the clicks, so the rows are sorted to compare with a fixed list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    static QStringList namesOf(const QSet<KQProviderItem>& items)
    {
        QStringList names;
        for (const KQProviderItem& item : items)
            names << item.filenameNoExt;
        // A `QSet` has no defined order, so the names are sorted to compare with a fixed list.
        names.sort();
        return names;
    }

    void rightClick(const QPoint& at)
    {
        // The event carries both the viewport-local point and its global equivalent, as a real
        // right click would.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table()->viewport()->mapToGlobal(at));
        // `sendEvent` delivers the event synchronously, so the menu hook and the selection rules
        // have run when the call returns.
        QCoreApplication::sendEvent(table()->viewport(), &event);
        QCoreApplication::processEvents();
    }

    // The open editor; a closed one may wait for its deletion until the next turn.
    EditableTVTextField* editor() const
    {
        // Deletes editors already closed with `deleteLater`, so `findChild` does not return an
        // editor that has ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Returns null when no edit is open, which the tests use with `ASSERT_TRUE` before typing
        // into it.
        return table()->findChild<EditableTVTextField*>();
    }

    // Gives the own page model new rows and waits until the table shows them.
    void relist(const QList<KQProviderItem>& rows)
    {
        // The spy is attached before the reload, so a notice sent quickly is not missed.
        QSignalSpy listed(ownPage.get(), &CollectionViewPageModel::sourceItemsDidChange);
        ownPage->items = rows;
        ownPage->reloadSortedItems();
        // Waits for the page to announce new source items, and only then for the table rows.
        // Otherwise the old rows could match `sortedItems` before the reload had run.
        ASSERT_TRUE(waitUntil([&] { return listed.count() > 0; }));
        ASSERT_TRUE(waitForRows(*ownPage));
    }

    std::unique_ptr<FolderSteps> steps;
    std::unique_ptr<CollectionViewPageModel> ownPage;
    // Points either at the list built by `showList` or, in the Drive tests, at the list of the
    // application's own page.
    CollectionViewPageListView* listView = nullptr;
};

TEST_F(ListViewTest, HeaderBoldsOnlyTheSortColumnAndItsClicksDoNotSort)
{
    showList(fileRows({"b", "a"}));
    // The expected Name title carries leading spaces; the data source returns it with them.
    const QStringList titles = {"      Name", "Last Date Opened", "Date Modified", "Kind"};
    for (int column = 0; column < DS::columnCount; ++column)
        EXPECT_EQ(source()->headerData(column, Qt::Horizontal).toString(), titles[column]);

    // Maps each sorting type to the column whose header should be bold. Type 4, starred, has no
    // column, so its -1 matches none.
    const struct {
        const char* name;
        int order;
        int bold;
    } cases[] = {{"by name", 0, 0},      {"by date last opened", 1, 1}, {"by date modified", 2, 2},
                 {"by kind", 3, 3},      {"starred has no column", 4, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ownPage->setSortingType(c.order);
        for (int column = 0; column < DS::columnCount; ++column) {
            const QFont font = source()->headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>();
            EXPECT_EQ(font.bold(), column == c.bold) << column;
            // Each header is checked at the same 11-pixel font size, whatever the sort.
            EXPECT_EQ(font.pixelSize(), 11);
        }
    }

    ownPage->setSortingType(0);
    QHeaderView* header = table()->horizontalHeader();
    // The click lands 20 pixels into the third section, well inside it and clear of the resize
    // handle at its edge.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 20, 8));
    // Gives a sort that the click might have started time to show before the check.
    spinFor(50);
    EXPECT_EQ(ownPage->sortingType(), 0) << "a header click does not sort";
    EXPECT_TRUE(selectedRows().isEmpty()) << "nor select a column";
}

TEST_F(ListViewTest, EachColumnKeepsItsOwnWidthLimits)
{
    showList(fileRows({"a"}));
    QHeaderView* header = table()->horizontalHeader();
    // The starting widths: the name column is 300 and each of the other three is 150.
    EXPECT_EQ(header->sectionSize(0), 300);
    EXPECT_EQ(header->sectionSize(1), 150);
    EXPECT_EQ(header->sectionSize(2), 150);
    EXPECT_EQ(header->sectionSize(3), 150);
    const struct {
        const char* name;
        int column, asked, kept;
    } cases[] = {{"name below its minimum", 0, 90, 100},   {"name within", 0, 480, 480},
                 {"name above its maximum", 0, 700, 500},  {"a date above its maximum", 1, 500, 200},
                 {"a date below its minimum", 2, 60, 80},  {"kind at its own minimum", 3, 50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `resizeSection` is asked for a width, and the read-back shows what each column's own
        // limits allowed.
        header->resizeSection(c.column, c.asked);
        EXPECT_EQ(header->sectionSize(c.column), c.kept);
    }
}

TEST_F(ListViewTest, TheTrashRowIsNeverSelectedByClickOrArrowsAndShowsNoTexts)
{
    // With root rows, row 0 is the Trash and row 1 is Shared With Me, so the files begin at row 2.
    showList(fileRows({"Alpha", "Beta"}));
    ASSERT_EQ(ownPage->sortedItems.at(0).itemIdentifier, KQProviderItem::trashItemIdentifier);
    // Every column after the name is blank for the Trash row.
    for (int column = 1; column < DS::columnCount; ++column)
        EXPECT_EQ(source()->index(0, column).data().toString(), QString()) << column;
    // Neither pseudo-row can be renamed; the first file row, row 2, can.
    EXPECT_FALSE(source()->flags(source()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(source()->flags(source()->index(1, 0)) & Qt::ItemIsEditable) << "Shared With Me";
    EXPECT_TRUE(source()->flags(source()->index(2, 0)) & Qt::ItemIsEditable);

    // Clicking the Trash row leaves both the table and the page model with nothing selected.
    clickRow(0);
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_TRUE(ownPage->selectedItems().isEmpty());

    clickRow(2);
    ASSERT_EQ(selectedRows(), QList<int>{2});
    // From row 2, Up reaches Shared With Me at row 1. It goes no further, because row 0 is the
    // Trash.
    QTest::keyClick(table(), Qt::Key_Up);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    QTest::keyClick(table(), Qt::Key_Up);
    EXPECT_EQ(selectedRows(), QList<int>{1}) << "the arrows skip the Trash";
    // Home would go to row 0, the Trash, so the selection stays on row 1.
    QTest::keyClick(table(), Qt::Key_Home);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_EQ(selectedRows(), QList<int>{2}) << "Down alone moves the selection";
}

TEST_F(ListViewTest, TheTableWritesThePageModelOnceAndNeverEchoesAnExternalSelection)
{
    // Without root rows, row N is the Nth file, so row 1 is "b".
    showList(fileRows({"a", "b", "c", "d"}), false);
    int writes = 0;
    // Each change of the page's file detail model counts as one write of the page, so `writes`
    // measures how often the table wrote its selection.
    QObject::connect(ownPage->fileDetailPageModel(), &platform::ObservableModel::changed, [&] { ++writes; });

    clickRow(1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(namesOf(ownPage->selectedItems()), QStringList{"b"});
    // Shift extends from "b" to "d", so three files are selected for a second write.
    clickRow(3, Qt::ShiftModifier);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(namesOf(ownPage->selectedItems()), (QStringList{"b", "c", "d"}));

    // A paste or a new folder selects from outside: the rows follow, the page is not written.
    writes = 0;
    const QSet<KQProviderItem> outside = {ownPage->sortedItems.at(0), ownPage->sortedItems.at(2)};
    // The external signal changes the table's rows only. The page's own selection still reads b, c
    // and d afterwards.
    emit ownPage->selectedItemsDidChangeExternally(outside);
    EXPECT_EQ(selectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(namesOf(ownPage->selectedItems()), (QStringList{"b", "c", "d"}));
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_EQ(selectedRows(), QList<int>{1}) << "the arrows go on from the new selection";

    // A change of view type brings the rows in line and gives the table the focus shortly after.
    ownPage->setSelectedItems({ownPage->sortedItems.at(3)});
    writes = 0;
    // A line edit inside the list takes the focus, so the test can see the focus move back later
    // rather than at once.
    auto* elsewhere = new QLineEdit(listView);
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_EQ(listView->focusWidget(), elsewhere);
    // The list is already the view in front; choosing it again still brings its rows in line with
    // the page's selection of row 3.
    toolbar()->setSelectedViewType(1);
    EXPECT_EQ(selectedRows(), QList<int>{3});
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(listView->focusWidget(), elsewhere) << "not at once";
    // The table gets the focus on a later turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return listView->focusWidget() == table(); }));
}

TEST_F(ListViewTest, KeysGoToTheViewDelegateBeforeTheTable)
{
    showList(fileRows({"a", "b", "c"}), false);
    KeyRecorder recorder;
    // The recorder takes the place of the coordinator as view delegate until the end of the test.
    table()->setViewDelegate(&recorder);
    table()->setFocus();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString call;
    } cases[] = {
        {"Ctrl+Down opens", Qt::Key_Down, Qt::ControlModifier, "open"},
        {"Ctrl+Shift+Down opens too", Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, "open"},
        {"Ctrl+Up goes back", Qt::Key_Up, Qt::ControlModifier, "goBack"},
        {"Ctrl+Backspace trashes", Qt::Key_Backspace, Qt::ControlModifier, "trash"},
        {"Space previews", Qt::Key_Space, Qt::NoModifier, "quickLook"},
        {"Shift+Space previews", Qt::Key_Space, Qt::ShiftModifier, "quickLook"},
        {"Down alone is the table's", Qt::Key_Down, Qt::NoModifier, ""},
        {"Backspace alone is the table's", Qt::Key_Backspace, Qt::NoModifier, ""},
        // The page's Copy is the only copy; the table puts no cell text on the clipboard.
        {"Ctrl+C is swallowed", Qt::Key_C, Qt::ControlModifier, ""},
    };
    // A known text on the clipboard shows after each key whether the table wrote to it. Only
    // Ctrl+C could, and the cases expect it to stay "kept".
    QGuiApplication::clipboard()->setText("kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from row 0 selected, so a plain Down moves to row 1 and every other key
        // leaves row 0.
        clickRow(0);
        recorder.calls.clear();
        QTest::keyClick(table(), c.key, c.modifiers);
        EXPECT_EQ(recorder.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        EXPECT_EQ(selectedRows(), QList<int>{c.call.isEmpty() && c.key == Qt::Key_Down ? 1 : 0});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    }

    // Return edits the selected name; Escape leaves it as it was.
    clickRow(1);
    // Return on a selected row opens the editor on its name instead of opening the item.
    QTest::keyClick(table(), Qt::Key_Return);
    ASSERT_TRUE(table()->isEditing());
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), "b");
    // Escape closes the editor without renaming; `editor()` is read again because the editor is a
    // separate widget.
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(table()->isEditing());
    QTest::keyClick(table(), Qt::Key_F2);
    EXPECT_TRUE(table()->isEditing()) << "F2 edits too";
    QTest::keyClick(editor(), Qt::Key_Escape);

    // A click on a selected name edits it, a double click on it does not.
    clickRow(2);
    // The second click, on the already selected name, starts the edit after a delay, hence the
    // wait.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellPoint(2, 0));
    EXPECT_TRUE(waitUntil([&] { return table()->isEditing(); }));
    QTest::keyClick(editor(), Qt::Key_Escape);
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cellPoint(2, 0));
    // Waits past the double-click interval plus 200 ms, so an edit that a delayed first click
    // could start would already have shown.
    spinFor(QApplication::doubleClickInterval() + 200);
    EXPECT_FALSE(table()->isEditing());

    // Without a view delegate the four keys are swallowed.
    table()->setViewDelegate(nullptr);
    clickRow(0);
    QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
    // Ctrl+Down neither opens nor moves the selection when no delegate takes it.
    EXPECT_EQ(selectedRows(), QList<int>{0});
    // Puts the coordinator back as delegate, as it was before the recorder.
    table()->setViewDelegate(coordinator());
}

TEST_F(ListViewTest, NamesAreOneLineOfPlainTextAndEditableOnlyWhereAllowed)
{
    // The odd name holds a line break, a tab and markup. "Locked" is made with renaming refused.
    showList({fileRow({"Line\nbreak\tand <b>tag</b>"}), fileRow({.name = "Locked", .canRename = false})}, false);
    const int odd = rowOf(*ownPage, "Line\nbreak\tand <b>tag</b>");
    const int locked = rowOf(*ownPage, "Locked");
    // The line break and the tab each show as one space, and the markup stays as plain characters.
    EXPECT_EQ(source()->index(odd, 0).data().toString(), "Line break and <b>tag</b>");
    EXPECT_FALSE(source()->flags(source()->index(locked, 0)) & Qt::ItemIsEditable);

    clickRow(locked);
    QTest::keyClick(table(), Qt::Key_Return);
    // Return on a row that refuses renaming opens no editor.
    EXPECT_FALSE(table()->isEditing()) << "a refused rename does not edit";

    clickRow(odd);
    QTest::keyClick(table(), Qt::Key_Return);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), "Line break and <b>tag</b>");
    QTest::keyClick(editor(), Qt::Key_Escape);
}

TEST_F(ListViewTest, CellsShowBadgesAndTheBarOfTheirOwnItemOnly)
{
    // The first row is starred and shared. The second has neither, so it tells whether badges leak
    // across rows.
    showList({fileRow({"Both", true, true}), fileRow({"Plain"})}, false, QSize(1000, 300));
    const QRect cell = table()->visualRect(source()->index(0, 0));
    const qreal ratio = table()->viewport()->devicePixelRatioF();
    // Waits one turn so the notices sent for the last change have repainted the cells before the
    // grab.
    const auto grabRow = [&] {
        EXPECT_TRUE(nextTurn()) << "the change's notices have run";
        return table()->viewport()->grab().toImage();
    };
    // Shifts a badge rect measured in row 0's cell down to the same place in another row.
    const auto rowRect = [&](int row, const QRect& place) {
        return place.translated(0, table()->visualRect(source()->index(row, 0)).y() - cell.y());
    };
    QImage shot = grabRow();
    EXPECT_GT(inkIn(shot, FirstColumnCellView::starredRect(cell), ratio), 10);
    EXPECT_GT(inkIn(shot, FirstColumnCellView::sharedRect(cell), ratio), 10);
    EXPECT_EQ(inkIn(shot, rowRect(1, FirstColumnCellView::starredRect(cell)), ratio), 0);
    EXPECT_EQ(inkIn(shot, rowRect(1, FirstColumnCellView::sharedRect(cell)), ratio), 0);
    // No row is downloading yet, so the name cells have nothing to animate.
    EXPECT_FALSE(coordinator()->nameCells()->isAnimating());

    // Downloading: the bar lies over both badges' places, and only that row repaints.
    relist({fileRow({.name = "Both", .starred = true, .shared = true, .downloading = true}), fileRow({"Plain"})});
    // Once one row is downloading, the name cells animate.
    EXPECT_TRUE(coordinator()->nameCells()->isAnimating());
    shot = grabRow();
    const QRect bar = FirstColumnCellView::progressRect(cell);
    // A two-pixel line through the bar's middle, starting 4 pixels in from its left and ending 6
    // pixels before its right edge.
    const QRect barLine(bar.x() + 4, bar.center().y() - 1, bar.width() - 10, 2);
    // Every pixel of that line must be ink. For a 90-wide line at ratio 2, that means 180 by 4, or
    // 720 pixels.
    EXPECT_EQ(inkIn(shot, barLine, ratio), int(barLine.width() * ratio * barLine.height() * ratio))
        << "the track runs unbroken across both places";

    // The same place now shows a plain item: no badge, no bar.
    relist({fileRow({"Both"}), fileRow({"Plain"})});
    EXPECT_FALSE(coordinator()->nameCells()->isAnimating());
    shot = grabRow();
    // The bar's place, less its last 6 pixels on the right, must be blank once the row is plain
    // again.
    EXPECT_EQ(inkIn(shot, FirstColumnCellView::progressRect(cell).adjusted(0, 0, -6, 0), ratio), 0);
}

TEST_F(ListViewTest, RightClickSelectsByTheRulesAndNamesTheTrash)
{
    showList(fileRows({"a", "b", "c"}));
    // The outer optional records that the hook ran. The inner one holds the identifier it was
    // given: none for a file row, the Trash identifier for the Trash row.
    std::optional<std::optional<QString>> filledFor;
    coordinator()->setContextMenuHook([&](QMenu&, const std::optional<QString>& identifier) { filledFor = identifier; });
    const int a = rowOf(*ownPage, "a");
    const int b = rowOf(*ownPage, "b");
    const int c = rowOf(*ownPage, "c");

    rightClick(cellPoint(b));
    EXPECT_EQ(namesOf(ownPage->selectedItems()), QStringList{"b"}) << "an unselected row becomes the selection";
    EXPECT_EQ(selectedRows(), QList<int>{b});
    ASSERT_TRUE(filledFor);
    EXPECT_FALSE(*filledFor);

    clickRow(a);
    clickRow(c, Qt::ShiftModifier);
    rightClick(cellPoint(b));
    EXPECT_EQ(namesOf(ownPage->selectedItems()), (QStringList{"a", "b", "c"})) << "a selected row keeps them all";

    // Five pixels above the viewport's bottom edge lies below the five rows, where a right click
    // clears the selection.
    rightClick(QPoint(20, table()->viewport()->height() - 5));
    EXPECT_TRUE(ownPage->selectedItems().isEmpty()) << "below the rows clears it";
    EXPECT_TRUE(selectedRows().isEmpty());

    filledFor.reset();
    // A right click on the Trash row names the Trash to the hook but selects nothing.
    rightClick(cellPoint(0));
    ASSERT_TRUE(filledFor && *filledFor);
    EXPECT_EQ(**filledFor, QString(KQProviderItem::trashItemIdentifier));
    EXPECT_TRUE(ownPage->selectedItems().isEmpty());
}

TEST_F(ListViewTest, ADropTargetRowIsDrawnHighlightedUntilTheNextNoticeOrAPaletteChange)
{
    showList(fileRows({"a", "b"}), false);
    const QColor highlight = table()->palette().color(QPalette::Active, QPalette::Highlight);
    // A pixel of the row's date column between its text and the next column.
    const auto colourOf = [&](int row) {
        EXPECT_TRUE(nextTurn()) << "the notice has run";
        const QImage shot = table()->viewport()->grab().toImage();
        const QRect cell = table()->visualRect(source()->index(row, 1));
        // Samples one pixel just inside the date cell's right edge on its middle line. Text does
        // not reach it, so it shows the row's background.
        return shot.pixelColor(QPoint(cell.right() - 1, cell.center().y()) * shot.devicePixelRatio());
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    // The notices carry an identifier; the fixture rows are identified as "id-" followed by their
    // name.
    const QString name = QString::fromLatin1(AppStrings::KQTableRowChangeHighlight);

    center.post(name, QString("id-b"));
    EXPECT_EQ(colourOf(1), highlight);
    EXPECT_NE(colourOf(0), highlight);
    // A second notice moves the highlight, so at most one row is drawn highlighted.
    center.post(name, QString("id-a"));
    EXPECT_EQ(colourOf(0), highlight);
    EXPECT_NE(colourOf(1), highlight);

    // Light to dark, or any other change of palette, clears it.
    QPalette palette = table()->palette();
    // Any change of palette counts, not only light to dark; here only the base colour changes.
    palette.setColor(QPalette::Base, QColor(250, 250, 200));
    table()->setPalette(palette);
    EXPECT_FALSE(table()->highlightedIdentifier());
    EXPECT_NE(colourOf(0), highlight);
}

TEST_F(ListViewTest, ADraggedRowsPictureIsItsIconThenItsNameOnAHighlight)
{
    showList(fileRows({"Quarterly report"}), false);
    // The dragged picture is looked up by the row's identifier.
    const QPixmap image = coordinator()->draggingImageComponents("id-Quarterly report");
    ASSERT_FALSE(image.isNull());
    const QSizeF size = image.deviceIndependentSize();
    // The picture must be wider than 30 pixels plus half the name's width in the table's font, so
    // some of the name is drawn beside the icon.
    EXPECT_GT(size.width(), 30 + QFontMetrics(table()->font()).horizontalAdvance("Quarterly report") / 2);
    EXPECT_GE(size.height(), 18);
    const QImage picture = image.toImage();
    const qreal ratio = image.devicePixelRatio();
    // At x 34, right of the icon, the name's background is the active highlight colour.
    EXPECT_EQ(picture.pixelColor(QPoint(34, int(size.height() / 2)) * ratio),
              table()->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(picture.pixelColor(QPoint(4, int(size.height() / 2)) * ratio).alpha(), 0) << "nothing left of the icon";
    // An identifier with no row gives a null pixmap.
    EXPECT_TRUE(coordinator()->draggingImageComponents("id-missing").isNull());
}

TEST_F(ListViewTest, ANewFolderIsScrolledIntoViewAfterTheListingThatShowsIt)
{
    QStringList names;
    // Zero-padded numbers make name order equal number order: "File 05" sorts before "File 10".
    for (int i = 0; i < 60; ++i)
        names << QString("File %1").arg(i, 2, 10, QChar('0'));
    // A 300-pixel table shows only some of the 60 rows, so scrolling can be observed.
    showList(fileRows(names), false, QSize(1000, 300));
    const auto isInView = [&](const QString& name) {
        const QRect cell = table()->visualRect(source()->index(rowOf(*ownPage, name), 0));
        return table()->viewport()->rect().contains(cell.center());
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    const QString created = QString::fromLatin1(AppStrings::KQNotificationNewFolderCreated);

    QList<KQProviderItem> rows = fileRows(names);
    rows << fileRow({"Zz new folder"});
    // The notice comes before the listing that holds the new row. The coordinator keeps the
    // identifier until a reload shows it.
    center.post(created, QVariant::fromValue(rows.last()));
    EXPECT_EQ(coordinator()->scrollToItemAfterReload, std::optional<QString>("id-Zz new folder"));
    relist(rows);
    EXPECT_TRUE(isInView("Zz new folder"));
    // The identifier is used up by the reload that scrolled to it.
    EXPECT_FALSE(coordinator()->scrollToItemAfterReload);

    // An identifier the listing lacks is dropped without scrolling; another kind of object is ignored.
    table()->scrollToTop();
    // A row that the next listing lacks is dropped on reload, and the table stays at the top.
    center.post(created, QVariant::fromValue(fileRow({"Elsewhere"})));
    relist(fileRows(names));
    EXPECT_TRUE(isInView("File 00"));
    EXPECT_FALSE(coordinator()->scrollToItemAfterReload);
    // A plain string instead of an item is ignored, and nothing is kept to scroll to.
    center.post(created, QString("id-File 59"));
    EXPECT_FALSE(coordinator()->scrollToItemAfterReload);
}

// On the running application with an account on the fake Drive.
class ListViewDriveTest : public ListViewTest {
protected:
    // Shows the window on an account whose root the test filled, and waits for its rows.
    void showAccount()
    {
        // The list is chosen before the window shows, so the application's list is the view in
        // front from the first listing.
        toolbar()->setSelectedViewType(1);
        showContentView();
        // The account's coordinator belongs to the running application; the test only reads it and
        // waits on it.
        coordinatorModel = coordinatorOf(email);
        ASSERT_TRUE(coordinatorModel);
        ASSERT_TRUE(waitForListing(*coordinatorModel, "root"));
        // The inherited helpers act on `listView`, so pointing it at the application's own list
        // lets them drive the real table.
        listView = contentView()->pageContainer()->pageContainerContent()->collectionViewPage()->listView();
        ASSERT_TRUE(listView);
        ASSERT_TRUE(waitForRows(*page()));
    }

    bool waitForFolder(const QString& folder)
    {
        // Waits for the folder's listing and then for the table to show the page's rows, since the
        // listing alone does not mean the table has them yet.
        return waitForListing(*coordinatorModel, folder) &&
               waitUntil([&] { return source()->rows() == page()->sortedItems; });
    }

    QString driveName(const QString& id) const
    {
        const fakedrive::FakeFile* file = server.model().findFile(email, id);
        // An empty name means the fake server has no such file for this account.
        return file ? file->name : QString();
    }

    // Sends the account's queued actions to Drive now.
    void flush() { coordinatorModel->databaseManager->performCachedActions(); }

    QString email = uniqueEmail("listview");
    // Set by `showAccount`; `flush` and `waitForFolder` need it, so they must come after that
    // call.
    std::shared_ptr<CoordinatorModel> coordinatorModel;
};

TEST_F(ListViewDriveTest, RenamingInPlaceReachesDriveOnlyForANewNameAndKeepsTheSelection)
{
    seedAccount(email);
    const QString a = addFile(email, "Apple");
    const QString b = addFile(email, "Banana");
    const QString c = addFile(email, "Cherry");
    addFile(email, "Damson");
    showAccount();

    // Unchanged text, and a name of spaces alone or with a line break, rename nothing.
    clickRow(rowOf(*page(), "Apple"));
    QTest::keyClick(table(), Qt::Key_Return);
    ASSERT_TRUE(editor());
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClick(table(), Qt::Key_F2);
    ASSERT_TRUE(editor());
    editor()->setText("Two\nLines");
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClick(table(), Qt::Key_F2);
    ASSERT_TRUE(editor());
    // A name of spaces alone, ended by Tab rather than Return, must also send no rename.
    editor()->setText("   ");
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_FALSE(table()->isEditing()) << "Tab ends the edit";
    // Queued actions are sent to Drive, then 300 ms pass, so a rename sent in error would have
    // reached the server before the name is checked.
    flush();
    spinFor(300);
    EXPECT_EQ(driveName(a), "Apple");
    EXPECT_EQ(namesShown(), (QStringList{"Apple", "Banana", "Cherry", "Damson"}));

    // Three selected, the middle one renamed: the rename reaches Drive, all three stay selected.
    clickRow(rowOf(*page(), "Apple"));
    clickRow(rowOf(*page(), "Cherry"), Qt::ShiftModifier);
    // Makes Banana the current index without changing the three-row selection, so F2 edits Banana
    // and not the row clicked last.
    table()->selectionModel()->setCurrentIndex(source()->index(rowOf(*page(), "Banana"), 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(table(), Qt::Key_F2);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), "Banana");
    editor()->setText("Blueberry");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return namesShown().contains("Blueberry"); }));
    ASSERT_TRUE(waitForRows(*page()));
    // After the rename the row comes back as a changed item, and the selection must still hold all
    // three by their new names.
    EXPECT_TRUE(waitUntil([&] { return namesOf(page()->selectedItems()) == QStringList{"Apple", "Blueberry", "Cherry"}; }))
        << namesOf(page()->selectedItems()).join(",").toStdString();
    EXPECT_EQ(selectedRows().size(), 3);
    flush();
    EXPECT_TRUE(waitUntil([&] { return driveName(b) == "Blueberry"; }));
    EXPECT_EQ(driveName(c), "Cherry");
}

TEST_F(ListViewDriveTest, AListingOrAReorderMidEditKeepsTheEditorAndTheSelectionWithoutAReset)
{
    seedAccount(email);
    addFile(email, "Apple");
    addFile(email, "Banana", "root", "application/pdf");
    const QString cherry = addFile(email, "Cherry");
    showAccount();
    // The tester checks every signal the data source emits for consistency and stops the test at
    // the first one that breaks the model's rules.
    QAbstractItemModelTester tester(source(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(source(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(source(), &QAbstractItemModel::layoutChanged);
    QSignalSpy removals(source(), &QAbstractItemModel::rowsRemoved);

    clickRow(rowOf(*page(), "Apple"));
    clickRow(rowOf(*page(), "Cherry"), Qt::ControlModifier);
    // Cherry becomes the current index while both rows stay selected, so F2 edits Cherry.
    table()->selectionModel()->setCurrentIndex(source()->index(rowOf(*page(), "Cherry"), 0), QItemSelectionModel::NoUpdate);
    QTest::keyClick(table(), Qt::Key_F2);
    ASSERT_TRUE(editor());
    editor()->setText("Cherry pie");

    // Another file arrives while the name is edited.
    addFile(email, "Apricot");
    // A forced refresh lists the new file while the editor is still open.
    model().requestToForceRefresh();
    ASSERT_TRUE(waitUntil([&] { return namesShown().contains("Apricot"); }));
    ASSERT_TRUE(waitForRows(*page()));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), "Cherry pie");
    EXPECT_TRUE(table()->isEditing());

    // A reorder moves the rows under the editor: a layout change only.
    removals.clear();
    page()->setSortingType(CollectionViewPageModel::byKind);
    // By kind, the PDF Banana comes first, right after the two pseudo-rows at rows 0 and 1.
    ASSERT_TRUE(waitUntil([&] { return page()->sortedItems.at(2).filenameNoExt == "Banana"; }));
    ASSERT_TRUE(waitForRows(*page()));
    EXPECT_GE(layouts.count(), 1);
    EXPECT_EQ(removals.count(), 0);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), "Cherry pie");
    EXPECT_EQ(namesOf(page()->selectedItems()), (QStringList{"Apple", "Cherry"}));
    QList<int> expected = {rowOf(*page(), "Apple"), rowOf(*page(), "Cherry")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selectedRows(), expected);
    // Neither the listing nor the reorder reset the model; a reset would have closed the editor.
    EXPECT_EQ(resets.count(), 0);

    // The rename goes to the item the edit began on, wherever its row went.
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return namesShown().contains("Cherry pie"); }));
    flush();
    EXPECT_TRUE(waitUntil([&] { return driveName(cherry) == "Cherry pie"; }));
    // The sort is set back to by name once the test is done with it.
    page()->setSortingType(CollectionViewPageModel::byName);
}

TEST_F(ListViewDriveTest, OpeningGoingBackTrashingAndPuttingBackFromTheKeys)
{
    seedAccount(email);
    const QString alpha = addFolder(email, "Alpha");
    // The folder's file gives the opened folder a listing of its own.
    addFile(email, "Inside", alpha);
    addFolder(email, "Beta");
    addFolder(email, "Gamma");
    const QString old = addFile(email, "Old notes");
    showAccount();

    // Ctrl+Down with three selected opens one: the first in display order.
    clickRow(rowOf(*page(), "Alpha"));
    clickRow(rowOf(*page(), "Gamma"), Qt::ShiftModifier);
    ASSERT_EQ(page()->selectedItems().size(), 3);
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
    // Only Alpha, the first selected row in display order, is opened.
    ASSERT_TRUE(waitForFolder(alpha));
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(waitForFolder("root"));

    // Ctrl+Backspace outside the Trash trashes; the Trash row then shows a full bin.
    QSignalSpy redrawn(source(), &QAbstractItemModel::dataChanged);
    clickRow(rowOf(*page(), "Old notes"));
    QTest::keyClick(table(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !namesShown().contains("Old notes"); }));
    EXPECT_TRUE(waitUntil([&] { return model().hasTrashedItems(); }));
    flush();
    // The local row goes first; Drive sees the trash only after the queued actions are sent.
    ASSERT_TRUE(waitUntil([&] {
        const fakedrive::FakeFile* file = server.model().findFile(email, old);
        return file && file->trashed;
    }));
    EXPECT_TRUE(waitUntil([&] {
        for (const QList<QVariant>& args : std::as_const(redrawn)) {
            // Each recorded `dataChanged` call carries its top-left index first; row 0 is the
            // Trash row.
            if (args.at(0).value<QModelIndex>().row() == 0)
                return true;
        }
        return false;
    })) << "the Trash row is drawn again";
    const auto binOf = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
    // Both icons are rendered at 16 pixels and compared as images, so the row must now show the
    // full bin.
    EXPECT_EQ(binOf(FirstColumnCellView::content(page()->sortedItems.at(0)).icon),
              binOf(QIcon(QPixmap::fromImage(KQProviderItemImages::trashLightFull()))));

    // A double click opens the Trash, which cannot be selected; there Ctrl+Backspace puts back.
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cellPoint(0));
    ASSERT_TRUE(waitForFolder(QString(KQProviderItem::trashItemIdentifier)));
    ASSERT_TRUE(waitUntil([&] { return namesShown().contains("Old notes"); }));
    clickRow(rowOf(*page(), "Old notes"));
    // The same key that trashed a file outside the Trash puts it back inside it.
    QTest::keyClick(table(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !namesShown().contains("Old notes"); }));
    flush();
    EXPECT_TRUE(waitUntil([&] {
        const fakedrive::FakeFile* file = server.model().findFile(email, old);
        return file && !file->trashed;
    }));
}

TEST_F(ListViewDriveTest, AFileNeverOpenedShowsNoLastOpenedDateAndSortsAsNeverOpenedAcrossRefreshes)
{
    seedAccount(email);
    const QDateTime viewed = QDateTime::currentDateTimeUtc().addDays(-3);
    // This file was viewed three days ago; the other file has no viewed time at all.
    server.addFile(email, QJsonObject{{"name", "Opened.txt"},
                                      {"mimeType", "text/plain"},
                                      {"viewedByMeTime", viewed.toString(Qt::ISODate)},
                                      {"parents", QJsonArray{"root"}}});
    const QString never = addFile(email, "Never opened.txt");
    showAccount();
    // The sort is by last opened, so a file that was never opened must come after one that was.
    page()->setSortingType(CollectionViewPageModel::byDateLastOpened);
    ASSERT_TRUE(waitUntil([&] { return page()->checkConsistency(); }));
    ASSERT_TRUE(waitForRows(*page()));

    const auto cellText = [&](const QString& name, int column) {
        return source()->data(source()->index(rowOf(*page(), name), column)).toString();
    };
    const auto openedText = [&](const QString& name) { return cellText(name, DS::lastDateOpened); };
    // Checked on the first listing and again after refreshes: a date made up at listing time
    // would put the unopened file first and move with every refresh. The Shared With Me row
    // is no file and has no dates either.
    for (int listing = 0; listing < 3; ++listing) {
        SCOPED_TRACE(listing);
        if (listing > 0) {
            const int before = server.requestLog().size();
            model().requestToForceRefresh();
            // Waits until a new request reaches the fake server, so the next checks read a fresh
            // listing and not the one already shown.
            ASSERT_TRUE(waitUntil([&] { return server.requestLog().size() > before; }));
            ASSERT_TRUE(waitForFolder("root"));
            ASSERT_TRUE(waitUntil([&] { return page()->checkConsistency(); }));
        }
        ASSERT_TRUE(waitUntil([&] { return rowOf(*page(), "Opened.txt") >= 0 && rowOf(*page(), "Never opened.txt") >= 0; }));
        EXPECT_LT(rowOf(*page(), "Opened.txt"), rowOf(*page(), "Never opened.txt"));
        EXPECT_FALSE(openedText("Opened.txt").isEmpty());
        EXPECT_EQ(openedText("Never opened.txt"), QString());
        EXPECT_EQ(cellText("Shared With Me", DS::lastDateOpened), QString());
        EXPECT_EQ(cellText("Shared With Me", DS::dateModified), QString());
        const auto record = coordinatorModel->databaseManager->data(never);
        ASSERT_TRUE(record);
        // The stored record itself has no last-opened date, not merely a blank cell.
        EXPECT_FALSE(record->lastOpened.isValid());
        const auto rows = FileDetailPageInformationSection::rowsFor(KQProviderItem(*record));
        ASSERT_GE(rows.size(), 3);
        // The third information row of the file's details is "Last opened", with no value.
        EXPECT_EQ(rows[2], (std::pair<QString, QString>{"Last opened", QString()}));
    }

    clickRow(rowOf(*page(), "Never opened.txt"));
    // Made active so the selection is drawn as in a front window before the picture is saved.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    ASSERT_TRUE(window->grab().toImage().save(
        QDir(QCoreApplication::applicationDirPath()).filePath("ListViewNeverOpened.png")));
}

TEST_F(ListViewDriveTest, ScreenshotOfTheListInTheWindow)
{
    seedAccount(email);
    addFolder(email, "Projects");
    // The starred and shared file gives the picture both badges.
    server.addFile(email, QJsonObject{{"name", "Team plan.txt"}, {"mimeType", "text/plain"}, {"starred", true},
                                      {"shared", true}, {"parents", QJsonArray{"root"}}});
    addFile(email, "Meeting notes", "root", "application/vnd.google-apps.document");
    addFile(email, "Invoice.pdf", "root", "application/pdf");
    const QString video = server.addFile(email, QJsonObject{{"name", "Holiday video.mp4"},
                                                           {"mimeType", "video/mp4"},
                                                           {"contentBase64", QString(QByteArray(4096, 'v').toBase64())},
                                                           {"parents", QJsonArray{"root"}}});
    showAccount();
    page()->setSortingType(CollectionViewPageModel::byDateModified);

    // A download Drive holds back, so its bar shows.
    server.injectFault("GET", "files/" + video, fakedrive::Fault{200, {}, 10, 20'000});
    QTemporaryDir downloads;
    // The progress is kept, as the transfer views keep it; a dropped one cancels the download.
    std::shared_ptr<platform::Progress> progress;
    // Downloads into a temporary folder that is removed when the test ends.
    coordinatorModel->databaseManager->downloadAsset(video, QUrl::fromLocalFile(downloads.path()), std::nullopt, false,
                                                    [&progress](std::shared_ptr<platform::Progress> p) { progress = p; });
    // First the stored record marks the download, then the page's row must show it too, and only
    // then the table.
    ASSERT_TRUE(waitUntil([&] {
        const auto record = coordinatorModel->databaseManager->data(video);
        return record && record->isDownloading;
    }));
    ASSERT_TRUE(waitUntil([&] {
        for (const KQProviderItem& row : std::as_const(page()->sortedItems)) {
            if (row.itemIdentifier == video)
                return row.isDownloading();
        }
        return false;
    }));
    ASSERT_TRUE(waitForRows(*page()));
    clickRow(rowOf(*page(), "Invoice.pdf"));
    EXPECT_EQ(selectedRows(), QList<int>{rowOf(*page(), "Invoice.pdf")});
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); })) << "the window in front, its selection in the accent";
    const QImage shot = window->grab().toImage();
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("CollectionViewPageListView.png");
    ASSERT_TRUE(shot.save(path));

    // The Trash stays first even when sorted by date modified.
    EXPECT_EQ(page()->sortedItems.at(0).itemIdentifier, KQProviderItem::trashItemIdentifier);
    // Date Modified, column 2, has the bold header for this sort.
    EXPECT_TRUE(source()->headerData(2, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    ASSERT_GE(rowOf(*page(), "Team plan.txt"), 0);
    const QRect cell = table()->visualRect(source()->index(rowOf(*page(), "Team plan.txt"), 0));
    // Cell rects are in viewport coordinates, so they are moved by the viewport's place in the
    // window before the window picture is read.
    const QPoint offset = table()->viewport()->mapTo(window.get(), QPoint(0, 0));
    const qreal ratio = shot.devicePixelRatio();
    // The background is sampled at the viewport's left edge plus 2, the same cell-edge spot the
    // helper uses for a viewport grab.
    EXPECT_GT(inkIn(shot, FirstColumnCellView::starredRect(cell).translated(offset), ratio, offset.x() + 2), 10);
    EXPECT_GT(inkIn(shot, FirstColumnCellView::sharedRect(cell).translated(offset), ratio, offset.x() + 2), 10);
    EXPECT_TRUE(coordinator()->nameCells()->isAnimating());
    // Cancels the held-back download and clears the server's faults, so neither outlasts the test.
    coordinatorModel->databaseManager->userInitiatedCancelAllOperations();
    server.clearFaults();
}

}  // namespace
