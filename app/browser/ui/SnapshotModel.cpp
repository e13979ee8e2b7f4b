#include "app/browser/ui/SnapshotModel.h"

#include <QHash>

#include <vector>

namespace {

// A row compared and hashed as the row it points at, so the lookups below copy no rows.
struct RowKey {
    const KQProviderItem* item;
    bool operator==(const RowKey& other) const { return *item == *other.item; }
};

// The identifier alone: equal rows share it, and hashing it reads one string of the row, not
// three, which at 10,000 rows is most of a lookup. Rows of one item in several states meet
// in one bucket and are told apart by equality.
size_t qHash(const RowKey& key, size_t seed = 0) noexcept
{
    return qHash(key.item->itemIdentifier, seed);
}

// What a row shows beyond the fields its key covers; a kept row whose shown fields moved on
// takes the new value and is redrawn.
bool sameShownContent(const KQProviderItem& a, const KQProviderItem& b)
{
    return a.data.modifiedTime == b.data.modifiedTime && a.data.lastOpened == b.data.lastOpened &&
           a.data.isShared == b.data.isShared && a.data.mimeType == b.data.mimeType &&
           a.data.shortcut_targetMimeType == b.data.shortcut_targetMimeType &&
           a.data.capabilities == b.data.capabilities && a.data.size == b.data.size;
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
    // ends hold as many copies in both snapshots.
    const qsizetype common = qMin(m_rows.size(), rows.size());
    qsizetype head = 0;
    while (head < common && m_rows.at(head) == rows.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && m_rows.at(m_rows.size() - 1 - tail) == rows.at(rows.size() - 1 - tail))
        ++tail;
    const qsizetype newEnd = rows.size() - tail;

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
        endInsertRows();
    }

    // 4. Kept rows whose other shown fields changed.
    updateKeptRows(rows);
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

void SnapshotModel::updateKeptRows(const QList<KQProviderItem>& rows)
{
    Q_ASSERT(rows.size() == m_rows.size());
    for (qsizetype j = 0; j < rows.size();) {
        if (sameShownContent(m_rows.at(j), rows.at(j))) {
            ++j;
            continue;
        }
        const qsizetype first = j;
        while (j < rows.size() && !sameShownContent(m_rows.at(j), rows.at(j))) {
            m_rows[j] = rows.at(j);
            ++j;
        }
        emit dataChanged(index(int(first), 0), index(int(j - 1), m_columnCount - 1));
    }
}

void SnapshotModel::reloadRow(int row)
{
    if (row >= 0 && row < m_rows.size())
        emit dataChanged(index(row, 0), index(row, m_columnCount - 1));
}

const KQProviderItem* SnapshotModel::item(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

const KQProviderItem* SnapshotModel::item(const QModelIndex& index)
{
    const auto* model = qobject_cast<const SnapshotModel*>(index.model());
    return model ? model->item(index.row()) : nullptr;
}

int SnapshotModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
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
