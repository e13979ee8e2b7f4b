// The folder page's Copy and Paste, Return and layout in the real window with its menu bar,
// on the running application model and the fake Drive, beside a window manager: Ctrl+C and
// Ctrl+V on the list, the rename editor's own text copy, Paste following the clipboard, the
// simulated Return, the loading page and the page's least width. The pasted rows are grabbed
// from the window.

#include "app/browser/CopyPasteModel.h"
#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageBottomToolbar.h"
#include "app/browser/ui/CollectionViewPageFocusRing.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CopyPasteModifier.h"
#include "app/browser/ui/EditableTVTextField.h"
#include "app/browser/ui/FirstColumnCellView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/ui/ContentView.h"
#include "app/chrome/ui/PageContainer.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/core/ui/CustomAppCommands.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

using dt::test::spinFor;
using dt::test::waitUntil;

// The clipboard format that marks a copy made by the page itself; markerShown looks for it to tell
// the page's own copy apart from another program's text.
const QString kMarker = QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType);

class CopyPastePageGuiTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        // The account, folder and files are added before startModel, so the model finds them on
        // its first load.
        email = uniqueEmail("paste");
        seedAccount(email);
        archive = addFolder(email, "Archive");
        report = addFile(email, "Report.txt");
        notes = addFile(email, "Notes.txt");
        startModel();
        // The rows and the editor are the list's.
        toolbar()->setSelectedViewType(1);
        // The coordinator must exist and the root must be listed before its database manager's
        // timings are changed below.
        coordinator = coordinatorOf(email);
        ASSERT_TRUE(coordinator);
        ASSERT_TRUE(waitForListing(*coordinator, "root"));
        // Both timings are set only after the root listing, so the first load runs with the
        // defaults and every later step uses these.
        coordinator->databaseManager->setSignalDelay(10);
        coordinator->databaseManager->backEnd()->backendCachingActions()->setTimerToWaitBeforeCloudUpdate(0.02);

        window = new QMainWindow;
        content = new ContentView;
        window->setCentralWidget(content);
        // No window actions are handed over, so the Edit menu holds only the commands the class
        // builds itself.
        commands = new CustomAppCommands(window, {});
        window->resize(900, 600);
        window->show();
        window->activateWindow();
        // Shortcuts and keyboard focus act only in the active window, so nothing may go on until
        // the window manager has activated it.
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        // The folder page is built after the window appears, so folderPage() can still be null at
        // first and is polled until the page exists and is visible.
        ASSERT_TRUE(waitUntil([&] { return folderPage() && folderPage()->isVisible(); }));
    }

    void TearDown() override
    {
        // Deleting the window also destroys the ContentView it holds as its central widget, before
        // the base fixture's own teardown runs.
        delete window;
        AppCoreTest::TearDown();
    }

    CollectionViewPage* folderPage() const
    {
        // Reaches the folder page through the content's page container; the result is null while
        // the page has not been built yet.
        return content->pageContainer()->pageContainerContent()->collectionViewPage();
    }
    KQNSTableView* table() const { return folderPage()->listView()->tableView(); }
    EditableTVTextField* editor() const
    {
        // Runs the pending deleteLater calls first, so an editor that has been closed but is only
        // scheduled for deletion is no longer found and editor() returns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return table()->findChild<EditableTVTextField*>();
    }

    // Searches only the Edit menu's top-level actions and compares the exact text; it returns null
    // when no action has that title.
    QAction* editCommand(const QString& title) const
    {
        for (QAction* action : commands->editMenu()->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    int rowOf(const QString& name) const
    {
        // The table's rows follow the page's sortedItems, so a name's position there is also its
        // row in the table; -1 means the name is not listed.
        for (qsizetype row = 0; row < page()->sortedItems.size(); ++row) {
            if (page()->sortedItems.at(row).filename == name)
                return int(row);
        }
        return -1;
    }

    // Selects the named rows in the table, which takes the focus.
    void selectRows(const QStringList& names)
    {
        // Focus goes to the table before the selection changes, so the selection is made while the
        // table has the keyboard.
        table()->setFocus();
        table()->clearSelection();
        for (const QString& name : names) {
            const int row = rowOf(name);
            ASSERT_GE(row, 0) << name.toStdString();
            table()->selectionModel()->select(table()->model()->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // The page model takes the table's selection over after the table does, so the counts are
        // compared until they agree.
        ASSERT_TRUE(waitUntil([&] { return page()->selectedItems().size() == names.size(); }));
        // The page's selection timer must have stopped, so that a later firing cannot overwrite
        // what the test does next.
        ASSERT_TRUE(waitUntil([] { return !page()->isSelectionTimerActive(); }));
        ASSERT_TRUE(waitUntil([&] { return table()->hasFocus(); })) << "the table has the keyboard";
    }

    void show(const QString& folder)
    {
        // navigate only starts the change; the listing and then the table's row count are awaited,
        // because the table refreshes after the model.
        coordinator->navigate(folder);
        ASSERT_TRUE(waitForListing(*coordinator, folder));
        ASSERT_TRUE(waitUntil([&] { return table()->model()->rowCount() == page()->sortedItems.size(); }))
            << "the table shows the folder's rows";
    }

    static bool markerShown()
    {
        // A clipboard with no MIME data counts as having no marker.
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(kMarker);
    }

    // archive, report and notes hold the identifiers returned by addFolder and addFile, which are
    // compared with copiedItems and with parentFolderID below.
    QString email, archive, report, notes;
    std::shared_ptr<CoordinatorModel> coordinator;
    QMainWindow* window = nullptr;
    ContentView* content = nullptr;
    CustomAppCommands* commands = nullptr;
};

TEST_F(CopyPastePageGuiTest, CtrlCAndCtrlVCopyTheRowsIntoAnotherFolderAndTheEditorCopiesText)
{
    // Nothing selected: Copy is not offered for the page.
    table()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return table()->hasFocus(); })) << "the table has the keyboard";
    spinFor(50);  // Copy would be offered now
    // An empty selection gives nothing to copy, so the menu's Copy is disabled even though the
    // table has focus.
    EXPECT_FALSE(editCommand("Copy")->isEnabled());

    selectRows({"Report.txt", "Notes.txt"});
    EXPECT_TRUE(waitUntil([&] { return editCommand("Copy")->isEnabled(); }));
    QTest::keyClick(table(), Qt::Key_C, Qt::ControlModifier);
    // The page's copy stores the identifiers of both selected files on the coordinator and also
    // puts its marker on the clipboard.
    EXPECT_EQ(coordinator->copiedItems, (QSet<QString>{report, notes}));
    EXPECT_TRUE(markerShown());

    show(archive);
    // The navigation can move activation away from the window, and the page's Paste is offered
    // only when the window is active and the table has focus.
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    table()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return table()->hasFocus(); }));
    // If the wait fails, the message shows the three conditions that Paste needs: the model's
    // flag, the clipboard marker and a focused page.
    ASSERT_TRUE(waitUntil([&] { return editCommand("Paste")->isEnabled(); }))
        << "flag " << page()->copyPasteModel()->isPasteEnabled() << ", marker " << markerShown() << ", page focused "
        << (CopyPasteModifier::forFocusWidget() != nullptr);
    // Drive answers the copies once the pasted rows are grabbed.
    server.injectFault("POST", "batch", fakedrive::Fault{200, {}, 5, 2000});
    server.injectFault("POST", "copy", fakedrive::Fault{200, {}, 5, 2000});
    QTest::keyClick(table(), Qt::Key_V, Qt::ControlModifier);
    // After the paste, the page selects the new rows, which are still the local copies that Drive
    // has not answered yet.
    ASSERT_TRUE(waitUntil([&] { return page()->selectedItems().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 2 && table()->selectionModel()->selectedRows().size() == 2; }))
        << namesShown().join(",").toStdString();
    // Even before Drive answers, each pasted item is stored under the Archive folder.
    for (const KQProviderItem& item : page()->selectedItems())
        EXPECT_EQ(coordinator->databaseManager->data(item.itemIdentifier)->parentFolderID, archive);

    // The two pasted rows, selected, in the window as a user sees it.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); })) << "the window in front, its selection in the accent";
    const QImage shot = window->grab().toImage();
    // The screenshot is saved beside the test binary so the pasted state can be inspected.
    ASSERT_TRUE(shot.save(QDir(QCoreApplication::applicationDirPath()).filePath("CopyPastePage-pasted.png")));
    // The colour is read from the Active group because the window is in front.
    const QColor accent = table()->palette().color(QPalette::Active, QPalette::Highlight);
    // visualRect and mapTo work in logical pixels while the grabbed image is in device pixels, so
    // the probe point is scaled by the image's ratio.
    const qreal ratio = shot.devicePixelRatio();
    // selectedRows(1) gives one index in column 1 for each fully selected row, so both pasted rows
    // must be selected across the whole row.
    ASSERT_EQ(table()->selectionModel()->selectedRows(1).size(), 2);
    for (const QModelIndex& index : table()->selectionModel()->selectedRows(1)) {
        const QRect cell = table()->visualRect(index);
        // Above the cell's text, where only the selection colour is drawn.
        const QPoint probe = table()->viewport()->mapTo(window, cell.topLeft() + QPoint(3, 2)) * ratio;
        const QColor seen = shot.pixelColor(probe);
        // Sums the absolute channel differences and allows less than 30, for example a seen
        // (0,100,200) against an accent of (5,105,210) gives 20 and passes.
        EXPECT_LT(std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green()) +
                      std::abs(seen.blue() - accent.blue()),
                  30)
            << "row " << index.row() << " shows " << seen.name().toStdString();
    }

    // The batched copy requests must finish before the faults are cleared and Drive's answer is
    // checked.
    ASSERT_TRUE(waitUntil([&] { return coordinator->databaseManager->areCachedActionsCompleted(); }));
    server.clearFaults();
    // Once Drive has answered, both copies are there and Drive's items stay selected in their place.
    EXPECT_TRUE(waitUntil([&] {
        // filterData lists the Archive folder's children; it passes once exactly the two copies
        // are there and neither is still uploading.
        const QList<GData> listed = coordinator->databaseManager->filterData(archive, false);
        return listed.size() == 2 &&
               std::none_of(listed.begin(), listed.end(), [](const GData& data) { return data.isUploading; });
    }));
    EXPECT_TRUE(waitUntil([&] {
        // The page swaps its selection from the local copies to Drive's items, so the size stays
        // two while each item's uploading flag clears.
        const QSet<KQProviderItem> selected = page()->selectedItems();
        return selected.size() == 2 && std::none_of(selected.begin(), selected.end(), [](const KQProviderItem& item) {
                   return item.data->isUploading;
               });
    })) << page()->selectedItems().size() << " selected";
    // The table follows with the listing that brings Drive's items.
    EXPECT_TRUE(waitUntil([&] { return table()->selectionModel()->selectedRows().size() == 2; }))
        << table()->selectionModel()->selectedRows().size() << " rows selected";

    // Another program's text on the clipboard: the page's Paste goes, the action menu's stays.
    QGuiApplication::clipboard()->setText("some text");
    // Plain text from another program has no marker, so the menu's Paste turns off.
    EXPECT_TRUE(waitUntil([&] { return !editCommand("Paste")->isEnabled(); }));
    // The model's own paste flag stays on, so the menu's Paste depends on both the flag and the
    // marker.
    EXPECT_TRUE(page()->copyPasteModel()->isPasteEnabled());
    QTest::keyClick(table(), Qt::Key_V, Qt::ControlModifier);
    spinFor(100);
    // The 100 ms spin gives a paste time to appear; the row count stays at the two earlier copies.
    EXPECT_EQ(namesShown().size(), 2) << "nothing pasted";

    // In the rename editor Ctrl+C copies the name's text, not the rows.
    selectRows({page()->sortedItems.at(0).filename});
    // A snapshot of the coordinator's copied items, to show that a copy made in the editor leaves
    // them unchanged.
    const QSet<QString> buffered = coordinator->copiedItems;
    // Return on the selected row opens the rename editor inside the table.
    QTest::keyClick(table(), Qt::Key_Return);
    ASSERT_TRUE(editor());
    // The whole name is selected so that Ctrl+C copies all of it.
    editor()->selectAll();
    QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), editor()->text());
    // The editor's copy is plain text, so it also replaces the page's marker on the clipboard.
    EXPECT_FALSE(markerShown());
    EXPECT_EQ(coordinator->copiedItems, buffered);
    // Escape cancels the rename so that the editor closes without changing the name.
    QTest::keyClick(editor(), Qt::Key_Escape);
}

