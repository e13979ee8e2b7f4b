// The popover's window on a display of its own with a window manager and a system tray: the
// status item is made here as the menu-bar program makes it. Opening under the icon,
// closing when another program takes the activation, the icon is clicked again or Escape is
// pressed, and detaching by a drag of the background. With the tray at the bottom it stands on
// the icon as it grows and shrinks. The quick-search panel shown over it keeps the activation
// as the popover closes.

#include "tests/menubar/ui/PopoverFixture.h"

#include "menubar/quicksearch/DTQWindow.h"
#include "menubar/quicksearch/DTQuickSearchWindowManager.h"
#include "menubar/ui/MenuBarPopover.h"
#include "menubar/ui/MenuBarPopoverAttached.h"
#include "menubar/ui/MiniTovraSelectedListView.h"
#include "menubar/ui/MiniTovraUserPickerView.h"
#include "tests/support/NextTurn.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

using dt::test::nextTurn;
using dt::test::spinFor;
using dt::test::waitUntil;
using namespace menubar;

namespace {

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

xcb_connection_t* x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name)
{
    auto* reply = xcb_intern_atom_reply(x11(), xcb_intern_atom(x11(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// Runs until the window manager has handled everything asked of it before the call, and this
// process what it did meanwhile: it handles requests in order, and answers a request for the
// frame of a window it does not manage by writing the window's frame extents.
bool windowManagerCaughtUp()
{
    xcb_connection_t* connection = x11();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    const bool answered = waitUntil([&] {
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, probe, extents, XCB_GET_PROPERTY_TYPE_ANY, 0, 4), nullptr);
        const bool written = reply && reply->type != XCB_ATOM_NONE;
        free(reply);
        return written;
    });
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    // The focus changes it made came before its answer; what our windows do about them runs a
    // turn later.
    return answered && nextTurn() && nextTurn();
}

QIcon squareIcon()
{
    QPixmap square(22, 22);
    square.fill(Qt::darkBlue);
    return QIcon(square);
}

class MenuBarPopoverTest : public dt::test::menubar::PopoverTest {
protected:
    void SetUp() override
    {
        PopoverTest::SetUp();
        // A tray across the top right of the screen, as a desktop panel holds one.
        tray.start("trayer", {"--edge", trayEdge(), "--align", "right", "--widthtype", "pixel", "--width", "120",
                              "--height", "28", "--SetDockType", "true", "--SetPartialStrut", "true"});
        ASSERT_TRUE(tray.waitForStarted());
        ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        email = uniqueEmail("window");
        seedAccount(email);
        addFile(email, "report", 5);
        seedMore();
        makeModels();
        popover = std::make_unique<MenuBarPopover>(model.get());
        icon = std::make_unique<QSystemTrayIcon>(squareIcon());
        QObject::connect(icon.get(), &QSystemTrayIcon::activated, popover.get(), &MenuBarPopover::togglePopover);
        popover->statusBarItem = icon.get();
        icon->show();
        ASSERT_TRUE(waitUntil([&] { return icon->geometry().isValid() && !icon->geometry().isEmpty(); }));
        // The tray maps the icon a moment after it is docked: its window on the screen takes clicks.
        ASSERT_TRUE(waitUntil([] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QSystemTrayIconSys") && top->windowHandle() && top->windowHandle()->isExposed())
                    return true;
            return false;
        })) << "the icon mapped in the tray";
    }

    void TearDown() override
    {
        popover.reset();
        icon.reset();
        tray.terminate();
        tray.waitForFinished(5000);
        PopoverTest::TearDown();
    }

    virtual const char* trayEdge() const { return "top"; }
    virtual void seedMore() {}

    bool open()
    {
        popover->togglePopover();
        return waitUntil([&] { return popover->isShown() && QApplication::activeWindow() == popover->popover(); });
    }

    void clickIcon()
    {
        const QPoint centre = icon->geometry().center();
        ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())}));
        ASSERT_TRUE(xdotool({"click", "1"}));
    }

    QProcess tray;
    QString email;
    std::unique_ptr<MenuBarPopover> popover;
    std::unique_ptr<QSystemTrayIcon> icon;
};

