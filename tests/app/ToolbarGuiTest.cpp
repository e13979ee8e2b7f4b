// The main window's toolbar on the running application and the fake Drive, in the real
// window: which items show at the fold widths, the history menus after real navigation,
// the sort, actions and overflow menus, the search field driven by keys, sign-out, the
// sidebar toggle, Settings and the new-document button.

#include "app/browser/PageContainerModel.h"
#include "app/chrome/SearchModel.h"
#include "app/chrome/ToolbarWindowWidthModel.h"
#include "app/chrome/ui/ContentView.h"
#include "app/chrome/ui/NSSearchFieldFocusable.h"
#include "app/chrome/ui/PageContainer.h"
#include "app/chrome/ui/SettingsButton.h"
#include "app/chrome/ui/ToolbarAddDocument.h"
#include "app/chrome/ui/ToolbarChevronButton.h"
#include "app/chrome/ui/ToolbarChevronButtonMenuContent.h"
#include "app/chrome/ui/ToolbarInfoButton.h"
#include "app/chrome/ui/ToolbarMoreButton.h"
#include "app/chrome/ui/ToolbarNavigationButtons.h"
#include "app/chrome/ui/ToolbarSearchView.h"
#include "app/chrome/ui/ToolbarSidebarButton.h"
#include "app/chrome/ui/ToolbarSignoutButton.h"
#include "app/chrome/ui/ToolbarSortView.h"
#include "app/chrome/ui/ViewStyleOptionButton.h"
#include "app/core/ui/VantrelApp.h"
#include "app/shared/AppStrings.h"
#include "app/shared/ErrorPageModel.h"
#include "datalayer/GBackEnd.h"
#include "driveaccess/KQDriveInterface.h"
#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/DriveService.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/support/NextTurn.h"
#include "tests/app/shared/RecordingBrowser.h"

#include <QAction>
#include <QButtonGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <optional>

