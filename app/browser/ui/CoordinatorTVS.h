#pragma once
// Feeds the list's table from the page model and the user's actions back to the application
// model: applies each sorted listing as a snapshot, keeps the table's selection and the page
// model's in step (without echoing a change back to where it came from), bolds the sort
// column's header, opens, renames, trashes and previews. Owned by the list view, which keeps
// the table; the table and its cells reach it through pointers that go null with it.

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/ui/KQCVTVDelegate.h"
#include "app/browser/ui/KQDataSource.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/PendingNameEdit.h"
#include "app/browser/ui/TextFieldTableViewDelegate.h"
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

class ColumnTextCellView;
class FirstColumnCellView;
class KQTableViewDiffableDataSource;
class QMenu;

class CoordinatorTVS : public QObject,
                       public KQCVTVDelegate,
                       public TextFieldTableViewDelegate,
                       public KQDataSource {
    Q_OBJECT

public:
    explicit CoordinatorTVS(CollectionViewPageModel* collectionViewPageModel, QObject* parent = nullptr);
    ~CoordinatorTVS() override;

    // Once, with the table the coordinator serves: delegates, first snapshot, subscriptions.
    void configureTableView(KQNSTableView* tableView);

    CollectionViewPageModel* collectionViewPageModel() const { return m_collectionViewPageModel; }
    KQNSTableView* tableView() const { return m_tableView; }
    KQTableViewDiffableDataSource* dataSource() const { return m_dataSource.get(); }
    FirstColumnCellView* nameCells() const { return m_nameCells; }

    // A row to bring into view after the next listing (a new folder).
    std::optional<QString> scrollToItemAfterReload;
    // True while the coordinator itself selects rows, so the table does not write them back.
    bool isDelegateOff = false;
    // The rows selected when a rename was committed, selected again after the listing that
    // follows it (the renamed row is a new row by then).
    QStringList selectedIdentifiers;

    // Fills the right-click menu; given the Trash's identifier for the Trash row. An empty
    // menu does not open.
    using ContextMenuHook = std::function<void(QMenu& menu, const std::optional<QString>& itemIdentifier)>;
    void setContextMenuHook(ContextMenuHook hook) { m_contextMenuHook = std::move(hook); }

    // Table events.
    void doubleClick(int row);
    // The selection rules of a right click at `viewportPos`; answers the identifier the
    // menu is filled for.
    std::optional<QString> menuWillOpen(const QPoint& viewportPos);
    void tableViewSelectionDidChange();

    // Notifications.
    void newFolderCreated(const platform::Notification& notification);
    // The selection New Folder makes a moment later: the name typed meanwhile goes to its editor.
    void newFolderSelected(const QSet<KQProviderItem>& items);
    // Opens the name editor of the new folder once it is selected and listed.
    void openPendingNameEdit();
    void forceReloadTrashItem();
    void viewTypeIsChanging();

    void scrollToItem(const QString& identifier);
    void updateColumnHeaders(int sortingType);
    // Called by the name field as a rename is committed.
    void rememberSelectionForRename();

    void quickLookSelection() override;
    void openSelection() override;
    void goBack() override;
    void trashSelection() override;

    void renameItem(const QString& identifier, const QString& newName) override;
    QPixmap draggingImageComponents(const QString& identifier) const override;

    // Drag and drop's view of the rows and of the drop feedback.
    const KQProviderItem* item(int index) const override;
    void setDestinationFeedbackActive(bool active) override;
    void setFocusRingVisible(bool visible) override;

    // The delay before the table takes the focus on a change of view type.
    static constexpr int focusDelayMs = 50;

private:
    void bindPageModel();
    void applySnapshot();
    void showContextMenu(const QPoint& viewportPos, const QPoint& globalPos);
    void selectRowsOfSelectedItems();
    // Replaces the table's selection; `writeBack` lets the table tell the page model.
    void selectRows(const QList<int>& rows, bool writeBack = false);
    // Rows of `items` in the table (first equal row each), ascending; others skipped.
    QList<int> rows(const QSet<KQProviderItem>& items) const;
    QList<KQProviderItem> items(const QList<int>& rows) const;
    QList<int> selectedRows() const;
    // The first selected row's item in display order.
    std::optional<KQProviderItem> firstSelectedItem() const;
    void updateTransferringRows();
    // While the toolbar's view type is the list's.
    bool isShown() const;

    QPointer<CollectionViewPageModel> m_collectionViewPageModel;
    std::unique_ptr<KQTableViewDiffableDataSource> m_dataSource;
    // True while the table is behind and its rows are not the page's.
    bool m_isStale = false;
    QPointer<KQNSTableView> m_tableView;
    // A new folder's name typed before the folder is selected.
    PendingNameEdit m_pendingNameEdit;
    FirstColumnCellView* m_nameCells = nullptr;
    ColumnTextCellView* m_textCells = nullptr;
    ContextMenuHook m_contextMenuHook;
    QList<platform::NotificationCenter::Token> m_observers;
};