TEST_F(MenuBarPopoverTest, AToggleShowsItUnderTheIconAndActivatesIt)
{
    ASSERT_TRUE(open());
    QWidget* window = popover->popover();
    const QRect iconRect = icon->geometry();
    const QRect frame = window->frameGeometry();
    EXPECT_GE(frame.top(), iconRect.bottom()) << "under the icon";
    EXPECT_LE(frame.top(), iconRect.bottom() + 10);
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame)) << "kept on the screen";
    EXPECT_EQ(window->width(), ContentView::contentWidth + 2 * ContentView::margin);
    EXPECT_FALSE(popover->menuBarPopoverAttached()->isDetached());

    popover->togglePopover();
    EXPECT_FALSE(popover->isShown());
}

TEST_F(MenuBarPopoverTest, AnotherProgramsWindowTakingTheActivationClosesIt)
{
    ASSERT_TRUE(open());
    QProcess other;
    other.start("xmessage", {"-name", "otherprogram", "-geometry", "+100+400", "another program"});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(waitUntil([] { return xdotool({"search", "--sync", "--name", "otherprogram", "windowactivate"}); }));
    EXPECT_TRUE(waitUntil([&] { return !popover->isShown(); }));
    other.kill();
    other.waitForFinished();
}

TEST_F(MenuBarPopoverTest, OurOwnMenuKeepsItOpen)
{
    ASSERT_TRUE(open());
    QToolButton* accounts = popover->contentView()->picker()->picker();
    bool shownWhileMenuOpen = false;
    bool menuOpened = false;
    // From inside the menu's loop: once the menu is on the screen, the popover had its chance to
    // close for a moment after it.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, accounts, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        poll.stop();
        QTimer::singleShot(300, menu, [&, menu] {
            menuOpened = true;
            shownWhileMenuOpen = popover->isShown();
            menu->close();
        });
    });
    poll.start();
    // Closes a menu that never comes on the screen, so the test goes on and says so.
    QTimer::singleShot(10000, accounts, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    accounts->showMenu();
    EXPECT_TRUE(menuOpened);
    EXPECT_TRUE(shownWhileMenuOpen);
    spinFor(300);
    EXPECT_TRUE(popover->isShown());
}

TEST_F(MenuBarPopoverTest, EscapeClosesItAndTheNextClickOnTheIconOpensIt)
{
    const auto openAndActive = [&] {
        return popover->isShown() && QApplication::activeWindow() == popover->popover();
    };
    clickIcon();
    ASSERT_TRUE(waitUntil(openAndActive));
    EXPECT_FALSE(popover->menuBarPopoverAttached()->isDetached()) << "opened from the icon, it hangs from it";
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitUntil([&] { return !popover->isShown(); })) << "Escape closed it";
    ASSERT_TRUE(windowManagerCaughtUp());
    clickIcon();
    EXPECT_TRUE(waitUntil(openAndActive)) << "one click opened it, keys and all";
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitUntil([&] { return !popover->isShown(); })) << "Escape closed it again";
}

TEST_F(MenuBarPopoverTest, ATrayClickWhileShownClosesItForGood)
{
    ASSERT_TRUE(open());
    clickIcon();
    ASSERT_TRUE(waitUntil([&] { return !popover->isShown(); }));
    spinFor(600);
    EXPECT_FALSE(popover->isShown()) << "the click closed it; it did not open again";
    // A later click opens it again.
    clickIcon();
    EXPECT_TRUE(waitUntil([&] { return popover->isShown(); }));
}