using dt::test::nextTurn;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Lists the titles of the menu's visible actions in order, with a separator written as "—" and
// hidden actions left out. Each title is the action's raw text, so a literal ampersand appears
// doubled, as in "R&&D".
QStringList titlesOf(const QMenu* menu)
{
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        if (action->isVisible())
            lines << (action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    return lines;
}

// Answers the first action whose raw text equals `title` exactly, hidden or not, or nullptr when
// there is none.
QAction* actionTitled(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// Runs the real VantrelApp over the fixture's fake Drive, and reaches the toolbar's widgets by
// type under the main window.
class ToolbarGuiTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the defaults written next land in the store it
        // provides.
        AppCoreTest::SetUp();
        // The welcome sheet of a first start would cover the window.
        platform::UserDefaults::standard().setString(AppStrings::kLastSavedVersionKey, "1");
        // Gives each test a fresh recording browser; the last test reads from it the URLs the app
        // opened.
        browser.emplace(false);
    }

    void TearDown() override
    {
        // The app, and with it the window, goes away before the base fixture tears down the model
        // and server it runs on.
        app.reset();
        AppCoreTest::TearDown();
    }

    // Each test calls this after startModel. Failures are EXPECTs, so the test goes on and reports
    // every wait that timed out.
    QMainWindow* showWindow()
    {
        app = std::make_unique<VantrelApp>();
        // After the app's open action URL, mainWindow is expected to exist.
        app->openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
        window = app->mainWindow();
        EXPECT_TRUE(window);
        // A fixed position and size give every test the same starting widths, 1200 wide with the
        // sidebar shown.
        window->move(0, 0);
        window->resize(1200, 700);
        window->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // One more event-loop turn lets the layout and the fold decisions made after showing
        // settle.
        EXPECT_TRUE(nextTurn());
        return window;
    }

    // Finds the first widget of type T anywhere under the window. When there is none it fails with
    // the class name and answers nullptr, which shownItems skips.
    template <typename T>
    T* item() const
    {
        T* found = window->findChild<T*>();
        EXPECT_TRUE(found) << T::staticMetaObject.className();
        return found;
    }

    // Assumes the central widget is a ContentView.
    ContentView* content() const { return static_cast<ContentView*>(window->centralWidget()); }
    // The model whose widths decide which items fold.
    ToolbarWindowWidthModel* widths() const { return model().pageContainerModel()->toolbarWindowWidthModel(); }

    // Sizes the window so that the page area is `width` points wide.
    void setContainerWidth(int width)
    {
        // Each attempt adds to `width` whatever the window has beyond the page area. For example,
        // at window 1200 and page 980, a wanted 750 gives extra 220 and a resize to 970. Attempts
        // repeat, at most six, because the sidebar can take a different share after a resize. The
        // wait's result is ignored; the assertion below judges the outcome.
        for (int attempt = 0; attempt < 6 && content()->pageContainer()->width() != width; ++attempt) {
            const int extra = window->width() - content()->pageContainer()->width();
            const QSize size(width + extra, window->height());
            window->resize(size);
            waitUntil([&] { return window->size() == size && content()->pageContainer()->width() == width; }, 2000);
        }
        ASSERT_EQ(content()->pageContainer()->width(), width);
        nextTurn();  // the folds announce one turn later
    }

    // The items the toolbar shows, by name, in their order.
    QStringList shownItems() const
    {
        // The order here is the toolbar's order, so the answer can be compared with a list such as
        // `all`. isVisibleTo(window) also counts an item as hidden when one of its ancestors is.
        const QList<std::pair<QString, QWidget*>> items = {
            {"settings", item<SettingsButton>()},      {"new document", item<ToolbarAddDocument>()},
            {"sidebar", item<ToolbarSidebarButton>()}, {"navigation", item<ToolbarNavigationButtons>()},
            {"view", item<ViewStyleOptionButton>()},   {"sort", item<ToolbarSortView>()},
            {"actions", item<ToolbarMoreButton>()},    {"info", item<ToolbarInfoButton>()},
            {"search", item<ToolbarSearchView>()},     {"account", item<ToolbarSignoutButton>()},
            {"chevron", item<ToolbarChevronButton>()}};
        QStringList shown;
        for (const auto& [name, widget] : items) {
            if (widget && widget->isVisibleTo(window))
                shown << name;
        }
        return shown;
    }

    // Opens `menu` as a click would, answers what it lists, closes it.
    QStringList open(QMenu* menu)
    {
        // The popup point is arbitrary. Titles are read while the menu shows; the menu is hidden
        // again before returning so the next interaction starts from a closed menu.
        menu->popup(window->mapToGlobal(QPoint(100, 40)));
        waitUntil([&] { return menu->isVisible(); }, 2000);
        const QStringList titles = titlesOf(menu);
        menu->hide();
        return titles;
    }

    // Set by each test that seeds an account.
    QString account;
    // Optional so SetUp can construct it anew for each test.
    std::optional<dt::test::app::RecordingBrowser> browser;
    std::unique_ptr<VantrelApp> app;
    // Owned by the app, and reset with it.
    QMainWindow* window = nullptr;
};

// Every item in toolbar order, except the chevron, which appears only when something folds.
const QStringList all = {"settings", "new document", "sidebar", "navigation", "view", "sort",
                         "actions",  "info",         "search",  "account"};

// Works on its own copy and removes each occurrence of every name in `gone`.
QStringList without(QStringList items, const QStringList& gone)
{
    for (const QString& name : gone)
        items.removeAll(name);
    return items;
}

