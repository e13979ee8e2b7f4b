#include "app/browser/ui/CoordinatorCVS.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/ui/Cell.h"
#include "app/browser/ui/CoordinatorCommon.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/chrome/ToolbarModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/AppStrings.h"

#include <QItemSelection>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// The grid's items: a name is editable where the cell allows a rename.
class CollectionViewDataSource final : public SnapshotModel {
public:
    explicit CollectionViewDataSource(QObject* parent = nullptr) : SnapshotModel(1, parent) {}

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = SnapshotModel::flags(index);
        const KQProviderItem* row = index.isValid() ? item(index.row()) : nullptr;
        if (!row)
            return flags;
        flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        if (Cell::canRename(*row))
            flags |= Qt::ItemIsEditable;
        return flags;
    }
};

}  // namespace

CoordinatorCVS::CoordinatorCVS(CollectionViewPageModel* collectionViewPageModel, QObject* parent)
    : QObject(parent), m_collectionViewPageModel(collectionViewPageModel),
      m_dataSource(std::make_unique<CollectionViewDataSource>())
{
    m_observers = CoordinatorCommon::observePageNotifications(
        this, [this](const platform::Notification& notification) { newFolderCreated(notification); },
        [this] { forceReloadTrashItem(); }, [this] { viewTypeIsChanging(); });
}

CoordinatorCVS::~CoordinatorCVS()
{
    CoordinatorCommon::removeObservers(m_observers);
    m_draganddropCommon.dataSourceDelegate = nullptr;
    if (m_cell) {
        m_cell->isDraggingDestinationFeedbackStyleActive = nullptr;
        m_cell->renameAction = nullptr;
    }
    if (m_collectionView) {
        m_collectionView->setDraganddropCommon(nullptr);
        m_collectionView->setViewDelegate(nullptr);
        m_collectionView->doubleClickAction = nullptr;
        m_collectionView->contextMenuAction = nullptr;
        m_collectionView->setModel(nullptr);
    }
}

void CoordinatorCVS::configureCollectionView(KQNSCollectionView* collectionView)
{
    m_collectionView = collectionView;
    m_cell = new Cell(collectionView);
    m_cell->isDraggingDestinationFeedbackStyleActive = [this] { return isDraggingDestinationFeedbackStyleActive; };
    m_cell->renameAction = [this](const QString& identifier, const QString& newName) {
        renameItem(identifier, newName);
    };
    collectionView->setModel(m_dataSource.get());
    collectionView->setCell(m_cell);
    m_draganddropCommon.dataSourceDelegate = this;
    collectionView->setDraganddropCommon(&m_draganddropCommon);
    collectionView->setViewDelegate(this);
    collectionView->doubleClickAction = [this](int row) { openDoubleClickedItem(row); };
    collectionView->contextMenuAction = [this](const std::optional<QPoint>& at, const QPoint& global) {
        showContextMenu(at, global);
    };
    connect(collectionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CoordinatorCVS::syncSelectionToPageModel);
    // Transfer flags are part of a row's key: a row starts or ends a transfer only by being
    // removed and inserted, and the kept rows' indexes follow them. So only inserted rows are
    // read, not every row of every listing.
    connect(m_dataSource.get(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { noteInsertedRows(first, last); });
    connect(m_dataSource.get(), &QAbstractItemModel::rowsRemoved, this, [this] { m_transferringRowsChanged = true; });

    applySnapshot(false);
    bindPageModel();
}

bool CoordinatorCVS::isShown()
{
    return GeneralModel::shared().toolbarModel()->selectedViewType() != 1;
}

void CoordinatorCVS::bindPageModel()
{
    CollectionViewPageModel* page = m_collectionViewPageModel;
    if (!page)
        return;
    connect(page, &CollectionViewPageModel::selectedItemsDidChangeExternally, this,
            [this](const QSet<KQProviderItem>& items) {
                if (isShown())
                    selectRows(indexPaths(items));
                newFolderSelected(items);
            });
    connect(page, &CollectionViewPageModel::sourceItemsDidChange, this,
            [this](const QList<KQProviderItem>&, bool isSoftReload) {
                applySnapshot(isSoftReload && isShown());
                openPendingNameEdit();
                if (const auto identifier = scrollToItemAfterReload)
                    scrollToItem(*identifier);
                if (!selectedIdentifiers.isEmpty()) {
                    // The items selected at a rename, through the grid as if the user chose them.
                    const QList<int> restored =
                        CoordinatorCommon::rowsOf(m_collectionViewPageModel->sortedItems, selectedIdentifiers);
                    selectedIdentifiers.clear();
                    selectRows(restored, true);
                }
            });
}

void CoordinatorCVS::applySnapshot(bool)
{
    // Qt's views do not animate their items: a soft reload looks like any other.
    if (!m_collectionView || !m_collectionViewPageModel)
        return;
    // Items leaving the grid drop out of its selection; that is not the user's choice.
    const bool wasOff = isDelegateOff;
    isDelegateOff = true;
    // Behind the list the grid holds no items: following every listing there would double
    // the cost of each; it takes the items when it comes to the front.
    m_isStale = !isShown();
    if (m_isStale)
        m_dataSource->apply({});
    else
        m_dataSource->apply(m_collectionViewPageModel->sortedItems, m_collectionViewPageModel->previousSortedItems(),
                            m_collectionViewPageModel->previousRowOfSorted(),
                            m_collectionViewPageModel->keptSortedItemsUnchanged());
    isDelegateOff = wasOff;
    selectRows(indexPaths(m_collectionViewPageModel->selectedItems()));
    updateTransferringRows();
}

void CoordinatorCVS::noteInsertedRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const KQProviderItem* item = m_dataSource->item(row);
        if (item && (item->isDownloading() || item->isUploading()))
            m_transferringRows << QPersistentModelIndex(m_dataSource->index(row, 0));
    }
    m_transferringRowsChanged = true;
}

