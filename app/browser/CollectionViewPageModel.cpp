#include "app/browser/CollectionViewPageModel.h"

#include "app/browser/CollectionViewPageSteps.h"
#include "app/browser/CopyPasteModel.h"
#include "app/browser/StatusBarModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/IconDocumentBuilder.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

QString sortingTypeKey()
{
    return QString::fromLatin1(AppStrings::kSortingTypeKey);
}

// Texts compare by the scalar values of their composed forms. UTF-16 units order the
// characters above U+FFFF before U+E000..U+FFFF; moving the surrogates above them restores
// scalar order, and any string, well-formed or not, still gets a total order.
int compareScalars(const QString& a, const QString& b)
{
    const QChar* p = a.constData();
    const QChar* q = b.constData();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = p[i].unicode(), y = q[i].unicode();
        if (x == y)
            continue;
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// An invalid date counts as the earliest, so every order stays strict and weak.
qint64 timeKey(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QString textKey(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// What the orders compare, made once per row and sort.
struct SortKey {
    QString name;
    QString kind;
    qint64 created = 0;
    qint64 opened = 0;
    qint64 modified = 0;
    bool starred = false;

    SortKey(const KQProviderItem& item, int order)
        : name(textKey(item.filenamelowercase)),
          created(timeKey(item.data.createdTime)),
          opened(timeKey(item.data.lastOpened)),
          modified(timeKey(item.data.modifiedTime)),
          starred(item.data.isStarred)
    {
        if (order == CollectionViewPageModel::byKind)
            kind = textKey(item.kind().toLower());
    }
};

bool comesBefore(const SortKey& a, const SortKey& b, int order)
{
    const auto byName = [&] {
        const int c = compareScalars(a.name, b.name);
        return c != 0 ? c < 0 : a.created < b.created;
    };
    switch (order) {
    case CollectionViewPageModel::byDateLastOpened:
        return a.opened > b.opened;
    case CollectionViewPageModel::byDateModified:
        return a.modified > b.modified;
    case CollectionViewPageModel::byKind: {
        const int c = compareScalars(a.kind, b.kind);
        return c != 0 ? c < 0 : byName();
    }
    case CollectionViewPageModel::byStarred:
        return a.starred != b.starred ? a.starred : byName();
    default:
        return byName();
    }
}

bool isPseudoRow(const KQProviderItem& item)
{
    return item == KQProviderItem::trashItem() || item == KQProviderItem::sharedWithMeItem();
}

}  // namespace

CollectionViewPageModel::CollectionViewPageModel(QObject* parent)
    : platform::ObservableModel(parent),
      m_statusBarModel(std::make_unique<StatusBarModel>(*this)),
      m_fileDetailPageModel(std::make_unique<FileDetailPageModel>()),
      m_copyPasteModel(std::make_unique<CopyPasteModel>())
{
    m_selectionTimer = new QTimer(this);
    m_selectionTimer->setSingleShot(true);
    connect(m_selectionTimer, &QTimer::timeout, this, &CollectionViewPageModel::selectionDidSettle);

    // A stored value the controls could not have written reads as "Name" and stays stored
    // as it is until the user picks an order.
    const qint64 stored = platform::UserDefaults::standard().integer(sortingTypeKey());
    m_sortingType = stored >= 0 && stored < sortingTypeCount ? int(stored) : byName;

    // The kinds' pages are drawn while the first listing is on its way.
    IconDocumentBuilder::shared();
}

CollectionViewPageModel::~CollectionViewPageModel() = default;

void CollectionViewPageModel::setSortingType(int type)
{
    if (type < 0 || type >= sortingTypeCount)
        return;
    m_sortingType = type;
    reloadSortedItems();
    emit sortTypeDidChange(type);
    platform::UserDefaults::standard().setInteger(sortingTypeKey(), type);
}

void CollectionViewPageModel::reloadSortedItems()
{
    // The soft-reload flag of this moment; rows, order and folder of the moment it runs.
    platform::MainQueue::async(this, [this, softReload = isSoftReload] { sortItems(softReload); });
}

void CollectionViewPageModel::sortItems(bool softReload)
{
    m_sortedAtRoot = m_steps && m_steps->isRootFolder();

    // The views need unique rows: the first of equal rows stays, and at the root the pseudo
    // rows come first.
    const KQProviderItem trash = KQProviderItem::trashItem();
    const KQProviderItem sharedWithMe = KQProviderItem::sharedWithMeItem();
    QList<KQProviderItem> sorted;
    if (m_sortedAtRoot)
        sorted << trash << sharedWithMe;
    QSet<KQProviderItem> seen(sorted.begin(), sorted.end());
    seen.reserve(items.size() + sorted.size());
    std::vector<const KQProviderItem*> rows;
    rows.reserve(items.size());
    for (const KQProviderItem& item : std::as_const(items)) {
        if (!seen.contains(item)) {
            seen.insert(item);
            rows.push_back(&item);
        }
    }

    std::vector<SortKey> keys;
    keys.reserve(rows.size());
    for (const KQProviderItem* row : rows)
        keys.emplace_back(*row, m_sortingType);
    std::vector<qsizetype> order(rows.size());
    for (qsizetype i = 0; i < qsizetype(order.size()); ++i)
        order[size_t(i)] = i;
    const int type = m_sortingType;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return comesBefore(keys[size_t(a)], keys[size_t(b)], type); });
    sorted.reserve(sorted.size() + qsizetype(order.size()));
    for (qsizetype i : order)
        sorted.append(*rows[size_t(i)]);
    sortedItems = std::move(sorted);

    // A selected row that left the listing, or changed, is no longer selected.
    const QSet<KQProviderItem> old = m_selectedItems;
    QSet<KQProviderItem> kept;
    for (const KQProviderItem& item : old) {
        if (seen.contains(item) && item != trash && item != sharedWithMe)
            kept.insert(item);
    }
    if (kept.size() != old.size()) {
        m_selectedItems = std::move(kept);
        selectedItemsDidChange(old);
    }

    emit sourceItemsDidChange(sortedItems, softReload);
    notifyChanged();
    m_statusBarModel->refresh();
    m_fileDetailPageModel->quickactionsModel()->notifyChanged();
}