TEST_F(ToolbarGuiTest, ItemsFoldAtTheirWidths)
{
    // Tests that depend on the window's layout expect an account seeded this way.
    account = uniqueEmail("folds");
    seedAccount(account);
    startModel();
    showWindow();
    ASSERT_TRUE(waitForListing(*coordinatorOf(account), "root"));

    // `collapsed` is the wanted sidebar state, `searchOpen` opens the compact field by its
    // magnifier, `shown` is the expected item list and `searchLarge` expects the field shown
    // without opening it.
    struct Row {
        const char* name;
        int width;
        bool collapsed;
        bool searchOpen;
        QStringList shown;
        bool searchLarge;
    };
    // The rows run in order and carry their state over: the sidebar is toggled only when it
    // differs from the row. The open search at 760 folds sidebar, view, sort, actions and info.
    // With the sidebar collapsed, settings and new document are gone and the large field needs
    // 1171 instead of 1001.
    const QList<Row> rows = {
        {"at 750 the view switch folds and the chevron shows", 750, false, false,
         without(all, {"view"}) << "chevron", false},
        {"at 751 nothing folds", 751, false, false, all, false},
        {"at 760 nothing folds", 760, false, false, all, false},
        {"at 760 the open search folds five buttons", 760, false, true,
         QStringList{"settings", "new document", "navigation", "search", "account", "chevron"}, false},
        {"at 1001 the search field is large", 1001, false, false, all, true},
        {"collapsed at 1001 it is not yet", 1001, true, false, without(all, {"settings", "new document"}), false},
        {"collapsed at 1171 it is", 1171, true, false, without(all, {"settings", "new document"}), true},
        {"collapsed at 920 the view switch folds", 920, true, false,
         without(all, {"settings", "new document", "view"}) << "chevron", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Toggles only on a change of state, so consecutive rows with the same state share one
        // layout.
        if (content()->isSidebarCollapsed() != row.collapsed) {
            content()->toggleSidebar();
            nextTurn();  // the splitter lays out one turn later
        }
        setContainerWidth(row.width);
        if (row.searchOpen) {
            // Clicking the magnifier opens the compact field when the width is below the large
            // threshold.
            QTest::mouseClick(item<ToolbarSearchView>()->magnifier(), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return item<ToolbarSearchView>()->isFieldShown(); })) << "the compact field opens";
            nextTurn();  // and the toolbar refolds one turn later
        }
        EXPECT_EQ(shownItems(), row.shown);
        // The field shows when it is large or opened. The extra output prints the model's view of
        // the widths for a failing row.
        EXPECT_EQ(item<ToolbarSearchView>()->isFieldShown(), row.searchLarge || row.searchOpen)
            << widths()->searchFieldIsLarge() << widths()->isSearchFieldOpen << " window " << window->width()
            << " page " << content()->pageContainer()->width() << " model " << widths()->currentWindowWidth;
        if (row.searchOpen) {
            EXPECT_TRUE(waitUntil([&] { return item<ToolbarSearchView>()->field()->hasFocus(); }));
            // Taking the focus away ends the editing, so the next row starts with the field
            // closed.
            window->setFocus();
            EXPECT_TRUE(waitUntil([&] { return !widths()->isSearchFieldOpen; }))
                << "ending the editing closes the compact field";
        }
    }

    // A flag of the model wins over any width.
    content()->toggleSidebar();
    // The last row left the sidebar collapsed, so this toggle shows it again.
    nextTurn();
    // The model's flag hides sort at both a narrow and a wide width, while actions stays. Clearing
    // it shows sort again at 1100 right after notifyChanged, with no extra turn.
    toolbar()->isSortingButtonVisible = false;
    toolbar()->notifyChanged();
    for (int width : {700, 1100}) {
        setContainerWidth(width);
        EXPECT_FALSE(shownItems().contains("sort")) << width;
    }
    EXPECT_TRUE(shownItems().contains("actions"));
    toolbar()->isSortingButtonVisible = true;
    toolbar()->notifyChanged();
    EXPECT_TRUE(shownItems().contains("sort"));
}

