// The main window's menu bar on the running application model, in a real window beside a
// window manager: what is offered without an account, shortcuts pressed as keys, the View
// menu's dividers, Move following the copy-and-paste model, the folder rules of New Folder and
// Upload, and new documents opening in the desktop's browser (played by the test).

#include "app/browser/CopyPasteModel.h"
#include "app/chrome/ui/ContentView.h"
#include "app/core/ui/CustomAppCommands.h"
#include "platform/UserDefaults.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/shared/RecordingBrowser.h"
#include "tests/datalayer/PostedNotifications.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace {

using dt::test::spinFor;
using dt::test::waitUntil;

// Searches depth first through submenus and returns the first action in menu order whose text
// matches, so titles such as Name under Sort by are found; returns null if none matches.
QAction* find(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
        if (action->menu()) {
            if (QAction* inner = find(action->menu(), title))
                return inner;
        }
    }
    return nullptr;
}

// Renders the menu as one line per action, with a dash for each separator, so that the order and
// the dividers can be compared as a single list.
QStringList read(const QMenu* menu)
{
    QStringList lines;
    for (const QAction* action : menu->actions())
        lines << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return lines;
}

// Each test calls startModel first and then showWindow; TearDown's delete does nothing when no
// window was made.
class CustomAppCommandsGuiTest : public dt::test::app::AppCoreTest {
protected:
    void TearDown() override
    {
        delete window;
        AppCoreTest::TearDown();
    }

    // The window with its content and menu bar, active; the window's own actions are these.
    void showWindow()
    {
        window = new QMainWindow;
        window->setCentralWidget(new ContentView);
        // These actions stand for the window's own Quit, Undo, Redo and Settings;
        // CustomAppCommands places them in its menus, where a later test finds the same objects.
        undo = new QAction("Undo", window);
        redo = new QAction("Redo", window);
        settings = new QAction("Settings…", window);
        quit = new QAction("Quit", window);
        commands = new CustomAppCommands(window, {quit, undo, redo, settings});
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(activate());
    }

    // A window manager under load may miss a first request: ask until the window is active.
    bool activate()
    {
        // Each poll asks for activation again while the window is not active, and returns whether
        // it became active before waitUntil gave up.
        return waitUntil([&] {
            if (!window->isActiveWindow())
                window->activateWindow();
            return window->isActiveWindow();
        });
    }

    QAction* command(const QString& title) const
    {
        // Searches the File, Edit, View and Help menus in that order; an unknown title is recorded
        // as a test failure and null is returned.
        for (QMenu* menu : {commands->fileMenu(), commands->editMenu(), commands->viewMenu(), commands->helpMenu()}) {
            if (QAction* action = find(menu, title))
                return action;
        }
        ADD_FAILURE() << "no command " << title.toStdString();
        return nullptr;
    }

    // Window shortcuts answer only in the active window.
    void press(QKeyCombination keys)
    {
        EXPECT_TRUE(activate());
        // The key goes to the window itself, where window-wide shortcuts are matched.
        QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
    }

    QMainWindow* window = nullptr;
    CustomAppCommands* commands = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* settings = nullptr;
    QAction* quit = nullptr;
};

TEST_F(CustomAppCommandsGuiTest, WithoutAnAccountOnlyTheWebAndWindowCommandsAreOffered)
{
    dt::test::app::RecordingBrowser browser(false);
    // No account is seeded, so the model starts with no account to select.
    startModel();
    // The account model hides the toolbar's items once it has found no account to select.
    ASSERT_TRUE(waitUntil([] { return !toolbar()->areToolbarItemVisible; }));
    showWindow();
    // Every command that needs a selected account or folder, including items inside the Sort by
    // submenu, is disabled.
    const QStringList disabled = {"New Folder", "Upload", "as Icons", "as List", "Sort by", "Name",
                                  "Toggle Info Panel", "Refresh", "Find", "Back", "Forward", "Move"};
    for (const QString& title : disabled)
        EXPECT_FALSE(command(title)->isEnabled()) << title.toStdString();
    // Web documents, the sidebar, help and window commands do not depend on an account, so they
    // stay enabled.
    const QStringList enabled = {"New Document", "New Spreadsheet", "New Form", "Document", "Toggle Sidebar",
                                 "Drive Tovra Help", "Close Window", "Full Screen"};
    for (const QString& title : enabled)
        EXPECT_TRUE(command(title)->isEnabled()) << title.toStdString();

    QSignalSpy newFolder(command("New Folder"), &QAction::triggered);
    QSignalSpy upload(command("Upload"), &QAction::triggered);
    // These are the New Folder, Upload and New Document shortcuts; only the third should lead
    // anywhere.
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_U);
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_T);
    EXPECT_TRUE(waitUntil([&] { return !browser.received().isEmpty(); }));
    // Only the new document's address reaches the browser, and the disabled New Folder and Upload
    // were never triggered.
    EXPECT_EQ(browser.received(), QStringList{"https://docs.google.com/document/create"});
    EXPECT_EQ(newFolder.count(), 0);
    EXPECT_EQ(upload.count(), 0);
}

