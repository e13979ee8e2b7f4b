/*
 * Carries out the browser's item commands (trash, put back, star, unstar, move, copy, alias,
 * delete, rename, new folder, upload and open) against a coordinator's database manager, usually
 * the selected account's. Trash, put back, star, unstar and move go through perform, which sends
 * the change item by item, registers one undo for the batch with KQUndoManager, plays a sound and
 * reloads the folder the coordinator is showing. performOnAccount runs the same operations on the
 * coordinator whose user matches an email. copyInto and createNewFolder also put their new rows
 * into the page model or the selection once the manager has returned the new record.
 */
#include "app/core/GeneralModel.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/KQUndoManager.h"
#include "app/core/OperationPrompts.h"
#include "app/core/SystemSound.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/OpenInPreferredBrowser.h"
#include "app/shared/UserModel.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/GDownloadWorker.h"
#include "datalayer/KQProviderItem.h"
#include "datalayer/TextHelpers.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsPanelModel.h"

#include <cstdio>

namespace {

// Identifiers of the root, Trash, shared-with-me and search pseudo folders, made into QString once
// so they compare directly with the current folder identifier.
const QString kRoot = QString(GData::rootGenericIdentifier);
const QString kTrash = QString(GData::trashItemIdentifier);
const QString kSharedWithMe = QString(GData::sharedWithMeItemIdentifier);
const QString kSearching = QString::fromLatin1(AppStrings::kSearchingItemsIdentifier);
// Drive's folder MIME type, compared with an alias's target type in open to choose between
// navigating and opening a link.
const QString kFolderMimeType = QStringLiteral("application/vnd.google-apps.folder");

// The default empty QVariant means the notification carries no object.
void post(const char* name, const QVariant& object = {})
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
}

// Whether moving `identifier` into `target` would put a folder into itself or below it.
bool movesIntoItself(const GDatabaseManager& manager, const QString& identifier, const QString& target)
{
    QString folder = target;
    // Guards the walk against a parent chain that already loops: each folder is visited at most
    // once, so the loop always ends.
    QSet<QString> seen;
    // Climbs from the target through parentFolderID, e.g. moving A into C whose chain is C, B, A
    // reaches A and returns true.
    while (!folder.isEmpty() && !seen.contains(folder)) {
        if (folder == identifier)
            return true;
        seen.insert(folder);
        const std::optional<GData> record = manager.data(folder);
        // A folder the mirror doesn't hold ends the walk: nothing above it is known, so the move
        // is allowed.
        if (!record)
            return false;
        folder = record->parentFolderID;
    }
    // Reached when the chain ends at an empty parent or revisits a folder; an empty target also
    // lands here.
    return false;
}

// The identifiers of `rows`.
QSet<QString> identifiersOf(const QSet<KQProviderItem>& rows)
{
    QSet<QString> identifiers;
    for (const KQProviderItem& row : rows)
        identifiers.insert(row.itemIdentifier);
    return identifiers;
}

}  // namespace

// Every command below ends here so the page shows the mirror's change; nothing happens without a
// coordinator or a shown folder.
void GeneralModel::reloadCurrentFolder()
{
    const auto coordinator = currentCoordinator();
    if (coordinator && coordinator->currentStack)
        coordinator->loadFolder(*coordinator->currentStack, false);
}

