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

#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <limits>
#include <utility>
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
          created(timeKey(item.data->createdTime)),
          opened(timeKey(item.data->lastOpened)),
          modified(timeKey(item.data->modifiedTime)),
          starred(item.data->isStarred)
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

// Rows of one list found by their key (KQProviderItem's equality), without copying them:
// open addressing, each slot the hash's upper half and the row + 1 (0: empty), so a probe
// reads a row only when the halves match.
class RowIndex {
public:
    RowIndex(const QList<KQProviderItem>& rows, qsizetype expected) : m_rows(rows)
    {
        size_t capacity = 16;
        while (capacity < 2 * size_t(expected))
            capacity *= 2;
        m_slots.assign(capacity, 0);
    }

    // Adds row `row` unless an equal row is there already; false then.
    bool insert(qsizetype row)
    {
        const KQProviderItem& item = m_rows.at(row);
        const size_t hash = qHash(item, 0);
        const quint64 tag = quint64(hash) >> 32;
        const size_t mask = m_slots.size() - 1;
        size_t slot = hash & mask;
        for (; m_slots[slot] != 0; slot = (slot + 1) & mask) {
            if ((m_slots[slot] >> 32) == tag && m_rows.at(qsizetype(quint32(m_slots[slot])) - 1) == item)
                return false;
        }
        m_slots[slot] = (tag << 32) | quint64(row + 1);
        return true;
    }

    // The row equal to `item`, or -1.
    qsizetype find(const KQProviderItem& item) const
    {
        const size_t hash = qHash(item, 0);
        const quint64 tag = quint64(hash) >> 32;
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
            const qsizetype row = qsizetype(quint32(m_slots[slot])) - 1;
            if ((m_slots[slot] >> 32) == tag && m_rows.at(row) == item)
                return row;
        }
        return -1;
    }

private:
    QList<KQProviderItem> m_rows;
    std::vector<quint64> m_slots;
};

}  // namespace

// What a worker hands back: the rows in order and, to check the selection against, the
// listing it sorted with the index of its rows.
struct CollectionViewPageModel::SortResult {
    QList<KQProviderItem> listing;
    QList<KQProviderItem> previous;
    std::unique_ptr<RowIndex> members;
    QList<KQProviderItem> sorted;
    std::vector<int> previousRowOf;
    bool atRoot = false;
    bool previousAtRoot = false;
    bool sameListing = false;
    bool softReload = false;
};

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
    // The soft-reload flag of this moment; rows, order and folder of the moment it starts.
    // A sort asked for later supersedes this one, queued or running.
    const quint64 generation = ++*m_sortGeneration;
    ++m_queuedSorts;
    platform::MainQueue::async(this, [this, softReload = isSoftReload, generation] {
        --m_queuedSorts;
        if (m_sortGeneration->load() == generation)
            sortItems(softReload, generation);
    });
}

