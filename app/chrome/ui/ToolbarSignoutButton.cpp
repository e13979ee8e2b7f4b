/*
 * Builds the account pop-up on the shared pop-up button with one menu entry, whose trigger calls
 * signOut; signOut hands the request to the shared user model.
 */
#include "app/chrome/ui/ToolbarSignoutButton.h"

#include "app/core/GeneralModel.h"
#include "app/shared/ChromeArtwork.h"
#include "app/shared/UserModel.h"

#include <QAction>
#include <QMenu>

ToolbarSignoutButton::ToolbarSignoutButton(QWidget* parent)
    : ToolbarPopUpButton(ChromeArtwork::kPersonCropCircle, tr("Account"), tr("Sign Out"), parent)
{
    connect(popUpMenu()->addAction(tr("Sign Out")), &QAction::triggered, this, &ToolbarSignoutButton::signOut);
}

void ToolbarSignoutButton::signOut()
{
    GeneralModel::shared().userModel()->requestSignOutOfSelectedUser();
}
