#include "app/browser/ui/SnapshotModel.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

// The identifier alone: equal rows share it, and hashing it reads one string of the row, not
// three, which at 10,000 rows is most of a lookup. Rows of one item in several states meet
// in one bucket and are told apart by equality. Pointing at the rows, the lookups copy none.
size_t qHash(const SnapshotModel::RowKey& key, size_t seed) noexcept
{
    return qHash(key.item->itemIdentifier, seed);
}

namespace {

// A kept row is mostly a copy of the old one: its fields share their data, and comparing
// that first spares reading them.
bool sameRow(const KQProviderItem& a, const KQProviderItem& b)
{
    return a.sharesKeyWith(b) || a == b;
}

bool sameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// A QDateTime is one word, its value or a pointer to shared data: the same bits are the same
// date, and its comparison proper checks validity and offsets first.
bool sameDate(const QDateTime& a, const QDateTime& b)
{
    return std::memcmp(&a, &b, sizeof(QDateTime)) == 0 || a == b;
}

// What a row shows beyond the fields its key covers; a kept row whose shown fields moved on
// takes the new value and is redrawn.
bool sameShownContent(const KQProviderItem& a, const KQProviderItem& b)
{
    return a.data->size == b.data->size && a.data->isShared == b.data->isShared &&
           sameDate(a.data->modifiedTime, b.data->modifiedTime) && sameDate(a.data->lastOpened, b.data->lastOpened) &&
           sameText(a.data->mimeType, b.data->mimeType) &&
           sameText(a.data->shortcut_targetMimeType, b.data->shortcut_targetMimeType) &&
           a.data->capabilities == b.data->capabilities;
}

// The bits of a one-word value (a date, a map's shared data), compared as they are.
template <typename T>
quint64 wordOf(const T& value)
{
    static_assert(sizeof(T) == sizeof(quint64));
    quint64 word;
    std::memcpy(&word, static_cast<const void*>(&value), sizeof word);
    return word;
}

enum StampFlag : quint8 {
    trashedFlag = 1,
    starredFlag = 2,
    downloadingFlag = 4,
    uploadingFlag = 8,
    keyFlags = 15,
    sharedFlag = 16,
    // A string too long for the stamp's sizes: the rows are always compared.
    unstampedFlag = 128,
};

quint8 flagsOf(const KQProviderItem& row)
{
    return quint8((row.data->trashed ? trashedFlag : 0) | (row.data->isStarred ? starredFlag : 0) |
                  (row.data->isDownloading ? downloadingFlag : 0) | (row.data->isUploading ? uploadingFlag : 0) |
                  (row.data->isShared ? sharedFlag : 0));
}

bool sameText(const void* data, quint32 size, const QString& text)
{
    return data == text.constData() && qsizetype(size) == text.size();
}

}  // namespace

bool SnapshotModel::RowKey::operator==(const RowKey& other) const
{
    return sameRow(*item, *other.item);
}

SnapshotModel::RowStamp SnapshotModel::RowStamp::of(const KQProviderItem& row)
{
    RowStamp stamp;
    stamp.identifier = row.itemIdentifier.constData();
    stamp.name = row.filename.constData();
    stamp.parent = row.parentItemIdentifier().constData();
    stamp.mimeType = row.data->mimeType.constData();
    stamp.targetMimeType = row.data->shortcut_targetMimeType.constData();
    stamp.capabilities = reinterpret_cast<const void*>(quintptr(wordOf(row.data->capabilities)));
    stamp.size = row.data->size;
    stamp.modified = wordOf(row.data->modifiedTime);
    stamp.lastOpened = wordOf(row.data->lastOpened);
    stamp.flags = flagsOf(row);
    const auto sizeOf = [&stamp](const QString& text) {
        if (text.size() > qsizetype(UINT_MAX))
            stamp.flags |= unstampedFlag;
        return quint32(text.size());
    };
    stamp.identifierSize = sizeOf(row.itemIdentifier);
    stamp.nameSize = sizeOf(row.filename);
    stamp.parentSize = sizeOf(row.parentItemIdentifier());
    stamp.mimeTypeSize = sizeOf(row.data->mimeType);
    stamp.targetMimeTypeSize = sizeOf(row.data->shortcut_targetMimeType);
    return stamp;
}