void CoordinatorCVS::updateTransferringRows()
{
    if (!m_cell || !m_transferringRowsChanged)
        return;
    m_transferringRowsChanged = false;
    m_transferringRows.removeIf([](const QPersistentModelIndex& row) { return !row.isValid(); });
    m_cell->setTransferringRows(m_transferringRows);
}

QList<int> CoordinatorCVS::indexPaths(const QSet<KQProviderItem>& items) const
{
    if (!m_collectionViewPageModel)
        return {};
    // The grid's rows, which the rows found index, hashed once per snapshot.
    return m_dataSource->rowsOf(items);
}

void CoordinatorCVS::selectRows(const QList<int>& rows, bool writeBack)
{
    if (!m_collectionView || !m_collectionView->selectionModel())
        return;
    QList<int> ordered = rows;
    if (!std::is_sorted(ordered.begin(), ordered.end()))
        std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    const bool wasOff = isDelegateOff;
    isDelegateOff = !writeBack;
    QItemSelectionModel* model = m_collectionView->selectionModel();
    // Compared by hand: QList's own comparison hands memcmp a null pointer for an empty list.
    bool differs = model->hasSelection();
    if (!ordered.isEmpty()) {
        const QList<int> current = selectedRows();
        differs = !std::equal(ordered.begin(), ordered.end(), current.begin(), current.end());
    }
    if (differs) {
        model->select(CoordinatorCommon::rangesOf(*m_dataSource, ordered, 0), QItemSelectionModel::ClearAndSelect);
    }
    // Arrow keys go on from the selection, not from an older current item.
    if (!ordered.isEmpty() && !ordered.contains(model->currentIndex().row()))
        model->setCurrentIndex(m_dataSource->index(ordered.first(), 0), QItemSelectionModel::NoUpdate);
    isDelegateOff = wasOff;
}

