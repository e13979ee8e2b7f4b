/*
 * Derives the enabled flags, titles and export menu from the delegate's selection facts, and
 * forwards each action slot to the installed QuickActionsSteps. Without a delegate the facts are a
 * static default and the selection is empty. Without steps every forwarding slot returns without
 * acting, but renameDoc still posts its notice. Download and export first ask the process-wide
 * folder chooser, which the views install, and accept only a local-file URL.
 */
#include "app/chrome/QuickActionsModel.h"

#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsSteps.h"
#include "app/shared/AppStrings.h"
#include "app/shared/ExportFormats.h"
#include "datalayer/KQProviderItem.h"
#include "platform/NotificationCenter.h"

namespace {

// Function-local static shared by every instance, so setDestinationFolderChooser replaces the
// chooser for all models at once.
QuickActionsModel::DestinationFolderChooser& destinationFolderChooser()
{
    static QuickActionsModel::DestinationFolderChooser chooser;
    return chooser;
}

}  // namespace

QuickActionsModel::QuickActionsModel(QObject* parent) : platform::ObservableModel(parent)
{
    updateTitles();
    updateExportMenuItems();
}

void QuickActionsModel::setDestinationFolderChooser(DestinationFolderChooser chooser)
{
    destinationFolderChooser() = std::move(chooser);
}

QSet<KQProviderItem> QuickActionsModel::selectedItems() const
{
    return delegate ? delegate->items : QSet<KQProviderItem>();
}

const QuickActionsModel::SelectionFacts& QuickActionsModel::readSelection() const
{
    static const SelectionFacts none;
    // The fallback has static lifetime, so the returned reference stays valid even without a
    // delegate.
    return delegate ? delegate->selectionFacts() : none;
}

void QuickActionsModel::updateEnabledStates()
{
    // A copy: announcing a title runs listeners that may change the selection.
    const SelectionFacts facts = readSelection();
    const qsizetype n = facts.count;
    isDownloadPDFEnabled = n >= 1 && !facts.anyNotDownloadable;
    isDuplicateEnabled = n >= 1 && !facts.anyNotDuplicable;
    isGetInfoEnabled = n >= 1;
    // Single-item actions need n == 1 exactly. With two items selected, rename, make alias, quick
    // look and star are off, while download, duplicate and get info still depend on the facts.
    isRenameEnabled = n == 1 && !facts.anyNotRenamable;
    isMakeAliasEnabled = n == 1 && !facts.anyShortcut;
    // Quick look also needs no folder in the selection and every item downloadable.
    isQuickLookEnabled = n == 1 && facts.folders == 0 && !facts.anyNotDownloadable;
    // In "Shared With Me" Move to Trash stands for Remove, offered whatever the selection.
    if (m_steps && m_steps->isSharedWithMeFolder())
        isTrashEnabled = true;
    else
        isTrashEnabled = n >= 1 && !facts.anyNotTrashable;
    isStarredEnabled = n == 1;
    // When n is not 1, starredTitle keeps whatever value it had from an earlier selection.
    if (n == 1)
        starredTitle = facts.firstStarred ? QStringLiteral("Remove Star") : QStringLiteral("Add Star");
    // applyTitles and applyExportMenuItems each call notifyChanged, so one update announces twice.
    applyTitles(facts);
    applyExportMenuItems(facts);
}

void QuickActionsModel::updateTitles()
{
    applyTitles(readSelection());
}

void QuickActionsModel::applyTitles(const SelectionFacts& facts)
{
    // Needs at least one Google item and no other kind; an empty selection therefore shows
    // "Download".
    const bool allGoogle = facts.anyGoogle && !facts.anyNotGoogle;
    downloadTitle = allGoogle ? QStringLiteral("Download as PDF") : QStringLiteral("Download");
    // The plural title needs both a delegate and more than one item; one item or none gives the
    // singular.
    exportTitle = delegate && facts.count > 1 ? QStringLiteral("Export Documents") : QStringLiteral("Export Document");
    notifyChanged();
}