bool SnapshotModel::RowStamp::sharesKeyWith(const KQProviderItem& row) const
{
    return sameText(identifier, identifierSize, row.itemIdentifier) && sameText(name, nameSize, row.filename) &&
           sameText(parent, parentSize, row.parentItemIdentifier()) &&
           (flags & (keyFlags | unstampedFlag)) == (flagsOf(row) & keyFlags);
}

bool SnapshotModel::RowStamp::sharesAllWith(const KQProviderItem& row) const
{
    return flags == flagsOf(row) && size == row.data->size && modified == wordOf(row.data->modifiedTime) &&
           lastOpened == wordOf(row.data->lastOpened) && capabilities == reinterpret_cast<const void*>(quintptr(
                                                                           wordOf(row.data->capabilities))) &&
           sameText(mimeType, mimeTypeSize, row.data->mimeType) &&
           sameText(targetMimeType, targetMimeTypeSize, row.data->shortcut_targetMimeType) &&
           sameText(identifier, identifierSize, row.itemIdentifier) && sameText(name, nameSize, row.filename) &&
           sameText(parent, parentSize, row.parentItemIdentifier());
}

SnapshotModel::SnapshotModel(int columnCount, QObject* parent) : QAbstractTableModel(parent), m_columnCount(columnCount)
{
}

void SnapshotModel::apply(const QList<KQProviderItem>& rows)
{
    apply(rows, {}, {}, false);
}

void SnapshotModel::apply(const QList<KQProviderItem>& rows, const QList<KQProviderItem>& previous,
                          const std::vector<int>& previousRowOf, bool keptRowsUnchanged)
{
    Q_ASSERT(m_hiddenRows == 0);
    if (m_rows.isEmpty() || rows.isEmpty()) {
        replaceAll(rows);
        return;
    }
    const bool hinted = !previous.isEmpty() && previous.constData() == m_rows.constData() &&
                        previous.size() == m_rows.size() && previousRowOf.size() == size_t(rows.size());
    if (hinted && applyMoves(rows, previousRowOf, keptRowsUnchanged))
        return;
    stampRows();
    applyByKeys(rows);
    adopt(rows);
}

bool SnapshotModel::applyMoves(const QList<KQProviderItem>& rows, const std::vector<int>& previousRowOf,
                               bool keptRowsUnchanged)
{
    const qsizetype oldCount = m_rows.size();
    std::vector<int> newRowOf(size_t(oldCount), -1);
    qsizetype kept = 0;
    for (qsizetype j = 0; j < rows.size(); ++j) {
        const int old = previousRowOf[size_t(j)];
        if (old < 0)
            continue;
        if (old >= oldCount || newRowOf[size_t(old)] >= 0)
            return false;  // not a hint for these rows
        newRowOf[size_t(old)] = int(j);
        ++kept;
    }
    // Each run of removed or inserted rows costs a move of the rows after it.
    constexpr qsizetype manyRuns = 32;
    qsizetype runs = 0;
    for (qsizetype j = 0; j < rows.size(); ++j) {
        if (previousRowOf[size_t(j)] < 0 && (j == 0 || previousRowOf[size_t(j - 1)] >= 0))
            ++runs;
    }
    for (qsizetype i = 0; i < oldCount; ++i) {
        if (newRowOf[size_t(i)] < 0 && (i == 0 || newRowOf[size_t(i - 1)] >= 0))
            ++runs;
    }
    if (kept == 0 || runs > manyRuns) {
        replaceAll(rows);
        return true;
    }
    if (runs > 0) {
        applyRuns(rows, previousRowOf, newRowOf, keptRowsUnchanged);
        return true;
    }

    // The same rows, maybe in another order: the views' persistent indexes follow the moves,
    // and rows that show something new are redrawn once the new list is in place. Copies of
    // the rows shown are not read at all: at 100,000 rows reading them is the whole cost.
    std::vector<qsizetype> shownChanged;
    bool moved = false;
    for (qsizetype j = 0; j < rows.size(); ++j) {
        const qsizetype old = previousRowOf[size_t(j)];
        moved = moved || old != j;
        if (keptRowsUnchanged || (isStamped() && m_stamps[size_t(old)].sharesAllWith(rows.at(j))))
            continue;
        if (!sameShownContent(m_rows.at(old), rows.at(j)))
            shownChanged.push_back(j);
    }
    if (moved) {
        announceReorder(newRowOf);
    }
    m_rows = rows;
    m_stamps.clear();
    m_index.clear();
    if (moved)
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    for (size_t k = 0; k < shownChanged.size();) {
        const size_t first = k;
        while (k + 1 < shownChanged.size() && shownChanged[k + 1] == shownChanged[k] + 1)
            ++k;
        emit dataChanged(index(int(shownChanged[first]), 0), index(int(shownChanged[k]), m_columnCount - 1));
        ++k;
    }
    return true;
}

