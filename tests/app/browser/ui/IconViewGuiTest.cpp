// The icon view in a real window: on a page model of the test's own rows for what the grid
// does by itself (geometry, selection, right click, new folder), and on the running
// application with an account on the fake Drive for what reaches Drive (keys, rename, the
// Trash's picture, switching views, drags).

#include "tests/app/browser/ui/FolderRowsFixture.h"
#include "tests/app/core/HandOverLock.h"
#include "tests/app/chrome/ui/ChromeViewsFixture.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CollectionViewPageSteps.h"
#include "app/browser/ui/Cell.h"
#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageCollectionView.h"
#include "app/browser/ui/CollectionViewPageFocusRing.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CoordinatorCVS.h"
#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/EditableTextField.h"
#include "app/browser/ui/FilePromiseProvider.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/core/KQQuickLookService.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/chrome/ui/QuickActionsModelMenus.h"
#include "app/shared/AppStrings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using dt::test::browser::fileRow;
using dt::test::browser::fileRows;
using dt::test::browser::FolderSteps;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Zero-padded to two digits, so numbered(3) gives "File 00", "File 01", "File 02", and names sort
// in their numeric order up to 100 items.
QStringList numbered(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString("File %1").arg(i, 2, 10, QChar('0'));
    return names;
}

// Sorted because a QSet has no defined order, so results can be compared with fixed lists.
QStringList namesOf(const QSet<KQProviderItem>& items)
{
    QStringList names;
    for (const KQProviderItem& item : items)
        names << item.filenameNoExt;
    names.sort();
    return names;
}

// Two ways of showing the grid. showGrid builds a page model of the test's own from given rows,
// with no account; the Drive subclass uses the running application's page for an account on the
// fake server.
class IconViewTest : public dt::test::views::ChromeViewsTest {
protected:
    void TearDown() override
    {
        // The window goes first because the grid was built with a raw pointer to `ownPage`;
        // resetting the page before the views would leave them pointing at a destroyed model.
        window.reset();
        ownPage.reset();
        ChromeViewsTest::TearDown();
    }

    // The grid alone on a page model of its own holding `rows`, `selected` chosen before the
    // grid is made.
    void showGrid(const QList<KQProviderItem>& rows, bool root = true, QSize size = QSize(800, 500),
                  const QStringList& selected = {})
    {
        toolbar()->setSelectedViewType(0);
        steps = std::make_unique<FolderSteps>(root);
        ownPage = std::make_unique<CollectionViewPageModel>();
        // The steps are attached before the items, since the page asks them where it is, for
        // example whether it is the root.
        ownPage->setSteps(steps.get());
        ownPage->items = rows;
        ownPage->reloadSortedItems();
        // The sorted items may appear after a turn, hence the wait. Called with no rows, this wait
        // times out, so showGrid needs at least one row.
        ASSERT_TRUE(waitUntil([&] { return !ownPage->sortedItems.isEmpty(); }));
        // Rows are chosen by name without extension, and the selection is set before the grid
        // exists so that its first snapshot already carries it.
        QSet<KQProviderItem> chosen;
        for (const KQProviderItem& row : rows) {
            if (selected.contains(row.filenameNoExt))
                chosen << row;
        }
        ownPage->setSelectedItems(chosen);
        iconView = new CollectionViewPageCollectionView(ownPage.get());
        show(iconView, size);
    }

    KQNSCollectionView* grid() const { return iconView->collectionView(); }
    CoordinatorCVS* coordinator() const { return iconView->coordinator(); }
    SnapshotModel* source() const { return coordinator()->dataSource(); }
    // For a grid from showGrid this is `ownPage`; in the Drive tests it is the application's page
    // for the account.
    CollectionViewPageModel* shownPage() const { return coordinator()->collectionViewPageModel(); }

    int rowOf(const QString& name) const
    {
        const QList<KQProviderItem>& sorted = shownPage()->sortedItems;
        for (int row = 0; row < sorted.size(); ++row) {
            // Matching either the name without extension or the full name lets tests use names
            // such as "Budget" or "Budget notes.txt" alike; -1 when absent.
            if (sorted.at(row).filenameNoExt == name || sorted.at(row).filename == name)
                return row;
        }
        return -1;
    }
    QRect itemRect(int row) const { return grid()->visualRect(source()->index(row, 0)); }
    QRect itemRect(const QString& name) const { return itemRect(rowOf(name)); }
    // Points on an item's icon and on its name, in the viewport.
    QPoint iconPoint(const QString& name) const
    {
        const QRect item = itemRect(name);
        // Cell::layout gives the icon's rectangle relative to the item; shifting it by the item's
        // top-left puts it in viewport coordinates.
        return Cell::layout(item.size(), *source()->item(rowOf(name))).icon.translated(item.topLeft()).center();
    }
    QPoint namePoint(const QString& name) const
    {
        const QRect item = itemRect(name);
        return Cell::layout(item.size(), *source()->item(rowOf(name))).name.translated(item.topLeft()).center();
    }

