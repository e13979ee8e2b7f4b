// The page area of the window on the running application's models: which page shows for
// the account selection, the error banners and what they let through, the inspector's
// strip, the width the page area reports, and the pages' own controls.

#include "tests/app/chrome/ui/ChromeViewsFixture.h"

#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/LoadingPage.h"
#include "app/chrome/ChromeTexts.h"
#include "app/chrome/ui/ChromeDivider.h"
#include "app/chrome/ui/ErrorViewPage.h"
#include "app/chrome/ui/ErrorViewPageDetail.h"
#include "app/chrome/ui/KQAddNewAccountStyle.h"
#include "app/chrome/ui/NoUserSelectedPage.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/chrome/ui/SideBarItem.h"
#include "app/shared/ErrorPageModel.h"
#include "datalayer/DatabaseErrors.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QSplitter>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Fixture for the page container tests: static helpers reach the models through model(), member
// helpers reach the widgets through contentView(), and two predicates judge a banner's state.
class PageContainerTest : public dt::test::views::ChromeViewsTest {
protected:
    // Chain from the application model to the page container's model; errors() goes one step
    // further to its error page model.
    static PageContainerModel* pages() { return model().pageContainerModel(); }
    static ErrorPageModel* errors() { return pages()->errorPageModel(); }
    // The view-side counterpart: the page container and the content inside it, as the shown
    // content view lays them out.
    PageContainer* container() const { return contentView()->pageContainer(); }
    PageContainerContent* content() const { return container()->pageContainerContent(); }

    static bool bannerShown(const QWidget* banner)
    {
        // Visibility alone is not enough: the banner must also rest at ErrorViewPage::shownOffset,
        // so a visible banner at any other y fails this check.
        return banner->isVisible() && banner->y() == ErrorViewPage::shownOffset;
    }
    // Hidden means only not visible; where the banner sits then is not checked.
    static bool bannerHidden(const QWidget* banner) { return !banner->isVisible(); }
};

// With nothing seeded, the side bar keeps its "Accounts" header but has no rows, and the
// no-account page shows with its banner layer on top.
TEST_F(PageContainerTest, WithoutAccountsTheNoAccountPageShowsBesideAnEmptyAccountsSection)
{
    ContentView* view = showContentView();
    NoUserSelectedPage* page = container()->noUserSelectedPage();

    EXPECT_FALSE(container()->isShowingAccountPage());
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(container()->noUserErrorViewPage()->isVisible()) << "the banners lie over the page";
    EXPECT_TRUE(view->sideBar()->sectionHeader()->isVisible());
    EXPECT_EQ(view->sideBar()->sectionHeader()->text(), "Accounts");
    // Zero rows, because this test seeds no account.
    EXPECT_EQ(view->sideBar()->rowCount(), 0);

    // The symbol (with its padding above) and the sign-in button sit 25 points above the
    // page's centre.
    const QWidget* symbol = page->symbol();
    const QWidget* button = page->signInButton();
    EXPECT_EQ(symbol->width(), NoUserSelectedPage::symbolWidth);
    EXPECT_EQ(button->height(), NoUserSelectedPage::signInButtonHeight);
    // Subtracting 16 moves the top up by the padding above the symbol, so the measured block
    // includes that padding.
    const int top = symbol->mapTo(page, QPoint(0, 0)).y() - 16;
    // The button's bottom edge (y = height) mapped into page coordinates closes the block.
    const int bottom = button->mapTo(page, QPoint(0, button->height())).y();
    // The block's midpoint must lie within 1 point of centre minus raise; with a 600-point page
    // that is 300 − raise. The tolerance absorbs rounding from integer geometry.
    EXPECT_NEAR((top + bottom) / 2.0, page->height() / 2.0 - NoUserSelectedPage::raise, 1.0);
}