void QuickActionsModel::updateExportMenuItems()
{
    applyExportMenuItems(readSelection());
}

void QuickActionsModel::applyExportMenuItems(const SelectionFacts& facts)
{
    // Cleared first, so a selection with mixed types or no extension leaves no entries from the
    // previous selection.
    exportMenuItems.clear();
    std::optional<QList<ExportFormat>> formats;
    // Formats are looked up only for a single content type with a non-empty preferred extension.
    if (facts.singleType && !facts.mixedTypes) {
        const QString extension = facts.singleType->preferredFilenameExtension();
        if (!extension.isEmpty())
            formats = exportFormats(extension);
    }
    if (formats) {
        // A menu item's callback can outlive the model; the guarded pointer turns a late call into
        // a no-op.
        QPointer<QuickActionsModel> self(this);
        for (const ExportFormat& format : std::as_const(*formats)) {
            exportMenuItems.append(QuickActionsExportMenuItem::make(format.title, format.mimeType, [self](const QString& mimeType) {
                if (self)
                    self->exportItems(mimeType);
            }));
        }
    }
    // Tracks whether a format list was obtained, not how many entries it holds.
    isExportEnabled = formats.has_value();
    notifyChanged();
}

QSet<QString> QuickActionsModel::selectedContentTypes() const
{
    QSet<QString> types;
    // Identifiers collapse in the set: three PDFs give one entry.
    for (const KQProviderItem& item : selectedItems())
        types.insert(item.contentType().identifier());
    return types;
}

QSet<bool> QuickActionsModel::selectedGoogleDocumentFlags() const
{
    // Holds at most two values, {false}, {true} or both, and is empty for an empty selection.
    QSet<bool> flags;
    for (const KQProviderItem& item : selectedItems())
        flags.insert(item.isGoogleItem());
    return flags;
}

std::optional<QUrl> QuickActionsModel::chooseDestinationFolder()
{
    const DestinationFolderChooser& chooser = destinationFolderChooser();
    if (!chooser)
        return std::nullopt;
    const std::optional<QUrl> folder = chooser();
    // A cancelled dialog or a non-file URL both end the action before anything is downloaded.
    if (!folder || !folder->isLocalFile())
        return std::nullopt;
    return folder;
}

void QuickActionsModel::download()
{
    // The folder is asked for before m_steps is checked, so the dialog appears even when no steps
    // are installed.
    const std::optional<QUrl> folder = chooseDestinationFolder();
    if (!folder || !m_steps)
        return;
    // The dialog ran an event loop: the selection read now is the one the user sees.
    for (const KQProviderItem& item : selectedItems())
        m_steps->downloadAsset(item.itemIdentifier, *folder, std::nullopt, false);
}

void QuickActionsModel::exportItems(const QString& mimeType)
{
    const std::optional<QUrl> folder = chooseDestinationFolder();
    if (!folder || !m_steps)
        return;
    // The type is resolved once for the whole loop, so when it is empty the loop downloads no item
    // at all.
    const std::optional<platform::ContentType> type =
        platform::ContentType::fromMimeType(mimeType, platform::ContentType::data());
    for (const KQProviderItem& item : selectedItems()) {
        // A type the converter cannot name skips the item; the others still go.
        if (!type)
            continue;
        // true marks the request as a conversion, unlike download(), which passes false.
        m_steps->downloadAsset(item.itemIdentifier, *folder, type, true);
    }
}

void QuickActionsModel::downloadDocs()
{
    download();
}

void QuickActionsModel::exportSelected(const QVariant& representedObject)
{
    // Only a QString payload is accepted; other metatypes return early even if they could convert
    // to text.
    if (representedObject.metaType() != QMetaType::fromType<QString>())
        return;
    const QString mimeType = representedObject.toString();
    // Only a format of our table reaches Drive's converter.
    const bool offered = std::any_of(exportMenuItems.cbegin(), exportMenuItems.cend(),
                                     [&](const QuickActionsExportMenuItem& item) { return item.mimeType == mimeType; });
    if (offered)
        exportItems(mimeType);
}