    void clickItem(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Clicks land on the icon, never on the name, so a click on an already selected item
        // cannot start a rename.
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, modifiers, iconPoint(name));
        QCoreApplication::processEvents();
    }

    QStringList selectedNames() const
    {
        // Read from the grid's own selection model, not the page's, so tests can compare the two
        // and see whether they agree.
        QStringList names;
        for (const QModelIndex& index : grid()->selectionModel()->selectedIndexes())
            names << source()->item(index.row())->filenameNoExt;
        names.sort();
        return names;
    }

    void rightClick(const QPoint& at, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse)
    {
        // Sent straight to the viewport with its global position mapped, so both pointer and
        // keyboard reasons can be produced without a real menu key or button.
        QContextMenuEvent event(reason, at, grid()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid()->viewport(), &event);
        QCoreApplication::processEvents();
    }

    // The open editor; a closed one may wait for its deletion until the next turn.
    EditableTextField* editor() const
    {
        // A closed editor removed with deleteLater would still be found as a child until deferred
        // deletions run; this flushes them first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return grid()->findChild<EditableTextField*>();
    }

    // How far the centre of `rect` lies from the viewport's middle line.
    int offCentre(const QRect& rect) const { return qAbs(rect.center().y() - grid()->viewport()->height() / 2); }

    void relist(const QList<KQProviderItem>& rows)
    {
        // The spy is made before the items change so that a signal emitted at once is still
        // counted.
        QSignalSpy listed(ownPage.get(), &CollectionViewPageModel::sourceItemsDidChange);
        ownPage->items = rows;
        ownPage->reloadSortedItems();
        ASSERT_TRUE(waitUntil([&] { return listed.count() > 0 && source()->rows() == ownPage->sortedItems; }));
    }

    std::unique_ptr<FolderSteps> steps;
    std::unique_ptr<CollectionViewPageModel> ownPage;
    CollectionViewPageCollectionView* iconView = nullptr;
};

TEST_F(IconViewTest, ItemsSitOnTheGridWithTheirInsets)
{
    showGrid(fileRows(numbered(12)), false, QSize(800, 500));
    const QPoint origin = grid()->viewport()->mapTo(grid(), QPoint(0, 0));
    const QRect first = itemRect(0).translated(origin);
    // The first item's rect in the grid widget's coordinates, after adding the viewport's offset.
    EXPECT_EQ(first, QRect(20, 10, 100, 120)) << "20 from the side, 10 from the top";
    EXPECT_EQ(itemRect(1).topLeft() - itemRect(0).topLeft(), QPoint(120, 0)) << "20 between items";
    // How many grid cells fit across the viewport, so item `perLine` is the first on the second
    // line.
    const int perLine = (grid()->viewport()->width()) / KQNSCollectionView::gridSize.width();
    EXPECT_EQ(itemRect(perLine).topLeft() - itemRect(0).topLeft(), QPoint(0, 140)) << "20 between lines";
    EXPECT_FALSE(grid()->indexAt(itemRect(0).topRight() + QPoint(10, 10)).isValid()) << "between items is empty";
}