void SnapshotModel::applyRuns(const QList<KQProviderItem>& rows, const std::vector<int>& previousRowOf,
                              const std::vector<int>& newRowOf, bool keptRowsUnchanged)
{
    // The kept rows that show something new, by their new row; read before they are replaced.
    std::vector<qsizetype> shownChanged;
    if (!keptRowsUnchanged) {
        for (qsizetype j = 0; j < rows.size(); ++j) {
            const int old = previousRowOf[size_t(j)];
            if (old < 0 || (isStamped() && m_stamps[size_t(old)].sharesAllWith(rows.at(j))))
                continue;
            if (!sameShownContent(m_rows.at(old), rows.at(j)))
                shownChanged.push_back(j);
        }
    }
    m_stamps.clear();
    m_index.clear();

    // Whether the kept rows keep their order: read off the hint alone.
    std::vector<int> keptRank(newRowOf.size(), -1);  // by old row: place among the kept in the new order
    int kept = 0;
    for (const int old : previousRowOf) {
        if (old >= 0)
            keptRank[size_t(old)] = kept++;
    }
    std::vector<int> rankOf;  // by kept row, in the old order
    rankOf.reserve(size_t(kept));
    for (size_t i = 0; i < newRowOf.size(); ++i) {
        if (newRowOf[i] >= 0)
            rankOf.push_back(keptRank[i]);
    }
    const bool reorders = !std::is_sorted(rankOf.begin(), rankOf.end());

    // 1. Gone rows, bottom up so the runs above keep their indexes. Unless the kept rows move,
    // they are skipped in place (gaps) rather than taken out: the rows are the page's own list,
    // and taking one out would first copy all the others.
    for (qsizetype i = qsizetype(newRowOf.size()) - 1; i >= 0;) {
        if (newRowOf[size_t(i)] >= 0) {
            --i;
            continue;
        }
        const qsizetype last = i;
        while (i >= 0 && newRowOf[size_t(i)] < 0)
            --i;
        beginRemoveRows(QModelIndex(), int(i + 1), int(last));
        if (reorders) {
            m_rows.remove(i + 1, last - i);
        } else {
            m_gaps.insert(m_gaps.begin(), {i + 1, last - i});
            m_hiddenRows += last - i;
        }
        endRemoveRows();
    }

    // 2. The kept rows in their new order.
    if (reorders) {
        announceReorder(rankOf);
        std::vector<qsizetype> shownAt(rankOf.size());
        for (size_t i = 0; i < rankOf.size(); ++i)
            shownAt[size_t(rankOf[i])] = qsizetype(i);
        QList<KQProviderItem> reordered;
        reordered.reserve(m_rows.size());
        for (const qsizetype i : shownAt)
            reordered.append(std::move(m_rows[i]));
        m_rows = std::move(reordered);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // 3. The new rows, top down, each run in its final place. The model takes the new list at
    // once with the runs still to come hidden, instead of copying every new row into its own.
    m_gaps.clear();
    m_hiddenRows = 0;
    for (qsizetype j = 0; j < rows.size();) {
        if (previousRowOf[size_t(j)] >= 0) {
            ++j;
            continue;
        }
        const qsizetype first = j;
        while (j < rows.size() && previousRowOf[size_t(j)] < 0)
            ++j;
        m_gaps.push_back({first, j - first});
        m_hiddenRows += j - first;
    }
    m_rows = rows;
    while (!m_gaps.empty()) {
        const auto [first, count] = m_gaps.front();
        beginInsertRows(QModelIndex(), int(first), int(first + count - 1));
        m_gaps.erase(m_gaps.begin());
        m_hiddenRows -= count;
        endInsertRows();
    }

    // 4. Kept rows that show something new.
    for (size_t k = 0; k < shownChanged.size();) {
        const size_t first = k;
        while (k + 1 < shownChanged.size() && shownChanged[k + 1] == shownChanged[k] + 1)
            ++k;
        emit dataChanged(index(int(shownChanged[first]), 0), index(int(shownChanged[k]), m_columnCount - 1));
        ++k;
    }
}

void SnapshotModel::announceReorder(const std::vector<int>& newRowOf)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to << createIndex(newRowOf[size_t(index.row())], index.column());
    changePersistentIndexList(from, to);
}

