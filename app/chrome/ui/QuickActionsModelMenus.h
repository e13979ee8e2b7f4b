#pragma once
// The action menus of the browser window, built from the quick-action model each time one
// opens: the list's and icon view's context menu, the toolbar's action menu and its overflow
// entry. Every action gets its enabled state here, from the model, the copy buffer and the
// current folder as they are at that moment; nothing is kept between openings. Main thread.

#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QObject;
class QUrl;
class QWidget;
class QuickActionsModel;

namespace QuickActionsModelMenus {

// Empties `menu`, then: only "Empty Trash" for the Trash row (the views pass the Trash's
// identifier), else what fillMenu adds.
void fillContextMenu(QuickActionsModel* model, QMenu* menu, const std::optional<QString>& itemIdentifier,
                     bool alwaysShowFolderActions = false);

// Appends the folder block (with nothing selected, or always with the flag) and the item block
// of the current folder. Does not empty the menu.
void fillMenu(QuickActionsModel* model, QMenu* menu, bool alwaysShowFolderActions);

// The toolbar's action menu and its overflow entry: emptied, then both blocks, only while the
// data layer has a connection (offline it stays empty).
void fillActionMenu(QuickActionsModel* model, QMenu* menu);

// The factories of the folder block; each item belongs to `parent`.
QAction* pasteMenuItem(QuickActionsModel* model, QObject* parent);
QAction* moveMenuItem(QuickActionsModel* model, QObject* parent);
// An action on the application model, enabled outside the Trash, "Shared With Me" and search.
QAction* makeMenuItem(const QString& title, std::function<void()> action, QObject* parent);
// " 1 item", " 3 items": the copy buffer's size as Paste and Move show it.
QString copyBufferCountText();

// The folder chooser of Download and Export: DestinationFolderDialog with the prompt
// "Select". Nothing when the user cancels.
std::optional<QUrl> chooseDestinationFolder(QWidget* parent);

}  // namespace QuickActionsModelMenus