TEST_F(IconViewTest, APressOrARubberBandTakesOnlyTheItemsItMeets)
{
    showGrid(fileRows(numbered(12)), false, QSize(800, 500));
    const int perLine = grid()->viewport()->width() / KQNSCollectionView::gridSize.width();
    const QRect first = itemRect(0);
    // The second item of the second line; with `first` it frames a band that crosses one
    // horizontal gap and one line gap.
    const QRect below = itemRect(perLine + 1);
    // 5 px right of the first item and 5 px below its top: a point in the gap between the first
    // two items.
    const QPoint inGap(first.right() + 5, first.top() + 5);
    struct Case {
        const char* name;
        QPoint from, to;
        QStringList selected;
    };
    const std::vector<Case> cases = {
        {"a press between items", inGap, inGap, {}},
        {"a band over the gaps between items and lines", inGap, QPoint(first.right() + 15, first.bottom() + 15), {}},
        {"a band reaching into two items", inGap, below.topLeft() + QPoint(5, 5),
         {"File 01", QString("File %1").arg(perLine + 1, 2, 10, QChar('0'))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with "File 05" selected, so an empty result shows that the press or
        // band cleared it, not that nothing had been chosen.
        clickItem("File 05");
        QTest::mousePress(grid()->viewport(), Qt::LeftButton, {}, c.from);
        // The middle move makes the press a band drag rather than a plain click.
        QTest::mouseMove(grid()->viewport(), (c.from + c.to) / 2);
        QTest::mouseMove(grid()->viewport(), c.to);
        QTest::mouseRelease(grid()->viewport(), Qt::LeftButton, {}, c.to);
        QCoreApplication::processEvents();
        EXPECT_EQ(selectedNames(), c.selected);
    }
}

TEST_F(IconViewTest, AChangedRowKeepsTheLayoutAndANewRowOrANewWidthLaysItOutAgain)
{
    QList<KQProviderItem> rows = fileRows(numbered(12));
    showGrid(rows, false, QSize(800, 500));
    QList<QRect> before;
    for (int row = 0; row < 12; ++row)
        before << itemRect(row);

    // Same identifier with one changed field: the row is updated in place, so the layout must not
    // move.
    GData starred = rows[5].data;
    starred.isStarred = true;
    rows[5] = KQProviderItem(starred);
    relist(rows);
    // Forces the layout to run now so the rects read next are current.
    grid()->doItemsLayout();
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(itemRect(row), before.at(row)) << "row " << row;
        EXPECT_EQ(grid()->indexAt(before.at(row).center()).row(), row);
    }
    EXPECT_TRUE(source()->item(5)->starred());

    rows << fileRows({"File 12"});
    relist(rows);
    grid()->doItemsLayout();
    const int perLine = grid()->viewport()->width() / KQNSCollectionView::gridSize.width();
    // A new 13th item sits exactly one line (140 px) below the item `perLine` places before it.
    EXPECT_EQ(itemRect(12).topLeft(), itemRect(12 - perLine).topLeft() + QPoint(0, 140)) << "the new row on the grid";

    // Narrowing by two cell widths leaves fewer items per line; the layout follows the resize
    // later, hence the wait.
    grid()->window()->resize(grid()->window()->width() - 2 * KQNSCollectionView::gridSize.width(), 500);
    ASSERT_TRUE(waitUntil([&] {
        const int narrower = grid()->viewport()->width() / KQNSCollectionView::gridSize.width();
        return narrower < perLine && itemRect(narrower).topLeft() == itemRect(0).topLeft() + QPoint(0, 140);
    })) << "fewer items to a line";
}

TEST_F(IconViewTest, TheGridAndThePageModelShareOneSelectionWithoutEcho)
{
    showGrid(fileRows({"a", "b", "c", "d", "e"}), false, QSize(800, 500), {"b"});
    EXPECT_EQ(selectedNames(), QStringList{"b"}) << "the first snapshot shows the selection";

    // Counts changes of the page's file detail model, which here stand for writes of the page's
    // selection.
    int writes = 0;
    QObject::connect(ownPage->fileDetailPageModel(), &platform::ObservableModel::changed, [&] { ++writes; });
    clickItem("a");
    clickItem("c", Qt::ControlModifier);
    clickItem("e", Qt::ControlModifier);
    EXPECT_EQ(namesOf(ownPage->selectedItems()), (QStringList{"a", "c", "e"}));
    EXPECT_EQ(selectedNames(), (QStringList{"a", "c", "e"}));
    // Control-clicking each chosen item again takes it out of the selection.
    for (const char* name : {"a", "c", "e"})
        clickItem(name, Qt::ControlModifier);
    EXPECT_TRUE(ownPage->selectedItems().isEmpty()) << "deselecting all empties it";

    // A paste or a new folder selects from outside: the grid follows, the page is not written.
    clickItem("d");
    // Reset after the click on "d", so only the outside selection is counted.
    writes = 0;
    // A selection coming from outside moves the grid but is not written back to the page, which
    // keeps "d" and records no write.
    emit ownPage->selectedItemsDidChangeExternally({ownPage->sortedItems.at(rowOf("a")), ownPage->sortedItems.at(rowOf("b"))});
    EXPECT_EQ(selectedNames(), (QStringList{"a", "b"}));
    EXPECT_EQ(namesOf(ownPage->selectedItems()), QStringList{"d"});
    EXPECT_EQ(writes, 0);

    // Behind the list the grid does not follow an outside selection.
    toolbar()->setSelectedViewType(1);
    // With the list in front, the grid ignores the outside selection and still shows "a" and "b".
    emit ownPage->selectedItemsDidChangeExternally({ownPage->sortedItems.at(rowOf("e"))});
    EXPECT_EQ(selectedNames(), (QStringList{"a", "b"}));
    toolbar()->setSelectedViewType(0);
}

TEST_F(IconViewTest, RightClickSelectsByTheRulesAndTheTrashOffersOnlyEmptyTrash)
{
    showGrid(fileRows({"a", "b", "c"}), true);
    // The outer optional is empty until the hook runs; the inner one holds the identifier the menu
    // was filled for, if any.
    std::optional<std::optional<QString>> filledFor;
    QStringList titles;
    coordinator()->setContextMenuHook([&](QMenu& menu, const std::optional<QString>& identifier) {
        filledFor = identifier;
        QuickActionsModelMenus::fillContextMenu(ownPage->fileDetailPageModel()->quickactionsModel(), &menu, identifier);
        titles.clear();
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator())
                titles << action->text();
        }
        menu.clear();  // an empty menu does not open
    });

    rightClick(iconPoint("b"));
    EXPECT_EQ(namesOf(ownPage->selectedItems()), QStringList{"b"}) << "an unselected item becomes the selection";
    EXPECT_EQ(selectedNames(), QStringList{"b"});
    ASSERT_TRUE(filledFor);
    // The hook ran, but for a right-clicked ordinary item it is given no identifier.
    EXPECT_FALSE(*filledFor);

    clickItem("a");
    // A shift-click extends from "a" to "c", so all three are selected before the right click on
    // "b".
    clickItem("c", Qt::ShiftModifier);
    rightClick(iconPoint("b"));
    EXPECT_EQ(namesOf(ownPage->selectedItems()), (QStringList{"a", "b", "c"})) << "a selected item keeps them all";

    // From the keyboard there is no pointer: the selection stays, no item is named.
    filledFor.reset();
    rightClick(QPoint(1, 1), QContextMenuEvent::Keyboard);
    EXPECT_EQ(namesOf(ownPage->selectedItems()), (QStringList{"a", "b", "c"}));
    ASSERT_TRUE(filledFor);
    EXPECT_FALSE(*filledFor);

    // The bottom-right corner is empty space with only three items on the grid.
    rightClick(QPoint(grid()->viewport()->width() - 5, grid()->viewport()->height() - 5));
    EXPECT_TRUE(ownPage->selectedItems().isEmpty()) << "empty space clears it";
    EXPECT_TRUE(selectedNames().isEmpty());

    filledFor.reset();
    // Root page (root = true), so the Trash pseudo item is a row of its own; it is the one case
    // here where an identifier reaches the menu.
    rightClick(iconPoint(QString(KQProviderItem::trashItem().filenameNoExt)));
    ASSERT_TRUE(filledFor && *filledFor);
    EXPECT_EQ(**filledFor, QString(KQProviderItem::trashItemIdentifier));
    EXPECT_EQ(titles, QStringList{"Empty Trash"});
}