void GeneralModel::perform(const std::shared_ptr<CoordinatorModel>& coordinator, ItemOperation operation,
                           const QSet<QString>& identifiers, const QString& target)
{
    // A move into the Trash is turned into a trash operation, so it gets the trash undo, sound and
    // notification instead of a move's; the target is dropped.
    if (operation == ItemOperation::move && target == kTrash) {
        perform(coordinator, ItemOperation::moveToTrash, identifiers, QString());
        return;
    }
    // Without a coordinator both loops skip every item, while the undo registration, sound and
    // reload below still run.
    const auto manager = coordinator ? coordinator->databaseManager : nullptr;
    const QString account = coordinator ? coordinator->user : QString();
    KQUndoManager& undo = KQUndoManager::shared();
    SystemSound& sound = SystemSound::shared();

    if (operation == ItemOperation::move) {
        // The former parent of each moved item, so the undo can put it back; an item with no known
        // parent is moved but not recorded, and a skipped item is neither.
        QHash<QString, QString> formerFolders;
        for (const QString& identifier : identifiers) {
            if (!manager)
                continue;
            // Drive refuses such a move only after the mirror holds a cycle: never send it.
            if (movesIntoItself(*manager, identifier, target))
                continue;
            if (const std::optional<GData> record = manager->data(identifier); record && !record->parentFolderID.isEmpty())
                formerFolders.insert(identifier, record->parentFolderID);
            manager->moveItem(identifier, target);
        }
        // One undo for the whole batch, holding only the items that had a parent.
        undo.registerUndoOfMove(account, formerFolders);
        sound.play(1);
        reloadCurrentFolder();
        return;
    }

    // The switch lists move only to cover every value; a move returned above.
    for (const QString& identifier : identifiers) {
        if (!manager)
            continue;
        switch (operation) {
        case ItemOperation::moveToTrash:
            manager->trashItem(identifier);
            break;
        case ItemOperation::putBack:
            manager->untrashItem(identifier);
            break;
        case ItemOperation::star:
            manager->starItem(identifier);
            break;
        case ItemOperation::unstar:
            manager->unStarItem(identifier);
            break;
        case ItemOperation::move:
            break;
        }
    }
    // Undo and sound are registered once for the batch, with the full identifier set, after every
    // item was sent.
    switch (operation) {
    case ItemOperation::moveToTrash:
        undo.registerUndoOfTrash(account, identifiers);
        sound.play(16);
        // Trash and put back both change what the Trash shows, so its listing is told to reload;
        // star and unstar are not.
        post(AppStrings::KQNotificationForceReloadTrashItem);
        break;
    case ItemOperation::putBack:
        undo.registerUndoOfPutBack(account, identifiers);
        sound.play(1);
        post(AppStrings::KQNotificationForceReloadTrashItem);
        break;
    case ItemOperation::star:
        undo.registerUndoOfStar(account, identifiers);
        break;
    case ItemOperation::unstar:
        undo.registerUndoOfUnstar(account, identifiers);
        break;
    case ItemOperation::move:
        break;
    }
    reloadCurrentFolder();
}

void GeneralModel::performOnAccount(const QString& email, ItemOperation operation, const QSet<QString>& identifiers,
                                    const QString& target)
{
    // With no coordinator for the email, or one without a manager, nothing happens.
    std::shared_ptr<CoordinatorModel> coordinator;
    for (const auto& candidate : std::as_const(m_userModel->coordinators)) {
        if (candidate->user == email) {
            coordinator = candidate;
            break;
        }
    }
    if (!coordinator || !coordinator->databaseManager)
        return;
    // Items the Trash or Drive took for good since are left out; an undo of nothing is silent.
    QSet<QString> present;
    for (const QString& identifier : identifiers) {
        if (coordinator->databaseManager->data(identifier))
            present.insert(identifier);
    }
    // If no asked item remains, no sound, undo or reload happens at all.
    if (present.isEmpty())
        return;
    perform(coordinator, operation, present, target);
}

// These entry points act on the selected account; a null coordinator is passed through, and
// perform then sends nothing.
void GeneralModel::moveToTrash(const QSet<QString>& identifiers)
{
    perform(currentCoordinator(), ItemOperation::moveToTrash, identifiers, QString());
}

void GeneralModel::putBack(const QSet<QString>& identifiers)
{
    perform(currentCoordinator(), ItemOperation::putBack, identifiers, QString());
}

void GeneralModel::star(const QSet<QString>& identifiers)
{
    perform(currentCoordinator(), ItemOperation::star, identifiers, QString());
}

void GeneralModel::unstar(const QSet<QString>& identifiers)
{
    perform(currentCoordinator(), ItemOperation::unstar, identifiers, QString());
}

void GeneralModel::move(const QSet<QString>& identifiers, const QString& target)
{
    perform(currentCoordinator(), ItemOperation::move, identifiers, target);
}

void GeneralModel::trashOrPutBack(const QSet<KQProviderItem>& rows)
{
    // Inside the Trash every row is trashed and outside none is: the first decides for all.
    if (!rows.isEmpty() && rows.begin()->trashed())
        putBack(identifiersOf(rows));
    else
        moveToTrash(identifiersOf(rows));
}

// Deletes each row for good through the selected manager, found again for each row; unlike perform
// it registers no undo.
void GeneralModel::deleteItems(const QSet<KQProviderItem>& rows)
{
    for (const KQProviderItem& row : rows) {
        if (const auto manager = currentDatabaseManager())
            manager->deleteItem(row.itemIdentifier);
    }
    SystemSound::shared().play(13);
    reloadCurrentFolder();
}

