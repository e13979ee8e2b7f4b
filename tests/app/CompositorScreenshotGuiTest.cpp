// The Settings window and a context menu drawn with and without a compositing manager: on a
// desktop without one (many light ones) nothing lies behind a window, so a background left
// translucent would come out black. Both must look the same either way, on the palette's
// opaque colours.

#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/core/ui/VantrelApp.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

using dt::test::waitUntil;

namespace {

// Whether a compositing manager owns the display's selection for screen 0.
bool compositorRuns()
{
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = native ? native->connection() : nullptr;
    if (!connection)
        return false;
    const char* name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    return owned;
}

// The share of `area`'s pixels that are black or nearly.
double blackShare(const QImage& area)
{
    int black = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QColor c = area.pixelColor(x, y);
            black += c.red() < 24 && c.green() < 24 && c.blue() < 24;
        }
    }
    return area.isNull() ? 1.0 : double(black) / (area.width() * area.height());
}

QImage grab(const QRect& global)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage();
}

class CompositorScreenshotTest : public dt::test::app::AppCoreTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        const QString email = uniqueEmail("compositor");
        seedAccount(email);
        addFile(email, "Meeting minutes", "root", "application/vnd.google-apps.document");
        addFolder(email, "Projects");
        platform::UserDefaults::standard().setInteger(QString::fromLatin1(AppStrings::kViewTypeKey), 1);
        startModel();
        ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 2; }));
        ASSERT_FALSE(compositorRuns()) << "the test's display starts without a compositor";
        if (GetParam()) {
            compositor.start("xcompmgr", {});
            ASSERT_TRUE(compositor.waitForStarted(5000)) << "xcompmgr is installed by scripts/install-deps.sh";
            ASSERT_TRUE(waitUntil([] { return compositorRuns(); }));
        }
    }

    void TearDown() override
    {
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(5000);
        }
        AppCoreTest::TearDown();
    }

    QString suffix() const { return GetParam() ? "composited" : "uncomposited"; }

    QProcess compositor;
};

TEST_P(CompositorScreenshotTest, SettingsAndAContextMenuAreOpaque)
{
    VantrelApp app;
    app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    QMainWindow* window = app.mainWindow();
    ASSERT_TRUE(window);
    window->resize(1000, 640);
    window->move(QGuiApplication::primaryScreen()->geometry().center() - QPoint(500, 320));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));

    QWidget* settings = app.showSettingsWindow();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    settings->repaint();
    QCoreApplication::processEvents();
    // A compositor puts the window on the screen in its own time: wait for the drawn pane
    // there; the check below says if it never came.
    QImage pane;
    waitUntil([&] {
        pane = grab(settings->geometry());
        return blackShare(pane) < 0.05;
    });
    EXPECT_TRUE(pane.save(QString::fromLatin1(DT_BUILD_TREE) + "/compositor-settings-" + suffix() + ".png"));
    EXPECT_LT(blackShare(pane), 0.05) << "the Settings window is drawn, not black";
    // Its margin below the boxes shows the window's own colour.
    EXPECT_EQ(pane.pixelColor(pane.width() / 2, pane.height() - 6), settings->palette().color(QPalette::Window));
    settings->close();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));

    auto* content = window->findChild<PageContainerContent*>();
    ASSERT_TRUE(content && content->collectionViewPage()->listView());
    KQNSTableView* table = content->collectionViewPage()->listView()->tableView();
    int row = -1;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        if (table->model()->index(r, 0).data(Qt::DisplayRole).toString() == "Meeting minutes")
            row = r;
    }
    ASSERT_GE(row, 0);
    const QPoint at = table->viewport()->mapToGlobal(table->visualRect(table->model()->index(row, 0)).center());
    QImage menuShot;
    QColor menuColour;
    QTimer poll;
    poll.setInterval(50);
    QDeadlineTimer drawn;
    // The menu runs its own loop: poll from inside it until the menu shows drawn on the screen,
    // or 10 s have gone (then the picture shows what was there).
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        if (drawn.isForever())
            drawn.setRemainingTime(10000);
        const QImage shot = grab(menu->geometry());
        if (blackShare(shot) >= 0.05 && !drawn.hasExpired())
            return;
        poll.stop();
        menuShot = shot;
        menuColour = menu->palette().color(QPalette::Base);
        menu->close();
    });
    poll.start();
    QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
    ASSERT_TRUE(waitUntil([&] { return !menuShot.isNull(); }));
    EXPECT_TRUE(menuShot.save(QString::fromLatin1(DT_BUILD_TREE) + "/compositor-menu-" + suffix() + ".png"));
    EXPECT_LT(blackShare(menuShot), 0.05) << "the menu is drawn, not black";
    // Beside the items' texts, two pixels in from the frame.
    EXPECT_EQ(menuShot.pixelColor(3, menuShot.height() / 2), menuColour);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, CompositorScreenshotTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return row.param ? std::string("WithACompositor") : std::string("WithoutACompositor");
                         });

}  // namespace