TEST_F(CustomAppCommandsGuiTest, NewDocumentKeysOpenTheEditorOrItsStartPage)
{
    dt::test::app::RecordingBrowser browser(false);
    startModel();
    showWindow();
    // Spreadsheet is the start-page command, which sits apart from New Spreadsheet; the spy counts
    // its triggers.
    QSignalSpy startPage(command("Spreadsheet"), &QAction::triggered);
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    // The first address must arrive before the second key is pressed, so the order of the two
    // addresses is fixed.
    ASSERT_TRUE(waitUntil([&] { return browser.received().size() == 1; }));
    press(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_S);
    EXPECT_EQ(startPage.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return browser.received().size() == 2; })) << browser.received().join(", ").toStdString();
    EXPECT_EQ(browser.received(), (QStringList{"https://docs.google.com/spreadsheets/create",
                                               "https://docs.google.com/spreadsheets/"}));
}

TEST_F(CustomAppCommandsGuiTest, TheMenusHoldTheWindowsOwnActionsInTheirPlaces)
{
    startModel();
    showWindow();
    const QStringList file = read(commands->fileMenu());
    EXPECT_EQ(file, (QStringList{"New Folder", "—", "New Document", "New Spreadsheet", "New Presentation",
                                 "New Drawing", "New Form", "New Templates", "—", "Upload", "—", "Close Window",
                                 "Quit"}));
    // The last File action is the same QAction object that was handed in, not just an action with
    // the same title.
    EXPECT_EQ(commands->fileMenu()->actions().last(), quit);
    // Undo and Redo open the Edit menu and Settings closes it, each being the object the window
    // passed in.
    const QList<QAction*> edit = commands->editMenu()->actions();
    EXPECT_EQ(edit.at(0), undo);
    EXPECT_EQ(edit.at(1), redo);
    EXPECT_EQ(edit.last(), settings);
    EXPECT_EQ(read(commands->editMenu()),
              (QStringList{"Undo", "Redo", "—", "Cut", "Copy", "Paste", "Select All", "Move", "—", "Find", "—",
                           "Settings…"}));
    EXPECT_EQ(read(commands->viewMenu()),
              (QStringList{"Back", "Forward", "—", "as Icons", "as List", "—", "—", "Sort by", "—", "Toggle Sidebar",
                           "Toggle Info Panel", "—", "Refresh", "—", "Full Screen"}));
    // Qt merges adjacent separators when separatorsCollapsible is true; here it is false, so the
    // two dividers in a row stay in place.
    EXPECT_FALSE(commands->viewMenu()->separatorsCollapsible()) << "both dividers show";
    EXPECT_EQ(read(commands->helpMenu()), QStringList{"Drive Tovra Help"});

    struct Row {
        const char* title;
        QKeySequence keys;
    };
    const std::vector<Row> keys = {
        {"New Folder", QKeySequence("Ctrl+Shift+F")}, {"Find", QKeySequence("Ctrl+F")},
        {"Upload", QKeySequence("Ctrl+Shift+U")},     {"Form", QKeySequence("Ctrl+Alt+Shift+O")},
        {"Move", QKeySequence("Ctrl+Meta+V")},        {"Back", QKeySequence("Ctrl+[")},
        {"Forward", QKeySequence("Ctrl+]")},          {"Starred", QKeySequence("Ctrl+Alt+Meta+5")},
        {"Toggle Sidebar", QKeySequence("Ctrl+Meta+S")}, {"Toggle Info Panel", QKeySequence("Ctrl+Meta+I")},
        {"Refresh", QKeySequence("Ctrl+R")},          {"as List", QKeySequence("Ctrl+2")},
    };
    // Form and Starred sit in submenus, which find reaches through recursion.
    for (const Row& row : keys)
        EXPECT_EQ(command(row.title)->shortcut(), row.keys) << row.title;
}