TEST_F(IconViewTest, ANewFolderIsCentredAfterTheListingThatShowsItOnlyWhileIconsShow)
{
    // 80 items in a 400 px high view, so the grid can scroll and centring is visible.
    showGrid(fileRows(numbered(80)), false, QSize(800, 400));
    auto& center = platform::NotificationCenter::defaultCenter();
    const QString created = QString::fromLatin1(AppStrings::KQNotificationNewFolderCreated);
    QList<KQProviderItem> rows = fileRows(numbered(80));
    // fileRow derives the identifier "id-File 40 new" from this name, which is what
    // scrollToItemAfterReload must hold.
    rows << fileRow({"File 40 new"});

    toolbar()->setSelectedViewType(1);
    // With the list in front, the notice leaves nothing pending for the grid.
    center.post(created, QVariant::fromValue(rows.last()));
    EXPECT_FALSE(coordinator()->scrollToItemAfterReload) << "the list is in front";
    toolbar()->setSelectedViewType(0);

    // The object is a string, not an item, so the notice is ignored.
    center.post(created, QString("id-File 10")) ;
    EXPECT_FALSE(coordinator()->scrollToItemAfterReload) << "another kind of object is ignored";
    center.post(created, QVariant::fromValue(rows.last()));
    EXPECT_EQ(coordinator()->scrollToItemAfterReload, std::optional<QString>("id-File 40 new"));
    // The listing that contains the new folder uses up the pending scroll and scrolls to centre
    // the item.
    relist(rows);
    EXPECT_FALSE(coordinator()->scrollToItemAfterReload);
    EXPECT_GT(grid()->verticalScrollBar()->value(), 0);
    EXPECT_LE(offCentre(itemRect("File 40 new")), 1) << "centred vertically";
}

// On the running application with an account on the fake Drive.
class IconViewDriveTest : public IconViewTest {
protected:
    void showAccount(const QSize& size = QSize(1200, 800))
    {
        toolbar()->setSelectedViewType(0);
        showContentView(size);
        coordinatorModel = coordinatorOf(email);
        ASSERT_TRUE(coordinatorModel);
        ASSERT_TRUE(waitForListing(*coordinatorModel, "root"));
        iconView = folderPage()->collectionView();
        ASSERT_TRUE(iconView);
        ASSERT_TRUE(waitForItems());
        // The application shows the icon view because view type 0 was chosen before the content
        // view was shown.
        ASSERT_EQ(folderPage()->shownView(), iconView);
        // The window is made active and the grid focused so that key clicks sent to the grid act
        // as they would for a user.
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        grid()->setFocus();
    }