QList<int> CoordinatorCVS::selectedRows() const
{
    QList<int> selected;
    if (!m_collectionView || !m_collectionView->selectionModel())
        return selected;
    // From the ranges: asking every index costs a long list.
    std::vector<char> isSelected(size_t(m_dataSource->rowCount()), 0);
    for (const QItemSelectionRange& range : m_collectionView->selectionModel()->selection()) {
        for (int row = qMax(0, range.top()); row <= range.bottom() && row < int(isSelected.size()); ++row)
            isSelected[size_t(row)] = 1;
    }
    for (size_t row = 0; row < isSelected.size(); ++row) {
        if (isSelected[row])
            selected << int(row);
    }
    return selected;
}

void CoordinatorCVS::syncSelectionToPageModel()
{
    if (isDelegateOff || !m_collectionViewPageModel)
        return;
    const QList<KQProviderItem>& sorted = m_collectionViewPageModel->sortedItems;
    QSet<KQProviderItem> chosen;
    const QList<int> rows = selectedRows();
    chosen.reserve(rows.size());
    for (const int row : rows) {
        if (row < sorted.size())
            chosen.insert(sorted.at(row));
    }
    m_collectionViewPageModel->setSelectedItems(chosen);
}

std::optional<KQProviderItem> CoordinatorCVS::firstSelectedItem() const
{
    if (!m_collectionViewPageModel)
        return std::nullopt;
    const QSet<KQProviderItem> selection = m_collectionViewPageModel->selectedItems();
    if (selection.isEmpty())
        return std::nullopt;
    for (const KQProviderItem& item : std::as_const(m_collectionViewPageModel->sortedItems)) {
        if (selection.contains(item))
            return item;
    }
    return *selection.cbegin();
}

void CoordinatorCVS::openDoubleClickedItem(int row)
{
    CoordinatorCommon::openRow(m_collectionViewPageModel, row);
}

std::optional<QString> CoordinatorCVS::menuWillOpen(const std::optional<QPoint>& viewportPos)
{
    CollectionViewPageModel* page = m_collectionViewPageModel;
    if (!m_collectionView || !page || !viewportPos)
        return std::nullopt;
    // Between or beyond the items the row is -1.
    return CoordinatorCommon::selectForContextMenu(page, m_collectionView->indexAt(*viewportPos).row());
}

void CoordinatorCVS::showContextMenu(const std::optional<QPoint>& viewportPos, const QPoint& globalPos)
{
    const std::optional<QString> identifier = menuWillOpen(viewportPos);
    CoordinatorCommon::execContextMenu(m_contextMenuHook, m_collectionView, identifier, globalPos);
}

void CoordinatorCVS::newFolderCreated(const platform::Notification& notification)
{
    if (!isShown())
        return;
    if (const auto identifier = CoordinatorCommon::createdFolderIdentifier(notification)) {
        scrollToItemAfterReload = identifier;
        m_pendingNameEdit.start(m_collectionView, *identifier);
    }
}

void CoordinatorCVS::newFolderSelected(const QSet<KQProviderItem>& items)
{
    if (m_pendingNameEdit.selectionChanged(items, isShown()))
        openPendingNameEdit();
}

void CoordinatorCVS::openPendingNameEdit()
{
    if (!isShown() || !m_collectionView || !m_collectionViewPageModel
        || !m_pendingNameEdit.isSelected(m_collectionViewPageModel->selectedItems()))
        return;
    // Selected before the view listed it: its row comes with the next listing.
    if (m_collectionView->firstSelectedRow() < 0)
        return;
    m_pendingNameEdit.finish([this] { return m_collectionView && m_collectionView->editFirstSelectedName(); });
}

void CoordinatorCVS::forceReloadTrashItem()
{
    // At the root the Trash is the first item; its bin is drawn full or empty anew. Whatever
    // view is in front: the grid shows it again on a switch without another listing.
    m_dataSource->reloadRow(0);
}