void QuickActionsModel::performWithSelectedIdentifiers(
    const std::function<void(QuickActionsSteps&, const QSet<QString>&)>& action)
{
    if (!m_steps)
        return;
    QSet<QString> identifiers;
    for (const KQProviderItem& item : selectedItems())
        identifiers.insert(item.itemIdentifier);
    // Called even for an empty selection; the steps then receive an empty set.
    action(*m_steps, identifiers);
}

void QuickActionsModel::performWithSelectedItems(
    const std::function<void(QuickActionsSteps&, const QSet<KQProviderItem>&)>& action)
{
    // Passes the items themselves, which deleteItems and removeFromSharedFolder take instead of
    // identifiers.
    if (m_steps)
        action(*m_steps, selectedItems());
}

void QuickActionsModel::perform(const std::function<void(QuickActionsSteps&)>& action)
{
    if (m_steps)
        action(*m_steps);
}

void QuickActionsModel::duplicateDocs()
{
    performWithSelectedIdentifiers([](QuickActionsSteps& s, const QSet<QString>& ids) { s.duplicate(ids); });
}

void QuickActionsModel::sendToTrashDocs()
{
    performWithSelectedIdentifiers([](QuickActionsSteps& s, const QSet<QString>& ids) { s.moveToTrash(ids); });
}

void QuickActionsModel::putBack()
{
    performWithSelectedIdentifiers([](QuickActionsSteps& s, const QSet<QString>& ids) { s.putBack(ids); });
}

void QuickActionsModel::makeAliasDoc()
{
    performWithSelectedIdentifiers([](QuickActionsSteps& s, const QSet<QString>& ids) { s.makeAlias(ids); });
}

void QuickActionsModel::deleteDocs()
{
    performWithSelectedItems([](QuickActionsSteps& s, const QSet<KQProviderItem>& rows) { s.deleteItems(rows); });
}

void QuickActionsModel::removeFromSharedFolder()
{
    performWithSelectedItems(
        [](QuickActionsSteps& s, const QSet<KQProviderItem>& rows) { s.removeFromSharedFolder(rows); });
}

void QuickActionsModel::emptyTrash()
{
    perform([](QuickActionsSteps& s) { s.emptyTrash(); });
}

void QuickActionsModel::pasteItems()
{
    perform([](QuickActionsSteps& s) { s.pasteCopiedItems(); });
}

void QuickActionsModel::moveItems()
{
    perform([](QuickActionsSteps& s) { s.moveCopiedItemsHere(); });
}

void QuickActionsModel::renameDoc()
{
    // Goes through the notification centre rather than the steps, so it posts even when m_steps is
    // null.
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::DTRequestSimulateReturnKeyPress));
}

void QuickActionsModel::quickLookDoc()
{
    const QSet<KQProviderItem> items = selectedItems();
    // The set has no defined order, so the list handed to quick look follows hash order.
    perform([&](QuickActionsSteps& s) { s.quickLook(QList<KQProviderItem>(items.begin(), items.end())); });
}

void QuickActionsModel::getInfoDoc()
{
    perform([](QuickActionsSteps& s) { s.showDetailPanel(); });
}

void QuickActionsModel::starUnstar()
{
    const QSet<KQProviderItem> items = selectedItems();
    if (items.isEmpty() || !m_steps)
        return;
    // Only the first item in iteration order is toggled. isStarredEnabled limits the action to one
    // item, but a direct call with several picks an arbitrary one.
    const KQProviderItem& item = *items.begin();
    if (item.starred())
        m_steps->unstar({item.itemIdentifier});
    else
        m_steps->star({item.itemIdentifier});
}

void QuickActionsModel::storeCopiedItems()
{
    const QSet<KQProviderItem> items = selectedItems();
    if (items.isEmpty() || !m_steps)
        return;
    QSet<QString> identifiers;
    for (const KQProviderItem& item : items)
        identifiers.insert(item.itemIdentifier);
    // The parent of whichever item iterates first is recorded as the copy source for the whole
    // set.
    m_steps->storeCopiedItems(identifiers, items.begin()->parentItemIdentifier());
}
