// The main window as a screen reader reads it through Qt's accessibility interface, the one
// the desktop's AT-SPI bridge serves: account rows named by address, list rows and their
// headers by file, the Name column without padding, a context menu's items while it shows,
// the Settings window a dialog whose shortcut recorder is a button that starts recording,
// and an error banner an alert.

#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/core/ui/VantrelApp.h"
#include "datalayer/GDatabaseManager.h"
#include "platform/BundleInfo.h"
#include "platform/LoginItems.h"
#include "settings/ShortcutRecorderViewModel.h"
#include "settings/ui/KQShortcutRecorder.h"
#include "settings/ui/KeyView.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

using dt::test::waitUntil;

namespace {

// Every interface below `root` (itself included) that `wanted` accepts.
QList<QAccessibleInterface*> findAll(QAccessibleInterface* root, const std::function<bool(QAccessibleInterface*)>& wanted,
                                     int depth = 0)
{
    // A null root yields an empty list, and the depth limit of 40 stops a cyclic or runaway tree
    // from recursing without end.
    QList<QAccessibleInterface*> found;
    if (!root || depth > 40)
        return found;
    if (wanted(root))
        found << root;
    // Pre-order: a node comes before its children, and children come in index order.
    for (int i = 0; i < root->childCount(); ++i)
        found << findAll(root->child(i), wanted, depth + 1);
    return found;
}

// Empty names are kept in the list, so callers can check that no item of the role lacks a name.
QStringList namesOf(QAccessibleInterface* root, QAccessible::Role role)
{
    QStringList names;
    for (QAccessibleInterface* found : findAll(root, [role](QAccessibleInterface* i) { return i->role() == role; }))
        names << found->text(QAccessible::Name);
    return names;
}

QAccessibleInterface* root()
{
    // The application's interface is the tree root; its children are the top-level windows.
    return QAccessible::queryAccessibleInterface(qApp);
}

class AccessibilityTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        ann = uniqueEmail("ann");
        bob = uniqueEmail("bob");
        seedAccount(ann);
        seedAccount(bob);
        for (const QString& email : {ann, bob}) {
            addFile(email, "Meeting minutes", "root", "application/vnd.google-apps.document");
            addFolder(email, "Projects");
        }
        // The view type is written before the model starts, so the window opens with it; the test
        // then reads the list view's rows and headers.
        platform::UserDefaults::standard().setInteger(QString::fromLatin1(AppStrings::kViewTypeKey), 1);
        startModel();
        // Setup is done only once two account names are shown.
        ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 2; }));
    }

    QMainWindow* showWindow()
    {
        app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
        QMainWindow* window = app.mainWindow();
        // A fixed size, centred on the primary screen, keeps the clicked row on screen for the
        // real pointer click below.
        window->resize(1000, 640);
        window->move(QGuiApplication::primaryScreen()->geometry().center() - QPoint(500, 320));
        window->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow() && !loading()->isLoading; }))
            << "the window in front with its rows";
        return window;
    }

    QString ann;
    QString bob;
    VantrelApp app;
};

