// The folder page in the real window on the running application's models: the status bar
// along its bottom, what it reads for an account's root on the fake Drive, and the loading
// page that replaces it while a folder is fetched.

#include "tests/app/chrome/ui/ChromeViewsFixture.h"

#include "app/browser/StatusBarModel.h"
#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageBottomToolbar.h"
#include "app/browser/ui/LoadingPage.h"
#include "app/chrome/ui/PageContainerContent.h"

#include <QDir>
#include <QRegularExpression>
#include <QScreen>

using dt::test::spinFor;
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
    spinFor(100);
    const QImage shot = window->grab().toImage();
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath("CollectionViewPage-statusbar.png"));
    // The bar's text is drawn: darker pixels in its middle line than in its empty margins.
    const QPoint barTop = bar->mapTo(window.get(), QPoint(0, 0)) * shot.devicePixelRatio();
    const auto inkIn = [&](int y) {
        int ink = 0;
        for (int x = barTop.x(); x < barTop.x() + bar->width(); ++x)
            ink += qGray(shot.pixel(x, y)) < 160;
        return ink;
    };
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

}  // namespace