TEST_F(ToolbarGuiTest, WithoutAnAccountOnlyTheSidebarItemsAndTheChevronShow)
{
    startModel();
    // Without an account the model hides the account-bound items; the window opens only once it
    // says so.
    ASSERT_TRUE(waitUntil([] { return !toolbar()->areToolbarItemVisible; }));
    showWindow();
    setContainerWidth(900);
    EXPECT_EQ(shownItems(), (QStringList{"settings", "new document", "sidebar"}));
    setContainerWidth(700);
    // At 700 something still folds, so the chevron appears even though only the sidebar items are
    // shown.
    EXPECT_EQ(shownItems(), (QStringList{"settings", "new document", "sidebar", "chevron"}));
}

TEST_F(ToolbarGuiTest, CompactViewSwitchSetsTheViewTypeEvenWhenUnchanged)
{
    account = uniqueEmail("viewtype");
    seedAccount(account);
    startModel();
    showWindow();
    // At 780 the view switch shows as its compact menu button, not as the pair of buttons.
    setContainerWidth(780);
    auto* view = item<ViewStyleOptionButton>();
    ASSERT_TRUE(view->small()->isVisibleTo(window));
    ASSERT_FALSE(view->large()->isVisibleTo(window));
    int posted = 0;
    // Counts each view-type notification posted while the observer is registered.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        AppStrings::KQNotificationViewTypeChanging, nullptr, [&posted](const platform::Notification&) { ++posted; });
    // The second round chooses "List" while it is already current and must still post.
    for (int round = 1; round <= 2; ++round) {
        view->smallMenu()->popup(window->mapToGlobal(QPoint(100, 40)));
        actionTitled(view->smallMenu(), "List")->trigger();
        view->smallMenu()->hide();
        EXPECT_EQ(posted, round) << "choosing the current option posts again";
    }
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    // "List" is type 1, both in the toolbar model and in the stored default.
    EXPECT_EQ(toolbar()->selectedViewType(), 1);
    EXPECT_EQ(platform::UserDefaults::standard().integer("viewtype"), 1);
    EXPECT_TRUE(waitUntil([&] { return view->smallImageName() == "list.bullet"; })) << view->smallImageName().toStdString();

    // With room the two buttons show the same choice.
    setContainerWidth(900);
    EXPECT_TRUE(view->large()->isVisibleTo(window));
    // Button 1 of the pair is the same "List" choice.
    EXPECT_TRUE(view->largeButtons()->button(1)->isChecked());
    view->largeButtons()->button(0)->click();
    EXPECT_EQ(toolbar()->selectedViewType(), 0);
}