// Calls removeItem rather than deleteItem for each row, with its own sound and, like deleteItems,
// no undo.
void GeneralModel::removeFromSharedFolder(const QSet<KQProviderItem>& rows)
{
    for (const KQProviderItem& row : rows) {
        if (const auto manager = currentDatabaseManager())
            manager->removeItem(row.itemIdentifier);
    }
    SystemSound::shared().play(12);
    reloadCurrentFolder();
}

// duplicate and makeAlias both go through copyInto; the flag picks makeAliasFile over
// duplicateFile.
void GeneralModel::duplicate(const QSet<QString>& identifiers)
{
    copyInto(identifiers, false);
}

void GeneralModel::makeAlias(const QSet<QString>& identifiers)
{
    copyInto(identifiers, true);
}

void GeneralModel::copyInto(const QSet<QString>& identifiers, bool alias)
{
    // Nothing can be made in the Trash, nor in a folder opened from it.
    if (isTrashFolder())
        return;
    const auto manager = currentDatabaseManager();
    const std::optional<QString> current = currentFolderIdentifier();
    // With no known folder, current is nullopt and this comparison is false.
    const bool searching = current == kSearching;
    // The shared-with-me list and an unknown folder can't hold new items, so copies go to the
    // root, e.g. current = kSharedWithMe gives folder = kRoot.
    const QString folder = !current || *current == kSharedWithMe ? kRoot : *current;

    QSet<KQProviderItem> made;
    for (const QString& identifier : identifiers) {
        if (!manager)
            continue;
        QString target = folder;
        // Search results come from many folders: each copy goes beside its source.
        if (searching) {
            const std::optional<GData> source = manager->data(identifier);
            // A source whose parent is unknown gets its copy in the root.
            target = source && !source->parentFolderID.isEmpty() ? source->parentFolderID : kRoot;
        }
        const std::optional<QString> placeholder =
            alias ? manager->makeAliasFile(identifier, target) : manager->duplicateFile(identifier, target);
        // A copy the manager failed to make is skipped; the others still go ahead.
        if (!placeholder)
            continue;
        if (const std::optional<GData> record = manager->data(*placeholder))
            made.insert(KQProviderItem(*record));
    }
    // When nothing was made, the page and the selection stay as they were.
    if (made.isEmpty())
        return;
    CollectionViewPageModel* page = m_pageContainerModel->collectionViewPageModel();
    // The copies join the page's rows before they are selected: a sort still queued from an
    // earlier listing keeps only the selected rows the page holds. The listing below brings
    // them anyway; copies made beside their sources elsewhere are not this folder's rows.
    bool joined = false;
    for (const KQProviderItem& row : std::as_const(made)) {
        // Only copies whose parent is exactly the shown folder join the rows; in search, or when
        // the copies went to the root from shared-with-me, none match.
        if (current && row.data->parentFolderID == *current) {
            page->items.append(row);
            joined = true;
        }
    }
    // Sorted once after all rows are appended, not once per row.
    if (joined)
        page->reloadSortedItems();
    // A listing asked before the copies were made would land without them, and take them
    // out of the selection: the one asked below brings them.
    if (const auto coordinator = currentCoordinator())
        coordinator->supersedeListingsAsked();
    // The same set is set on the page model and then emitted, so both carry the new copies.
    page->setSelectedItems(made);
    emit page->selectedItemsDidChangeExternally(made);
    reloadCurrentFolder();
    SystemSound::shared().play(1);
}

// A rejected name that is blank after trimming is refused silently; any other rejected name is
// reported through notifyError with the control-character message.
bool GeneralModel::acceptsNewName(const QString& name)
{
    if (TextHelpers::isAcceptableItemName(name))
        return true;
    if (!name.trimmed().isEmpty())
        GDatabaseManager::notifyError(platform::Error{QString::fromLatin1(AppStrings::kRenameErrorDomain), 1,
                                                      QString::fromLatin1(AppStrings::kNameWithControlCharacters), {}});
    return false;
}

void GeneralModel::rename(const QString& identifier, const QString& newName)
{
    // Drive would take a blank name, or one with a pasted line break; the user meant neither.
    if (!acceptsNewName(newName))
        return;
    const auto manager = currentDatabaseManager();
    if (!manager)
        return;
    // Renaming to the current name sends no request and reloads nothing.
    if (const std::optional<GData> record = manager->data(identifier); record && record->filename == newName)
        return;
    manager->renameItem(identifier, newName);
    reloadCurrentFolder();
}

