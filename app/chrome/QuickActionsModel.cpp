#include "app/chrome/QuickActionsModel.h"

#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsSteps.h"
#include "app/shared/AppStrings.h"
#include "app/shared/ExportFormats.h"
#include "datalayer/KQProviderItem.h"
#include "platform/NotificationCenter.h"

#include <QVarLengthArray>

namespace {

QuickActionsModel::DestinationFolderChooser& destinationFolderChooser()
{
    static QuickActionsModel::DestinationFolderChooser chooser;
    return chooser;
}

}  // namespace

// What the rules need of the selection, gathered in one pass over it.
struct QuickActionsModel::SelectionFacts {
    qsizetype count = 0;
    bool anyNotDownloadable = false;
    bool anyNotRenamable = false;
    bool anyFolder = false;
    bool anyShortcut = false;
    bool anyNotTrashable = false;
    bool anyNotDuplicable = false;
    bool anyGoogle = false;
    bool anyNotGoogle = false;
    bool firstStarred = false;
    // The one content type of the selection, while all items share it.
    std::optional<platform::ContentType> singleType;
    bool mixedTypes = false;
};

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

QuickActionsModel::SelectionFacts QuickActionsModel::readSelection() const
{
    SelectionFacts facts;
    if (!delegate)
        return facts;
    const platform::ContentType folder = platform::ContentType::folder();
    const QSet<KQProviderItem>& items = delegate->items;
    facts.count = items.size();
    // A folder's rows share a handful of MIME types: each type's content type is looked up
    // once, the rows compared by MIME type alone. The root maps to a folder whatever its type.
    struct Kind {
        QString mimeType;
        platform::ContentType type;
    };
    QVarLengthArray<Kind, 16> kinds;
    const auto typeOf = [&](const KQProviderItem& item) -> const platform::ContentType& {
        for (const Kind& kind : kinds)
            if (kind.mimeType == item.mimeType())
                return kind.type;
        kinds.append(Kind{item.mimeType(), item.contentType()});
        return kinds.back().type;
    };
    // The mirror shares one capabilities map among rows that list the same grants, so they
    // are read once per map and kind; rows with maps of their own are read each.
    struct Grants {
        QMap<QString, bool> capabilities;
        QString mimeType;
        KQProviderItem::ActionCapabilities granted;
    };
    constexpr qsizetype kMaxGrants = 32;
    QVarLengthArray<Grants, 16> grants;
    const auto grantedOf = [&](const KQProviderItem& item) {
        for (const Grants& known : grants)
            if (known.capabilities.isSharedWith(item.data.capabilities) && known.mimeType == item.mimeType())
                return known.granted;
        const KQProviderItem::ActionCapabilities granted = item.actionCapabilities();
        if (grants.size() < kMaxGrants && !item.data.capabilities.isEmpty())
            grants.append(Grants{item.data.capabilities, item.mimeType(), granted});
        return granted;
    };
    const QLatin1StringView root = KQProviderItem::rootItemIdentifier;
    for (const KQProviderItem& item : items) {
        if (!facts.anyNotDownloadable || !facts.anyNotRenamable || !facts.anyNotTrashable || !facts.anyNotDuplicable) {
            const KQProviderItem::ActionCapabilities granted = grantedOf(item);
            facts.anyNotDownloadable = facts.anyNotDownloadable || !granted.canDownload;
            facts.anyNotRenamable = facts.anyNotRenamable || !granted.canRename;
            facts.anyNotTrashable = facts.anyNotTrashable || !granted.canTrash;
            facts.anyNotDuplicable = facts.anyNotDuplicable || !granted.canDuplicate;
        }
        facts.anyShortcut = facts.anyShortcut || item.isAlias();
        if (!facts.anyGoogle || !facts.anyNotGoogle) {
            const bool google = item.isGoogleItem();
            facts.anyGoogle = facts.anyGoogle || google;
            facts.anyNotGoogle = facts.anyNotGoogle || !google;
        }
        if (facts.mixedTypes && facts.anyFolder)
            continue;
        const platform::ContentType& type = item.itemIdentifier == root ? folder : typeOf(item);
        facts.anyFolder = facts.anyFolder || type == folder;
        if (!facts.singleType)
            facts.singleType = type;
        else if (!facts.mixedTypes && !(*facts.singleType == type))
            facts.mixedTypes = true;
    }
    if (facts.count == 1)
        facts.firstStarred = items.begin()->starred();
    return facts;
}