void SnapshotModel::replaceAll(const QList<KQProviderItem>& rows)
{
    if (!m_rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, int(m_rows.size() - 1));
        m_rows.clear();
        m_stamps.clear();
        m_index.clear();
        endRemoveRows();
    }
    if (rows.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, int(rows.size() - 1));
    m_rows = rows;
    endInsertRows();
}

void SnapshotModel::stampRows()
{
    if (isStamped())
        return;
    m_stamps.clear();
    m_stamps.reserve(size_t(m_rows.size()));
    for (const KQProviderItem& row : std::as_const(m_rows))
        m_stamps.push_back(RowStamp::of(row));
}

void SnapshotModel::adopt(const QList<KQProviderItem>& rows)
{
    // Equal by key and by what the rows show; the rest (a link, a version) is newer in `rows`.
    Q_ASSERT(m_hiddenRows == 0 && m_rows.size() == rows.size());
    if (m_rows.constData() == rows.constData() || m_rows.size() != rows.size())
        return;
    for (qsizetype j = 0; j < rows.size(); ++j) {
        if (!m_stamps[size_t(j)].sharesAllWith(rows.at(j)))
            m_stamps[size_t(j)] = RowStamp::of(rows.at(j));
    }
    m_rows = rows;
    m_index.clear();
}

