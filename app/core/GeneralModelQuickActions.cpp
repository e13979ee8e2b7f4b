/*
 * Connects the quick-action model to GeneralModel: an adapter forwards each folder test,
 * copy-buffer query and item command to the model, and the copy-paste model gets two conditions
 * built from the same model queries. The copy buffer lives on the selected account's coordinator,
 * as the copied identifiers plus the folder they came from. Storing and clearing the buffer
 * refresh the copy, paste and move flags; a move calls clearCopiedItems, which refreshes them,
 * while a paste leaves the flags as they were. Paste duplicates the still-held items and keeps the
 * buffer, so it can be pasted again; move relocates them into the shown folder and then empties
 * the buffer.
 */
#include "app/core/GeneralModelQuickActions.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CopyPasteModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/QuickActionsSteps.h"
#include "app/core/CopyPasteProviderModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/Pasteboard.h"
#include "app/core/GeneralModel.h"
#include "app/shared/CoordinatorModel.h"
#include "datalayer/GDatabaseManager.h"

namespace {

// Holds the model by reference, so the model must outlive it.
class Steps final : public QuickActionsSteps {
public:
    explicit Steps(GeneralModel& model) : m_model(model) {}

    bool isTrashFolder() const override { return m_model.isTrashFolder(); }
    bool isSharedWithMeFolder() const override { return m_model.isSharedWithMeFolder(); }
    bool isSearching() const override { return m_model.isSearching(); }
    int copiedItemsCount() const override { return m_model.copiedItemsCount(); }
    bool isCopyBufferEmpty() const override { return m_model.isCopyBufferEmpty(); }
    bool isCopySourceDifferentFromCurrentFolder() const override
    {
        return m_model.isCopySourceDifferentFromCurrentFolder();
    }

    void duplicate(const QSet<QString>& identifiers) override { m_model.duplicate(identifiers); }
    void moveToTrash(const QSet<QString>& identifiers) override { m_model.moveToTrash(identifiers); }
    void putBack(const QSet<QString>& identifiers) override { m_model.putBack(identifiers); }
    void makeAlias(const QSet<QString>& identifiers) override { m_model.makeAlias(identifiers); }
    void star(const QSet<QString>& identifiers) override { m_model.star(identifiers); }
    void unstar(const QSet<QString>& identifiers) override { m_model.unstar(identifiers); }
    void deleteItems(const QSet<KQProviderItem>& rows) override { m_model.deleteItems(rows); }
    void removeFromSharedFolder(const QSet<KQProviderItem>& rows) override { m_model.removeFromSharedFolder(rows); }
    void emptyTrash() override { m_model.emptyTrash(); }
    void storeCopiedItems(const QSet<QString>& identifiers, const std::optional<QString>& parent) override
    {
        m_model.storeCopiedItems(identifiers, parent);
    }
    void pasteCopiedItems() override { m_model.pasteCopiedItems(); }
    void moveCopiedItemsHere() override { m_model.moveCopiedItemsHere(); }
    void quickLook(const QList<KQProviderItem>& rows) override { m_model.quickLook(rows); }
    void showDetailPanel() override { m_model.pageContainerModel()->setIsDetailPanelVisible(true); }

    // Passes the download straight to the manager, with DownloaderUploaderModel's progress
    // callback.
    void downloadAsset(const QString& identifier, const QUrl& folder, const std::optional<platform::ContentType>& type,
                       bool isAConvertion) override
    {
        // Each item finds the account anew: the dialog before it may have outlasted a switch.
        const auto manager = m_model.currentDatabaseManager();
        if (!manager)
            return;
        manager->downloadAsset(identifier, folder, type, isAConvertion, &DownloaderUploaderModel::registerProgress);
    }

private:
    GeneralModel& m_model;
};

}  // namespace

void installQuickActionsSteps(GeneralModel& model, QuickActionsModel* quickActions)
{
    // Made once: the application model and its quick-action model live until the process ends.
    static Steps steps(model);
    // The static is built on the first call only: a later call with another model still installs
    // steps bound to the first.
    quickActions->setSteps(&steps);
    // The first condition is true only outside the Trash, shared-with-me and search with something
    // buffered; the second holds when the buffer came from another folder.
    model.pageContainerModel()->collectionViewPageModel()->copyPasteModel()->setConditions(
        {[&model] {
             return !model.isTrashFolder() && !model.isSharedWithMeFolder() && !model.isSearching() &&
                    !model.isCopyBufferEmpty();
         },
         [&model] { return model.isCopySourceDifferentFromCurrentFolder(); }});
}

