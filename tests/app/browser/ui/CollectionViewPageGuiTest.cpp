// The folder page in the real window on the running application's models: the status bar
// along its bottom, what it reads for an account's root on the fake Drive, and the loading
// page that replaces it while a folder is fetched.

#include "tests/app/chrome/ui/ChromeViewsFixture.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/StatusBarModel.h"
#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageBottomToolbar.h"
#include "app/browser/ui/CollectionViewPageCollectionView.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CoordinatorCVS.h"
#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/chrome/ToolbarModel.h"
#include "app/browser/ui/LoadingPage.h"
#include "app/chrome/ui/PageContainerContent.h"

#include <QDir>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>

using dt::test::waitUntil;

namespace {

class CollectionViewPageTest : public dt::test::views::ChromeViewsTest {
protected:
    CollectionViewPage* folderPage() const
    {
        return contentView()->pageContainer()->pageContainerContent()->collectionViewPage();
    }
};

TEST_F(CollectionViewPageTest, TheStatusBarCountsTheRootWithItsPseudoRowsAndShowsTheStorage)
{
    const QString email = uniqueEmail("bar");
    seedAccount(email);
    addFile(email, "Budget notes.txt");
    addFile(email, "Holiday plan.txt");
    addFile(email, "Minutes.txt");
    showContentView();
    auto coordinator = coordinatorOf(email);
    ASSERT_TRUE(coordinator);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));

    CollectionViewPageBottomToolbar* bar = folderPage()->bottomToolbar();
    ASSERT_TRUE(bar);
    const QRegularExpression form("^5 items, .+ used \\| .+ capacity$");
    ASSERT_TRUE(waitUntil([&] { return form.match(bar->text()).hasMatch(); })) << bar->text().toStdString();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), CollectionViewPageBottomToolbar::barHeight);
    EXPECT_EQ(bar->width(), folderPage()->width());
    EXPECT_EQ(bar->mapTo(folderPage(), QPoint(0, bar->height())).y(), folderPage()->height()) << "along the bottom";
    EXPECT_EQ(bar->accessibleName(), bar->text()) << "what a screen reader hears";

    // The window as a user sees it, kept beside the test and looked at by a person.
    // The bar's text is drawn: darker pixels in its middle line than in its empty margins.
    QImage shot;
    QPoint barTop;
    const auto inkIn = [&](int y) {
        int ink = 0;
        for (int x = barTop.x(); x < barTop.x() + bar->width(); ++x)
            ink += qGray(shot.pixel(x, y)) < 160;
        return ink;
    };
    EXPECT_TRUE(waitUntil([&] {
        shot = window->grab().toImage();
        barTop = bar->mapTo(window.get(), QPoint(0, 0)) * shot.devicePixelRatio();
        return inkIn(barTop.y() + bar->height() / 2) > 10;
    })) << "the bar's text in the picture";
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath("CollectionViewPage-statusbar.png"));
    EXPECT_GT(inkIn(barTop.y() + bar->height() / 2), 10);
    EXPECT_EQ(inkIn(barTop.y() + 4), 0);

    // A selection shows once settled.
    page()->setSelectedItems({page()->sortedItems.at(3)});
    EXPECT_TRUE(waitUntil([&] { return bar->text().startsWith("1 of 5 selected, "); }));

    // While a folder is fetched the loading page takes the bar's place.
    loading()->isLoading = true;
    loading()->notifyChanged();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(folderPage()->loadingPage()->isVisible());
    loading()->isLoading = false;
    loading()->notifyChanged();
    EXPECT_TRUE(bar->isVisible());
}

// Only the view in front follows the listings and sorts; the one behind holds no rows and takes
// the page's, in the page's order and with its selection, as it comes to the front.
TEST_F(CollectionViewPageTest, TheViewBehindTakesThePagesRowsAndSelectionWhenItComesToTheFront)
{
    const QString email = uniqueEmail("behind");
    seedAccount(email);
    addFile(email, "Budget notes.txt");
    addFile(email, "Holiday plan.txt");
    addFile(email, "Minutes", "root", "application/pdf");  // first by kind, last by name
    toolbar()->setSelectedViewType(1);
    showContentView();
    auto coordinator = coordinatorOf(email);
    ASSERT_TRUE(coordinator);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));

    SnapshotModel* list = folderPage()->listView()->coordinator()->dataSource();
    const QAbstractItemModel* grid = folderPage()->collectionView()->collectionView()->model();
    ASSERT_TRUE(waitUntil([&] { return list->rows() == page()->sortedItems; }));
    EXPECT_EQ(grid->rowCount(), 0) << "the grid behind holds no rows";

    // Sorted and selected while the grid is behind.
    const KQProviderItem chosen = page()->sortedItems.at(3);
    page()->setSelectedItems({chosen});
    emit page()->selectedItemsDidChangeExternally({chosen});
    const QList<KQProviderItem> before = page()->sortedItems;
    const int order = page()->sortingType();
    QSignalSpy sorted(page(), &CollectionViewPageModel::sourceItemsDidChange);
    page()->setSortingType(order == CollectionViewPageModel::byKind ? CollectionViewPageModel::byName
                                                                   : CollectionViewPageModel::byKind);
    ASSERT_TRUE(waitUntil([&] { return sorted.count() > 0 && !page()->isSorting(); }));
    ASSERT_NE(page()->sortedItems, before) << "the other order puts the rows otherwise";
    EXPECT_EQ(list->rows(), page()->sortedItems);
    EXPECT_EQ(grid->rowCount(), 0);

    const auto selectedIn = [](const QAbstractItemView* view) {
        QList<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
            if (!rows.contains(index.row()))
                rows << index.row();
        return rows;
    };
    const int chosenRow = int(page()->sortedItems.indexOf(chosen));
    toolbar()->setSelectedViewType(0);
    ASSERT_EQ(grid->rowCount(), page()->sortedItems.size()) << "in place as the grid comes to the front";
    for (int row = 0; row < grid->rowCount(); ++row)
        EXPECT_EQ(*SnapshotModel::item(grid->index(row, 0)), page()->sortedItems.at(row)) << "row " << row;
    EXPECT_EQ(selectedIn(folderPage()->collectionView()->collectionView()), QList<int>{chosenRow});

    // Back to the list, sorted again meanwhile: it takes the new order too.
    page()->setSortingType(order);
    ASSERT_TRUE(waitUntil([&] { return page()->sortedItems == before && !page()->isSorting(); }));
    EXPECT_EQ(list->rowCount(), 0);
    toolbar()->setSelectedViewType(1);
    EXPECT_EQ(list->rows(), before);
    EXPECT_EQ(selectedIn(folderPage()->listView()->tableView()), QList<int>{int(before.indexOf(chosen))});
    EXPECT_EQ(page()->selectedItems(), QSet<KQProviderItem>{chosen});
    toolbar()->setSelectedViewType(0);
}

}  // namespace
