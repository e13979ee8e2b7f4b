#include "app/chrome/FileDetailPageModel.h"

#include "app/chrome/QuickActionsModel.h"
#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/TextHelpers.h"
#include "datalayer/ui/KQProviderItemImages.h"
#include "platform/ContentType.h"

#include <QVarLengthArray>
#include <QPixmap>

#include <algorithm>
#include <limits>

namespace {

// A MIME type's facts, looked up once: a whole folder's rows share a handful of kinds, kept
// in a short list rather than hashed per row.
struct Kind {
    QString mimeType;
    platform::ContentType type;
    bool isFolder;
    bool isGoogle;
};

// The mirror shares one capabilities map among rows that list the same grants, so they are
// read once per map and kind; rows with maps of their own are read each.
struct Grants {
    QMap<QString, bool> capabilities;
    qsizetype kind;
    KQProviderItem::ActionCapabilities granted;
};

// Asks for the cache lines of a row that the walk reads. A selected folder's rows lie
// scattered across the set's storage: waiting for each row in turn is most of the walk.
void prefetch(const KQProviderItem& item)
{
#if defined(__GNUC__)
    __builtin_prefetch(&item.data->capabilities);
    __builtin_prefetch(&item.data->mimeType);
    __builtin_prefetch(&item.data->size);
    __builtin_prefetch(&item.data->shortcut_targetID);
    __builtin_prefetch(&item.itemIdentifier);
#else
    Q_UNUSED(item);
#endif
}

FileDetailPageModel::SelectionFacts readFacts(const QSet<KQProviderItem>& items)
{
    FileDetailPageModel::SelectionFacts facts;
    facts.count = items.size();
    const platform::ContentType folder = platform::ContentType::folder();
    QVarLengthArray<Kind, 16> kinds;
    const auto kindOf = [&](const KQProviderItem& item) -> qsizetype {
        const QString& mimeType = item.mimeType();
        // The mirror shares its MIME type strings: most rows match without reading theirs.
        // Every kind is compared: the rows come in no order, and stopping at the match would
        // mispredict on most rows, each time waiting for the row's memory.
        qsizetype shared = -1;
        for (qsizetype i = 0; i < kinds.size(); ++i)
            shared = kinds[i].mimeType.isSharedWith(mimeType) ? i : shared;
        if (shared >= 0)
            return shared;
        for (qsizetype i = 0; i < kinds.size(); ++i)
            if (kinds[i].mimeType == mimeType)
                return i;
        platform::ContentType type = item.contentType();
        const bool isFolder = type == folder;
        kinds.append(Kind{mimeType, std::move(type), isFolder, item.isGoogleItem()});
        return kinds.size() - 1;
    };
    constexpr qsizetype kMaxGrants = 32;
    QVarLengthArray<Grants, 16> grants;
    const auto grantedOf = [&](const KQProviderItem& item, qsizetype kind) {
        const QMap<QString, bool>& capabilities = item.data->capabilities;
        // Compared in full for the same reason as the kinds.
        qsizetype known = -1;
        for (qsizetype i = 0; i < grants.size(); ++i)
            known = (grants[i].kind == kind) & grants[i].capabilities.isSharedWith(capabilities) ? i : known;
        if (known >= 0)
            return grants[known].granted;
        const KQProviderItem::ActionCapabilities granted = item.actionCapabilities();
        if (grants.size() < kMaxGrants && !capabilities.isEmpty())
            grants.append(Grants{capabilities, kind, granted});
        return granted;
    };
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    const QLatin1StringView root = KQProviderItem::rootItemIdentifier;
    bool rootSelected = false;
    const auto readRow = [&](const KQProviderItem& item) {
        // My Drive's root is a folder whatever its MIME type; it is read on its own.
        const bool isRoot = item.itemIdentifier == root;
        const qsizetype kind = isRoot ? -1 : kindOf(item);
        rootSelected = rootSelected || isRoot;
        if (isRoot || kinds[kind].isFolder)
            ++facts.folders;
        if (!facts.anyNotDownloadable || !facts.anyNotRenamable || !facts.anyNotTrashable || !facts.anyNotDuplicable) {
            const KQProviderItem::ActionCapabilities granted = isRoot ? item.actionCapabilities() : grantedOf(item, kind);
            facts.anyNotDownloadable = facts.anyNotDownloadable || !granted.canDownload;
            facts.anyNotRenamable = facts.anyNotRenamable || !granted.canRename;
            facts.anyNotTrashable = facts.anyNotTrashable || !granted.canTrash;
            facts.anyNotDuplicable = facts.anyNotDuplicable || !granted.canDuplicate;
        }
        facts.anyShortcut = facts.anyShortcut || item.isAlias();
        const bool google = isRoot ? item.isGoogleItem() : kinds[kind].isGoogle;
        facts.anyGoogle = facts.anyGoogle || google;
        facts.anyNotGoogle = facts.anyNotGoogle || !google;
        // Drive may report sizes near the largest value; the sum stops there.
        const qint64 size = std::max<qint64>(item.sizeBytes(), 0);
        facts.totalSize = size > kLargest - facts.totalSize ? kLargest : facts.totalSize + size;
    };
    // In batches: a batch's rows are asked for together, then read, so their memory arrives
    // side by side rather than one row after the other.
    constexpr int kBatch = 16;
    const KQProviderItem* batch[kBatch];
    for (auto it = items.cbegin(); it != items.cend();) {
        int filled = 0;
        for (; filled < kBatch && it != items.cend(); ++filled, ++it) {
            batch[filled] = &*it;
            prefetch(*it);
        }
        for (int i = 0; i < filled; ++i)
            readRow(*batch[i]);
    }
    // Every kind listed is some row's type, the root's is the folder type.
    const auto addType = [&](const platform::ContentType& type) {
        if (!facts.singleType)
            facts.singleType = type;
        else if (!(*facts.singleType == type))
            facts.mixedTypes = true;
    };
    if (rootSelected)
        addType(folder);
    for (const Kind& kind : kinds)
        addType(kind.type);
    if (facts.count == 1)
        facts.firstStarred = items.cbegin()->starred();
    return facts;
}

}  // namespace

