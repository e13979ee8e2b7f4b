// The program's menus as a person sees them, over the window showing an account's Google
// document and folder on the fake Drive: the File menu open, and the context menu of a right
// click on the document (pressed with xdotool, as the display delivers it) with Export open.

#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/core/ui/VantrelApp.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>

using dt::test::waitUntil;

namespace {

// True once the menu is visible and its native window is exposed. isVisible turns true before the
// windowing system maps the popup, so a grab that waits on it alone could miss the menu.
// windowHandle() is checked first because a widget not yet shown natively has none.
bool onScreen(const QWidget* menu)
{
    return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed();
}

// Each test gets one account with a Google document and a "Projects" folder on the fake Drive,
// with the list view chosen and the model started. SetUp returns only once both rows are named, so
// the window a test opens has rows to draw.
class MenusScreenshotTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        const QString email = uniqueEmail("screenshot");
        seedAccount(email);
        // The document's identifier is kept so that the context-menu test can find its row among
        // the two.
        document = addFile(email, "Meeting minutes", "root", "application/vnd.google-apps.document");
        addFolder(email, "Projects");
        // The context menu shown is the list's.
        platform::UserDefaults::standard().setInteger(QString::fromLatin1(AppStrings::kViewTypeKey), 1);
        startModel();
        ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 2; }));
    }

    // Opens the main window through the app's URL, sizes it to 1000×640 and centres it. On a
    // 1920×1080 screen the centre is (960, 540), so the top-left lands at (460, 220). The menus
    // and the synthetic click need the window active and its rows loaded.
    QMainWindow* showWindow(VantrelApp& app)
    {
        app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
        QMainWindow* window = app.mainWindow();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window->resize(1000, 640);
        window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
        window->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow() && !loading()->isLoading; }))
            << "the window in front with its rows";
        return window;
    }

    // Paints the windows and menus now, so the picture shows what they hold.
    static bool save(const char* path)
    {
        // grabWindow(0) takes the whole screen, not one widget. So every visible top-level, popups
        // included, is repainted and the events are flushed before the grab. The file goes under
        // the build tree; false means that the grab or the save failed.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->repaint();
        QCoreApplication::processEvents();
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return !shot.isNull() && shot.save(QString::fromLatin1(DT_BUILD_TREE) + "/" + path);
    }

    QString document;
};

TEST_F(MenusScreenshotTest, TheFileMenuOpen)
{
    VantrelApp app;
    QMainWindow* window = showWindow(app);
    ASSERT_TRUE(window);
    // The menu bar's first action is taken as File. setActiveAction opens its menu as a click
    // would.
    QMenu* file = window->menuBar()->actions().first()->menu();
    ASSERT_TRUE(file);
    window->menuBar()->setActiveAction(file->menuAction());
    ASSERT_TRUE(waitUntil([&] { return onScreen(file); })) << "the File menu on the screen";
    EXPECT_TRUE(save("menus-file-menu.png"));
    // Closed so that no popup stays open into the next test.
    file->close();
}

TEST_F(MenusScreenshotTest, TheContextMenuOfADocumentWithExportOpen)
{
    VantrelApp app;
    QMainWindow* window = showWindow(app);
    ASSERT_TRUE(window);
    auto* content = window->findChild<PageContainerContent*>();
    ASSERT_TRUE(content && content->collectionViewPage()->listView());
    KQNSTableView* table = content->collectionViewPage()->listView()->tableView();
    // Scans every row and keeps the last one whose item is the document. The metaType check comes
    // before the cast, so a payload of another type is not read as a KQProviderItem.
    int row = -1;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        const QVariant item = table->model()->index(r, 0).data(SnapshotModel::ItemRole);
        if (item.metaType() == QMetaType::fromType<KQProviderItem>()
            && static_cast<const KQProviderItem*>(item.constData())->itemIdentifier == document)
            row = r;
    }
    ASSERT_GE(row, 0);
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    // xdotool moves the pointer in screen coordinates, so the cell's centre is mapped from the
    // viewport to global coordinates.
    const QPoint at = table->viewport()->mapToGlobal(cell.center());

    // The menu runs its own event loop: the test acts from timers inside it.
    bool shot = false;
    QStringList titles;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // titles doubles as a done flag: once it is filled, later ticks return even if stop has
        // not yet taken effect.
        if (!menu || !titles.isEmpty())
            return;
        poll.stop();
        for (const QAction* action : menu->actions())
            titles << action->text();
        // Export is expected second in the menu, which the final title check confirms.
        QAction* exportItem = menu->actions().at(1);
        menu->setActiveAction(exportItem);
        exportItem->menu()->popup(menu->mapToGlobal(menu->actionGeometry(exportItem).topRight()));
        // From inside the menu's loop: the picture once the submenu is on the screen.
        QMenu* submenu = exportItem->menu();
        auto* shown = new QTimer(menu);
        shown->setInterval(50);
        // After 10 s the menus close with shot still false. That ends the menu's loop, so the wait
        // below fails rather than hangs.
        const QDeadlineTimer bound(10000);
        QObject::connect(shown, &QTimer::timeout, menu, [&shot, menu, submenu, shown, bound] {
            if (!onScreen(submenu) && !bound.hasExpired())
                return;
            shown->stop();
            shot = onScreen(submenu) && save("menus-context-export.png");
            submenu->close();
            menu->close();
        });
        shown->start();
    });
    poll.start();
    // execute blocks until xdotool exits, which is before the app has handled the press. The
    // waitUntil below then runs the events that open the menu and fire the timers.
    QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
    ASSERT_TRUE(waitUntil([&] { return shot; }));
    EXPECT_EQ(titles.mid(0, 2), (QStringList{"Download as PDF", "Export Document"}));
}

}  // namespace
