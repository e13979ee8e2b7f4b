// The panel's window under a real window manager: where it appears, what it keeps between
// shows, when it goes away and how the window manager stacks it.

#include "tests/menubar/quicksearch/QuickSearchDesktop.h"

#include <QCursor>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

using namespace dt::test::quicksearch;
using dt::test::spinFor;
using dt::test::waitUntil;

using DTQuickSearchWindowManagerTest = QuickSearchDesktopTest;

// A window of another program the user turns to.
struct OtherWindow {
    // Shown at once, so it already exists when the panel appears and can take the focus from it.
    OtherWindow()
    {
        widget.setWindowTitle("other");
        widget.setGeometry(40, 40, 300, 200);
        widget.show();
    }
    // Clicks the centre through xdotool, as a real pointer would, but only once the window is
    // visible and exposed, so the click reaches it and not whatever lies beneath.
    void click()
    {
        ASSERT_TRUE(waitUntil([&] { return widget.isVisible() && widget.windowHandle()->isExposed(); }));
        const QPoint centre = widget.geometry().center();
        // A top-level widget's geometry() is in screen coordinates, which xdotool's mousemove
        // expects.
        ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    }
    QWidget widget;
};

// With the pointer moved onto the screen at 100,100, the first show creates the window, centres it
// on that screen and activates it; before it no window exists.
TEST_F(DTQuickSearchWindowManagerTest, TheFirstShowCentresThePanelOnTheScreenUnderThePointerAndActivatesIt)
{
    EXPECT_FALSE(window());
    ASSERT_TRUE(xdotool({"mousemove", "100", "100"}));
    showPanel();
    EXPECT_TRUE(isCentred());
    EXPECT_EQ(window()->size(), QSize(600, 52)) << "the search row alone, not clipped";
}

// A second show reuses the same window and keeps its position, the typed term and both results
// without a new search.
TEST_F(DTQuickSearchWindowManagerTest, ASecondShowKeepsThePanelItsPlaceAndItsContent)
{
    showPanel();
    DTQWindow* first = window();
    searchAndAnswer("report", {"a", "b"});
    const QPoint position = window()->pos();
    manager->show();
    // 200 ms leaves room for any move or search the second show might start before the checks.
    spinFor(200);
    EXPECT_EQ(window(), first);
    EXPECT_EQ(window()->pos(), position);
    EXPECT_EQ(field()->text(), "report");
    EXPECT_EQ(model().items().size(), 2);
    EXPECT_EQ(searches.size(), 1u);
}

// Losing activation to another window hides the panel, yet neither terminates the session nor
// validates anything.
TEST_F(DTQuickSearchWindowManagerTest, ClickingAnotherWindowHidesThePanelWithoutEndingTheSession)
{
    OtherWindow other;
    showPanel();
    other.click();
    ASSERT_TRUE(waitUntil([&] { return !window()->isVisible(); })) << "the panel stayed up behind the user's back";
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(validated.isEmpty());
}