TEST_F(PageContainerTest, TheSelectionAloneChoosesBetweenTheAccountPageAndTheNoAccountPage)
{
    // Two distinct addresses; the first one seeded is expected to be selected when the view opens.
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    seedAccount(b);
    ContentView* view = showContentView();
    SideBar* sideBar = view->sideBar();
    // Asserted rather than expected, since row(1) is used below.
    ASSERT_EQ(sideBar->rowCount(), 2);
    EXPECT_EQ(model().userModel()->selectedUser()->email, a);
    EXPECT_TRUE(container()->isShowingAccountPage());
    EXPECT_TRUE(content()->collectionViewPage()->isVisible());
    EXPECT_EQ(sideBar->list()->currentRow(), 0);

    // A click on the second row selects its account, and the page stays the account page.
    click(sideBar->row(1));
    // The click's effect is polled for rather than checked at once.
    ASSERT_TRUE(waitUntil([&] { return model().userModel()->selectedUser()->email == b; }));
    EXPECT_TRUE(container()->isShowingAccountPage());
    // The new selection is written to user defaults under kSelectedUserKey.
    EXPECT_EQ(platform::UserDefaults::standard().string(AppStrings::kSelectedUserKey), b);

    // Accounts without a selected one still get the no-account page.
    model().userModel()->setSelectedUser(std::nullopt);
    EXPECT_FALSE(container()->isShowingAccountPage());
    EXPECT_TRUE(container()->noUserSelectedPage()->isVisible());
    EXPECT_TRUE(sideBar->list()->selectedItems().isEmpty());
    // Both rows stay: clearing the selection removes no account.
    EXPECT_EQ(sideBar->rowCount(), 2);
}

TEST_F(PageContainerTest, StartingOfflineShowsTheOfflineBannerWhichBlocksThePageUntilOnline)
{
    // Set before the view is shown, so the model starts offline rather than receiving a change.
    setOnline(false);
    showContentView();
    ErrorViewPage* banners = container()->noUserErrorViewPage();
    KQAddNewAccountStyle* signIn = container()->noUserSelectedPage()->signInButton();
    int clicks = 0;
    // Counts clicks that actually reach the sign-in button.
    QObject::connect(signIn, &QAbstractButton::clicked, [&] { ++clicks; });

    // No notification has arrived: the model took the state at its creation.
    ASSERT_TRUE(waitUntil([&] { return bannerShown(banners->offlineBanner()); }));
    EXPECT_EQ(banners->offlineText()->text(),
              "You are not Connected to the Internet\nAccess to your Google Drive is not possible.");
    // The offline banner spans the whole banner layer.
    EXPECT_EQ(banners->offlineBanner()->width(), banners->width());
    click(signIn);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(receiverAt(signIn, signIn->rect().center()), banners);

    setOnline(true);
    // Going online must hide the banner before the button can be reached again.
    ASSERT_TRUE(waitUntil([&] { return bannerHidden(banners->offlineBanner()); }));
    click(signIn);
    EXPECT_EQ(clicks, 1);
    // The click really starts the browser sign-in.
    EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
}

TEST_F(PageContainerTest, TheErrorBannerShowsTheMessageAndNeverBlocksThePage)
{
    showContentView();
    ErrorViewPage* banners = container()->noUserErrorViewPage();
    NoUserSelectedPage* page = container()->noUserSelectedPage();
    int clicks = 0;
    QObject::connect(page->signInButton(), &QAbstractButton::clicked, [&] { ++clicks; });

    // Error texts are shown as they are, never as markup.
    platform::Error error{"Undefined", 5, "<b>Drive</b> said no", {}};
    GDatabaseManager::notifyError(error);
    ASSERT_TRUE(waitUntil([&] { return bannerShown(banners->errorBanner()); }));
    EXPECT_EQ(banners->errorText()->text(), "<b>Drive</b> said no");
    EXPECT_EQ(banners->errorText()->textFormat(), Qt::PlainText);
    // An error alone does not bring up the offline banner.
    EXPECT_TRUE(bannerHidden(banners->offlineBanner()));

    // Under the banner and beside it, the pointer reaches the page.
    const QPoint underBanner = banners->errorBanner()->geometry().center();
    QWidget* receiver = receiverAt(banners, underBanner);
    // The page or any child of it counts, since a label or button inside the page may be the
    // topmost widget.
    EXPECT_TRUE(page == receiver || page->isAncestorOf(receiver))
        << (receiver ? receiver->metaObject()->className() : "nothing");
    click(page->signInButton());
    // The click goes through while the error banner is up.
    EXPECT_EQ(clicks, 1);
}