TEST_F(ToolbarGuiTest, HistoryMenusListTheFoldersAroundTheCurrentOne)
{
    account = uniqueEmail("history");
    seedAccount(account);
    const QString a = addFolder(account, "Alpha");
    // The name holds an ampersand, a tab and a newline. The menu shows the tab and newline as
    // spaces and the ampersand doubled, "R&&D plans next".
    const QString b = addFolder(account, "R&D\tplans\nnext", a);
    const QString c = addFolder(account, "Gamma", b);
    startModel();
    showWindow();
    auto coordinator = coordinatorOf(account);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    auto* navigation = item<ToolbarNavigationButtons>();
    EXPECT_FALSE(navigation->backButton()->isEnabled());
    EXPECT_FALSE(navigation->forwardButton()->isEnabled());
    // With no history the back menu opens empty.
    EXPECT_TRUE(open(navigation->backMenu()).isEmpty());

    // Each navigation waits for its listing, so the history holds root, Alpha, the second folder
    // and Gamma in order.
    for (const QString& folder : {a, b, c}) {
        coordinator->navigate(folder);
        ASSERT_TRUE(waitForListing(*coordinator, folder));
    }
    EXPECT_TRUE(waitUntil([&] { return navigation->backButton()->isEnabled(); })) << "back leads somewhere";
    EXPECT_FALSE(navigation->forwardButton()->isEnabled());
    const QStringList back = open(navigation->backMenu());
    // The back menu lists the nearest folder first; only the first two entries are checked, since
    // root may follow.
    ASSERT_GE(back.size(), 2);
    EXPECT_EQ(back.mid(0, 2), (QStringList{"R&&D plans next", "Alpha"}));
    EXPECT_TRUE(open(navigation->forwardMenu()).isEmpty());

    // Jumping back to Alpha keeps the later folders ahead.
    navigation->backMenu()->popup(window->mapToGlobal(QPoint(100, 40)));
    ASSERT_TRUE(waitUntil([&] { return navigation->backMenu()->isVisible(); }));
    actionTitled(navigation->backMenu(), "Alpha")->trigger();
    navigation->backMenu()->hide();
    ASSERT_TRUE(waitForListing(*coordinator, a));
    EXPECT_TRUE(waitUntil([&] { return navigation->forwardButton()->isEnabled(); })) << "forward leads somewhere";
    // Forward lists the nearest later folder first.
    EXPECT_EQ(open(navigation->forwardMenu()), (QStringList{"R&&D plans next", "Gamma"}));
    EXPECT_TRUE(navigation->backButton()->isEnabled());
    EXPECT_TRUE(navigation->forwardButton()->isEnabled());

    // A click goes one step.
    QTest::mouseClick(navigation->forwardButton(), Qt::LeftButton);
    EXPECT_TRUE(waitForListing(*coordinator, b));
}

TEST_F(ToolbarGuiTest, SortMenuChecksTheCurrentOrderAndStoresTheChoice)
{
    account = uniqueEmail("sort");
    seedAccount(account);
    startModel();
    showWindow();
    ASSERT_TRUE(waitForListing(*coordinatorOf(account), "root"));
    auto* sort = item<ToolbarSortView>();
    // Before any choice the menu lists exactly the titles ToolbarSortView declares.
    EXPECT_EQ(open(sort->popUpMenu()), ToolbarSortView::sortTitles());
    // Opening the menu after each change of the page's order must check exactly the action whose
    // data is that order, for each of the five types.
    for (int type = 0; type < 5; ++type) {
        page()->setSortingType(type);
        open(sort->popUpMenu());
        QList<int> checked;
        for (const QAction* action : sort->popUpMenu()->actions()) {
            if (action->isChecked())
                checked << action->data().toInt();
        }
        EXPECT_EQ(checked, QList<int>{type}) << type;
    }
    page()->setSortingType(2);
    // "Starred" is type 4. Choosing it from type 2 changes the page and stores the choice under
    // "sortingType".
    actionTitled(sort->popUpMenu(), "Starred")->trigger();
    EXPECT_EQ(page()->sortingType(), 4);
    EXPECT_EQ(platform::UserDefaults::standard().integer("sortingType"), 4);
}

TEST_F(ToolbarGuiTest, ActionMenusAreBuiltWhenTheyOpen)
{
    account = uniqueEmail("actions");
    seedAccount(account);
    addFolder(account, "Projects");
    startModel();
    showWindow();
    ASSERT_TRUE(waitForListing(*coordinatorOf(account), "root"));
    auto* more = item<ToolbarMoreButton>();
    const QStringList first = open(more->popUpMenu());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.contains("New Folder")) << first.join(", ").toStdString();
    // Opening twice must give the same list, so the menu is rebuilt on opening without piling up
    // entries.
    EXPECT_EQ(open(more->popUpMenu()), first) << "opened twice, each entry once";

    // The overflow's "Action" follows the connectivity of the moment it opens.
    setContainerWidth(600);
    auto* chevron = item<ToolbarChevronButton>();
    ASSERT_TRUE(chevron->isVisibleTo(window));
    EXPECT_TRUE(open(chevron->overflowMenu()).contains("Action"));
    EXPECT_EQ(titlesOf(chevron->content()->actionMenu()), first);
    // Offline, both menus open empty. The overflow's submenu is read after the overflow opens,
    // because it is filled then.
    setOnline(false);
    EXPECT_TRUE(open(more->popUpMenu()).isEmpty());
    open(chevron->overflowMenu());
    EXPECT_TRUE(titlesOf(chevron->content()->actionMenu()).isEmpty());
    setOnline(true);
    open(chevron->overflowMenu());
    EXPECT_EQ(titlesOf(chevron->content()->actionMenu()), first) << "complete again right after reconnecting";
}

