#pragma once
// The page model of the current folder: the rows a listing delivered, the same rows in one of
// five display orders (kept across launches under "sortingType"), and the selection, whose
// bursts settle 0.02 s after the last change. Owns the status line's, the inspector's and the
// copy-and-paste models. Owned by PageContainerModel; the account coordinator writes the rows,
// the icon and list views read them and follow the three signals. Main thread only; the
// sorting itself runs on a worker, and only the newest sort asked for lands.

#include "datalayer/KQProviderItem.h"
#include "platform/ObservableModel.h"

#include <QList>
#include <QSet>
#include <atomic>
#include <memory>
#include <vector>

class CollectionViewPageSteps;
class CopyPasteModel;
class FileDetailPageModel;
class QTimer;
class StatusBarModel;

class CollectionViewPageModel : public platform::ObservableModel {
    Q_OBJECT

public:
    // The orders, numbered as the sort controls list them.
    enum SortingType { byName = 0, byDateLastOpened = 1, byDateModified = 2, byKind = 3, byStarred = 4 };
    static constexpr int sortingTypeCount = 5;

    explicit CollectionViewPageModel(QObject* parent = nullptr);
    ~CollectionViewPageModel() override;

    // Installed by the application model, which outlives this model; may be null.
    void setSteps(CollectionViewPageSteps* steps) { m_steps = steps; }
    CollectionViewPageSteps* steps() const { return m_steps; }

    StatusBarModel* statusBarModel() const { return m_statusBarModel.get(); }
    FileDetailPageModel* fileDetailPageModel() const { return m_fileDetailPageModel.get(); }
    CopyPasteModel* copyPasteModel() const { return m_copyPasteModel.get(); }

    // False while a newly entered folder is being listed, true once a listing was shown;
    // travels with every sorted list.
    bool isSoftReload = false;
    // Drawn while a drag targets the page; the views set it and announce this model.
    bool isFocusRingVisible = false;

    // The folder's rows as the coordinator gave them, never reordered here.
    QList<KQProviderItem> items;
    // What the views show: each row of `items` once, sorted, after the Trash and Shared With
    // Me rows at the root of My Drive.
    QList<KQProviderItem> sortedItems;

    int sortingType() const { return m_sortingType; }
    // Re-sorts, announces and stores the order even when it is the current one. Values
    // outside 0 to 4 are ignored.
    void setSortingType(int type);

    // Queues a sort of `items` for the next main-thread turn with the current isSoftReload.
    // The sort runs on a worker; `sortedItems` and the signals follow when it lands, unless
    // a newer sort was asked for meanwhile.
    void reloadSortedItems();
    // True from the queueing of a sort until its result (or a newer one's) has landed.
    bool isSorting() const { return m_queuedSorts > 0 || m_sortRunning; }

    // While sourceItemsDidChange is sent: the rows shown before this sort, and for each row
    // of `sortedItems` its row among them or -1, so a view that still shows them need not
    // compare rows. Empty at other times.
    const QList<KQProviderItem>& previousSortedItems() const { return m_previousSorted; }
    const std::vector<int>& previousRowOfSorted() const { return m_previousRowOf; }
    // Also while it is sent: whether those rows are copies of their old values, as when the
    // same listing was sorted in another order.
    bool keptSortedItemsUnchanged() const { return m_keptSortedUnchanged; }

    QSet<KQProviderItem> selectedItems() const { return m_selectedItems; }
    // Drops the Trash and Shared With Me rows; an unchanged selection does nothing. The
    // inspector hears every change, the rest once the burst has settled. The views are told
    // separately, through selectedItemsDidChangeExternally, when the change did not come
    // from them.
    void setSelectedItems(const QSet<KQProviderItem>& selection);

    // How long a burst of selection changes must pause before it settles.
    int selectionSettleDelayMs = 20;
    bool isSelectionTimerActive() const;

    // True when `sortedItems` holds each row of `items` once, in the current order, after the
    // pseudo rows when the last sort ran at the root, and the selection holds no pseudo row.
    bool checkConsistency() const;

signals:
    void selectedItemsDidChangeExternally(const QSet<KQProviderItem>& items);
    void sourceItemsDidChange(const QList<KQProviderItem>& items, bool isSoftReload);
    void sortTypeDidChange(int sortingType);

private:
    void selectedItemsDidChange(const QSet<KQProviderItem>& old);
    void restartSelectionTimer();
    void selectionDidSettle();
    struct SortResult;
    void sortItems(bool softReload, quint64 generation);
    void sortDidFinish(SortResult& result);

    CollectionViewPageSteps* m_steps = nullptr;
    std::unique_ptr<StatusBarModel> m_statusBarModel;
    std::unique_ptr<FileDetailPageModel> m_fileDetailPageModel;
    std::unique_ptr<CopyPasteModel> m_copyPasteModel;
    QTimer* m_selectionTimer = nullptr;
    int m_sortingType = byName;
    bool m_sortedAtRoot = false;
    // Bumped by every sort asked for; a queued sort or a worker whose number is no longer the
    // latest gives up.
    std::shared_ptr<std::atomic<quint64>> m_sortGeneration = std::make_shared<std::atomic<quint64>>(0);
    int m_queuedSorts = 0;
    bool m_sortRunning = false;
    QList<KQProviderItem> m_previousSorted;
    std::vector<int> m_previousRowOf;
    bool m_keptSortedUnchanged = false;
    // The listing and the rows of the sort last applied, to tell a sort of the very same
    // listing, which only reorders copies of the rows shown.
    QList<KQProviderItem> m_sortedListing;
    QList<KQProviderItem> m_landedSorted;
    QSet<KQProviderItem> m_selectedItems;
};