FileDetailPageModel::FileDetailPageModel(QObject* parent)
    : platform::ObservableModel(parent), m_quickactionsModel(std::make_unique<QuickActionsModel>())
{
    m_quickactionsModel->delegate = this;
}

FileDetailPageModel::~FileDetailPageModel() = default;

QString FileDetailPageModel::itemsCountText() const
{
    if (items.size() > 1)
        return QString::number(items.size()) + QStringLiteral(" items");
    // The item's name as Drive keeps it: a copy named "photo.jpg copy" is not shown with a
    // second extension.
    return items.isEmpty() ? QString() : items.begin()->filenameNoExt;
}

QString FileDetailPageModel::kindSummaryText() const
{
    if (items.size() < 2) {
        if (items.isEmpty())
            return QStringLiteral(" - ");
        return items.begin()->kind() + QStringLiteral(" - ") + items.begin()->documentSizeString();
    }
    const SelectionFacts& facts = selectionFacts();
    QString text = facts.folders > 0 ? QString::number(facts.count - facts.folders) + QStringLiteral(" documents, ") +
                                           QString::number(facts.folders) + QStringLiteral(" folders")
                                     : QString::number(facts.count) + QStringLiteral(" documents");
    return text + QStringLiteral(" - ") + TextHelpers::toString(facts.totalSize);
}

const FileDetailPageModel::SelectionFacts& FileDetailPageModel::selectionFacts() const
{
    // The held set keeps its nodes alive, so the same first node means the same, unchanged
    // data: changing `items` would have detached them.
    if (m_factsSource && m_factsSource->size() == items.size() &&
        (items.isEmpty() || &*m_factsSource->cbegin() == &*items.cbegin()))
        return m_facts;
    m_factsSource.reset();
    m_facts = readFacts(items);
    m_factsSource = items;
    ++m_selectionWalks;
    return m_facts;
}

QIcon FileDetailPageModel::image(const platform::ContentType& type)
{
    static const std::optional<platform::ContentType> shared = platform::ContentType::fromMimeType(
        QString(KQProviderItem::sharedWithMeMimeType), platform::ContentType::data());
    if (shared && type == *shared)
        return QIcon(QPixmap::fromImage(KQProviderItemImages::sharedIcon()));
    return IconDocumentBuilder::shared().icon(type);
}