TEST_F(ToolbarGuiTest, PopUpsAreGreyedWhileAFolderLoadsAndUsableAfterAFailedListing)
{
    account = uniqueEmail("failing");
    seedAccount(account);
    const QString folder = addFolder(account, "Broken");
    addFile(account, "Inside", folder);
    startModel();
    showWindow();
    auto coordinator = coordinatorOf(account);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    // The sort view's parent is the holder that is greyed, so enabled state and the graphics
    // effect are checked there.
    QWidget* sortItem = item<ToolbarSortView>()->parentWidget();
    auto* more = item<ToolbarMoreButton>();
    // Drive fails every listing, slowly, through all of the client's tries; retried as the
    // product does, in milliseconds rather than seconds.
    auto drive = coordinator->databaseManager->backEnd()->driveInterface()->driveForUser(account);
    ASSERT_TRUE(drive && drive->service());
    // Four retries, as the request count below expects, with short delays so the failure arrives
    // quickly.
    drive->service()->setRetryPolicy(googleapi::RetryPolicy{4, std::chrono::milliseconds(5),
                                                            std::chrono::milliseconds(20)});
    // The log is cleared before the fault so that only this navigation's requests are counted.
    server.clearRequestLog();
    server.injectFault("GET", "^/drive/v3/files$", fakedrive::Fault{500, "backendError", 100, 400});
    coordinator->navigate(folder);

    // While the listing is on its way: greyed, not gone.
    ASSERT_TRUE(waitUntil([] { return toolbar()->isSortingButtonDisabled; })) << "the toolbar model marks the load";
    EXPECT_TRUE(waitUntil([&] { return !sortItem->isEnabled() && !more->isEnabled(); }))
        << "the pop-ups are greyed while the folder loads";
    // Confirms the greyed widgets were seen while the load was still under way, not after it
    // ended.
    EXPECT_TRUE(toolbar()->isSortingButtonDisabled) << "still loading when they were seen greyed";
    EXPECT_TRUE(sortItem->isVisibleTo(window)) << "greyed, not gone";
    // Greying is drawn with a graphics effect, which is removed again after the failure.
    EXPECT_TRUE(sortItem->graphicsEffect());

    // After the failed listing: usable again, over a folder that was never listed.
    ASSERT_TRUE(waitUntil([&] { return !model().pageContainerModel()->errorPageModel()->errorMessage.isEmpty(); }, 30000))
        << "the failed listing says why";
    EXPECT_TRUE(waitUntil([&] { return sortItem->isEnabled() && more->isEnabled(); }))
        << "the pop-ups are usable once the listing has failed";
    // Counts the file listings whose query names the folder; each matching entry adds one.
    const auto listings = [&] {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.method == "GET" && entry.path == "/drive/v3/files" && entry.rawQuery.contains(folder);
        return count;
    };
    EXPECT_EQ(listings(), 5) << "the first try and four retries, each refused";
    EXPECT_FALSE(coordinator->databaseManager->wasFetched(folder)) << "the listing failed";
    // The coordinator stays on the folder even though it was never listed.
    EXPECT_EQ(coordinator->currentStack, std::optional<QString>(folder));
    // The page takes its emptied rows a turn after the failure is said.
    EXPECT_TRUE(waitUntil([&] { return namesShown().isEmpty(); }))
        << "Drive's answer never came: " << namesShown().join(", ").toStdString();
    EXPECT_FALSE(sortItem->graphicsEffect());
    EXPECT_FALSE(open(more->popUpMenu()).isEmpty());
    server.clearFaults();
}