void SnapshotModel::applyByKeys(const QList<KQProviderItem>& rows)
{
    // 0. A listing that changed a few rows (one renamed, starred or transferring) differs in a
    // stretch between equal rows at both ends; those stay where they are, and only the stretch
    // between them is hashed below. The n-th copy of a key still matches the n-th copy: the
    // ends hold as many copies in both snapshots. Their other shown fields are compared on the
    // same walk, while the rows are at hand: at 10,000 rows reading them is most of the cost.
    Q_ASSERT(m_hiddenRows == 0);
    std::vector<qsizetype> shownChanged;
    const qsizetype common = qMin(m_rows.size(), rows.size());
    qsizetype head = 0;
    bool sameShown = true;
    while (head < common && sameRowAt(head, rows.at(head), &sameShown)) {
        if (!sameShown)
            shownChanged.push_back(head);
        ++head;
    }
    qsizetype tail = 0;
    while (tail < common - head && sameRowAt(m_rows.size() - 1 - tail, rows.at(rows.size() - 1 - tail), &sameShown)) {
        if (!sameShown)
            shownChanged.push_back(rows.size() - 1 - tail);
        ++tail;
    }
    const qsizetype newEnd = rows.size() - tail;

    if (replaceStretch(rows, head, m_rows.size() - tail, newEnd)) {
        updateShownContent(rows, shownChanged, head, head);
        return;
    }

    // 1. The old rows the new snapshot still holds: for each key, as many copies as it has.
    QHash<RowKey, int> wanted;
    wanted.reserve(newEnd - head);
    for (qsizetype j = head; j < newEnd; ++j)
        ++wanted[RowKey{&rows.at(j)}];
    std::vector<char> keep(size_t(m_rows.size()), 1);
    for (qsizetype i = head; i < m_rows.size() - tail; ++i) {
        auto it = wanted.find(RowKey{&m_rows.at(i)});
        if (it != wanted.end() && it.value() > 0)
            --it.value();
        else
            keep[size_t(i)] = 0;
    }
    // Bottom up, so the runs above keep their indexes.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (keep[size_t(i)]) {
            --i;
            continue;
        }
        const qsizetype last = i;
        while (i >= 0 && !keep[size_t(i)])
            --i;
        const qsizetype first = i + 1;
        beginRemoveRows(QModelIndex(), int(first), int(last));
        removeRows(first, last - first + 1);
        endRemoveRows();
    }

    // 2. The kept rows in the new snapshot's order. `isKept[j]` marks the new rows that one of
    // them stands for; the n-th copy of a key matches the n-th copy. Between the ends only.
    const qsizetype keptEnd = m_rows.size() - tail;
    QHash<RowKey, int> keptCount;
    keptCount.reserve(keptEnd - head);
    for (qsizetype i = head; i < keptEnd; ++i)
        ++keptCount[RowKey{&m_rows.at(i)}];
    std::vector<char> isKept(size_t(rows.size()), 1);
    // Position among the kept rows of each kept new row, chained per key in order.
    QHash<RowKey, int> firstOfKey;
    firstOfKey.reserve(keptEnd - head);
    std::vector<int> nextOfKey;
    {
        std::vector<qsizetype> keptRows;
        keptRows.reserve(size_t(keptEnd - head));
        for (qsizetype j = head; j < newEnd; ++j) {
            auto it = keptCount.find(RowKey{&rows.at(j)});
            if (it != keptCount.end() && it.value() > 0) {
                --it.value();
                keptRows.push_back(j);
            } else {
                isKept[size_t(j)] = 0;
            }
        }
        nextOfKey.assign(keptRows.size(), -1);
        for (qsizetype k = qsizetype(keptRows.size()) - 1; k >= 0; --k) {
            const RowKey key{&rows.at(keptRows[size_t(k)])};
            auto it = firstOfKey.find(key);
            if (it != firstOfKey.end()) {
                nextOfKey[size_t(k)] = it.value();
                it.value() = int(k);
            } else {
                firstOfKey.insert(key, int(k));
            }
        }
    }
    std::vector<int> oldToNew(size_t(m_rows.size()));
    bool moved = false;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i < head || i >= keptEnd) {
            oldToNew[size_t(i)] = int(i);
            continue;
        }
        int& next = firstOfKey.find(RowKey{&m_rows.at(i)}).value();
        oldToNew[size_t(i)] = int(head) + next;
        moved = moved || next != int(i - head);
        next = nextOfKey[size_t(next)];
    }
    if (moved) {
        announceReorder(oldToNew);
        // The old values stay until step 4 compares them; moved, not copied.
        std::vector<qsizetype> newToOld(oldToNew.size());
        for (size_t i = 0; i < oldToNew.size(); ++i)
            newToOld[size_t(oldToNew[i])] = qsizetype(i);
        QList<KQProviderItem> reordered;
        reordered.reserve(m_rows.size());
        std::vector<RowStamp> reorderedStamps;
        reorderedStamps.reserve(m_stamps.size());
        for (qsizetype old : newToOld) {
            reordered.append(std::move(m_rows[old]));
            reorderedStamps.push_back(m_stamps[size_t(old)]);
        }
        m_rows = std::move(reordered);
        m_stamps = std::move(reorderedStamps);
        m_index.clear();
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // 3. The new rows, in runs, top down: each run's place is already its final one.
    for (qsizetype j = 0; j < rows.size();) {
        if (isKept[size_t(j)]) {
            ++j;
            continue;
        }
        const qsizetype first = j;
        while (j < rows.size() && !isKept[size_t(j)])
            ++j;
        beginInsertRows(QModelIndex(), int(first), int(j - 1));
        insertRows(first, rows, first, j - first);
        endInsertRows();
    }

    // 4. Kept rows whose other shown fields changed.
    updateShownContent(rows, shownChanged, head, newEnd);
}

bool SnapshotModel::replaceStretch(const QList<KQProviderItem>& rows, qsizetype head, qsizetype oldEnd, qsizetype newEnd)
{
    // A few rows replaced by a few others, none of them kept: one removal and one insertion
    // at `head`, without moving the rows after them twice. Between the two the gone rows are
    // skipped in place (a gap), not taken out of the list.
    constexpr qsizetype few = 32;
    const qsizetype gone = oldEnd - head;
    const qsizetype added = newEnd - head;
    if (gone <= 0 || added <= 0 || gone > few || added > few)
        return false;
    bool sameShown = true;
    for (qsizetype i = head; i < oldEnd; ++i) {
        for (qsizetype j = head; j < newEnd; ++j) {
            if (sameRowAt(i, rows.at(j), &sameShown))
                return false;
        }
    }
    beginRemoveRows(QModelIndex(), int(head), int(oldEnd - 1));
    m_gaps = {{head, gone}};
    m_hiddenRows = gone;
    m_index.clear();
    endRemoveRows();
    beginInsertRows(QModelIndex(), int(head), int(newEnd - 1));
    const qsizetype reused = qMin(gone, added);
    for (qsizetype k = 0; k < reused; ++k)
        setRow(head + k, rows.at(head + k));
    if (gone > added)
        removeRows(head + added, gone - added);
    else if (added > gone)
        insertRows(head + gone, rows, head + gone, added - gone);
    m_gaps.clear();
    m_hiddenRows = 0;
    endInsertRows();
    return true;
}

