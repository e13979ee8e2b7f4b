/*
 * Builds the toolbar's sidebar toggle. A click, or a direct call of the static method, finds the
 * application's active window and asks its content view to toggle the sidebar.
 */
#include "app/chrome/ui/ToolbarSidebarButton.h"

#include "app/chrome/ui/ContentView.h"
#include "app/shared/ChromeArtwork.h"

#include <QApplication>

ToolbarSidebarButton::ToolbarSidebarButton(QWidget* parent) : QToolButton(parent)
{
    setIcon(ChromeArtwork::icon(QString::fromLatin1(ChromeArtwork::kSidebarLeading),
                                palette().color(QPalette::ButtonText)));
    setText(tr("Toggle Sidebar"));
    setAccessibleName(tr("Toggle Sidebar"));
    setToolTip(tr("Toggle Sidebar"));
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, &ToolbarSidebarButton::toggleSidebarOfActiveWindow);
}

void ToolbarSidebarButton::toggleSidebarOfActiveWindow()
{
    // The key window's content, whichever window that is.
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return;
    // findChild searches all descendants and takes the first ContentView; if it finds none,
    // nothing happens.
    if (auto* content = window->findChild<ContentView*>())
        content->toggleSidebar();
}
