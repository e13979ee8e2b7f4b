/*
 * Builds the browser's action menus from the quick-action model and the application model at the
 * moment each menu opens. fillContextMenu and fillActionMenu empty the menu and then call
 * fillMenu. fillMenu picks from three blocks: the folder block (new folder, paste, move, refresh,
 * upload), the Trash block, and the item block for the selection. Actions are parented to the menu
 * or its export submenu, so the next clear frees them. Enabled states are worked out here once and
 * are not refreshed while a menu stays open.
 */
#include "app/chrome/ui/QuickActionsModelMenus.h"

#include "app/chrome/QuickActionsModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/ui/DestinationFolderDialog.h"
#include "datalayer/GDatabaseManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QUrl>

namespace QuickActionsModelMenus {

namespace {

// The folder rules of the folder block: no new item, paste or upload into a pseudo folder.
bool isPseudoFolderShown()
{
    const GeneralModel& general = GeneralModel::shared();
    // Trash, Shared With Me and search results all count as pseudo folders here.
    return general.isTrashFolder() || general.isSharedWithMeFolder() || general.isSearching();
}

// An action of `model` that `slot` performs, with its explicit state.
template <typename Slot>
QAction* modelAction(QuickActionsModel* model, QObject* parent, const QString& title, Slot slot, bool enabled)
{
    auto* action = new QAction(title, parent);
    action->setEnabled(enabled);
    // The model is the connection's context, so the connection is dropped if the model is
    // destroyed before the action fires.
    QObject::connect(action, &QAction::triggered, model, slot);
    return action;
}

void addFolderBlock(QuickActionsModel* model, QMenu* menu)
{
    GeneralModel* general = &GeneralModel::shared();
    // makeMenuItem disables this entry, like Upload, inside pseudo folders.
    menu->addAction(makeMenuItem(QStringLiteral("New Folder"), [general] { general->createNewFolder(); }, menu));
    menu->addAction(pasteMenuItem(model, menu));
    menu->addAction(moveMenuItem(model, menu));
    menu->addSeparator();
    // Refresh is always enabled, even in pseudo folders, unlike the rest of the block.
    auto* refresh = new QAction(model->refreshTitle, menu);
    QObject::connect(refresh, &QAction::triggered, general, [general] { general->requestToForceRefresh(); });
    menu->addAction(refresh);
    menu->addSeparator();
    menu->addAction(makeMenuItem(QStringLiteral("Upload"), [general] { general->requestUploadDocuments(); }, menu));
    menu->addSeparator();
}

void addTrashBlock(QuickActionsModel* model, QMenu* menu, bool anySelected)
{
    // Put Back and Delete need a selection; Empty Trash is always enabled.
    menu->addAction(modelAction(model, menu, model->putbackTitle, &QuickActionsModel::putBack, anySelected));
    menu->addSeparator();
    menu->addAction(modelAction(model, menu, model->deleteTitle, &QuickActionsModel::deleteDocs, anySelected));
    menu->addSeparator();
    menu->addAction(modelAction(model, menu, model->emptyTrashTitle, &QuickActionsModel::emptyTrash, true));
}

void addItemBlock(QuickActionsModel* model, QMenu* menu)
{
    menu->addAction(modelAction(model, menu, model->downloadTitle, &QuickActionsModel::downloadDocs,
                                model->isDownloadPDFEnabled));

    // A child of menu; clear deletes it on the next fill.
    auto* exportMenu = new QMenu(model->exportTitle, menu);
    for (const QuickActionsExportMenuItem& entry : std::as_const(model->exportMenuItems)) {
        // Qt would read an "&" in a title as a mnemonic marker.
        auto* action = new QAction(QString(entry.title).replace(QLatin1Char('&'), QStringLiteral("&&")), exportMenu);
        // The MIME type travels on the action and is read back from it when it fires.
        action->setData(entry.mimeType);
        QPointer<QuickActionsModel> target(model);
        // target is null once the model is destroyed, so exportSelected is then skipped.
        QObject::connect(action, &QAction::triggered, model, [target, action] {
            if (target)
                target->exportSelected(action->data());
        });
        exportMenu->addAction(action);
    }
    // When export is not allowed the whole submenu is disabled, while its entries stay enabled
    // inside it.
    exportMenu->menuAction()->setEnabled(model->isExportEnabled);
    menu->addMenu(exportMenu);
    menu->addSeparator();

    if (GeneralModel::shared().isSharedWithMeFolder()) {
        // Removing a share is allowed by whoever may read it: it follows Download, not Trash.
        menu->addAction(modelAction(model, menu, model->removeTitle, &QuickActionsModel::removeFromSharedFolder,
                                    model->isDownloadPDFEnabled));
    } else {
        menu->addAction(
            modelAction(model, menu, model->trashTitle, &QuickActionsModel::sendToTrashDocs, model->isTrashEnabled));
    }
    menu->addSeparator();
    menu->addAction(
        modelAction(model, menu, model->getinfoTitle, &QuickActionsModel::getInfoDoc, model->isGetInfoEnabled));
    menu->addAction(modelAction(model, menu, model->renameTitle, &QuickActionsModel::renameDoc, model->isRenameEnabled));
    menu->addAction(
        modelAction(model, menu, model->duplicateTitle, &QuickActionsModel::duplicateDocs, model->isDuplicateEnabled));
    menu->addAction(
        modelAction(model, menu, model->makealiasTitle, &QuickActionsModel::makeAliasDoc, model->isMakeAliasEnabled));
    menu->addAction(
        modelAction(model, menu, model->quicklookTitle, &QuickActionsModel::quickLookDoc, model->isQuickLookEnabled));
    menu->addSeparator();
    // Copy uses the same enabled flag as Duplicate.
    menu->addAction(
        modelAction(model, menu, model->copyTitle, &QuickActionsModel::storeCopiedItems, model->isDuplicateEnabled));
    menu->addSeparator();
    menu->addAction(
        modelAction(model, menu, model->starredTitle, &QuickActionsModel::starUnstar, model->isStarredEnabled));
}

void clear(QMenu* menu)
{
    // Submenus of the last opening go with their entries.
    const QList<QMenu*> submenus = menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menu->clear();
    qDeleteAll(submenus);
}

}  // namespace

void fillContextMenu(QuickActionsModel* model, QMenu* menu, const std::optional<QString>& itemIdentifier,
                     bool alwaysShowFolderActions)
{
    clear(menu);
    // An empty optional never equals the identifier, so a click on blank space goes on to
    // fillMenu.
    if (itemIdentifier == GData::trashItemIdentifier) {
        menu->addAction(modelAction(model, menu, model->emptyTrashTitle, &QuickActionsModel::emptyTrash, true));
        return;
    }
    fillMenu(model, menu, alwaysShowFolderActions);
}

void fillMenu(QuickActionsModel* model, QMenu* menu, bool alwaysShowFolderActions)
{
    // Examples: nothing selected in a normal folder gives only the folder block, and a selection
    // gives only the item block. With alwaysShowFolderActions both blocks appear, even with
    // nothing selected. In the Trash, the Trash block replaces the item block.
    const bool anySelected = !model->selectedItems().isEmpty();
    if (!anySelected || alwaysShowFolderActions)
        addFolderBlock(model, menu);
    if (GeneralModel::shared().isTrashFolder())
        addTrashBlock(model, menu, anySelected);
    else if (anySelected || alwaysShowFolderActions)
        addItemBlock(model, menu);
}

void fillActionMenu(QuickActionsModel* model, QMenu* menu)
{
    clear(menu);
    // Offline, the menu stays empty after clear.
    if (GDatabaseManager::areWeConnected())
        fillMenu(model, menu, true);
}

QAction* makeMenuItem(const QString& title, std::function<void()> action, QObject* parent)
{
    auto* item = new QAction(title, parent);
    // Fixed when created; it is not rechecked if the folder changes while the menu is open.
    item->setEnabled(!isPseudoFolderShown());
    // The application model is the connection's context.
    QObject::connect(item, &QAction::triggered, &GeneralModel::shared(), std::move(action));
    return item;
}

namespace {

QAction* copyBufferItem(QuickActionsModel* model, QObject* parent, const QString& word, void (QuickActionsModel::*slot)(),
                        bool needsOtherSource)
{
    const GeneralModel& general = GeneralModel::shared();
    const bool empty = general.isCopyBufferEmpty();
    // With three copied items, "Paste" reads "Paste 3 items"; with an empty buffer only the bare
    // word is shown.
    const QString title = empty ? word : word + copyBufferCountText();
    bool enabled = !isPseudoFolderShown() && !empty;
    // Only Move sets this flag, so Move alone is also disabled while the copy source is the
    // current folder.
    if (needsOtherSource)
        enabled = enabled && general.isCopySourceDifferentFromCurrentFolder();
    return modelAction(model, parent, title, slot, enabled);
}

}  // namespace

QAction* pasteMenuItem(QuickActionsModel* model, QObject* parent)
{
    return copyBufferItem(model, parent, QStringLiteral("Paste"), &QuickActionsModel::pasteItems, false);
}

QAction* moveMenuItem(QuickActionsModel* model, QObject* parent)
{
    return copyBufferItem(model, parent, QStringLiteral("Move"), &QuickActionsModel::moveItems, true);
}

QString copyBufferCountText()
{
    const int count = GeneralModel::shared().copiedItemsCount();
    // Counts below 2 take the singular: 1 gives " 1 item" and 0 gives " 0 item".
    return QStringLiteral(" %1 %2").arg(count).arg(count < 2 ? QStringLiteral("item") : QStringLiteral("items"));
}

std::optional<QUrl> chooseDestinationFolder(QWidget* parent)
{
    // Returns the dialog's result unchanged.
    return DestinationFolderDialog::choose(parent, QStringLiteral("Select"));
}

}  // namespace QuickActionsModelMenus
