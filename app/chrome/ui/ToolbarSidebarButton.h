#pragma once
// The toolbar's sidebar toggle: collapses or restores the sidebar of the active window's
// content; nothing without an active window or when it shows no content. Needs no account.
// Main thread only.

#include <QToolButton>

class ToolbarSidebarButton : public QToolButton {
    Q_OBJECT

public:
    explicit ToolbarSidebarButton(QWidget* parent = nullptr);

    static void toggleSidebarOfActiveWindow();
};