TEST_F(CustomAppCommandsGuiTest, ViewCommandsActOnTheModels)
{
    // A seeded account makes the view commands available, which the as List check confirms.
    seedAccount(uniqueEmail("commands"));
    startModel();
    showWindow();
    ASSERT_TRUE(command("as List")->isEnabled());

    // The digit picks the sort type one below it: 3 gives type 2 and 1 gives type 0.
    press(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_3);
    EXPECT_EQ(page()->sortingType(), 2);
    press(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_1);
    EXPECT_EQ(page()->sortingType(), 0);

    // Posted records every notification posted under that name from now on.
    dt::test::Posted changing(AppStrings::KQNotificationViewTypeChanging);
    command("as List")->trigger();
    // Triggering twice posts the changing notification each time, although the view was already
    // the list after the first trigger.
    command("as List")->trigger();
    EXPECT_TRUE(waitUntil([&] { return changing.notifications.size() == 2; }));
    EXPECT_EQ(toolbar()->selectedViewType(), 1);
    // The chosen view type is also stored in the user defaults.
    EXPECT_EQ(platform::UserDefaults::standard().integer(AppStrings::kViewTypeKey), 1);

    dt::test::Posted find(AppStrings::KQFocusSearchTextField);
    press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(waitUntil([&] { return find.notifications.size() == 1; }));

    auto* content = window->findChild<ContentView*>();
    // The same shortcut toggles the sidebar, so two presses bring it back.
    press(Qt::CTRL | Qt::META | Qt::Key_S);
    EXPECT_TRUE(content->isSidebarCollapsed());
    press(Qt::CTRL | Qt::META | Qt::Key_S);
    EXPECT_FALSE(content->isSidebarCollapsed());
}

TEST_F(CustomAppCommandsGuiTest, MoveFollowsTheCopyAndPasteModel)
{
    seedAccount(uniqueEmail("commands"));
    startModel();
    showWindow();
    // Each listing recomputes the flag from the folder: set it once they are in, and again
    // while waiting, in case a late one lands between the store and the menu's turn.
    ASSERT_TRUE(waitForListing(*model().currentCoordinator(), "root"));
    CopyPasteModel* copyPaste = page()->copyPasteModel();
    // Enabling, disabling and enabling again shows that the menu follows the model's flag both
    // ways.
    for (const bool enabled : {true, false, true}) {
        EXPECT_TRUE(waitUntil([&] {
            // The flag is written on each poll, because a late listing can reset it before the
            // menu updates.
            copyPaste->setIsMoveEnabled(enabled);
            return command("Move")->isEnabled() == enabled;
        })) << enabled;
    }
}

TEST_F(CustomAppCommandsGuiTest, NothingIsMadeOrUploadedIntoAPseudoFolder)
{
    seedAccount(uniqueEmail("commands"));
    startModel();
    showWindow();
    const auto coordinator = model().currentCoordinator();
    struct Row {
        QString folder;
        bool offered;
    };
    // The trash, shared items and search results are not real folders, so nothing can be created
    // or uploaded into them; the root can.
    const std::vector<Row> rows = {
        {QString(GData::trashItemIdentifier), false},
        {QString(GData::sharedWithMeItemIdentifier), false},
        {QString::fromLatin1(AppStrings::kSearchingItemsIdentifier), false},
        {QString(GData::rootGenericIdentifier), true},
    };
    for (const Row& row : rows) {
        // currentStack is set directly, and notifyChanged makes the menu recompute at once, since
        // it is checked without waiting.
        coordinator->currentStack = row.folder;
        toolbar()->notifyChanged();
        EXPECT_EQ(command("New Folder")->isEnabled(), row.offered) << row.folder.toStdString();
        EXPECT_EQ(command("Upload")->isEnabled(), row.offered) << row.folder.toStdString();
    }
}

}  // namespace