TEST_F(MenuBarPopoverTest, ALateToggleAfterTheActivationWentIsTheSameClickOnlyWithThePointerOnTheIcon)
{
    QProcess other;
    other.start("xmessage", {"-name", "otherprogram", "-geometry", "+100+400", "another program"});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(waitUntil([] { return xdotool({"search", "--sync", "--onlyvisible", "--name", "otherprogram"}); }));
    struct Row {
        const char* name;
        bool pointerOnIcon;
        bool shownAfterToggle;
    };
    const std::vector<Row> rows = {
        {"the click on the icon took the activation: its toggle closes nothing more", true, false},
        {"another window took it: a later click on the icon opens it", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(open());
        const QPoint at = row.pointerOnIcon ? icon->geometry().center() : QPoint(700, 700);
        ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
        ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == at; }));
        ASSERT_TRUE(waitUntil([] { return xdotool({"search", "--name", "otherprogram", "windowactivate"}); }));
        ASSERT_TRUE(waitUntil([&] { return !popover->isShown(); }));
        // The toggle comes later than a quick program would handle it.
        QElapsedTimer since;
        since.start();
        ASSERT_TRUE(waitUntil([&] { return since.elapsed() > MenuBarPopover::toggleAfterHideMs; }));
        popover->togglePopover();
        EXPECT_EQ(popover->isShown(), row.shownAfterToggle);
        popover->close();
    }
    other.kill();
    other.waitForFinished();
}

TEST_F(MenuBarPopoverTest, ADragDetachesItOnceAndClosingAttachesItAgain)
{
    ASSERT_TRUE(open());
    QWidget* window = popover->popover();
    int changes = 0;
    QObject::connect(popover->menuBarPopoverAttached(), &MenuBarPopoverAttached::isDetachedChanged, window,
                     [&] { ++changes; });
    // Another window of ours moving while it is shown changes nothing.
    QWidget other;
    other.setAttribute(Qt::WA_ShowWithoutActivating);
    other.resize(100, 100);
    other.move(300, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.move(300, 500);
    ASSERT_TRUE(waitUntil([&] { return other.pos() == QPoint(300, 500); }));
    spinFor(200);
    EXPECT_TRUE(popover->isShown());
    EXPECT_FALSE(popover->menuBarPopoverAttached()->isDetached());
    other.hide();

    // The background at the left margin, beside the account bar.
    const QPoint grip = window->mapToGlobal(QPoint(4, window->height() / 2));
    const QPoint before = window->pos();
    ASSERT_TRUE(xdotool({"mousemove", QString::number(grip.x()), QString::number(grip.y())}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // Each step after the window manager has taken the move over.
    for (int step = 1; step <= 5; ++step) {
        spinFor(50);
        ASSERT_TRUE(xdotool({"mousemove", QString::number(grip.x() - 40 * step), QString::number(grip.y() + 30 * step)}));
    }
    spinFor(100);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(waitUntil([&] { return popover->menuBarPopoverAttached()->isDetached(); }));
    EXPECT_NE(window->pos(), before);
    EXPECT_EQ(changes, 1);

    // Detached: later moves change nothing, and the content sits 10 points lower.
    window->move(window->pos() + QPoint(-20, 20));
    spinFor(200);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(waitUntil([&] {
        return popover->contentView()->column()->y() == ContentView::margin + ContentView::detachedRoom;
    }));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(popover->menuBarPopoverAttached()->isDetached());
    EXPECT_EQ(changes, 2);

    // Opened again: attached, under the icon.
    popover->togglePopover();
    ASSERT_TRUE(popover->isShown());
    EXPECT_FALSE(popover->menuBarPopoverAttached()->isDetached());
    EXPECT_GE(window->frameGeometry().top(), icon->geometry().bottom());
}

TEST_F(MenuBarPopoverTest, TheQuickSearchPanelShownOverItKeepsTheActivationAsItCloses)
{
    DTQuickSearchWindowManager quickSearch;
    quickSearch.setSearchFunction([](std::optional<QString>, DTQuickSearchContentViewModel::SearchCompletion) {});
    struct Row {
        const char* name;
        bool popoverActiveFirst;
    };
    const std::vector<Row> rows = {
        {"the popover had the activation when the panel came", true},
        {"the popover's own activation was still on its way", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A toggle this soon after the popover closed by itself is taken for the click that
        // closed it; the next one opens it.
        popover->togglePopover();
        if (!popover->isShown())
            popover->togglePopover();
        ASSERT_TRUE(popover->isShown());
        if (row.popoverActiveFirst) {
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == popover->popover(); }));
        }
        quickSearch.show();
        DTQWindow* panel = quickSearch.window();
        ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); })) << "the panel took the activation";
        // Attached, it closes; the window manager's own move of it as it maps may have detached it.
        ASSERT_TRUE(
            waitUntil([&] { return !popover->isShown() || popover->menuBarPopoverAttached()->isDetached(); }));
        ASSERT_TRUE(windowManagerCaughtUp());
        EXPECT_TRUE(panel->isVisible()) << "the panel stayed";
        EXPECT_TRUE(panel->isActiveWindow());
        panel->close();
        popover->close();
        ASSERT_TRUE(windowManagerCaughtUp());
    }
}