    CollectionViewPage* folderPage() const
    {
        return contentView()->pageContainer()->pageContainerContent()->collectionViewPage();
    }
    bool waitForItems() const
    {
        // Both checks are needed: the page can have sorted items before the grid's snapshot
        // matches them.
        return waitUntil([&] { return !page()->sortedItems.isEmpty() && source()->rows() == page()->sortedItems; });
    }
    bool waitForFolder(const QString& folder) const
    {
        return waitForListing(*coordinatorModel, folder) && waitForItems();
    }
    QString driveName(const QString& id) const
    {
        const fakedrive::FakeFile* file = server.model().findFile(email, id);
        return file ? file->name : QString();
    }
    bool isTrashedOnDrive(const QString& id) const
    {
        const fakedrive::FakeFile* file = server.model().findFile(email, id);
        return file && file->trashed;
    }
    // Renames that reached Drive since the log was last cleared.
    int renamesSent() const
    {
        int renames = 0;
        for (const auto& entry : server.requestLog())
            renames += entry.method == "PATCH" && entry.jsonBody.toObject().contains("name");
        return renames;
    }
    bool listedSinceCleared() const
    {
        for (const auto& entry : server.requestLog()) {
            // Any GET on a path ending in "/files" counts as a listing.
            if (entry.method == "GET" && entry.path.endsWith("/files"))
                return true;
        }
        return false;
    }
    // Sends the account's queued actions to Drive now and lets them land.
    void flush()
    {
        // Queued actions otherwise wait for their own time; the fixed 300 ms spin lets the fake
        // server apply them before its model is checked.
        coordinatorModel->databaseManager->performCachedActions();
        spinFor(300);
    }
    void pressReturn() { QTest::keyClick(grid(), Qt::Key_Return); }

    QString email = uniqueEmail("iconview");
    std::shared_ptr<CoordinatorModel> coordinatorModel;
};

TEST_F(IconViewDriveTest, KeysActOnTheSelectionAndDoNothingWithoutOne)
{
    // Space with a selection opens a real preview: its record is the session's one item, which
    // the preview tests of other processes hand over too, so this test takes its turn and
    // takes the preview down (record included) before it lets the next one in.
    dt::test::app::HandOverLock handOver;
    // Declared after `handOver`, so it is destroyed first: the preview is taken down before the
    // lock is released, also when an ASSERT returns early.
    struct PreviewEnds {
        ~PreviewEnds() { KQQuickLookService::applicationWillTerminate(); }
    } previewEnds;
    seedAccount(email);
    const QString folder = addFolder(email, "Albums");
    addFile(email, "Inside", folder);
    const QString old = addFile(email, "Old notes");
    const QString apple = addFile(email, "Apple");
    showAccount();

    // Nothing selected: no edit, no selection, no open, no trash; Ctrl+Up still goes back.
    ASSERT_TRUE(page()->selectedItems().isEmpty());
    // A current item with no selection: the keys below must go by the selection, not by the
    // current index.
    grid()->setCurrentIndex(source()->index(rowOf("Apple"), 0));
    grid()->selectionModel()->clearSelection();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } idle[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                {"Space", Qt::Key_Space, Qt::NoModifier},
                {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier},
                {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier}};
    for (const auto& c : idle) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(grid(), c.key, c.modifiers);
        spinFor(50);
        EXPECT_FALSE(grid()->isEditing());
        EXPECT_TRUE(selectedNames().isEmpty());
        EXPECT_TRUE(page()->selectedItems().isEmpty());
        // The folder stack stays at the root, so Ctrl+Down opened nothing.
        EXPECT_EQ(coordinatorModel->currentStack, "root");
    }
    // Sending the queue proves Ctrl+Backspace queued no trashing while nothing was selected.
    flush();
    EXPECT_FALSE(isTrashedOnDrive(old));
    EXPECT_FALSE(isTrashedOnDrive(apple));

    // With a selection.
    clickItem("Apple");
    QTest::keyClick(grid(), Qt::Key_Space);
    EXPECT_EQ(selectedNames(), QStringList{"Apple"}) << "Space is not the grid's selection key";
    EXPECT_FALSE(grid()->isEditing());
    QTest::keyClick(grid(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(grid()->isEditing()) << "Return with any modifiers edits";
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), "Apple");
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid()->isEditing());

    // A folder and a file are both selected; Ctrl+Down opens the folder.
    clickItem("Albums");
    clickItem("Apple", Qt::ControlModifier);
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(waitForFolder(folder)) << "Ctrl+Down opens one of the selection";
    QTest::keyClick(grid(), Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(waitForFolder("root")) << "Ctrl+Up goes back";

    clickItem("Old notes");
    QTest::keyClick(grid(), Qt::Key_Backspace, Qt::ControlModifier);
    // The item leaves the view at once, but Drive marks it trashed only after the queue is sent.
    ASSERT_TRUE(waitUntil([&] { return !namesShown().contains("Old notes"); }));
    flush();
    EXPECT_TRUE(waitUntil([&] { return isTrashedOnDrive(old); }));
}