TEST_F(AccessibilityTest, AccountsFilesAndAContextMenuHaveNamesWhileTheyShow)
{
    QMainWindow* window = showWindow();
    ASSERT_TRUE(window);
    QAccessibleInterface* program = root();
    ASSERT_TRUE(program);
    QAccessibleInterface* main = QAccessible::queryAccessibleInterface(window);
    // indexOfChild is -1 when the window is not a direct child of the application's interface.
    ASSERT_GE(program->indexOfChild(main), 0) << "the window is one of the program's";

    const QStringList items = namesOf(main, QAccessible::ListItem);
    EXPECT_TRUE(items.contains(ann) && items.contains(bob)) << items.join(", ").toStdString();

    const QStringList columns = namesOf(main, QAccessible::ColumnHeader);
    EXPECT_TRUE(columns.contains("Name")) << columns.join("|").toStdString();
    const QStringList rows = namesOf(main, QAccessible::RowHeader);
    EXPECT_TRUE(rows.contains("Meeting minutes") && rows.contains("Projects")) << rows.join("|").toStdString();
    EXPECT_FALSE(rows.contains(QString())) << "no row without a name";
    const QStringList cells = namesOf(main, QAccessible::Cell);
    EXPECT_TRUE(cells.contains("Meeting minutes")) << cells.join("|").toStdString();

    // A right click on the document, as the display delivers it; the menu runs its own loop.
    auto* content = window->findChild<PageContainerContent*>();
    ASSERT_TRUE(content && content->collectionViewPage()->listView());
    KQNSTableView* table = content->collectionViewPage()->listView()->tableView();
    // Scans every row and keeps the last one whose first column reads "Meeting minutes".
    int row = -1;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        if (table->model()->index(r, 0).data(Qt::DisplayRole).toString() == "Meeting minutes")
            row = r;
    }
    ASSERT_GE(row, 0);
    // visualRect is in viewport coordinates, so it is mapped to global coordinates through the
    // viewport.
    const QPoint at = table->viewport()->mapToGlobal(table->visualRect(table->model()->index(row, 0)).center());

    QStringList menuItems;
    bool menuIsTheProgramsChild = false;
    // The menu runs its own nested event loop, so the check polls every 50 ms from inside that
    // loop. Closing the menu ends the loop, and stopping the timer marks that the menu was seen.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        const QList<QAccessibleInterface*> menus =
            findAll(root(), [](QAccessibleInterface* i) { return i->role() == QAccessible::PopupMenu; });
        for (QAccessibleInterface* shown : menus) {
            // Or-ed across every popup found: true if any of them is this menu and a direct child
            // of the root.
            menuIsTheProgramsChild |= shown->object() == menu && root()->indexOfChild(shown) >= 0;
            menuItems << namesOf(shown, QAccessible::MenuItem);
        }
        menu->close();
    });
    poll.start();
    // execute waits only for xdotool to exit; the click arrives as a display event, which the wait
    // below lets the program handle.
    QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
    // The timer stops only in the handler that found a visible menu, so this also proves the menu
    // opened.
    ASSERT_TRUE(waitUntil([&] { return !poll.isActive(); }));
    EXPECT_TRUE(menuIsTheProgramsChild) << "the menu is in the tree while it shows";
    EXPECT_TRUE(menuItems.contains("Download as PDF")) << menuItems.join("|").toStdString();
    EXPECT_FALSE(menuItems.contains(QString()));
    // Only direct children of the root are checked, which is where the open menu was found.
    const auto menuLeft = [&] {
        for (int i = 0; i < root()->childCount(); ++i)
            if (root()->child(i)->role() == QAccessible::PopupMenu)
                return false;
        return true;
    };
    EXPECT_TRUE(waitUntil(menuLeft)) << "a closed menu leaves the tree";
}

TEST_F(AccessibilityTest, SettingsIsADialogWithARecorderToPressAndBannersAreAlerts)
{
    // The quick-search row takes a key while the menu-bar program starts at login.
    ASSERT_TRUE(platform::LoginItems::registerItem(QString::fromLatin1(platform::programs::kMenuBarApplication),
                                                   "Menubar Tovra", "/bin/true"));
    showWindow();
    QWidget* settings = app.showSettingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntil([&] { return settings->isActiveWindow(); }));
    // The dialog must be active and exposed before its accessibility tree is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(settings);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Settings");

    // Matched by the backing widget's type rather than by role, so that the role itself can be
    // asserted.
    const QList<QAccessibleInterface*> recorders = findAll(dialog, [](QAccessibleInterface* i) {
        return qobject_cast<KeyView*>(i->object()) != nullptr;
    });
    ASSERT_EQ(recorders.size(), 1);
    QAccessibleInterface* recorder = recorders.first();
    EXPECT_EQ(recorder->role(), QAccessible::Button);
    EXPECT_FALSE(recorder->text(QAccessible::Name).isEmpty());
    ASSERT_TRUE(recorder->actionInterface());
    EXPECT_TRUE(recorder->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    auto* field = settings->findChild<KQShortcutRecorder*>();
    ASSERT_TRUE(field);
    // The recorder must not be recording before the press, so the check after the press shows the
    // press started it.
    EXPECT_FALSE(field->model()->isFirsResponder());
    // This invokes the press action the way a screen reader would.
    recorder->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return field->model()->isFirsResponder(); })) << "pressing it starts recording";
    settings->close();

    // A banner comes as an alert named by its message: what a screen reader reads out as it
    // shows (the alert event itself goes out only while a reader listens on the desktop's bus).
    GDatabaseManager::notifyError(platform::Error{"Test", 7, "The file could not be moved.", {}});
    const auto alerts = [&] {
        QStringList shown;
        for (QAccessibleInterface* alert : findAll(root(), [](QAccessibleInterface* i) {
                 // Invisible alerts are skipped, and the result must equal exactly this one
                 // message, so no other shown alert passes.
                 return i->role() == QAccessible::AlertMessage && !i->state().invisible;
             }))
            shown << alert->text(QAccessible::Name);
        return shown;
    };
    EXPECT_TRUE(waitUntil([&] { return alerts() == QStringList{"The file could not be moved."}; }))
        << alerts().join("|").toStdString();
}

}  // namespace
