// The width model reading a real key window (Xvfb): a page container as wide as the window
// means the sidebar is collapsed.

#include "app/chrome/ToolbarWindowWidthModel.h"

#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

TEST(ToolbarWindowWidthModelGui, TheKeyWindowsWidthTellsWhetherTheSidebarIsCollapsed)
{
    QWidget window;
    window.resize(1000, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(dt::test::waitUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
    ASSERT_EQ(QGuiApplication::focusWindow()->width(), 1000);

    ToolbarWindowWidthModel model;
    // Past 1000 points the search field is large beside the sidebar; spanning the window it
    // needs more than 1170.
    const struct {
        const char* name;
        double width;
        bool searchFieldIsLarge;
    } rows[] = {
        {"five points wider than the window spans it", 1005, false},
        {"eleven points wider is beside the sidebar", 1011, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        model.currentWindowWidth = row.width;
        model.updateButtonVisibility();
        EXPECT_EQ(model.searchFieldIsLarge(), row.searchFieldIsLarge);
    }
}