TEST_F(PageContainerTest, OfflineTheFolderPageAndTheInspectorAreBlocked)
{
    seedAccount(uniqueEmail("a"));
    showContentView();
    // Opens the detail panel so the inspector has a place to test.
    pages()->setIsDetailPanelVisible(true);
    ASSERT_TRUE(waitUntil([&] { return content()->inspectorStrip()->isVisible(); }));
    CollectionViewPage* folder = content()->collectionViewPage();
    QWidget* inspector = content()->inspectorPlace();
    // Centres in each widget's own coordinates, taken once and reused after the state changes.
    const QPoint folderCentre = folder->rect().center();
    const QPoint inspectorCentre = inspector->rect().center();
    // True when the pointer at that point lands on the target or on one of its descendants.
    auto reaches = [&](QWidget* target, const QPoint& at) {
        QWidget* receiver = receiverAt(target, at);
        return receiver == target || target->isAncestorOf(receiver);
    };
    // Both are reachable online first, so a later failure can only come from going offline.
    ASSERT_TRUE(reaches(folder, folderCentre));
    ASSERT_TRUE(reaches(inspector, inspectorCentre));

    setOnline(false);
    ASSERT_TRUE(waitUntil([&] { return bannerShown(content()->errorViewPage()->offlineBanner()); }));
    // Offline, the folder page is covered by the main error layer and the inspector by its own
    // detail layer.
    EXPECT_EQ(receiverAt(folder, folderCentre), content()->errorViewPage());
    EXPECT_EQ(receiverAt(inspector, inspectorCentre), content()->errorViewPageDetail());
    // The detail layer is as wide as the 350-point inspector strip.
    EXPECT_EQ(content()->errorViewPageDetail()->width(), 350);

    setOnline(true);
    // Only the folder is polled; the inspector is then checked at once.
    ASSERT_TRUE(waitUntil([&] { return reaches(folder, folderCentre); }));
    EXPECT_TRUE(reaches(inspector, inspectorCentre));
}

TEST_F(PageContainerTest, TheOpenDetailPanelLeavesA350PointStripBehindADivider)
{
    seedAccount(uniqueEmail("a"));
    showContentView();
    CollectionViewPage* folder = content()->collectionViewPage();

    pages()->setIsDetailPanelVisible(true);
    ASSERT_TRUE(waitUntil([&] { return content()->inspectorStrip()->isVisible(); }));
    // 351 is the 350-point strip plus a 1-point divider; with content 1000 wide the folder gets
    // 649.
    ASSERT_TRUE(waitUntil([&] { return folder->width() == content()->width() - 351; }));
    EXPECT_EQ(content()->inspectorStrip()->width(), 350);
    // geometry().right() is x + width − 1, so it equals width − 1 only when the strip is flush
    // with the right edge.
    EXPECT_EQ(content()->inspectorStrip()->geometry().right(), content()->width() - 1) << "pinned to the right edge";
    EXPECT_EQ(content()->divider()->opacity(), 1.0);

    // Closed, the divider keeps its place unseen and the folder page takes the rest.
    pages()->setIsDetailPanelVisible(false);
    ASSERT_TRUE(waitUntil([&] { return !content()->inspectorStrip()->isVisible(); }));
    // The hidden divider still takes its 1 point: content 1000 wide leaves the folder 999.
    ASSERT_TRUE(waitUntil([&] { return folder->width() == content()->width() - 1; }));
    EXPECT_EQ(content()->divider()->opacity(), 0.0);
}

TEST_F(PageContainerTest, ThePageAreaReportsItsWidthAndNarrowingClosesThePanelForGood)
{
    seedAccount(uniqueEmail("a"));
    ContentView* view = showContentView();
    // The model's "window width" is the page container's width, not the window's.
    EXPECT_EQ(pages()->currentWindowWidth(), container()->width());
    pages()->setIsDetailPanelVisible(true);
    ASSERT_TRUE(waitUntil([&] { return content()->inspectorStrip()->isVisible(); }));

    // At 1000 the panel stays open.
    resizeWindow(QSize(1000, 800));
    EXPECT_EQ(pages()->currentWindowWidth(), container()->width());
    EXPECT_TRUE(pages()->isDetailPanelVisible());

    // 700 points leave the page area under 500.
    resizeWindow(QSize(700, 800));
    // A page area this narrow closes the panel, and the closed state is also written to user
    // defaults.
    EXPECT_LT(container()->width(), 500);
    EXPECT_EQ(pages()->currentWindowWidth(), container()->width());
    ASSERT_TRUE(waitUntil([&] { return !content()->inspectorStrip()->isVisible(); }));
    EXPECT_FALSE(pages()->isDetailPanelVisible());
    EXPECT_FALSE(platform::UserDefaults::standard().boolValue(AppStrings::kDetailPanelVisibleStateKey));

    resizeWindow(QSize(1200, 800));
    EXPECT_EQ(pages()->currentWindowWidth(), container()->width());
    // Widening does not reopen the panel; the short spin gives any late reopening time to show up
    // before the checks.
    spinFor(50);
    EXPECT_FALSE(pages()->isDetailPanelVisible());
    EXPECT_FALSE(content()->inspectorStrip()->isVisible());
    // Side bar, splitter handle and page area together fill the full 1200-point window.
    EXPECT_EQ(view->sideBar()->width() + view->splitter()->handleWidth() + container()->width(), 1200);
}

