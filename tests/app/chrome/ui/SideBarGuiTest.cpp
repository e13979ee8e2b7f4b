// The sidebar on the running application's models: its rows, the add-account bar with its
// three-account limit and a real browser sign-in, the rows' hover menu and their sign-out.

#include "tests/app/chrome/ui/ChromeViewsFixture.h"

#include "app/chrome/ui/BottomBarView.h"
#include "app/chrome/ui/ErrorViewPage.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/chrome/ui/SideBarItem.h"
#include "datalayer/DatabaseErrors.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Fixture over the views fixture, adding two readers: one for the sidebar's rows as displayed, and
// one for the account the shared user model has selected.
class SideBarTest : public dt::test::views::ChromeViewsTest {
protected:
    SideBar* sideBar() const { return contentView()->sideBar(); }

    // Walks the rows by index and reads each row's title label, so the result is the order on
    // screen rather than the order of the model's user list.
    QStringList rowEmails() const
    {
        QStringList emails;
        for (int i = 0; i < sideBar()->rowCount(); ++i)
            emails << sideBar()->row(i)->title()->text();
        return emails;
    }

    // Gives an empty QString when the user model has no selection, which lets the sign-out table
    // write QString() for the case where no account is left.
    static QString selectedEmail()
    {
        const auto user = model().userModel()->selectedUser();
        return user ? user->email : QString();
    }
};

TEST_F(SideBarTest, RowsFollowTheAccountListAndTheBottomBarOffersAddAccount)
{
    // The accounts are seeded b first and then a, yet the expected rows are {a, b}, so the order
    // checked here is not the seeding order.
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(b);
    seedAccount(a);
    showContentView();

    EXPECT_EQ(rowEmails(), QStringList({a, b}));
    // With two accounts the list starts on its first row, the row of the account the model
    // selected.
    EXPECT_EQ(sideBar()->list()->currentRow(), 0);
    BottomBarView* bar = sideBar()->bottomBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), BottomBarView::barHeight);
    EXPECT_EQ(bar->button()->width(), bar->width()) << "the button spans the bar";
    // QRect::bottom() is top plus height minus one, so it equals the sidebar's height minus one
    // only when the bar's lower edge meets the sidebar's lower edge.
    EXPECT_EQ(bar->geometry().bottom(), sideBar()->height() - 1) << "under the list";
    const auto texts = bar->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* l) { return l->text() == "Add account"; }));
}

TEST_F(SideBarTest, AFourthAccountIsRefusedWithTheErrorBannerAndNoSignIn)
{
    // Three seeded accounts are as many as the add-account bar accepts, so the click below must be
    // refused rather than start a sign-in.
    for (const char* prefix : {"a", "b", "c"})
        seedAccount(uniqueEmail(prefix));
    showContentView();
    ASSERT_EQ(sideBar()->rowCount(), 3);
    ErrorViewPage* banners = contentView()->pageContainer()->pageContainerContent()->errorViewPage();

    // Right of the text, the bar is the button all the same.
    BottomBarView* bar = sideBar()->bottomBar();
    // The click lands five pixels from the bar's right edge, away from the centred label, to check
    // that the whole width reacts.
    click(bar, QPoint(bar->width() - 5, bar->height() / 2));

    // The wait checks both visibility and the shown offset, because the banner can already be
    // visible while it is still moving into place.
    ASSERT_TRUE(waitUntil([&] { return banners->errorBanner()->isVisible() &&
                                       banners->errorBanner()->y() == ErrorViewPage::shownOffset; }));
    EXPECT_EQ(banners->errorText()->text(),
              "Sorry, you have reach the maximum number of users.\nWe may expand the limitation in the future.");
    // Waiting 300 ms gives a wrongly started sign-in time to open its address, so an empty
    // `opened` means none started, not that none has started yet.
    spinFor(300);
    EXPECT_TRUE(opened.isEmpty()) << "no sign-in starts";
    EXPECT_EQ(model().userModel()->users.size(), 3);
}

TEST_F(SideBarTest, AddAccountSignsInThroughTheBrowserAndTheNewAccountJoinsTheList)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b"), added = uniqueEmail("c");
    seedAccount(a);
    seedAccount(b);
    // The fake server gets the new account and is told to complete the next sign-in as it, so the
    // browser flow returns that address.
    server.addAccount(added);
    server.setSignInAccount(added);
    seeded << added;
    showContentView();
    ASSERT_EQ(sideBar()->rowCount(), 2);

    click(sideBar()->bottomBar());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // Completing the first opened sign-in address answers the flow that the bar's click started.
    ASSERT_TRUE(finishSignIn(opened.first()));

    ASSERT_TRUE(waitUntil([&] { return sideBar()->rowCount() == 3; }));
    EXPECT_EQ(rowEmails(), QStringList({a, b, added}));
    // The new row is appended as the last row while the earlier selection stays on the first
    // account.
    EXPECT_EQ(selectedEmail(), a) << "the action leaves the selection to the account model";
}

TEST_F(SideBarTest, ACancelledSignInLeavesTheListAsItWasAndShowsNoBanner)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    seedAccount(b);
    showContentView();
    ErrorViewPage* banners = contentView()->pageContainer()->pageContainerContent()->errorViewPage();

    click(sideBar()->bottomBar());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // The user closes the browser's sign-in: the waiting sign-in is cancelled.
    KQAuthorizationsRedirectURI::shared().setAuthHolder(nullptr);

    // The pause lets any late reaction to the cancellation show up before the list and the banner
    // are read.
    spinFor(300);
    EXPECT_EQ(rowEmails(), QStringList({a, b}));
    EXPECT_EQ(model().userModel()->users.size(), 2);
    EXPECT_FALSE(banners->errorBanner()->isVisible());
    // Both the banner widget and the model's flag are checked, so a banner that was raised but not
    // yet drawn would still fail.
    EXPECT_FALSE(model().pageContainerModel()->errorPageModel()->showingOtherError);
}

