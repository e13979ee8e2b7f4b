#pragma once
// The page model of the current folder: the rows a listing delivered, the same rows in one of
// five display orders (kept across launches under "sortingType"), and the selection, whose
// bursts settle 0.02 s after the last change. Owns the status line's, the inspector's and the
// copy-and-paste models. Owned by PageContainerModel; the account coordinator writes the rows,
// the icon and list views read them and follow the three signals. Main thread only.

#include "datalayer/KQProviderItem.h"
#include "platform/ObservableModel.h"

#include <QList>
#include <QSet>
#include <memory>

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
    void reloadSortedItems();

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
    void sortItems(bool softReload);

    CollectionViewPageSteps* m_steps = nullptr;
    std::unique_ptr<StatusBarModel> m_statusBarModel;
    std::unique_ptr<FileDetailPageModel> m_fileDetailPageModel;
    std::unique_ptr<CopyPasteModel> m_copyPasteModel;
    QTimer* m_selectionTimer = nullptr;
    int m_sortingType = byName;
    bool m_sortedAtRoot = false;
    QSet<KQProviderItem> m_selectedItems;
};
