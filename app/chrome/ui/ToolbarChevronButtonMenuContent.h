#pragma once
// The overflow menu behind the toolbar's chevron: for each folded button with an entry, its
// command: "View", "Sort By", "Action", "Toggle Info Panel" and "Sign Out", in that order
// with dividers between the groups. Built each time it opens, so the "Action" submenu holds
// the quick actions of that moment (the very actions the actions pop-up shows, none while
// offline). Main thread only.

#include <QObject>

class CollectionViewPageModel;
class PageContainerModel;
class QMenu;
class QuickActionsModel;
class ToolbarModel;
class ToolbarWindowWidthModel;

class ToolbarChevronButtonMenuContent : public QObject {
    Q_OBJECT

public:
    ToolbarChevronButtonMenuContent(QMenu* menu, ToolbarModel* toolbarModel, ToolbarWindowWidthModel* windowSizeModel,
                                    PageContainerModel* pageContainerModel, QuickActionsModel* quickActionsModel);

    // Empties the menu and adds the entries of the buttons folded now.
    void rebuild();

    QMenu* actionMenu() const { return m_actionMenu; }

private:
    QMenu* m_menu;
    ToolbarModel* m_toolbarModel;
    ToolbarWindowWidthModel* m_windowSizeModel;
    PageContainerModel* m_pageContainerModel;
    QuickActionsModel* m_quickActionsModel;
    QMenu* m_actionMenu;
};