TEST_F(IconViewDriveTest, RenameSendsOnlyAChangedNonEmptyName)
{
    seedAccount(email);
    const QString apple = addFile(email, "Apple");
    const QString locked = server.addFile(email, QJsonObject{{"name", "Locked"}, {"mimeType", "text/plain"},
                                                            {"parents", QJsonArray{"root"}},
                                                            {"capabilities", QJsonObject{{"canRename", false}}}});
    Q_UNUSED(locked);
    showAccount();
    // Cleared after the listing, so only renames from this test are counted.
    server.clearRequestLog();

    // Selects "Apple", presses Return to edit, lets `typing` act on the editor, then expects
    // editing to have ended. Without an editor, the failure is recorded and typing is skipped.
    const auto renameTo = [&](const std::function<void(EditableTextField*)>& typing) {
        clickItem("Apple");
        pressReturn();
        EditableTextField* field = editor();
        EXPECT_TRUE(field);
        if (field)
            typing(field);
        spinFor(50);
        EXPECT_FALSE(grid()->isEditing());
    };
    renameTo([](EditableTextField* field) {
        field->setText("Typed then cancelled");
        QTest::keyClick(field, Qt::Key_Escape);
    });
    renameTo([](EditableTextField* field) { QTest::keyClick(field, Qt::Key_Return); });
    renameTo([](EditableTextField* field) {
        field->setText("   ");
        QTest::keyClick(field, Qt::Key_Return);
    });
    flush();
    EXPECT_EQ(renamesSent(), 0) << "Escape, an unchanged name and a blank one send nothing";
    EXPECT_EQ(driveName(apple), "Apple");
    EXPECT_TRUE(namesShown().contains("Apple"));

    renameTo([](EditableTextField* field) {
        field->setText("Apricot");
        QTest::keyClick(field, Qt::Key_Return);
    });
    ASSERT_TRUE(waitUntil([&] { return namesShown().contains("Apricot"); }));
    // The rename keeps the item selected under its new name.
    EXPECT_TRUE(waitUntil([&] { return namesOf(page()->selectedItems()) == QStringList{"Apricot"}; }))
        << "the renamed item stays selected";
    flush();
    EXPECT_TRUE(waitUntil([&] { return driveName(apple) == "Apricot"; }));
    EXPECT_EQ(renamesSent(), 1);

    // The pseudo items and an item Drive does not let us rename never edit.
    for (const QString& name : {QString(KQProviderItem::trashItem().filenameNoExt),
                                QString(KQProviderItem::sharedWithMeItem().filenameNoExt), QString("Locked")}) {
        SCOPED_TRACE(name.toStdString());
        clickItem(name);
        ASSERT_EQ(selectedNames(), QStringList{name});
        pressReturn();
        EXPECT_FALSE(grid()->isEditing());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, namePoint(name));
        // Waits past the double-click interval, since an edit from a click on the name starts only
        // once that time has passed.
        spinFor(QApplication::doubleClickInterval() + 150);
        EXPECT_FALSE(grid()->isEditing());
    }
}

TEST_F(IconViewDriveTest, AClickOnASelectedNameEditsAndAnotherWindowCommits)
{
    seedAccount(email);
    const QString banana = addFile(email, "Banana");
    addFile(email, "Cherry");
    showAccount();

    // On the icon of the selected item: no edit; on the name of an unselected one: none either.
    clickItem("Banana");
    // A click on the icon of an already selected item does not edit.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, iconPoint("Banana"));
    spinFor(QApplication::doubleClickInterval() + 150);
    EXPECT_FALSE(grid()->isEditing());
    // A click on the name of an unselected item only selects it.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, namePoint("Cherry"));
    spinFor(QApplication::doubleClickInterval() + 150);
    EXPECT_FALSE(grid()->isEditing());
    EXPECT_EQ(selectedNames(), QStringList{"Cherry"});

    // On the name of the selected item: it edits once the double-click time has passed.
    clickItem("Banana");
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, namePoint("Banana"));
    ASSERT_TRUE(waitUntil([&] { return grid()->isEditing(); }));
    ASSERT_TRUE(editor());
    editor()->setText("Banana split");

    // Another window becoming active ends the edit with the typed name.
    QWidget other;
    other.resize(200, 100);
    other.move(900, 600);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    EXPECT_TRUE(waitUntil([&] { return !grid()->isEditing(); }));
    ASSERT_TRUE(waitUntil([&] { return namesShown().contains("Banana split"); }));
    flush();
    EXPECT_TRUE(waitUntil([&] { return driveName(banana) == "Banana split"; }));
}