void SnapshotModel::updateShownContent(const QList<KQProviderItem>& rows, std::vector<qsizetype>& changed,
                                       qsizetype from, qsizetype to)
{
    Q_ASSERT(rows.size() == m_rows.size());
    for (qsizetype j = from; j < to; ++j) {
        if (!m_stamps[size_t(j)].sharesAllWith(rows.at(j)) && !sameShownContent(m_rows.at(j), rows.at(j)))
            changed.push_back(j);
    }
    if (changed.empty())
        return;
    std::sort(changed.begin(), changed.end());
    for (size_t k = 0; k < changed.size();) {
        const size_t first = k;
        setRow(changed[k], rows.at(changed[k]));
        while (k + 1 < changed.size() && changed[k + 1] == changed[k] + 1) {
            ++k;
            setRow(changed[k], rows.at(changed[k]));
        }
        emit dataChanged(index(int(changed[first]), 0), index(int(changed[k]), m_columnCount - 1));
        ++k;
    }
}

QList<int> SnapshotModel::rowsOf(const QSet<KQProviderItem>& items) const
{
    QList<int> found;
    if (items.isEmpty())
        return found;
    found.reserve(items.size());
    if (m_hiddenRows != 0) {
        // Asked from a handler of apply()'s signals: the rows as the views see them now.
        for (int row = 0; row < rowCount(); ++row) {
            if (items.contains(*item(row)))
                found << row;
        }
        return found;
    }
    if (m_index.empty() && items.size() <= 4) {
        for (const KQProviderItem& item : items) {
            const qsizetype row = m_rows.indexOf(item);
            if (row >= 0)
                found << int(row);
        }
    } else {
        // A set's items lie scattered over its storage, each read once: fetched ahead, the
        // fields compared first, then the identifier's text the hash reads.
        std::vector<const KQProviderItem*> wanted;
        wanted.reserve(size_t(items.size()));
        for (const KQProviderItem& item : items)
            wanted.push_back(&item);
        constexpr size_t ahead = 8;
        const auto fetchFields = [](const KQProviderItem& item) {
            __builtin_prefetch(&item.data->trashed);
            __builtin_prefetch(&item.data->isStarred);
            __builtin_prefetch(&item.itemIdentifier);
            __builtin_prefetch(&item.filename);
            __builtin_prefetch(&item.parentItemIdentifier());
        };
        for (size_t k = 0; k < std::min(2 * ahead, wanted.size()); ++k)
            fetchFields(*wanted[k]);
        for (size_t k = 0; k < wanted.size(); ++k) {
            if (k + 2 * ahead < wanted.size())
                fetchFields(*wanted[k + 2 * ahead]);
            if (k + ahead < wanted.size())
                __builtin_prefetch(wanted[k + ahead]->itemIdentifier.constData());
            const int row = indexedRow(*wanted[k]);
            if (row >= 0)
                found << row;
        }
    }
    if (std::is_sorted(found.begin(), found.end()))
        return found;
    // A set has no order. Many rows are put in order by marking them, in time linear in the
    // rows; a sort of all 10,000 would take a tenth more per row than a sort of 1,000.
    if (found.size() * 16 < m_rows.size()) {
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<char> marked(size_t(m_rows.size()), 0);
    for (const int row : std::as_const(found))
        marked[size_t(row)] = 1;
    found.clear();
    for (size_t row = 0; row < marked.size(); ++row) {
        if (marked[row])
            found << int(row);
    }
    return found;
}

bool SnapshotModel::sameRowAt(qsizetype i, const KQProviderItem& row, bool* sameShown) const
{
    if (m_stamps[size_t(i)].sharesAllWith(row)) {
        *sameShown = true;
        return true;
    }
    const KQProviderItem& old = m_rows.at(i);
    if (!sameRow(old, row))
        return false;
    *sameShown = sameShownContent(old, row);
    return true;
}

void SnapshotModel::setRow(qsizetype i, const KQProviderItem& row)
{
    m_rows[i] = row;
    m_stamps[size_t(i)] = RowStamp::of(row);
    m_index.clear();
}

void SnapshotModel::insertRows(qsizetype at, const QList<KQProviderItem>& rows, qsizetype from, qsizetype count)
{
    m_rows.insert(at, count, rows.at(from));
    m_stamps.insert(m_stamps.begin() + at, size_t(count), RowStamp::of(rows.at(from)));
    for (qsizetype k = 1; k < count; ++k) {
        m_rows[at + k] = rows.at(from + k);
        m_stamps[size_t(at + k)] = RowStamp::of(rows.at(from + k));
    }
    m_index.clear();
}

void SnapshotModel::removeRows(qsizetype at, qsizetype count)
{
    m_rows.remove(at, count);
    m_stamps.erase(m_stamps.begin() + at, m_stamps.begin() + at + count);
    m_index.clear();
}

void SnapshotModel::buildIndex() const
{
    Q_ASSERT(m_hiddenRows == 0);
    size_t capacity = 16;
    while (capacity < 2 * size_t(m_rows.size()))
        capacity *= 2;
    m_index.assign(capacity, 0);
    m_indexSeed = QHashSeed::globalSeed();
    const size_t mask = capacity - 1;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const size_t hash = qHash(m_rows.at(row).itemIdentifier, m_indexSeed);
        const quint64 tag = quint64(hash) >> 32;
        size_t slot = hash & mask;
        bool taken = false;  // an equal row above keeps the place: rows are found by their first copy
        for (; m_index[slot] != 0; slot = (slot + 1) & mask) {
            const int other = int(quint32(m_index[slot])) - 1;
            if ((m_index[slot] >> 32) == tag &&
                ((isStamped() && m_stamps[size_t(other)].sharesKeyWith(m_rows.at(row))) ||
                 m_rows.at(other) == m_rows.at(row))) {
                taken = true;
                break;
            }
        }
        if (!taken)
            m_index[slot] = (tag << 32) | quint64(row + 1);
    }
}

