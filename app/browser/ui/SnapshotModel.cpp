#include "app/browser/ui/SnapshotModel.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <vector>

// The identifier alone: equal rows share it, and hashing it reads one string of the row, not
// three, which at 10,000 rows is most of a lookup. Rows of one item in several states meet
// in one bucket and are told apart by equality. Pointing at the rows, the lookups copy none.
size_t qHash(const SnapshotModel::RowKey& key, size_t seed) noexcept
{
    return qHash(key.item->itemIdentifier, seed);
}

bool SnapshotModel::RowKey::operator==(const RowKey& other) const
{
    return item->sharesKeyWith(*other.item) || *item == *other.item;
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
    return a.data.size == b.data.size && a.data.isShared == b.data.isShared &&
           sameDate(a.data.modifiedTime, b.data.modifiedTime) && sameDate(a.data.lastOpened, b.data.lastOpened) &&
           sameText(a.data.mimeType, b.data.mimeType) &&
           sameText(a.data.shortcut_targetMimeType, b.data.shortcut_targetMimeType) &&
           a.data.capabilities == b.data.capabilities;
}

}  // namespace

SnapshotModel::SnapshotModel(int columnCount, QObject* parent) : QAbstractTableModel(parent), m_columnCount(columnCount)
{
}

void SnapshotModel::apply(const QList<KQProviderItem>& rows)
{
    // 0. A listing that changed a few rows (one renamed, starred or transferring) differs in a
    // stretch between equal rows at both ends; those stay where they are, and only the stretch
    // between them is hashed below. The n-th copy of a key still matches the n-th copy: the
    // ends hold as many copies in both snapshots. Their other shown fields are compared on the
    // same walk, while the rows are at hand: at 10,000 rows reading them is most of the cost.
    std::vector<qsizetype> shownChanged;
    const qsizetype common = qMin(m_rows.size(), rows.size());
    qsizetype head = 0;
    while (head < common && sameRow(m_rows.at(head), rows.at(head))) {
        if (!sameShownContent(m_rows.at(head), rows.at(head)))
            shownChanged.push_back(head);
        ++head;
    }
    qsizetype tail = 0;
    while (tail < common - head && sameRow(m_rows.at(m_rows.size() - 1 - tail), rows.at(rows.size() - 1 - tail))) {
        if (!sameShownContent(m_rows.at(m_rows.size() - 1 - tail), rows.at(rows.size() - 1 - tail)))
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
        m_rows.remove(first, last - first + 1);
        m_rowIndex.clear();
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
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from)
            to << createIndex(oldToNew[size_t(index.row())], index.column());
        changePersistentIndexList(from, to);
        // The old values stay until step 4 compares them; moved, not copied.
        std::vector<qsizetype> newToOld(oldToNew.size());
        for (size_t i = 0; i < oldToNew.size(); ++i)
            newToOld[size_t(oldToNew[i])] = qsizetype(i);
        QList<KQProviderItem> reordered;
        reordered.reserve(m_rows.size());
        for (qsizetype old : newToOld)
            reordered.append(std::move(m_rows[old]));
        m_rows = std::move(reordered);
        m_rowIndex.clear();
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
        m_rows.insert(first, j - first, rows.at(first));
        for (qsizetype k = first + 1; k < j; ++k)
            m_rows[k] = rows.at(k);
        m_rowIndex.clear();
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
    for (qsizetype i = head; i < oldEnd; ++i) {
        for (qsizetype j = head; j < newEnd; ++j) {
            if (sameRow(m_rows.at(i), rows.at(j)))
                return false;
        }
    }
    beginRemoveRows(QModelIndex(), int(head), int(oldEnd - 1));
    m_gapStart = head;
    m_gapSize = gone;
    m_rowIndex.clear();
    endRemoveRows();
    beginInsertRows(QModelIndex(), int(head), int(newEnd - 1));
    const qsizetype reused = qMin(gone, added);
    for (qsizetype k = 0; k < reused; ++k)
        m_rows[head + k] = rows.at(head + k);
    if (gone > added) {
        m_rows.remove(head + added, gone - added);
    } else if (added > gone) {
        m_rows.insert(head + gone, added - gone, rows.at(head + gone));
        for (qsizetype k = gone + 1; k < added; ++k)
            m_rows[head + k] = rows.at(head + k);
    }
    m_gapStart = 0;
    m_gapSize = 0;
    m_rowIndex.clear();
    endInsertRows();
    return true;
}

QList<int> SnapshotModel::rowsOf(const QList<KQProviderItem>& rows, const QSet<KQProviderItem>& items)
{
    QList<int> found;
    found.reserve(items.size());
    if (items.size() <= 4) {
        for (const KQProviderItem& item : items) {
            const qsizetype row = rows.indexOf(item);
            if (row >= 0)
                found << int(row);
        }
        return found;
    }
    QHash<RowKey, int> index;
    index.reserve(rows.size());
    for (qsizetype row = rows.size() - 1; row >= 0; --row)
        index.insert(RowKey{&rows.at(row)}, int(row));
    for (const KQProviderItem& item : items) {
        const auto it = index.constFind(RowKey{&item});
        if (it != index.cend())
            found << it.value();
    }
    return found;
}

void SnapshotModel::updateShownContent(const QList<KQProviderItem>& rows, std::vector<qsizetype>& changed,
                                       qsizetype from, qsizetype to)
{
    Q_ASSERT(rows.size() == m_rows.size());
    for (qsizetype j = from; j < to; ++j) {
        if (!sameShownContent(m_rows.at(j), rows.at(j)))
            changed.push_back(j);
    }
    if (changed.empty())
        return;
    std::sort(changed.begin(), changed.end());
    for (size_t k = 0; k < changed.size();) {
        const size_t first = k;
        m_rows[changed[k]] = rows.at(changed[k]);
        while (k + 1 < changed.size() && changed[k + 1] == changed[k] + 1) {
            ++k;
            m_rows[changed[k]] = rows.at(changed[k]);
        }
        m_rowIndex.clear();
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
    if (m_gapSize != 0) {
        // Asked from a handler of apply()'s signals: the rows as the views see them now.
        for (int row = 0; row < rowCount(); ++row) {
            if (items.contains(*item(row)))
                found << row;
        }
        return found;
    }
    if (m_rowIndex.isEmpty() && items.size() <= 4) {
        for (const KQProviderItem& item : items) {
            const qsizetype row = m_rows.indexOf(item);
            if (row >= 0)
                found << int(row);
        }
    } else {
        if (m_rowIndex.isEmpty()) {
            m_rowIndex.reserve(m_rows.size());
            for (qsizetype row = m_rows.size() - 1; row >= 0; --row)
                m_rowIndex.insert(RowKey{&m_rows.at(row)}, int(row));
        }
        for (const KQProviderItem& item : items) {
            const auto it = m_rowIndex.constFind(RowKey{&item});
            if (it != m_rowIndex.cend())
                found << it.value();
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

void SnapshotModel::reloadRow(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, m_columnCount - 1));
}

const KQProviderItem* SnapshotModel::item(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return &m_rows.at(row < m_gapStart ? row : row + m_gapSize);
}

const KQProviderItem* SnapshotModel::item(const QModelIndex& index)
{
    const auto* model = qobject_cast<const SnapshotModel*>(index.model());
    return model ? model->item(index.row()) : nullptr;
}

int SnapshotModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size() - m_gapSize);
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