void CollectionViewPageModel::setSelectedItems(const QSet<KQProviderItem>& selection)
{
    const QSet<KQProviderItem> old = m_selectedItems;
    m_selectedItems = selection;
    selectedItemsDidChange(old);
}

void CollectionViewPageModel::selectedItemsDidChange(const QSet<KQProviderItem>& old)
{
    // Looked up first: removing from a shared set copies the whole selection even when
    // neither row is in it.
    for (const KQProviderItem& pseudo : {KQProviderItem::trashItem(), KQProviderItem::sharedWithMeItem()})
        if (m_selectedItems.contains(pseudo))
            m_selectedItems.remove(pseudo);
    // Compared once cleaned: selecting the Trash row alone changes nothing.
    if (m_selectedItems == old)
        return;
    m_fileDetailPageModel->items = m_selectedItems;
    m_fileDetailPageModel->quickactionsModel()->updateEnabledStates();
    m_fileDetailPageModel->notifyChanged();
    restartSelectionTimer();
}

void CollectionViewPageModel::restartSelectionTimer()
{
    m_selectionTimer->start(selectionSettleDelayMs);
}

bool CollectionViewPageModel::isSelectionTimerActive() const
{
    return m_selectionTimer->isActive();
}

void CollectionViewPageModel::selectionDidSettle()
{
    if (m_steps)
        m_steps->updateQuickLook(m_selectedItems.values());
    m_statusBarModel->refresh();
    const FileDetailPageModel* detail = m_fileDetailPageModel->quickactionsModel()->delegate;
    const bool inTrash = m_steps && m_steps->isTrashFolder();
    m_copyPasteModel->setIsCopyEnabled(!inTrash && detail && !detail->items.isEmpty());
    m_copyPasteModel->updatePasteEnabled();
    m_copyPasteModel->updateMoveEnabled();
    notifyChanged();
}

bool CollectionViewPageModel::checkConsistency() const
{
    // Rows sorted for another place than the current folder are stale.
    if (m_steps && m_steps->isRootFolder() != m_sortedAtRoot)
        return false;
    for (const KQProviderItem& item : m_selectedItems) {
        if (isPseudoRow(item))
            return false;
    }
    qsizetype first = 0;
    if (m_sortedAtRoot) {
        if (sortedItems.size() < 2 || sortedItems.at(0) != KQProviderItem::trashItem() ||
            sortedItems.at(1) != KQProviderItem::sharedWithMeItem())
            return false;
        first = 2;
    }
    QSet<KQProviderItem> shown(sortedItems.begin(), sortedItems.end());
    if (shown.size() != sortedItems.size())
        return false;
    QSet<KQProviderItem> expected(items.begin(), items.end());
    for (qsizetype i = 0; i < first; ++i)
        expected.insert(sortedItems.at(i));
    if (shown != expected)
        return false;
    for (qsizetype i = first + 1; i < sortedItems.size(); ++i) {
        if (comesBefore(SortKey(sortedItems.at(i), m_sortingType), SortKey(sortedItems.at(i - 1), m_sortingType),
                        m_sortingType))
            return false;
    }
    return true;
}