int SnapshotModel::indexedRow(const KQProviderItem& item) const
{
    if (m_index.empty())
        buildIndex();
    const size_t hash = qHash(item.itemIdentifier, m_indexSeed);
    const quint64 tag = quint64(hash) >> 32;
    const size_t mask = m_index.size() - 1;
    for (size_t slot = hash & mask; m_index[slot] != 0; slot = (slot + 1) & mask) {
        if ((m_index[slot] >> 32) != tag)
            continue;
        const int row = int(quint32(m_index[slot])) - 1;
        if ((isStamped() && m_stamps[size_t(row)].sharesKeyWith(item)) || m_rows.at(row) == item)
            return row;
    }
    return -1;
}

bool SnapshotModel::checkConsistency() const
{
    if (m_hiddenRows != 0)
        return false;
    if (!isStamped())
        return m_stamps.empty();
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const RowStamp& stamp = m_stamps[size_t(row)];
        if (!stamp.sharesAllWith(m_rows.at(row)) && !(stamp.flags & unstampedFlag))
            return false;
    }
    return true;
}

void SnapshotModel::reloadRow(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, m_columnCount - 1));
}

const KQProviderItem* SnapshotModel::item(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    qsizetype at = row;
    for (const auto& [start, size] : m_gaps) {
        if (start > at)
            break;
        at += size;
    }
    return &m_rows.at(at);
}

const KQProviderItem* SnapshotModel::item(const QModelIndex& index)
{
    const auto* model = qobject_cast<const SnapshotModel*>(index.model());
    return model ? model->item(index.row()) : nullptr;
}

int SnapshotModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size() - m_hiddenRows);
}

int SnapshotModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

QVariant SnapshotModel::data(const QModelIndex& index, int role) const
{
    const KQProviderItem* row = index.isValid() ? item(index.row()) : nullptr;
    if (!row || index.column() >= m_columnCount)
        return {};
    if (role == ItemRole)
        return QVariant::fromValue(*row);
    return cellData(*row, index.column(), role);
}

QVariant SnapshotModel::cellData(const KQProviderItem& item, int, int role) const
{
    return role == Qt::DisplayRole ? QVariant(item.filenameNoExt) : QVariant();
}