void GeneralModel::emptyTrash()
{
    // With the warning setting on, emptying needs a confirmation; having no installed prompt
    // counts as a refusal.
    if (SettingsPanelModel::loadWarnBeforeTrash()) {
        OperationPrompts* prompts = OperationPrompts::installed();
        if (!prompts || !prompts->confirmEmptyTrash())
            return;
    }
    // Without a manager the reload, sound and notification still run.
    if (const auto manager = currentDatabaseManager())
        manager->emptyTrash();
    reloadCurrentFolder();
    SystemSound::shared().play(13);
    post(AppStrings::KQNotificationForceReloadTrashItem);
}

bool GeneralModel::canCreateInCurrentFolder() const
{
    const std::optional<QString> current = currentFolderIdentifier();
    // An unknown folder (nullopt) differs from both pseudo identifiers, so creation is allowed and
    // callers then use the root.
    return !isTrashFolder() && current != kSharedWithMe && current != kSearching;
}

void GeneralModel::createNewFolder()
{
    const std::optional<QString> current = currentFolderIdentifier();
    // An unknown current folder means the root.
    const QString target = current.value_or(kRoot);
    std::printf("targetParentIdentifier %s\n", qPrintable(target));
    std::fflush(stdout);
    const auto manager = currentDatabaseManager();
    if (!manager || !canCreateInCurrentFolder())
        return;
    // The manager returns a placeholder identifier; its record is read so the notification can
    // carry the new row.
    const QString placeholder = manager->createNewFolder(QStringLiteral("Untitled"), target);
    const std::optional<GData> record = manager->data(placeholder);
    if (!record)
        return;
    post(AppStrings::KQNotificationNewFolderCreated, QVariant::fromValue(KQProviderItem(*record)));
    reloadCurrentFolder();
    const GData folder = *record;
    // Selection is deferred by m_newFolderSelectionDelayMs; the lambda holds its own copy of the
    // record, since record is local to this call.
    platform::MainQueue::asyncAfter(m_newFolderSelectionDelayMs, this, [this, folder] { selectItem(folder); });
}

void GeneralModel::requestUploadDocuments()
{
    // Asked before the panel: files chosen for a place that takes none would be dropped.
    if (!currentDatabaseManager() || !canCreateInCurrentFolder())
        return;
    OperationPrompts* prompts = OperationPrompts::installed();
    // Having no installed prompt is treated like a cancelled panel.
    const std::optional<QList<QUrl>> chosen = prompts ? prompts->chooseFilesToUpload() : std::nullopt;
    if (!chosen || chosen->isEmpty())
        return;
    // The panel ran an event loop: the account may have changed meanwhile.
    const auto manager = DownloaderUploaderModel::currentDatabaseManager();
    if (!manager || !canCreateInCurrentFolder())
        return;
    // The parent is also read after the panel, for the same reason.
    const QString parent = currentFolderIdentifier().value_or(kRoot);
    manager->uploadAssets(*chosen, parent, &DownloaderUploaderModel::registerProgress);
}

// Only the first row is opened: folders and the Trash and shared-with-me rows are navigated into,
// aliases follow their target, and anything else opens its link in the preferred browser.
void GeneralModel::open(const QList<KQProviderItem>& rows)
{
    if (rows.isEmpty())
        return;
    const KQProviderItem& row = rows.first();
    const auto coordinator = currentCoordinator();
    // Captures coordinator by reference, which is fine as the lambda runs only within this call.
    const auto navigate = [&](const QString& identifier) {
        if (coordinator && !identifier.isEmpty())
            coordinator->navigate(identifier);
    };
    const auto openInBrowser = [](const QString& identifier) {
        // Without an identifier no address can be formed.
        if (!identifier.isEmpty())
            openInPreferredBrowser(GDownloadWorker::linkFileURL(identifier));
    };
    if (row.contentType() == platform::ContentType::folder()) {
        navigate(row.itemIdentifier);
    } else if (row.mimeType() == KQProviderItem::trashMimeType || row.mimeType() == KQProviderItem::sharedWithMeMimeType) {
        navigate(row.itemIdentifier);
    } else if (row.contentType() == platform::ContentType::symbolicLink()) {
        // An alias of a folder navigates to the target folder; an alias of any other type opens
        // the target's link.
        if (row.simLinkTargetMimeType() == kFolderMimeType)
            navigate(row.simLinkTargetID());
        else
            openInBrowser(row.simLinkTargetID());
    } else {
        openInBrowser(row.itemIdentifier);
    }
}