TEST_F(IconViewDriveTest, TheTrashIconTurnsFullAfterTrashingAndEmptyAfterPuttingBack)
{
    seedAccount(email);
    const QString old = addFile(email, "Old notes");
    showAccount();
    const QString trashName = QString(KQProviderItem::trashItem().filenameNoExt);
    // The Trash pseudo item is the first row at the root.
    ASSERT_EQ(rowOf(trashName), 0);
    // grab() draws the view as it stands, so each call shows the model's latest icon.
    const auto trashIcon = [&] {
        const QRect item = itemRect(0);
        const QRect icon = Cell::layout(item.size(), *source()->item(0)).icon.translated(item.topLeft());
        const QImage shot = grid()->viewport()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        // The icon rect is in logical pixels and the grab is in device pixels, so both are scaled
        // by the ratio: at ratio 2, a 64×64 icon at (10,5) becomes a 128×128 copy at (20,10).
        return shot.copy(QRect(icon.topLeft() * ratio, icon.size() * ratio));
    };
    const QImage empty = trashIcon();
    // The spies start after the empty picture is taken, so they record only what trashing and
    // putting back cause.
    QSignalSpy redrawn(source(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(source(), &QAbstractItemModel::modelReset);

    clickItem("Old notes");
    QTest::keyClick(grid(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !namesShown().contains("Old notes"); }));
    ASSERT_TRUE(waitUntil([&] { return model().hasTrashedItems(); }));
    EXPECT_TRUE(waitUntil([&] {
        // A dataChanged signal for row 0 shows the Trash row itself was told to redraw.
        for (const QList<QVariant>& args : std::as_const(redrawn)) {
            if (args.at(0).value<QModelIndex>().row() == 0)
                return true;
        }
        return false;
    })) << "the Trash is drawn again";
    EXPECT_TRUE(waitUntil([&] { return trashIcon() != empty; })) << "the bin shows full";

    // Put back from inside the Trash: back at the root the bin is empty again.
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, iconPoint(trashName));
    ASSERT_TRUE(waitForFolder(QString(KQProviderItem::trashItemIdentifier)));
    ASSERT_TRUE(waitUntil([&] { return namesShown().contains("Old notes"); }));
    clickItem("Old notes");
    // Inside the Trash the same key puts the item back.
    QTest::keyClick(grid(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !namesShown().contains("Old notes"); }));
    QTest::keyClick(grid(), Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(waitForFolder("root"));
    ASSERT_TRUE(waitUntil([&] { return !model().hasTrashedItems(); }));
    EXPECT_TRUE(waitUntil([&] { return trashIcon() == empty; })) << "the bin shows empty";
    // No model reset occurred: the Trash row changed only through dataChanged.
    EXPECT_EQ(resets.count(), 0);
    flush();
    EXPECT_TRUE(waitUntil([&] { return !isTrashedOnDrive(old); }));
}

TEST_F(IconViewDriveTest, SwitchingFromTheListKeepsTheSelectionCentredAndListsNothing)
{
    seedAccount(email);
    for (const QString& name : numbered(80))
        addFile(email, name);
    toolbar()->setSelectedViewType(1);
    showContentView(QSize(1000, 600));
    coordinatorModel = coordinatorOf(email);
    ASSERT_TRUE(coordinatorModel);
    ASSERT_TRUE(waitForListing(*coordinatorModel, "root"));
    iconView = folderPage()->collectionView();
    CollectionViewPageListView* list = folderPage()->listView();
    ASSERT_TRUE(waitUntil([&] { return list->coordinator()->dataSource()->rows() == page()->sortedItems; }));
    ASSERT_EQ(folderPage()->shownView(), list);
    EXPECT_FALSE(iconView->isVisible());
    // While the list is in front, the grid's snapshot stays empty.
    EXPECT_EQ(source()->rowCount(), 0) << "behind the list the grid holds no items";

    // Two chosen in the list, as a user does.
    KQNSTableView* table = list->tableView();
    table->setFocus();
    // Scrolls the row into view first, then returns its column-1 centre, since a row scrolled out
    // of view has no usable rect.
    const auto rowPoint = [&](const QString& name) {
        table->scrollTo(list->coordinator()->dataSource()->index(rowOf(name), 1));
        return table->visualRect(list->coordinator()->dataSource()->index(rowOf(name), 1)).center();
    };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowPoint("File 52"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint("File 53"));
    ASSERT_EQ(namesOf(page()->selectedItems()), (QStringList{"File 52", "File 53"}));

    // Cleared just before the switch, so the listing check below covers only the switching.
    server.clearRequestLog();
    toolbar()->setSelectedViewType(0);
    EXPECT_EQ(folderPage()->shownView(), iconView);
    EXPECT_TRUE(iconView->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(source()->rows(), page()->sortedItems) << "the grid takes the items as it comes to the front";
    EXPECT_EQ(selectedNames(), (QStringList{"File 52", "File 53"}));
    EXPECT_TRUE(waitUntil([&] { return grid()->hasFocus(); })) << "the grid takes the focus";
    // The union of both items' rects; it is that block, not each item, that must sit centred.
    const auto both = [&] { return itemRect("File 52") | itemRect("File 53"); };
    EXPECT_TRUE(waitUntil([&] { return offCentre(both()) <= 1; })) << "centred vertically: " << offCentre(both());
    EXPECT_GT(grid()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(namesOf(page()->selectedItems()), (QStringList{"File 52", "File 53"}));

    // Back to the list and to icons again: the selection stays, nothing is listed.
    toolbar()->setSelectedViewType(1);
    EXPECT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    toolbar()->setSelectedViewType(0);
    spinFor(100);
    EXPECT_EQ(selectedNames(), (QStringList{"File 52", "File 53"}));
    // No request listed the folder during the switches back and forth.
    EXPECT_FALSE(listedSinceCleared());

    // The simulated Return goes to the view in front.
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::DTRequestSimulateReturnKeyPress));
    EXPECT_TRUE(waitUntil([&] { return grid()->isEditing(); }));
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), "File 52") << "the first selected";
    QTest::keyClick(editor(), Qt::Key_Escape);
}

