#pragma once
// The content of a browser window: the sidebar of accounts beside the page area. The
// sidebar is at least 190 points wide and the page area at least the window's width less
// 250, so dragging the split never widens the sidebar past about 250 points. Everything
// comes from the application model.

#include <QWidget>

class PageContainer;
class QSplitter;
class SideBar;
class WelcomeViewModifier;

class ContentView : public QWidget {
    Q_OBJECT

public:
    // The part of the window's width the page area leaves for the sidebar at most.
    static constexpr int sidebarAllowance = 250;
    static constexpr int initialSidebarWidth = 220;

    ContentView();

    SideBar* sideBar() const { return sideBar_; }
    PageContainer* pageContainer() const { return pageContainer_; }
    QSplitter* splitter() const { return splitter_; }
    bool isSidebarCollapsed() const;
    WelcomeViewModifier* welcomeViewModifier() const { return welcomeViewModifier_; }

public slots:
    // Collapses the sidebar, or brings it back at the width it had.
    void toggleSidebar();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSplitter* splitter_;
    SideBar* sideBar_;
    PageContainer* pageContainer_;
    WelcomeViewModifier* welcomeViewModifier_;
};
