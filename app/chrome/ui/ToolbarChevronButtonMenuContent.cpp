/*
 * Keeps the chevron's overflow menu in step with the folded toolbar buttons. The constructor only
 * links the menu's aboutToShow signal to rebuild. rebuild empties the menu and then adds one group
 * per folded button, reading each fold from the window-width model. The "Action" submenu is made
 * once, with the menu as its parent, and is refilled rather than recreated. Each entry captures
 * the model it acts on, so triggering it calls that model directly.
 */
#include "app/chrome/ui/ToolbarChevronButtonMenuContent.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/chrome/ToolbarModel.h"
#include "app/chrome/ToolbarWindowWidthModel.h"
#include "app/chrome/ui/QuickActionsModelMenus.h"
#include "app/chrome/ui/ToolbarInfoButton.h"
#include "app/chrome/ui/ToolbarSignoutButton.h"
#include "app/chrome/ui/ToolbarSortView.h"

#include <QAction>
#include <QMenu>

ToolbarChevronButtonMenuContent::ToolbarChevronButtonMenuContent(QMenu* menu, ToolbarModel* toolbarModel,
                                                                 ToolbarWindowWidthModel* windowSizeModel,
                                                                 PageContainerModel* pageContainerModel,
                                                                 QuickActionsModel* quickActionsModel)
    : QObject(menu),
      m_menu(menu),
      m_toolbarModel(toolbarModel),
      m_windowSizeModel(windowSizeModel),
      m_pageContainerModel(pageContainerModel),
      m_quickActionsModel(quickActionsModel),
      m_actionMenu(new QMenu(tr("Action"), menu))
{
    // Because it is built on every opening, the menu shows only the buttons that are folded at
    // that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &ToolbarChevronButtonMenuContent::rebuild);
}

void ToolbarChevronButtonMenuContent::rebuild()
{
    // The kept "Action" submenu is only taken off, never deleted with the rest.
    m_menu->removeAction(m_actionMenu->menuAction());
    // The submenus of the last opening go with their entries.
    for (QMenu* submenu : m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        // Deleting a submenu also deletes its menu action, which drops the entry from this menu.
        // The Action submenu is spared so that it can be refilled later.
        if (submenu != m_actionMenu)
            delete submenu;
    }
    for (QAction* action : m_menu->actions()) {
        m_menu->removeAction(action);
        // Only actions owned by this menu are deleted, such as the entries and separators it
        // created. Any other action is only detached.
        if (action->parent() == m_menu)
            delete action;
    }

    // A group is added only while the width model marks that button's option as visible, which
    // means the button is folded out of the toolbar.
    if (m_windowSizeModel->viewOptionButton->isVisible()) {
        QMenu* view = m_menu->addMenu(tr("View"));
        const QList<ViewOption>& options = m_toolbarModel->viewType;
        // The index is captured by value, so each entry selects its own view type. For example,
        // the second entry calls setSelectedViewType(1).
        for (qsizetype index = 0; index < options.size(); ++index) {
            connect(view->addAction(options.at(index).label), &QAction::triggered, m_toolbarModel,
                    [model = m_toolbarModel, index] { model->setSelectedViewType(int(index)); });
        }
    }
    // Separators are added even when a group is skipped. QMenu collapses repeated and edge
    // separators by default, so no empty divider shows.
    m_menu->addSeparator();
    if (m_windowSizeModel->sortOptionButton->isVisible()) {
        // No checkmark here, unlike the toolbar's own sort pop-up.
        QMenu* sort = m_menu->addMenu(tr("Sort By"));
        // A title's position in the list is passed to the page model as its sorting type.
        const QStringList& titles = ToolbarSortView::sortTitles();
        CollectionViewPageModel* page = m_pageContainerModel->collectionViewPageModel();
        // For example, choosing the third title calls setSortingType(2).
        for (qsizetype position = 0; position < titles.size(); ++position) {
            connect(sort->addAction(titles.at(position)), &QAction::triggered, page,
                    [page, position] { page->setSortingType(int(position)); });
        }
    }
    m_menu->addSeparator();
    if (m_windowSizeModel->moreOptionButton->isVisible()) {
        // Filled now, not at the last change of the quick-actions model: connectivity may
        // have changed since.
        QuickActionsModelMenus::fillActionMenu(m_quickActionsModel, m_actionMenu);
        // The submenu is added back through its menu action. The next rebuild removes that action
        // again, before anything is deleted.
        m_menu->addAction(m_actionMenu->menuAction());
    }
    m_menu->addSeparator();
    // The static toggle is the same one the info button's click uses.
    if (m_windowSizeModel->infoOptionButton->isVisible()) {
        connect(m_menu->addAction(tr("Toggle Info Panel")), &QAction::triggered, m_pageContainerModel,
                [model = m_pageContainerModel] { ToolbarInfoButton::toggle(model); });
    }
    // The menu serves as the connection's context, so the connection is dropped if the menu is
    // destroyed.
    if (m_windowSizeModel->signoutOptionButton->isVisible())
        connect(m_menu->addAction(tr("Sign Out")), &QAction::triggered, m_menu, &ToolbarSignoutButton::signOut);
}