TEST_F(ToolbarGuiTest, FindOpensTheCompactFieldAndTypingSearchesDrive)
{
    account = uniqueEmail("search");
    seedAccount(account);
    addFile(account, "report 2026");
    startModel();
    showWindow();
    auto coordinator = coordinatorOf(account);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    // At 900 the large field does not show, so Ctrl+F has to open the compact one.
    setContainerWidth(900);
    auto* search = item<ToolbarSearchView>();
    ASSERT_FALSE(search->isFieldShown());

    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return search->field()->hasFocus(); }));
    EXPECT_TRUE(widths()->isSearchFieldOpen);
    EXPECT_TRUE(search->field()->isVisibleTo(window));

    server.clearRequestLog();
    QTest::keyClicks(search->field(), "report");
    EXPECT_EQ(model().searchModel()->searchQuery(), "report");
    // Six is the length of "report".
    EXPECT_EQ(search->field()->cursorPosition(), 6) << "the caret stays at the end while typing";
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& entry : server.requestLog()) {
            // '+' is turned into a space before percent-decoding so the Drive query can be matched
            // as text. The wait allows 8 seconds for the search request to reach the server.
            if (QUrl::fromPercentEncoding(QString(entry.rawQuery).replace('+', ' ').toUtf8()).contains("fullText contains 'report'"))
                return true;
        }
        return false;
    }, 8000));

    // Deleting the text ends the search once.
    search->field()->selectAll();
    QTest::keyClicks(search->field(), "r");
    QSignalSpy changes(model().searchModel(), &platform::ObservableModel::changed);
    QTest::keyClick(search->field(), Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return changes.count() >= 1; })) << "the search ends";
    EXPECT_TRUE(waitForListing(*coordinator, "root"));
    // The count is checked again after the folder listing returns, so a second change from ending
    // the search would show.
    EXPECT_EQ(changes.count(), 1) << "once, by the time the folder is back";

    // Escape in the empty field gives up the focus and closes the compact field.
    QTest::keyClick(search->field(), Qt::Key_Escape);
    // The focus is gone right after the key, while the field's closing may take a turn.
    EXPECT_FALSE(search->field()->hasFocus());
    EXPECT_TRUE(waitUntil([&] { return !widths()->isSearchFieldOpen && !search->isFieldShown(); }));
}

TEST_F(ToolbarGuiTest, SignOutFromThePopUpAndFromTheOverflow)
{
    const QString first = uniqueEmail("a-signout");
    const QString second = uniqueEmail("b-signout");
    seedAccount(first);
    seedAccount(second);
    startModel();
    showWindow();
    ASSERT_EQ(model().userModel()->users.size(), 2);
    // Signing out from the pop-up removes the selected user, and another one becomes selected.
    const QString selected = model().userModel()->selectedUser()->email;
    actionTitled(item<ToolbarSignoutButton>()->popUpMenu(), "Sign Out")->trigger();
    ASSERT_TRUE(waitUntil([] { return model().userModel()->users.size() == 1; }));
    EXPECT_NE(model().userModel()->users.first().email, selected);
    ASSERT_TRUE(waitUntil([] { return model().userModel()->selectedUser().has_value(); }));

    // At 480 the account item folds and "Sign Out" is reached through the overflow menu instead.
    setContainerWidth(480);
    auto* chevron = item<ToolbarChevronButton>();
    EXPECT_TRUE(open(chevron->overflowMenu()).contains("Sign Out"));
    chevron->overflowMenu()->popup(window->mapToGlobal(QPoint(100, 40)));
    actionTitled(chevron->overflowMenu(), "Sign Out")->trigger();
    chevron->overflowMenu()->hide();
    // The overflow removes the last remaining user.
    EXPECT_TRUE(waitUntil([] { return model().userModel()->users.isEmpty(); }));
}