TEST_F(CopyPastePageGuiTest, TheSimulatedReturnRenamesInTheShownViewOnlyInTheActiveWindow)
{
    selectRows({"Notes.txt"});
    // The button is a child of the window and takes the focus away from the table, which shows
    // that the simulated Return does not need the table to have focus.
    auto* button = new QPushButton("Elsewhere", window);
    button->move(10, 10);
    button->show();
    button->setFocus();
    ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }));
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::DTRequestSimulateReturnKeyPress));
    // Posting the notification does not open the editor during the call; it opens on a later turn
    // of the event loop.
    EXPECT_EQ(editor(), nullptr) << "one turn later";
    ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }));
    // The editor opens on the selected row with its current name.
    EXPECT_EQ(editor()->text(), "Notes.txt");
    QTest::keyClick(editor(), Qt::Key_Escape);
    // Polling editor() also runs pending deferred deletions, so the closed editor is gone here.
    ASSERT_TRUE(waitUntil([&] { return editor() == nullptr; }));

    // Another window in front: nothing happens.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::DTRequestSimulateReturnKeyPress));
    // The 200 ms spin gives a queued rename time to happen; with another window active, no editor
    // appears.
    spinFor(200);
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(CopyPastePageGuiTest, LoadingCoversTheViewsTheRingFollowsTheModelAndThePageStaysWide)
{
    CollectionViewPage* pageView = folderPage();
    // The page's minimum width is at least kMinimumWidth, and minimumSizeHint is not left invalid
    // at -1.
    EXPECT_GE(pageView->minimumWidth(), CollectionViewPage::kMinimumWidth);
    EXPECT_GE(pageView->minimumSizeHint().width(), 0);
    const int wide = window->width();
    // A 200 pixel width is asked for, but the page's minimum can stop the window from shrinking
    // that far, so the wait only checks that it became narrower.
    window->resize(200, 400);
    ASSERT_TRUE(waitUntil([&] { return window->width() < wide; })) << "the window narrowed";
    EXPECT_GE(pageView->width(), CollectionViewPage::kMinimumWidth);

    EXPECT_FALSE(pageView->focusRing()->isVisible());
    // The focus ring follows the page model's flag; notifyChanged makes the view apply it right
    // away, since the next line checks without waiting.
    page()->isFocusRingVisible = true;
    page()->notifyChanged();
    EXPECT_TRUE(pageView->focusRing()->isVisible());
    // The ring covers exactly the folder area.
    EXPECT_EQ(pageView->focusRing()->geometry(), pageView->folderArea()->rect());
    // The ring lets mouse events through to the views beneath it.
    EXPECT_TRUE(pageView->focusRing()->testAttribute(Qt::WA_TransparentForMouseEvents));
    page()->isFocusRingVisible = false;
    page()->notifyChanged();
    EXPECT_FALSE(pageView->focusRing()->isVisible());

    // While loading, the folder area, the list and the bottom toolbar are all hidden; when loading
    // ends, the list shows again.
    loading()->isLoading = true;
    loading()->notifyChanged();
    EXPECT_FALSE(pageView->folderArea()->isVisible());
    EXPECT_FALSE(pageView->listView()->isVisible());
    EXPECT_FALSE(pageView->bottomToolbar()->isVisible());
    loading()->isLoading = false;
    loading()->notifyChanged();
    EXPECT_TRUE(pageView->listView()->isVisible());
}

}  // namespace