void CollectionViewPageModel::sortItems(bool softReload, quint64 generation)
{
    // Sorting 100,000 rows takes longer than the window may stop for: a worker sorts copies
    // of the rows, and only the latest sort's result is applied here. A few rows are sorted
    // in this turn alike.
    auto result = std::make_shared<SortResult>();
    result->listing = items;
    result->previous = sortedItems;
    result->atRoot = m_steps && m_steps->isRootFolder();
    result->previousAtRoot = m_sortedAtRoot;
    result->softReload = softReload;
    result->sameListing = items.constData() == m_sortedListing.constData() && items.size() == m_sortedListing.size() &&
                          sortedItems.constData() == m_landedSorted.constData() &&
                          sortedItems.size() == m_landedSorted.size();
    QList<KQProviderItem> pseudoRows;
    // Kept from the sort before when there is one at the root: a reorder then moves copies only.
    if (result->atRoot && result->sameListing && result->previousAtRoot && sortedItems.size() >= 2)
        pseudoRows << sortedItems.at(0) << sortedItems.at(1);
    else if (result->atRoot)
        pseudoRows << KQProviderItem::trashItem() << KQProviderItem::sharedWithMeItem();
    const int type = m_sortingType;
    const std::shared_ptr<std::atomic<quint64>> latest = m_sortGeneration;

    // Fills `result`; false once a newer sort was asked for.
    const auto sort = [result, pseudoRows, type, generation, latest] {
        const auto superseded = [&] { return latest->load() != generation; };
        const QList<KQProviderItem>& listing = result->listing;
        // The views need unique rows: the first of equal rows stays, and at the root the
        // pseudo rows come first and no listed row repeats them.
        result->members = std::make_unique<RowIndex>(listing, listing.size());
        std::vector<qsizetype> rows;
        rows.reserve(size_t(listing.size()));
        for (qsizetype i = 0; i < listing.size(); ++i) {
            const KQProviderItem& item = listing.at(i);
            if (!pseudoRows.contains(item) && result->members->insert(i))
                rows.push_back(i);
        }
        if (superseded())
            return false;

        std::vector<SortKey> keys;
        keys.reserve(rows.size());
        for (qsizetype row : rows)
            keys.emplace_back(listing.at(row), type);
        std::vector<qsizetype> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = qsizetype(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return comesBefore(keys[size_t(a)], keys[size_t(b)], type); });
        keys = {};
        if (superseded())
            return false;

        QList<KQProviderItem>& sorted = result->sorted;
        sorted.reserve(pseudoRows.size() + qsizetype(order.size()));
        sorted << pseudoRows;
        for (qsizetype i : order)
            sorted.append(listing.at(rows[size_t(i)]));

        // Where each row stood before, for the views that show the previous rows. An empty
        // listing is told apart without an index of them: its few rows count as new.
        const QList<KQProviderItem>& previous = listing.isEmpty() ? QList<KQProviderItem>() : result->previous;
        RowIndex before(previous, previous.size());
        for (qsizetype i = 0; i < previous.size(); ++i)
            before.insert(i);
        result->previousRowOf.resize(size_t(sorted.size()));
        for (qsizetype j = 0; j < sorted.size(); ++j)
            result->previousRowOf[size_t(j)] = int(before.find(sorted.at(j)));
        return !superseded();
    };

    // A folder of a few thousand rows in place of a few thousand, or an empty one, sorts
    // within what one turn may take; looking up where rows stood costs an index of the rows
    // before.
    constexpr qsizetype rowsSortedInPlace = 2000;
    if (items.size() <= rowsSortedInPlace && (items.isEmpty() || sortedItems.size() <= rowsSortedInPlace)) {
        if (sort())
            sortDidFinish(*result);
        return;
    }
    m_sortRunning = true;
    QThreadPool::globalInstance()->start([sort, result, generation, latest, guard = QPointer(this)] {
        if (!sort())
            return;
#if defined(__GLIBC__)
        // A new listing this large has just freed hundreds of megabytes of transients (its
        // pages, records and rows, this sort's keys) across the threads' heaps, which glibc
        // keeps resident. Given back once per listing, here, off the main thread; a sort of
        // the same rows in another order frees little.
        if (!result->sameListing)
            malloc_trim(0);
#endif
        // The page is checked on the main thread, where it lives and dies.
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [result, generation, latest, guard] {
            if (guard && latest->load() == generation)
                guard->sortDidFinish(*result);
        });
    });
}

void CollectionViewPageModel::sortDidFinish(SortResult& result)
{
    m_sortRunning = false;
    m_sortedAtRoot = result.atRoot;
    // The hint holds only for the rows it was computed against.
    const bool sameBefore = sortedItems.constData() == result.previous.constData() &&
                            sortedItems.size() == result.previous.size();
    m_previousSorted = sameBefore ? std::move(sortedItems) : QList<KQProviderItem>();
    if (sameBefore)
        m_previousRowOf = std::move(result.previousRowOf);
    sortedItems = std::move(result.sorted);

    // A selected row that left the listing, or changed, is no longer selected.
    const QSet<KQProviderItem> old = m_selectedItems;
    QSet<KQProviderItem> kept;
    for (const KQProviderItem& item : old) {
        if (result.members->find(item) >= 0 && !isPseudoRow(item))
            kept.insert(item);
    }
    if (kept.size() != old.size()) {
        m_selectedItems = std::move(kept);
        selectedItemsDidChange(old);
    }

    m_keptSortedUnchanged = sameBefore && result.sameListing;
    emit sourceItemsDidChange(sortedItems, result.softReload);
    m_keptSortedUnchanged = false;
    m_previousRowOf = {};
    // The rows sorted before and the listing they came from, unless a view or the page still
    // holds them, go on a worker: destroying 100,000 rows takes a while.
    QList<KQProviderItem> before = std::move(m_previousSorted);
    result.previous = {};
    QList<KQProviderItem> landedBefore = std::exchange(m_landedSorted, sortedItems);
    QList<KQProviderItem> listingBefore = std::exchange(m_sortedListing, result.listing);
    QThreadPool::globalInstance()->start(
        [before = std::move(before), landedBefore = std::move(landedBefore),
         listingBefore = std::move(listingBefore)]() mutable {
            before = {};
            landedBefore = {};
            listingBefore = {};
        });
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