TEST_F(ToolbarGuiTest, SidebarToggleMovesTheFoldsToTheSpanningColumn)
{
    account = uniqueEmail("sidebar");
    seedAccount(account);
    startModel();
    showWindow();
    // The page-area width at the starting 1200 window width, so the wait below can tell when a new
    // layout has happened.
    const int wideArea = content()->pageContainer()->width();
    window->resize(900, window->height());
    ASSERT_TRUE(waitUntil([&] {
        const int area = content()->pageContainer()->width();
        // The model follows the page area's width, not the window's, so it is compared with
        // `area`.
        return window->width() == 900 && area != wideArea && widths()->currentWindowWidth == area;
    })) << "the page area laid out at the new width";
    nextTurn();
    EXPECT_TRUE(widths()->sortOptionButton->isVisible()) << "the page area is about 680 wide";
    QTest::mouseClick(item<ToolbarSidebarButton>(), Qt::LeftButton);
    ASSERT_TRUE(content()->isSidebarCollapsed());
    // Collapsed, the page area takes the whole window width.
    EXPECT_TRUE(waitUntil([&] { return content()->pageContainer()->width() == window->width(); }))
        << "the page area spans the window";
    nextTurn();
    // Settings sits in the sidebar's part of the toolbar and hides with it.
    EXPECT_FALSE(item<SettingsButton>()->isVisibleTo(window));
    EXPECT_TRUE(widths()->viewOptionButton->isVisible());
    EXPECT_FALSE(widths()->sortOptionButton->isVisible()) << "the sort point moved to 870";
    QTest::mouseClick(item<ToolbarSidebarButton>(), Qt::LeftButton);
    EXPECT_FALSE(content()->isSidebarCollapsed());
    // Shows again as soon as the sidebar returns, with no wait.
    EXPECT_TRUE(item<SettingsButton>()->isVisibleTo(window));
}

TEST_F(ToolbarGuiTest, SettingsOpensOneWindowAndNewDocumentsReachTheBrowser)
{
    startModel();
    showWindow();
    auto* settings = item<SettingsButton>();
    QTest::mouseClick(settings, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app->settingsWindow() && app->settingsWindow()->isVisible(); }));
    // Tracks the first settings window so that a replaced or deleted one can be told apart.
    QPointer<QWidget> first = app->settingsWindow();
    window->activateWindow();
    // Further clicks with the main window active must bring back the same window, not open more.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(settings, Qt::LeftButton);
    spinFor(100);
    EXPECT_EQ(app->settingsWindow(), first.data());
    int settingsWindows = 0;
    // Counts visible top-level windows titled like the settings window; only one may exist.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == first->windowTitle())
            ++settingsWindows;
    }
    EXPECT_EQ(settingsWindows, 1);

    // The settings window being active never refolds the main toolbar.
    const bool viewFolded = widths()->viewOptionButton->isVisible();
    first->activateWindow();
    waitUntil([&] { return first->isActiveWindow(); }, 2000);
    // Forces a refold while the settings window is active; the view item's visibility must not
    // change.
    widths()->updateButtonVisibility();
    EXPECT_EQ(widths()->viewOptionButton->isVisible(), viewFolded);

    auto* add = item<ToolbarAddDocument>();
    add->menu()->popup(window->mapToGlobal(QPoint(10, 40)));
    // Looked up while the menu shows, as a click would choose it.
    QAction* document = actionTitled(add->menu(), "New Document");
    ASSERT_TRUE(document);
    document->trigger();
    add->menu()->hide();
    // New Document must send the Google Docs creation URL to the browser, and nothing else.
    EXPECT_TRUE(waitUntil([&] { return !browser->received().isEmpty(); }, 15000));
    EXPECT_EQ(browser->received(), QStringList{"https://docs.google.com/document/create"});
}

}  // namespace