int GeneralModel::copiedItemsCount() const
{
    const auto coordinator = currentCoordinator();
    // 0 without a coordinator; the size is narrowed to int.
    return coordinator ? int(coordinator->copiedItems.size()) : 0;
}

bool GeneralModel::isCopyBufferEmpty() const
{
    const auto coordinator = currentCoordinator();
    // Counts as empty when there is no coordinator.
    return !coordinator || coordinator->copiedItems.isEmpty();
}

bool GeneralModel::isCopySourceDifferentFromCurrentFolder() const
{
    const auto coordinator = currentCoordinator();
    if (!coordinator)
        return false;
    // Compares two optionals, e.g. items copied in folder X while X is shown give false, and a
    // buffer with no parent against no shown folder also gives false.
    return coordinator->parentCopiedItems != coordinator->currentStack;
}

namespace {

// The buffered identifiers the account's mirror still holds; the others were removed since.
QSet<QString> heldItems(const CoordinatorModel& coordinator)
{
    QSet<QString> held;
    // Without a manager nothing counts as held, so paste and move send nothing.
    if (!coordinator.databaseManager)
        return held;
    for (const QString& identifier : coordinator.copiedItems) {
        if (coordinator.databaseManager->data(identifier))
            held.insert(identifier);
    }
    return held;
}

}  // namespace

// Replaces the buffer rather than adding to it; with no coordinator only the marker and flag steps
// run.
void GeneralModel::storeCopiedItems(const QSet<QString>& identifiers, const std::optional<QString>& parent)
{
    if (const auto coordinator = currentCoordinator()) {
        coordinator->copiedItems = identifiers;
        coordinator->parentCopiedItems = parent;
    }
    writeCopyMarkerToPasteboard();
    updateCopyFlags();
}

void GeneralModel::pasteCopiedItems()
{
    const auto coordinator = currentCoordinator();
    if (!coordinator)
        return;
    // Items gone from the mirror since copying are skipped, and a buffer with none left pastes
    // nothing.
    const QSet<QString> held = heldItems(*coordinator);
    if (!held.isEmpty())
        duplicate(held);
}

void GeneralModel::moveCopiedItemsHere()
{
    const auto coordinator = currentCoordinator();
    // The destination is the shown folder, named by currentStack; without one nothing moves and
    // the buffer is kept.
    if (!coordinator || !coordinator->currentStack)
        return;
    // Checked anew: a call that bypassed the menu could send a pseudo folder's name to Drive.
    CopyPasteModel* flags = m_pageContainerModel->collectionViewPageModel()->copyPasteModel();
    flags->updateMoveEnabled();
    if (!flags->isMoveEnabled())
        return;
    const QSet<QString> held = heldItems(*coordinator);
    if (!held.isEmpty())
        move(held, *coordinator->currentStack);
    // Cleared even when none of the buffered items was still held.
    clearCopiedItems();
}

void GeneralModel::clearCopiedItems()
{
    // Only our marker: whatever another program put on the clipboard since stays.
    platform::Pasteboard::clearDataIfPresent(CopyPasteProviderModel::markerType());
    if (const auto coordinator = currentCoordinator()) {
        coordinator->copiedItems.clear();
        coordinator->parentCopiedItems.reset();
    }
    // Flags are refreshed even without a coordinator, after the marker is gone.
    updateCopyFlags();
}

void GeneralModel::updateCopyFlags()
{
    CollectionViewPageModel* page = m_pageContainerModel->collectionViewPageModel();
    const FileDetailPageModel* detail = page->fileDetailPageModel()->quickactionsModel()->delegate;
    CopyPasteModel* flags = page->copyPasteModel();
    // Copy is enabled only outside the Trash and when the quick-action delegate exists and holds
    // items; paste and move are recomputed by the copy-paste model itself.
    flags->setIsCopyEnabled(!isTrashFolder() && detail && !detail->items.isEmpty());
    flags->updatePasteEnabled();
    flags->updateMoveEnabled();
}