// A tray along the bottom: the popover stands on the icon and must not hang below the screen.
class MenuBarPopoverAtTheBottomTest : public MenuBarPopoverTest {
protected:
    const char* trayEdge() const override { return "bottom"; }

    void seedMore() override
    {
        addFile(email, "minutes", 10);
        addFile(email, "photos", 15);
        empty = uniqueEmail("empty");
        seedAccount(empty);
    }

    void select(const QString& account, qsizetype recentRows)
    {
        for (const User& user : model->users()) {
            if (user.email == account)
                model->setSelectedUser(user);
        }
        ASSERT_TRUE(waitUntil([&] {
            return !model->recentIsUpdating() && model->dataRecent().size() == recentRows &&
                   popover->contentView()->list()->rows().size() == recentRows;
        }));
    }

    // Whole on the screen, its bottom edge on the icon's top.
    bool standsOnTheIcon() const
    {
        const QRect frame = popover->popover()->frameGeometry();
        const QRect iconRect = icon->geometry();
        return popover->popover()->screen()->availableGeometry().contains(frame) && frame.bottom() < iconRect.top() &&
               frame.bottom() >= iconRect.top() - 10 && frame.left() <= iconRect.center().x() &&
               frame.right() >= iconRect.center().x();
    }

    QString empty;
};

TEST_F(MenuBarPopoverAtTheBottomTest, AsItGrowsAndShrinksWhileShownItStaysWholeOnTheScreenOnTheIcon)
{
    ASSERT_TRUE(waitUntil([&] { return icon->geometry().top() > QGuiApplication::primaryScreen()->geometry().center().y(); }))
        << icon->geometry().top();
    select(empty, 0);
    ASSERT_TRUE(open());
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_TRUE(standsOnTheIcon());
    QWidget* window = popover->popover();
    const int small = window->height();
    struct Row {
        const char* name;
        QString account;
        qsizetype recentRows;
        bool taller;
    };
    const std::vector<Row> rows = {
        {"switched to an account with three Recent rows, it grows upward", email, 3, true},
        {"switched back to the empty account, it shrinks toward the icon", empty, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        select(row.account, row.recentRows);
        ASSERT_TRUE(waitUntil([&] { return (window->height() > small) == row.taller; }));
        ASSERT_TRUE(windowManagerCaughtUp());
        EXPECT_TRUE(waitUntil([&] { return standsOnTheIcon(); }))
            << window->frameGeometry().top() << ".." << window->frameGeometry().bottom() << " icon at "
            << icon->geometry().top();
        EXPECT_TRUE(popover->isShown());
        EXPECT_FALSE(popover->menuBarPopoverAttached()->isDetached()) << "placed again, not dragged";
    }
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(DT_SCREENSHOT_DIR "/popover-tray-at-the-bottom.png");

    // Closed, changed and opened again at its new place: on the icon, and still attached.
    popover->close();
    select(email, 3);
    clickIcon();
    ASSERT_TRUE(waitUntil([&] { return popover->isShown(); }));
    ASSERT_TRUE(windowManagerCaughtUp());
    EXPECT_TRUE(waitUntil([&] { return standsOnTheIcon(); }))
        << window->frameGeometry().top() << ".." << window->frameGeometry().bottom() << " icon at "
        << icon->geometry().top();
    EXPECT_FALSE(popover->menuBarPopoverAttached()->isDetached());
}

}  // namespace