TEST_F(SideBarTest, ARowShowsItsMenuButtonInPlaceWhileThePointerIsOverIt)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b");
    seedAccount(a);
    seedAccount(b);
    // The model is started without the content view; only a bare sidebar on the user model is
    // shown below.
    startModel();
    // The sidebar alone, in a small window away from the display's real pointer.
    show(new SideBar(model().userModel()), QSize(240, 400));
    // The shown widget is held in `window`; the cast recovers the SideBar that was passed to
    // show().
    auto* bar = static_cast<SideBar*>(window.get());
    SideBarItem* first = bar->row(0);
    SideBarItem* second = bar->row(1);
    const QRect titleBefore = first->title()->geometry();
    const QRect buttonBefore = first->menuButton()->geometry();
    // At rest the button's opacity is zero but it keeps its place, which is why the title's
    // geometry can be compared before and after hovering.
    EXPECT_EQ(first->menuButtonOpacity(), 0.0);
    // An address longer than the column is cut short; the button stays in sight.
    EXPECT_GT(first->title()->fontMetrics().horizontalAdvance(a), bar->list()->viewport()->width());
    EXPECT_LE(first->width(), bar->list()->viewport()->width());
    EXPECT_EQ(buttonBefore.right(), first->width() - 1) << "at the trailing edge";
    EXPECT_EQ(buttonBefore.width(), SideBarItemOverlayModifier::buttonWidth);

    // The pointer rests at x = 10, far from the button on the trailing edge, so the 0.5 opacity
    // comes from hovering the row, not the button.
    movePointer(first, QPoint(10, first->height() / 2));
    EXPECT_TRUE(first->buttonShown());
    EXPECT_EQ(first->menuButtonOpacity(), 0.5);
    EXPECT_EQ(second->menuButtonOpacity(), 0.0);
    EXPECT_EQ(first->title()->geometry(), titleBefore) << "the label never shifts";
    EXPECT_EQ(first->menuButton()->geometry(), buttonBefore);
    // The hover menu holds exactly one action, the sign-out.
    ASSERT_EQ(first->menu()->actions().size(), 1);
    EXPECT_EQ(first->menu()->actions().first()->text(), "Sign Out");

    // Moving onto the second row hides the first row's button, so only the row under the pointer
    // shows its button.
    movePointer(second, QPoint(10, second->height() / 2));
    EXPECT_FALSE(first->buttonShown());
    EXPECT_EQ(first->menuButtonOpacity(), 0.0);
    EXPECT_EQ(second->menuButtonOpacity(), 0.5);
}

TEST_F(SideBarTest, SigningOutARowKeepsOrHandsOnTheSelection)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b"), c = uniqueEmail("c");
    for (const QString& email : {a, b, c})
        seedAccount(email);
    showContentView();
    PageContainer* container = contentView()->pageContainer();
    ASSERT_EQ(selectedEmail(), a);

    // Each step signs out one row and gives the rows and the selected address expected afterwards;
    // the steps share state and must run in this order.
    struct Step {
        const char* name;
        int row;
        QStringList rowsAfter;
        QString selectedAfter;
    };
    // Traced: rows {a, b, c} with a selected; removing row 1 (b) leaves {a, c} with a; removing
    // row 0 (a) leaves {c}, and c is picked; removing row 0 again leaves {} with no selection.
    const std::vector<Step> steps = {
        {"a row that is not selected goes, the selection stays", 1, {a, c}, a},
        {"the selected row goes, the account model picks the first left", 0, {c}, c},
        {"the last row goes, the no-account page shows", 0, {}, QString()},
    };
    for (const Step& step : steps) {
        // The address is read before the sign-out, while the row still exists, for the checks
        // against the drive interface and the coordinators.
        const QString email = sideBar()->row(step.row)->email();
        sideBar()->row(step.row)->signOutAction()->trigger();
        // This is the list row expected to be selected: −1 when no account stays, otherwise the
        // position in rowsAfter. In step one, a in {a, c} gives 0.
        const int selectedRow = step.selectedAfter.isEmpty() ? -1 : int(step.rowsAfter.indexOf(step.selectedAfter));
        auto rowSelected = [&] {
            const auto selected = sideBar()->list()->selectedItems();
            // Returns −1 when the list widget has no selected item, matching the −1 expected after
            // the last sign-out.
            return selected.isEmpty() ? -1 : sideBar()->list()->row(selected.first());
        };
        // The rows, the model's selection and the list widget's selection update separately, so
        // all three are awaited together.
        ASSERT_TRUE(waitUntil([&] {
            return rowEmails() == step.rowsAfter && selectedEmail() == step.selectedAfter && rowSelected() == selectedRow;
        })) << step.name;
        // A signed-out address must leave the drive interface's list of users and lose its
        // coordinator in the user model.
        EXPECT_FALSE(KQCoordinatorDriveInterface::shared().availableUsers().contains(email)) << step.name;
        EXPECT_FALSE(coordinatorOf(email)) << step.name;
        // The account page shows exactly while an account is selected; after the last step the
        // no-account page replaces it.
        EXPECT_EQ(container->isShowingAccountPage(), !step.selectedAfter.isEmpty()) << step.name;
    }
}

}  // namespace
