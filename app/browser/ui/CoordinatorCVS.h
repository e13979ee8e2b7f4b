#pragma once
// Feeds the icon view's grid from the page model and the user's actions back to the
// application model: applies each sorted listing as a snapshot, keeps the grid's selection
// and the page model's in step (without echoing a change back to where it came from), opens,
// renames, trashes and previews, and answers drag and drop through its own DragDropCommon.
// What depends on the view in front (an outside selection, a new folder, a change of view
// type) it does only while the icons are shown. Owned by the icon view, which keeps the grid;
// the grid and its cell reach it through pointers that go null with it.

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/ui/Cell.h"
#include "app/browser/ui/DragDropCommon.h"
#include "app/browser/ui/KQCVTVDelegate.h"
#include "app/browser/ui/KQDataSource.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/PendingNameEdit.h"
#include "app/browser/ui/SnapshotModel.h"
#include "datalayer/KQProviderItem.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

class CoordinatorCVS : public QObject, public KQCVTVDelegate, public KQDataSource {
    Q_OBJECT

public:
    explicit CoordinatorCVS(CollectionViewPageModel* collectionViewPageModel, QObject* parent = nullptr);
    ~CoordinatorCVS() override;

    // Once, with the grid the coordinator serves: cell, delegates, first snapshot, subscriptions.
    void configureCollectionView(KQNSCollectionView* collectionView);

    CollectionViewPageModel* collectionViewPageModel() const { return m_collectionViewPageModel; }
    KQNSCollectionView* collectionView() const { return m_collectionView; }
    SnapshotModel* dataSource() const { return m_dataSource.get(); }
    Cell* cell() const { return m_cell; }
    DragDropCommon* draganddropCommon() { return &m_draganddropCommon; }

    // An item to scroll to the centre after the next listing (a new folder).
    std::optional<QString> scrollToItemAfterReload;
    // True while the coordinator itself selects items, so the grid does not write them back.
    bool isDelegateOff = false;
    // True while a drag of our own items is over the grid: the cell marks the drop target;
    // false for drags from outside, whose folder the "KQTableRowChangeHighlight" names.
    bool isDraggingDestinationFeedbackStyleActive = true;
    // The items selected when a rename was committed, selected again after the listing that
    // follows it (the renamed item is a new row by then).
    QStringList selectedIdentifiers;

    // Fills the right-click menu; given the Trash's identifier for the Trash. An empty menu
    // does not open.
    using ContextMenuHook = std::function<void(QMenu& menu, const std::optional<QString>& itemIdentifier)>;
    void setContextMenuHook(ContextMenuHook hook) { m_contextMenuHook = std::move(hook); }

    // Grid events.
    void openDoubleClickedItem(int row);
    // The selection rules of a right click at `viewportPos` (none: from the keyboard);
    // answers the identifier the menu is filled for.
    std::optional<QString> menuWillOpen(const std::optional<QPoint>& viewportPos);
    void syncSelectionToPageModel();

    // Notifications.
    void newFolderCreated(const platform::Notification& notification);
    // The selection New Folder makes a moment later: the name typed meanwhile goes to its editor.
    void newFolderSelected(const QSet<KQProviderItem>& items);
    // Opens the name editor of the new folder once it is selected and listed.
    void openPendingNameEdit();
    void forceReloadTrashItem();
    void viewTypeIsChanging();

    void scrollToItem(const QString& identifier);
    // Rows of `items` in the grid (first equal row each), ascending; others skipped. The grid
    // shows `sortedItems` once their listing is applied.
    QList<int> indexPaths(const QSet<KQProviderItem>& items) const;
    // Called as a rename is sent.
    void renameItem(const QString& identifier, const QString& newName);

    void quickLookSelection() override;
    void openSelection() override;
    void goBack() override;
    void trashSelection() override;

    const KQProviderItem* item(int index) const override;
    void setDestinationFeedbackActive(bool active) override;
    void setFocusRingVisible(bool visible) override;

    // True unless the toolbar's view type is the list's.
    static bool isShown();

    // The delay before the grid takes the focus on a change of view type.
    static constexpr int focusDelayMs = 50;

private:
    void bindPageModel();
    void applySnapshot(bool animatingDifferences);
    void showContextMenu(const std::optional<QPoint>& viewportPos, const QPoint& globalPos);
    // Replaces the grid's selection; `writeBack` lets the grid tell the page model.
    void selectRows(const QList<int>& rows, bool writeBack = false);
    QList<int> selectedRows() const;
    // Scrolls so the items of `rows` are centred vertically, as far as the grid allows.
    void centreRows(const QList<int>& rows);
    std::optional<KQProviderItem> firstSelectedItem() const;
    void updateTransferringRows();
    void noteInsertedRows(int first, int last);

    QPointer<CollectionViewPageModel> m_collectionViewPageModel;
    std::unique_ptr<SnapshotModel> m_dataSource;
    // True while the grid is behind and its items are not the page's.
    bool m_isStale = false;
    DragDropCommon m_draganddropCommon;
    QPointer<KQNSCollectionView> m_collectionView;
    // A new folder's name typed before the folder is selected.
    PendingNameEdit m_pendingNameEdit;
    QPointer<Cell> m_cell;
    ContextMenuHook m_contextMenuHook;
    QList<platform::NotificationCenter::Token> m_observers;
    // The rows shown with a transfer bar; those of removed rows go invalid and are dropped.
    QList<QPersistentModelIndex> m_transferringRows;
    bool m_transferringRowsChanged = false;
};
