/*
 * Creates the actions pop-up, whose menu is refilled from the quick-actions model by the shared
 * filler each time it is about to open.
 */
#include "app/chrome/ui/ToolbarMoreButton.h"

#include "app/chrome/ui/QuickActionsModelMenus.h"
#include "app/shared/ChromeArtwork.h"

#include <QMenu>

ToolbarMoreButton::ToolbarMoreButton(QuickActionsModel* model, QWidget* parent)
    : ToolbarPopUpButton(ChromeArtwork::kEllipsisCircle, tr("Perform tasks with the selected items"),
                         tr("Perform tasks with the selected items"), parent),
      m_model(model)
{
    // The overflow menu's Action submenu uses this same filler.
    connect(popUpMenu(), &QMenu::aboutToShow, this,
            [this] { QuickActionsModelMenus::fillActionMenu(m_model, popUpMenu()); });
}