TEST_F(IconViewDriveTest, OverEmptySpaceAnOutsideDragTakesTheNearestIconAndOursIsRefused)
{
    seedAccount(email);
    const QString albums = addFolder(email, "Albums");
    addFile(email, "Budget");
    addFile(email, "Notes");
    showAccount(QSize(1200, 800));
    QTemporaryDir local;
    QFile file(local.filePath("photo.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    QMimeData outside;
    outside.setUrls({QUrl::fromLocalFile(file.fileName())});

    const auto dragTo = [&](const QMimeData& data, const QPoint& at) {
        // Enter then move, as a real drag sends them; the result is the move's action when it is
        // accepted, and IgnoreAction otherwise.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid()->viewport(), &move);
        QCoreApplication::processEvents();
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    };
    const auto leave = [&] {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(grid()->viewport(), &event);
    };
    // Just right of an item, in the space before the next: nearer to its centre.
    const auto besideOf = [&](const QString& name) { return QPoint(itemRect(name).right() + 4, itemRect(name).center().y()); };

    // Checks the point really is empty space before testing what the drag takes there.
    ASSERT_FALSE(grid()->indexAt(besideOf("Albums")).isValid());
    EXPECT_EQ(dragTo(outside, besideOf("Albums")), Qt::CopyAction);
    // A folder nearest the pointer is highlighted as the destination, and the page's ring stays
    // off.
    EXPECT_EQ(iconView->cell()->highlightedIdentifier(), std::optional<QString>(albums)) << "the folder is highlighted";
    EXPECT_FALSE(page()->isFocusRingVisible);
    EXPECT_FALSE(coordinator()->isDraggingDestinationFeedbackStyleActive);

    ASSERT_FALSE(grid()->indexAt(besideOf("Budget")).isValid());
    EXPECT_EQ(dragTo(outside, besideOf("Budget")), Qt::CopyAction);
    // The nearest item is a file, so the drop goes into the folder shown, marked by the page's
    // ring.
    EXPECT_FALSE(iconView->cell()->highlightedIdentifier()) << "a file: into the folder shown";
    EXPECT_TRUE(page()->isFocusRingVisible);
    EXPECT_TRUE(folderPage()->focusRing()->isVisible());
    leave();
    EXPECT_FALSE(page()->isFocusRingVisible);

    // Our own items: over empty space refused, onto the folder a move marked on the cell.
    std::unique_ptr<FilePromiseProvider> ours(coordinator()->draganddropCommon()->dragData({rowOf("Notes")}));
    ASSERT_TRUE(ours);
    int styleChanges = 0;
    // The observer counts notices of a change of feedback style, to check it is announced once.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AppStrings::DestinationFeedbackStyleDidChange), nullptr,
        [&](const platform::Notification&) { ++styleChanges; });
    EXPECT_EQ(dragTo(*ours, besideOf("Albums")), Qt::IgnoreAction);
    EXPECT_TRUE(coordinator()->isDraggingDestinationFeedbackStyleActive);
    EXPECT_EQ(styleChanges, 1) << "announced once, on the change of style";
    EXPECT_FALSE(iconView->cell()->dropTargetIdentifier());
    // On the folder's icon our own item may be moved; the cell names the folder as the drop
    // target.
    EXPECT_EQ(dragTo(*ours, iconPoint("Albums")), Qt::MoveAction);
    EXPECT_EQ(iconView->cell()->dropTargetIdentifier(), std::optional<QString>(albums));
    leave();
    EXPECT_FALSE(iconView->cell()->dropTargetIdentifier());
    EXPECT_FALSE(coordinator()->isDraggingDestinationFeedbackStyleActive);
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    // The picture of a dragged item: its icon over its name on an accent plate.
    const KQProviderItem* notes = source()->item(rowOf("Notes"));
    // Built at scale 1, so pixel rows map directly to logical ones in the check below.
    const QPixmap picture = iconView->cell()->draggingImageComponents(*notes, 1.0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.deviceIndependentSize().width(), 80);
    EXPECT_GT(picture.deviceIndependentSize().height(), 80);
    const QImage image = picture.toImage();
    const QColor accent = grid()->palette().color(QPalette::Active, QPalette::Highlight);
    int plate = 0;
    // Counts pixels exactly equal to the palette's highlight colour from row 80 down, below the
    // icon, where the name's plate lies.
    for (int y = 80; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            plate += image.pixelColor(x, y) == accent;
    }
    EXPECT_GT(plate, 50) << "the name's plate below the icon";
}

}  // namespace
