// The window toolbar as a person sees it, over an account's folder on the fake Drive: the
// whole toolbar at 1,200 points, and a narrow window with the overflow menu open on its
// folded commands.

#include "app/chrome/ui/ToolbarChevronButton.h"
#include "app/chrome/ui/ToolbarChevronButtonMenuContent.h"
#include "app/core/ui/VantrelApp.h"
#include "app/shared/AppStrings.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

using dt::test::waitUntil;

namespace {

// Each test starts from a folder listing that has already loaded. Because of that, the window
// shows rows and not a loading page when the picture is taken.
class ToolbarScreenshotTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        // The last saved version key is written before startModel, so the value is in the defaults
        // from the model's start.
        platform::UserDefaults::standard().setString(AppStrings::kLastSavedVersionKey, "1");
        email = uniqueEmail("toolbar");
        seedAccount(email);
        // The folder gets three children: a spreadsheet and a document, set by their Drive MIME
        // types, and a subfolder. The listing therefore holds rows of three kinds.
        const QString folder = addFolder(email, "Quarterly plans");
        addFile(email, "Budget 2026", folder, "application/vnd.google-apps.spreadsheet");
        addFile(email, "Meeting minutes", folder, "application/vnd.google-apps.document");
        addFolder(email, "Drafts", folder);
        startModel();
        auto coordinator = coordinatorOf(email);
        coordinator->navigate(folder);
        // An ASSERT that fails in SetUp keeps gtest from running the test body, so a listing that
        // never loads fails before any window is opened.
        ASSERT_TRUE(waitForListing(*coordinator, folder));
    }

    // Opens the main window through the app's own address, sizes it to the given width by 560, and
    // places it at the screen's top-left. It then waits until the window is active, at that width
    // and no longer loading. On timeout it records a failure but still returns the window, so the
    // caller carries on.
    QMainWindow* showWindow(VantrelApp& app, int width)
    {
        // The address with "?open" is what gives mainWindow() a window; before such an address it
        // returns none.
        app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
        QMainWindow* window = app.mainWindow();
        window->resize(width, 560);
        // At (0,0) the frame geometry and the grabbed screen share one origin, so save() can crop
        // with frameGeometry() directly.
        window->move(0, 0);
        window->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow() && window->width() == width && !loading()->isLoading; }))
            << "the window in front at its width, its rows shown";
        return window;
    }

    // Paints the windows and menus now, so the picture shows what they hold.
    static bool save(const QRect& area, const char* path)
    {
        // Repainting every visible top-level widget, menus included, and then processing events
        // flushes pending paints before the grab.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->repaint();
        QCoreApplication::processEvents();
        // grabWindow(0) takes the whole primary screen, so anything over the area shows too, and
        // copy() crops to the rectangle in screen coordinates. The function returns false on an
        // empty grab or a failed write, and the file lands under DT_BUILD_TREE.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
        return !shot.isNull() && shot.save(QString::fromLatin1(DT_BUILD_TREE) + "/" + path);
    }

    QString email;
};

TEST_F(ToolbarScreenshotTest, TheWholeToolbarAt1200Points)
{
    VantrelApp app;
    QMainWindow* window = showWindow(app, 1200);
    auto* toolbar = window->findChild<QToolBar*>("mainToolBar");
    ASSERT_TRUE(toolbar);
    // At 1,200 points every command fits, so the chevron that holds folded commands stays hidden.
    EXPECT_FALSE(window->findChild<ToolbarChevronButton*>()->isVisible());
    // The bottom 200 points of the frame are cut away, keeping the toolbar and the first rows.
    EXPECT_TRUE(save(window->frameGeometry().adjusted(0, 0, 0, -200), "toolbar-full.png"));
}

TEST_F(ToolbarScreenshotTest, ANarrowWindowWithTheOverflowMenuOpen)
{
    VantrelApp app;
    QMainWindow* window = showWindow(app, 760);
    auto* chevron = window->findChild<ToolbarChevronButton*>();
    // At 760 points some commands no longer fit, so the chevron must show.
    ASSERT_TRUE(chevron && chevron->isVisible());
    QMenu* menu = chevron->overflowMenu();
    // Opened leftwards from the chevron, as it would at the screen's edge.
    menu->popup(chevron->mapToGlobal(QPoint(chevron->width(), chevron->height())) - QPoint(menu->sizeHint().width(), 0));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QStringList titles;
    // Only visible entries are listed, with separators written as a dash, so the list matches what
    // a person reads in the menu.
    for (const QAction* entry : menu->actions()) {
        if (entry->isVisible())
            titles << (entry->isSeparator() ? QStringLiteral("—") : entry->text());
    }
    // The expected list checks both which commands were folded and the separators between them.
    EXPECT_EQ(titles, (QStringList{"View", "—", "Sort By", "—", "Action", "—", "Toggle Info Panel"}));
    QAction* action = nullptr;
    // If several entries share the title "Action", the last of them is kept.
    for (QAction* entry : menu->actions()) {
        if (entry->text() == "Action")
            action = entry;
    }
    ASSERT_TRUE(action);
    // Highlighting the entry makes the picture show it as the parent of the open submenu.
    menu->setActiveAction(action);
    // The submenu opens to the left of its entry's top-left corner, shifted by its own hinted
    // width, as the parent menu was.
    action->menu()->popup(menu->mapToGlobal(menu->actionGeometry(action).topLeft()) -
                          QPoint(action->menu()->sizeHint().width(), 0));
    ASSERT_TRUE(waitUntil([&] {
        // isExposed() waits until the submenu's native window is mapped, not only marked visible,
        // so the grab includes it.
        return action->menu()->isVisible() && action->menu()->windowHandle() && action->menu()->windowHandle()->isExposed();
    })) << "the Action menu on the screen";
    // The saved area joins the window frame with both menus, since the menus can reach past the
    // frame.
    const QRect area = window->frameGeometry().united(menu->geometry()).united(action->menu()->geometry());
    EXPECT_TRUE(save(area, "toolbar-overflow.png"));
    // The submenu is closed first, then its parent, before the app goes out of scope.
    action->menu()->hide();
    menu->hide();
}

}  // namespace
