#pragma once
// A table model fed whole snapshots of rows, for the browser's list and icon views. A row is
// keyed by KQProviderItem's equality and hash, so a renamed, trashed, starred or transferring
// item is a new row, not an edit of the old one. apply() turns one snapshot into the next the
// way a view can follow without losing its state: gone rows are removed in runs, kept rows
// reordered with layoutChanged (persistent indexes, and with them the selection, the current
// row and an open editor, move along), new rows inserted in runs. It never resets, which
// would close an editor and lose the current row and the scroll position; a snapshot that
// keeps no row, or whose changes lie in many runs (a search over a folder of 100,000), has
// every old row removed and every new one inserted in one step each. Once applied, the
// model shares the snapshot's list: no copy of the rows. Main thread only.

#include "app/browser/ui/SectionItem.h"
#include "datalayer/KQProviderItem.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>

#include <vector>

class SnapshotModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The row's KQProviderItem, for every column.
    static constexpr int ItemRole = Qt::UserRole + 1;
    // Every snapshot has this one section.
    static constexpr SectionItem snapshotSection = SectionItem::main;

    explicit SnapshotModel(int columnCount, QObject* parent = nullptr);

    // Makes `rows` the model's rows, in their order. Rows equal to each other are kept apart:
    // the n-th copy in the new snapshot matches the n-th copy in the old one.
    void apply(const QList<KQProviderItem>& rows);
    // The same, told where each new row stood: `previousRowOf[j]` is the row of `previous`
    // that `rows[j]` is (equal by key), or -1. Used only while the model shows `previous`
    // itself (the very list it was last given), so no row need be compared or hashed.
    // With `keptRowsUnchanged`, the rows that stood before are copies of their old values.
    void apply(const QList<KQProviderItem>& rows, const QList<KQProviderItem>& previous,
               const std::vector<int>& previousRowOf, bool keptRowsUnchanged);

    // Not while apply() is sending its signals: item() and the model's own calls are.
    const QList<KQProviderItem>& rows() const
    {
        Q_ASSERT(m_hiddenRows == 0);
        return m_rows;
    }
    // Asks the views to draw the row again, for what it shows from outside its item.
    void reloadRow(int row);
    // Null outside the rows.
    const KQProviderItem* item(int row) const;
    // For each of `items`, the index of the first equal row; items not there are skipped.
    // Ascending, with one hash of the rows kept until they change: restoring a selection of
    // n rows costs n lookups, not a pass over every row.
    QList<int> rowsOf(const QSet<KQProviderItem>& items) const;
    // The row of `index` when it belongs to a snapshot model, else null.
    static const KQProviderItem* item(const QModelIndex& index);
    // False when the model's record of its rows no longer describes them.
    bool checkConsistency() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    // What a cell shows for `role` besides ItemRole; the name in every column by default.
    virtual QVariant cellData(const KQProviderItem& item, int column, int role) const;

private:
    // A row compared and hashed as the row it points at.
    struct RowKey {
        const KQProviderItem* item;
        bool operator==(const RowKey& other) const;
    };
    friend size_t qHash(const RowKey& key, size_t seed) noexcept;

    // What apply() and rowsOf() compare of a row, read off it: the data pointers and sizes
    // of its strings, the words of its dates and map, its flags. A row that shows the same
    // words holds the same values, so most rows are compared by these words, kept beside the
    // rows, instead of by reading the rows themselves (464 bytes each, at 10,000 rows the
    // cost of a listing that changed one). The rows hold their data alive, so a stamp's
    // pointers stay theirs while the stamp is kept with its row. Words that differ decide
    // nothing: the rows are compared then.
    struct RowStamp {
        static RowStamp of(const KQProviderItem& row);
        // Equal by the key (KQProviderItem's equality).
        bool sharesKeyWith(const KQProviderItem& row) const;
        // Equal by the key and by everything else a cell shows.
        bool sharesAllWith(const KQProviderItem& row) const;

        const void* identifier;
        const void* name;
        const void* parent;
        const void* mimeType;
        const void* targetMimeType;
        const void* capabilities;
        qint64 size;
        quint64 modified;
        quint64 lastOpened;
        quint32 identifierSize;
        quint32 nameSize;
        quint32 parentSize;
        quint32 mimeTypeSize;
        quint32 targetMimeTypeSize;
        quint8 flags;
    };

    // The hinted apply() when the change is a reorder, or one that keeps no row or lies in
    // many runs; false, changing nothing, otherwise.
    bool applyMoves(const QList<KQProviderItem>& rows, const std::vector<int>& previousRowOf, bool keptRowsUnchanged);
    // The hinted apply() of a change in a few runs: gone rows out, kept rows reordered, new
    // rows in, each run at once, without comparing or copying rows.
    void applyRuns(const QList<KQProviderItem>& rows, const std::vector<int>& previousRowOf,
                   const std::vector<int>& newRowOf, bool keptRowsUnchanged);
    // apply() by comparing and hashing the rows.
    void applyByKeys(const QList<KQProviderItem>& rows);
    // Starts a reorder: the views' persistent indexes follow row r to newRowOf[r]. The caller
    // moves the rows and emits layoutChanged.
    void announceReorder(const std::vector<int>& newRowOf);
    // Every row out, then every row of `rows` in.
    void replaceAll(const QList<KQProviderItem>& rows);
    // The stamps are made when rows are first compared, not when they arrive: a listing of
    // 100,000 rows shown whole, or reordered, needs none.
    bool isStamped() const { return m_stamps.size() == size_t(m_rows.size()); }
    void stampRows();
    // Takes `rows`' list in place of an equal one of the model's own, so the two share it.
    void adopt(const QList<KQProviderItem>& rows);
    // Replaces rows [head, oldEnd) by `rows`' [head, newEnd) when that stretch is short and
    // keeps none of them; false, changing nothing, otherwise.
    bool replaceStretch(const QList<KQProviderItem>& rows, qsizetype head, qsizetype oldEnd, qsizetype newEnd);
    // Takes the new value of the rows at `changed` and of those in [from, to) whose shown
    // fields differ, and redraws them in runs.
    void updateShownContent(const QList<KQProviderItem>& rows, std::vector<qsizetype>& changed, qsizetype from,
                            qsizetype to);
    // Whether old row `i` and `row` are one row, and whether it shows the same.
    bool sameRowAt(qsizetype i, const KQProviderItem& row, bool* sameShown) const;
    // The rows and their stamps changed together.
    void setRow(qsizetype i, const KQProviderItem& row);
    void insertRows(qsizetype at, const QList<KQProviderItem>& rows, qsizetype from, qsizetype count);
    void removeRows(qsizetype at, qsizetype count);
    // The first row equal to `item`, or -1, through m_index.
    int indexedRow(const KQProviderItem& item) const;
    void buildIndex() const;

    int m_columnCount;
    QList<KQProviderItem> m_rows;
    std::vector<RowStamp> m_stamps;  // one per row of m_rows, gap included, or none yet
    // Runs of m_rows the views do not see yet (removed but not yet replaced, or not yet
    // inserted), as (start, size) in m_rows, ascending; only while apply() sends its signals.
    std::vector<std::pair<qsizetype, qsizetype>> m_gaps;
    qsizetype m_hiddenRows = 0;
    // The rows by the hash of their identifier, open addressing: each slot holds the hash's
    // upper half and the row + 1 (0: empty), so a probe reads no row. Built on first use and
    // dropped whenever m_rows changes.
    mutable std::vector<quint64> m_index;
    mutable size_t m_indexSeed = 0;
};