void CoordinatorCVS::viewTypeIsChanging()
{
    if (!isShown() || !m_collectionView || !m_collectionViewPageModel)
        return;
    // Items taken now come with the selection already; it is centred all the same.
    const bool caughtUp = m_isStale;
    if (caughtUp)
        applySnapshot(false);
    QTimer::singleShot(focusDelayMs, m_collectionView, [grid = m_collectionView] {
        if (grid)
            grid->setFocus(Qt::OtherFocusReason);
    });
    const QList<int> wanted = indexPaths(m_collectionViewPageModel->selectedItems());
    // Compared by hand: QList's own comparison hands memcmp a null pointer for an empty list.
    const QList<int> current = selectedRows();
    if (std::equal(wanted.begin(), wanted.end(), current.begin(), current.end()) && !caughtUp)
        return;
    selectRows(wanted);
    if (m_collectionView->isVisible()) {
        centreRows(wanted);
        return;
    }
    // Behind the list the grid is not laid out; the page brings it to the front right after
    // the type changed.
    QTimer::singleShot(0, this, [this, wanted] { centreRows(wanted); });
}

void CoordinatorCVS::centreRows(const QList<int>& rows)
{
    if (!m_collectionView || rows.isEmpty())
        return;
    m_collectionView->doItemsLayout();
    QRect united;
    for (const int row : rows) {
        if (row >= 0 && row < m_dataSource->rowCount())
            united |= m_collectionView->visualRect(m_dataSource->index(row, 0));
    }
    if (united.isNull())
        return;
    // Centred vertically, as far as the scroll range goes.
    QScrollBar* bar = m_collectionView->verticalScrollBar();
    const int offset = united.center().y() - m_collectionView->viewport()->height() / 2;
    bar->setValue(qBound(bar->minimum(), bar->value() + offset, bar->maximum()));
}

void CoordinatorCVS::scrollToItem(const QString& identifier)
{
    scrollToItemAfterReload.reset();
    if (!m_collectionView || !m_collectionViewPageModel)
        return;
    const QList<KQProviderItem>& sorted = m_collectionViewPageModel->sortedItems;
    for (int row = 0; row < sorted.size(); ++row) {
        if (sorted.at(row).itemIdentifier == identifier) {
            centreRows({row});
            return;
        }
    }
}

void CoordinatorCVS::renameItem(const QString& identifier, const QString& newName)
{
    selectedIdentifiers.clear();
    if (m_collectionViewPageModel) {
        // Items beyond the listing (it changed while editing) are skipped.
        const QList<KQProviderItem>& sorted = m_collectionViewPageModel->sortedItems;
        for (const int row : selectedRows()) {
            if (row < sorted.size())
                selectedIdentifiers << sorted.at(row).itemIdentifier;
        }
    }
    GeneralModel::shared().rename(identifier, newName);
}

void CoordinatorCVS::quickLookSelection()
{
    if (const auto item = firstSelectedItem())
        GeneralModel::shared().quickLook({*item});
}

void CoordinatorCVS::openSelection()
{
    if (const auto item = firstSelectedItem())
        GeneralModel::shared().open({*item});
}

void CoordinatorCVS::goBack()
{
    CoordinatorCommon::goBack();
}

void CoordinatorCVS::trashSelection()
{
    if (m_collectionViewPageModel && !m_collectionViewPageModel->selectedItems().isEmpty())
        trashOrPutBack(m_collectionViewPageModel->selectedItems());
}

const KQProviderItem* CoordinatorCVS::item(int index) const
{
    // The items as shown: a drop names the item under the pointer even while a listing waits.
    return m_dataSource->item(index);
}

void CoordinatorCVS::setDestinationFeedbackActive(bool active)
{
    CoordinatorCommon::hideFocusRingForDrop(m_collectionViewPageModel, active);
    if (active == isDraggingDestinationFeedbackStyleActive)
        return;
    isDraggingDestinationFeedbackStyleActive = active;
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(AppStrings::DestinationFeedbackStyleDidChange));
}

void CoordinatorCVS::setFocusRingVisible(bool visible)
{
    CoordinatorCommon::setFocusRingVisible(m_collectionViewPageModel, visible);
}
