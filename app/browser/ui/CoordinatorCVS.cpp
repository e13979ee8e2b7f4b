#include "app/browser/ui/CoordinatorCVS.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/ui/Cell.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/chrome/ToolbarModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"

#include <QItemSelection>
#include <QMenu>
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
    auto& center = platform::NotificationCenter::defaultCenter();
    constexpr auto onMain = platform::NotificationCenter::Delivery::MainThread;
    m_observers << center.addObserver(
        QString::fromLatin1(AppStrings::KQNotificationNewFolderCreated), this,
        [this](const platform::Notification& notification) { newFolderCreated(notification); }, onMain);
    m_observers << center.addObserver(
        QString::fromLatin1(AppStrings::KQNotificationForceReloadTrashItem), this,
        [this](const platform::Notification&) { forceReloadTrashItem(); }, onMain);
    m_observers << center.addObserver(
        QString::fromLatin1(AppStrings::KQNotificationViewTypeChanging), this,
        [this](const platform::Notification&) { viewTypeIsChanging(); }, onMain);
}

CoordinatorCVS::~CoordinatorCVS()
{
    for (const auto token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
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
            });
    connect(page, &CollectionViewPageModel::sourceItemsDidChange, this,
            [this](const QList<KQProviderItem>&, bool isSoftReload) {
                applySnapshot(isSoftReload && isShown());
                if (const auto identifier = scrollToItemAfterReload)
                    scrollToItem(*identifier);
                if (!selectedIdentifiers.isEmpty()) {
                    // The items selected at a rename, through the grid as if the user chose them.
                    QList<int> restored;
                    const QList<KQProviderItem>& sorted = m_collectionViewPageModel->sortedItems;
                    for (int row = 0; row < sorted.size(); ++row) {
                        if (selectedIdentifiers.contains(sorted.at(row).itemIdentifier))
                            restored << row;
                    }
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
    m_dataSource->apply(m_collectionViewPageModel->sortedItems);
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
        QItemSelection selection;
        for (qsizetype i = 0; i < ordered.size();) {
            qsizetype j = i + 1;
            while (j < ordered.size() && ordered.at(j) == ordered.at(j - 1) + 1)
                ++j;
            selection.append(
                QItemSelectionRange(m_dataSource->index(ordered.at(i), 0), m_dataSource->index(ordered.at(j - 1), 0)));
            i = j;
        }
        model->select(selection, QItemSelectionModel::ClearAndSelect);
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
    if (!m_collectionViewPageModel || row < 0 || row >= m_collectionViewPageModel->sortedItems.size())
        return;
    const KQProviderItem item = m_collectionViewPageModel->sortedItems.at(row);
    m_collectionViewPageModel->setSelectedItems({item});
    GeneralModel::shared().open({item});
}

std::optional<QString> CoordinatorCVS::menuWillOpen(const std::optional<QPoint>& viewportPos)
{
    CollectionViewPageModel* page = m_collectionViewPageModel;
    if (!m_collectionView || !page || !viewportPos)
        return std::nullopt;
    const int row = m_collectionView->indexAt(*viewportPos).row();
    if (row >= 0 && row < page->sortedItems.size()) {
        const KQProviderItem item = page->sortedItems.at(row);
        if (!page->selectedItems().contains(item)) {
            page->setSelectedItems({item});
            emit page->selectedItemsDidChangeExternally({item});
        }
        if (item.itemIdentifier == KQProviderItem::trashItemIdentifier)
            return QString(KQProviderItem::trashItemIdentifier);
        return std::nullopt;
    }
    // Between or beyond the items.
    page->setSelectedItems({});
    emit page->selectedItemsDidChangeExternally({});
    return std::nullopt;
}

void CoordinatorCVS::showContextMenu(const std::optional<QPoint>& viewportPos, const QPoint& globalPos)
{
    const std::optional<QString> identifier = menuWillOpen(viewportPos);
    if (!m_contextMenuHook || !m_collectionView)
        return;
    QMenu menu(m_collectionView);
    m_contextMenuHook(menu, identifier);
    if (!menu.isEmpty())
        menu.exec(globalPos);
}

void CoordinatorCVS::newFolderCreated(const platform::Notification& notification)
{
    if (!isShown() || notification.object.metaType() != QMetaType::fromType<KQProviderItem>())
        return;
    scrollToItemAfterReload = static_cast<const KQProviderItem*>(notification.object.constData())->itemIdentifier;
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
    QTimer::singleShot(focusDelayMs, m_collectionView, [grid = m_collectionView] {
        if (grid)
            grid->setFocus(Qt::OtherFocusReason);
    });
    const QList<int> wanted = indexPaths(m_collectionViewPageModel->selectedItems());
    if (wanted == selectedRows())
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
    const auto coordinators = GeneralModel::shared().coordinatorsOfSelectedUser();
    if (!coordinators.isEmpty() && coordinators.first())
        coordinators.first()->goBack();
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
    if (active && m_collectionViewPageModel && m_collectionViewPageModel->isFocusRingVisible) {
        m_collectionViewPageModel->isFocusRingVisible = false;
        m_collectionViewPageModel->notifyChanged();
    }
    if (active == isDraggingDestinationFeedbackStyleActive)
        return;
    isDraggingDestinationFeedbackStyleActive = active;
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(AppStrings::DestinationFeedbackStyleDidChange));
}

void CoordinatorCVS::setFocusRingVisible(bool visible)
{
    if (!m_collectionViewPageModel || m_collectionViewPageModel->isFocusRingVisible == visible)
        return;
    m_collectionViewPageModel->isFocusRingVisible = visible;
    m_collectionViewPageModel->notifyChanged();
}