TEST_F(DTQuickSearchWindowManagerTest, AfterADragTheNextShowBringsThePanelBackThereWithItsTermAndResults)
{
    OtherWindow other;
    showPanel();
    searchAndAnswer("budget", {"a", "b", "c"});
    model().selectNextItem();
    const QPoint before = window()->pos();
    // Held by the magnifying glass, which is background.
    const QPoint grip = window()->mapToGlobal(QPoint(20, 26));
    // The event loop runs between the steps, as it does under a user's hand.
    ASSERT_TRUE(xdotool({"mousemove", QString::number(grip.x()), QString::number(grip.y()), "mousedown", "1"}));
    spinFor(200);
    // Five steps of (-30, -20) add up to the (-150, -100) offset the wait below expects.
    for (int step = 1; step <= 5; ++step) {
        ASSERT_TRUE(xdotool({"mousemove", QString::number(grip.x() - 30 * step), QString::number(grip.y() - 20 * step)}));
        spinFor(50);
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(waitUntil([&] { return window()->pos() == before - QPoint(150, 100); }))
        << "moved from " << before.x() << "," << before.y() << " to " << window()->pos().x() << ","
        << window()->pos().y();
    const QPoint dragged = window()->pos();

    // Hidden by a click elsewhere, then shown again, the panel must return to its dragged place
    // with its term, its three results, the selection that selectNextItem moved to "b", and the
    // expanded height.
    other.click();
    ASSERT_TRUE(waitUntil([&] { return !window()->isVisible(); }));
    showPanel();
    // The window manager maps the panel again and Qt hears its place after the activation.
    EXPECT_TRUE(waitUntil([&] { return window()->pos() == dragged; }))
        << "back where it was dragged, not at " << window()->pos().x() << "," << window()->pos().y();
    EXPECT_EQ(field()->text(), "budget");
    EXPECT_EQ(model().items().size(), 3);
    EXPECT_EQ(model().selectedItem(), "b");
    EXPECT_EQ(window()->height(), 400);
}

// The X server's view of the window must carry _NET_WM_STATE_ABOVE exactly once, and
// _NET_WM_DESKTOP must hold 0xFFFFFFFF, the EWMH value for all desktops.
TEST_F(DTQuickSearchWindowManagerTest, ThePanelStaysAboveOtherWindowsOnEveryDesktop)
{
    showPanel();
    const WId id = window()->winId();
    // Polled, since the window manager sets the state only after it maps the window.
    ASSERT_TRUE(waitUntil([&] {
        const auto states = property(id, "_NET_WM_STATE");
        return std::count(states.begin(), states.end(), atom("_NET_WM_STATE_ABOVE")) == 1;
    })) << "states: " << atomNames(property(id, "_NET_WM_STATE")).join(' ').toStdString();
    EXPECT_EQ(property(id, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});
}

// Functions set on the manager after the first show are not used: searching, validating and ending
// still go to the fixture's ones, and validation hides the panel.
TEST_F(DTQuickSearchWindowManagerTest, FunctionsGivenAfterTheFirstShowNeverReachThePanel)
{
    showPanel();
    int late = 0;
    manager->setSearchFunction([&](std::optional<QString>, DTQuickSearchContentViewModel::SearchCompletion) { ++late; });
    manager->setValidateAction([&](std::optional<QString>, QVariant) { ++late; });
    manager->setTermination([&] { ++late; });
    searchAndAnswer("plan", {"a"});
    model().validateSelectedItem();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(validated, QStringList{"a"});
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(window()->isVisible());
}

// Hiding the panel before the typed term is searched still lets the debounce fire; its answer,
// given while the panel is hidden, is applied, as the selection and the expanded height on the
// next show prove.
TEST_F(DTQuickSearchWindowManagerTest, ClosingCancelsNeitherAPendingSearchNorItsResults)
{
    OtherWindow other;
    showPanel();
    field()->setText("memo");
    other.click();
    ASSERT_TRUE(waitUntil([&] { return !window()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return searches.size() == 1; }));
    searches[0].done({{"m", "memo", {}, {}}}, QuickSearchErrorType::none);
    showPanel();
    EXPECT_EQ(model().selectedItem(), "m");
    EXPECT_EQ(window()->height(), 400);
}

}  // namespace

namespace {

using namespace dt::test::quicksearch;
using dt::test::waitUntil;

using DTQuickSearchBackdropTest = QuickSearchDesktopTest;

// The test claims the compositing manager's selection, as a running compositor holds it.
struct Compositor {
    // An input-only 1x1 window on the root claims _NET_WM_CM_S0, the selection whose owner marks a
    // running compositing manager for screen 0 under EWMH.
    Compositor()
    {
        window = xcb_generate_id(x11());
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x11())).data;
        xcb_create_window(x11(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(x11(), window, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        // Flushed so the server records the ownership before the panel is shown.
        xcb_flush(x11());
    }
    // Destroying the owning window releases the selection.
    ~Compositor()
    {
        xcb_destroy_window(x11(), window);
        xcb_flush(x11());
    }
    xcb_window_t window;
};

// Without a compositor the panel is opaque and its mask cuts the corners: both corners lie outside
// while the midpoints of the top and left edges lie inside, and after results grow the window to
// 400 the mask follows, cutting the new bottom corner at y 399.
TEST_F(DTQuickSearchBackdropTest, WithoutACompositorThePanelIsOpaqueWithItsCornersCut)
{
    showPanel();
    EXPECT_FALSE(window()->isComposited());
    EXPECT_FALSE(window()->testAttribute(Qt::WA_TranslucentBackground));
    const QRegion mask = window()->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "a square corner";
    EXPECT_FALSE(mask.contains(QPoint(window()->width() - 1, window()->height() - 1)));
    EXPECT_TRUE(mask.contains(QPoint(window()->width() / 2, 0)));
    EXPECT_TRUE(mask.contains(QPoint(0, window()->height() / 2)));
    searchAndAnswer("grow", {"a"});
    EXPECT_FALSE(window()->mask().contains(QPoint(window()->width() - 1, 399))) << "the mask did not follow the height";
    EXPECT_TRUE(window()->mask().contains(QPoint(window()->width() / 2, 399)));
}

// Under a compositor the panel has no mask and paints its own rounded shape: the corner pixel is
// fully transparent and the backdrop's alpha is 0.92 × 255 ≈ 235, give or take 2.
TEST_F(DTQuickSearchBackdropTest, UnderACompositorThePanelIsTranslucentAndRounded)
{
    Compositor compositor;
    showPanel();
    EXPECT_TRUE(window()->isComposited());
    EXPECT_TRUE(window()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window()->mask().isEmpty());
    const QImage shot = window()->grab().toImage();
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0) << "the corner is painted";
    EXPECT_NEAR(qAlpha(shot.pixel(shot.width() / 2, 2)), 0.92 * 255, 2) << "the backdrop is not 0.92 opaque";
}

}  // namespace