TEST_F(PageContainerTest, TheSidebarStaysBetween190And250PointsWide)
{
    ContentView* view = showContentView();
    // Read because the lower bound of the widest case depends on the handle's width.
    const int handle = view->splitter()->handleWidth();
    // One splitter request and the side-bar widths it may end up with.
    struct Row {
        const char* name;
        int asked;
        int narrowest;
        int widest;
    };
    // Asking 700 must stop between 250 − handle and 250; asking 20 must clamp to 190; 230 is kept
    // exactly.
    const std::vector<Row> rows = {
        {"dragged wide, it stops where the page area's minimum begins", 700, 250 - handle, 250},
        {"dragged narrow, it stops at its own minimum", 20, 190, 190},
        {"in between, it takes the width asked for", 230, 230, 230},
    };
    for (const Row& row : rows) {
        // Each request shares 1200 points between side bar and page area; the splitter enforces
        // the minimums.
        view->splitter()->setSizes({row.asked, 1200 - row.asked});
        // Lets the layout settle before the width is read.
        QCoreApplication::processEvents();
        EXPECT_GE(view->sideBar()->width(), row.narrowest) << row.name;
        EXPECT_LE(view->sideBar()->width(), row.widest) << row.name;
    }
}

TEST_F(PageContainerTest, TheFolderPageShowsTheLoadingPageWhileItsListingIsOnTheWay)
{
    const QString a = uniqueEmail("a");
    seedAccount(a);
    // A file in the account gives the listing something to return.
    addFile(a, "notes.txt");
    showContentView();
    CollectionViewPage* folder = content()->collectionViewPage();
    // Waits out the first load, so the loading page seen later comes from the refresh.
    ASSERT_TRUE(waitUntil([&] { return !folder->isShowingLoadingPage(); }));

    // Drive answers slowly: the loading page stays up until the listing arrives.
    server.injectFault("GET", "^/drive/v3/files$", {200, {}, 1, 1500});
    // Forces a new listing, which now meets the slow answer.
    model().requestToForceRefresh();
    ASSERT_TRUE(waitUntil([&] { return folder->isShowingLoadingPage(); }));
    EXPECT_TRUE(folder->loadingPage()->isVisible());
    const auto titles = folder->loadingPage()->findChildren<QLabel*>();
    // Exactly one label and one progress bar are expected on the loading page.
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.first()->text(), "Loading...");
    const auto indicators = folder->loadingPage()->findChildren<QProgressBar*>();
    ASSERT_EQ(indicators.size(), 1);
    EXPECT_EQ(indicators.first()->maximum(), 0) << "indeterminate";
    // Waits up to 15 seconds, longer than the default, for the slow listing to land.
    EXPECT_TRUE(waitUntil([&] { return !folder->isShowingLoadingPage(); }, 15000));
    EXPECT_FALSE(folder->loadingPage()->isVisible());
}

TEST_F(PageContainerTest, HoverAndPressTintTheSignInButton)
{
    // The page is built on its own here, with only the model started.
    startModel();
    auto* page = new NoUserSelectedPage(model().userModel());
    show(page, QSize(400, 300));
    KQAddNewAccountStyle* button = page->signInButton();
    // The button's fixed height is 44.
    EXPECT_EQ(button->height(), 44);
    EXPECT_EQ(button->tintOpacity(), 0.0);

    // A corner outside the drawn pill still belongs to the button.
    const QPoint corner(2, 2);
    movePointer(button, corner);
    EXPECT_TRUE(button->isHover());
    // The tint is 0.06 on hover, 0.08 while pressed, and back to 0.06 on release while the pointer
    // stays over the button.
    EXPECT_EQ(button->tintOpacity(), 0.06);
    // Images are grabbed to show the tint is painted, not only stored.
    const QImage hovered = button->grab().toImage();
    sendMouse(QEvent::MouseButtonPress, inWindow(button, corner), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(button->tintOpacity(), 0.08);
    const QImage pressed = button->grab().toImage();
    EXPECT_NE(pressed, hovered) << "the tint is drawn";
    sendMouse(QEvent::MouseButtonRelease, inWindow(button, corner), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(button->tintOpacity(), 0.06);

    // A point on the page outside the button clears both hover and tint.
    movePointer(page, QPoint(5, 5));
    EXPECT_FALSE(button->isHover());
    EXPECT_EQ(button->tintOpacity(), 0.0);
}

}  // namespace
