// The popover's window on a display of its own with a window manager and a system tray: the
// status item is made here as the menu-bar program makes it. Opening under the icon,
// closing when another program takes the activation or the icon is clicked again, and
// detaching by a drag of the background.

#include "tests/menubar/ui/PopoverFixture.h"

#include "menubar/ui/MenuBarPopover.h"
#include "menubar/ui/MenuBarPopoverAttached.h"
#include "menubar/ui/MiniTovraUserPickerView.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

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
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                              "--height", "28", "--SetDockType", "true", "--SetPartialStrut", "true"});
        ASSERT_TRUE(tray.waitForStarted());
        ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        email = uniqueEmail("window");
        seedAccount(email);
        addFile(email, "report", 5);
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

}  // namespace