void QuickActionsModel::updateEnabledStates()
{
    const SelectionFacts facts = readSelection();
    const qsizetype n = facts.count;
    isDownloadPDFEnabled = n >= 1 && !facts.anyNotDownloadable;
    isDuplicateEnabled = n >= 1 && !facts.anyNotDuplicable;
    isGetInfoEnabled = n >= 1;
    isRenameEnabled = n == 1 && !facts.anyNotRenamable;
    isMakeAliasEnabled = n == 1 && !facts.anyShortcut;
    isQuickLookEnabled = n == 1 && !facts.anyFolder && !facts.anyNotDownloadable;
    // In "Shared With Me" Move to Trash stands for Remove, offered whatever the selection.
    if (m_steps && m_steps->isSharedWithMeFolder())
        isTrashEnabled = true;
    else
        isTrashEnabled = n >= 1 && !facts.anyNotTrashable;
    isStarredEnabled = n == 1;
    if (n == 1)
        starredTitle = facts.firstStarred ? QStringLiteral("Remove Star") : QStringLiteral("Add Star");
    applyTitles(facts);
    applyExportMenuItems(facts);
}

void QuickActionsModel::updateTitles()
{
    applyTitles(readSelection());
}

void QuickActionsModel::applyTitles(const SelectionFacts& facts)
{
    const bool allGoogle = facts.anyGoogle && !facts.anyNotGoogle;
    downloadTitle = allGoogle ? QStringLiteral("Download as PDF") : QStringLiteral("Download");
    exportTitle = delegate && facts.count > 1 ? QStringLiteral("Export Documents") : QStringLiteral("Export Document");
    notifyChanged();
}

void QuickActionsModel::updateExportMenuItems()
{
    applyExportMenuItems(readSelection());
}

void QuickActionsModel::applyExportMenuItems(const SelectionFacts& facts)
{
    exportMenuItems.clear();
    std::optional<QList<ExportFormat>> formats;
    if (facts.singleType && !facts.mixedTypes) {
        const QString extension = facts.singleType->preferredFilenameExtension();
        if (!extension.isEmpty())
            formats = exportFormats(extension);
    }
    if (formats) {
        QPointer<QuickActionsModel> self(this);
        for (const ExportFormat& format : std::as_const(*formats)) {
            exportMenuItems.append(QuickActionsExportMenuItem::make(format.title, format.mimeType, [self](const QString& mimeType) {
                if (self)
                    self->exportItems(mimeType);
            }));
        }
    }
    isExportEnabled = formats.has_value();
    notifyChanged();
}

QSet<QString> QuickActionsModel::selectedContentTypes() const
{
    QSet<QString> types;
    for (const KQProviderItem& item : selectedItems())
        types.insert(item.contentType().identifier());
    return types;
}

QSet<bool> QuickActionsModel::selectedGoogleDocumentFlags() const
{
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
    if (!folder || !folder->isLocalFile())
        return std::nullopt;
    return folder;
}

void QuickActionsModel::download()
{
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
    const std::optional<platform::ContentType> type =
        platform::ContentType::fromMimeType(mimeType, platform::ContentType::data());
    for (const KQProviderItem& item : selectedItems()) {
        // A type the converter cannot name skips the item; the others still go.
        if (!type)
            continue;
        m_steps->downloadAsset(item.itemIdentifier, *folder, type, true);
    }
}

void QuickActionsModel::downloadDocs()
{
    download();
}

void QuickActionsModel::exportSelected(const QVariant& representedObject)
{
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
    action(*m_steps, identifiers);
}

void QuickActionsModel::performWithSelectedItems(
    const std::function<void(QuickActionsSteps&, const QSet<KQProviderItem>&)>& action)
{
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
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::DTRequestSimulateReturnKeyPress));
}

void QuickActionsModel::quickLookDoc()
{
    const QSet<KQProviderItem> items = selectedItems();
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
    m_steps->storeCopiedItems(identifiers, items.begin()->parentItemIdentifier());
}
