/*
 * Drives the list's table from a CollectionViewPageModel and carries the user's table actions back
 * to the page and the application model. Each listing goes through applySnapshot into the diffable
 * data source. The page's selection reaches the table through selectRows, and the table's own
 * changes come back through tableViewSelectionDidChange; isDelegateOff stops the echo while the
 * coordinator selects rows itself. configureTableView must run first, since most methods return
 * early without a table. While another view type is shown, the table is kept empty and marked
 * stale, and a change of view type fills it again.
 */
#include "app/browser/ui/CoordinatorTVS.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/ui/ColumnTextCellView.h"
#include "app/browser/ui/CoordinatorCommon.h"
#include "app/browser/ui/FirstColumnCellView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/chrome/ToolbarModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/IconDocumentBuilder.h"

#include <QItemSelection>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

CoordinatorTVS::CoordinatorTVS(CollectionViewPageModel* collectionViewPageModel, QObject* parent)
    : QObject(parent), m_collectionViewPageModel(collectionViewPageModel),
      m_dataSource(std::make_unique<KQTableViewDiffableDataSource>())
{
    // Observed from construction on; the new-folder and view-type handlers test isShown, which
    // stays false until configureTableView sets the table.
    m_observers = CoordinatorCommon::observePageNotifications(
        this, [this](const platform::Notification& notification) { newFolderCreated(notification); },
        [this] { forceReloadTrashItem(); }, [this] { viewTypeIsChanging(); });
}

CoordinatorTVS::~CoordinatorTVS()
{
    // The observers go first so no notification reaches a coordinator being destroyed. Then every
    // pointer and lambda the table and the drag-and-drop helper hold back to this object is
    // cleared.
    CoordinatorCommon::removeObservers(m_observers);
    m_dataSource->draganddropCommon()->dataSourceDelegate = nullptr;
    if (m_tableView) {
        m_tableView->setDraganddropCommon(nullptr);
        m_tableView->setViewDelegate(nullptr);
        m_tableView->doubleClickAction = nullptr;
        m_tableView->contextMenuAction = nullptr;
        // The table lets go of m_dataSource, which this coordinator owns and deletes.
        m_tableView->setModel(nullptr);
    }
}

void CoordinatorTVS::configureTableView(KQNSTableView* tableView)
{
    m_tableView = tableView;
    m_nameCells = new FirstColumnCellView(tableView);
    m_nameCells->setTableviewDelegate(this);
    m_textCells = new ColumnTextCellView(tableView);
    tableView->setModel(m_dataSource.get());
    tableView->setItemDelegateForColumn(KQTableViewDiffableDataSource::name, m_nameCells);
    // Every column from 1 up to columnCount - 1 shares one text delegate.
    for (int column = 1; column < KQTableViewDiffableDataSource::columnCount; ++column)
        tableView->setItemDelegateForColumn(column, m_textCells);
    tableView->setViewDelegate(this);
    m_dataSource->draganddropCommon()->dataSourceDelegate = this;
    tableView->setDraganddropCommon(m_dataSource->draganddropCommon());
    tableView->doubleClickAction = [this](int row) { doubleClick(row); };
    tableView->contextMenuAction = [this](const QPoint& at, const QPoint& global) { showContextMenu(at, global); };
    // The table-to-page half of the selection sync.
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CoordinatorTVS::tableViewSelectionDidChange);

    // Headers, then snapshot, then subscriptions: the first listing is applied before the page's
    // signals can ask for another.
    if (m_collectionViewPageModel)
        updateColumnHeaders(m_collectionViewPageModel->sortingType());
    applySnapshot();
    bindPageModel();
}

void CoordinatorTVS::bindPageModel()
{
    CollectionViewPageModel* page = m_collectionViewPageModel;
    if (!page)
        return;
    connect(page, &CollectionViewPageModel::selectedItemsDidChangeExternally, this,
            [this](const QSet<KQProviderItem>& items) {
                // An outside selection is pushed into the table only while it is shown, but the
                // pending name edit hears of it in any case.
                if (isShown())
                    selectRows(rows(items));
                newFolderSelected(items);
            });
    // Every listing is applied alike; the soft-reload flag matters to the icon view only.
    connect(page, &CollectionViewPageModel::sourceItemsDidChange, this, [this] {
        // The order matters: the rows must be in the data source before the name editor, the
        // scroll and the restored selection look for them.
        applySnapshot();
        openPendingNameEdit();
        // scrollToItem clears scrollToItemAfterReload, so a new folder is scrolled to after one
        // listing only.
        if (const auto identifier = scrollToItemAfterReload)
            scrollToItem(*identifier);
        if (!selectedIdentifiers.isEmpty()) {
            // The rows selected at a rename, through the table as if the user chose them.
            const QList<int> restored =
                CoordinatorCommon::rowsOf(m_collectionViewPageModel->sortedItems, selectedIdentifiers);
            // Cleared first so the names are restored after this listing only. writeBack true lets
            // tableViewSelectionDidChange pass the rows to the page model, where the renamed item
            // is a new item.
            selectedIdentifiers.clear();
            selectRows(restored, true);
        }
    });
    connect(page, &CollectionViewPageModel::sortTypeDidChange, this, &CoordinatorTVS::updateColumnHeaders);
}

void CoordinatorTVS::applySnapshot()
{
    if (!m_tableView || !m_collectionViewPageModel)
        return;
    // Rows leaving the table drop out of its selection; that is not the user's choice.
    const bool wasOff = isDelegateOff;
    // Saved and restored rather than reset to false, so a caller that already turned it off keeps
    // it off.
    isDelegateOff = true;
    // Behind the icons the table holds no rows: following every listing there would double
    // the cost of each; it takes the rows when it comes to the front.
    m_isStale = !isShown();
    // apply({}) empties the table; viewTypeIsChanging calls applySnapshot again when m_isStale is
    // set.
    if (m_isStale)
        m_dataSource->apply({});
    else
        m_dataSource->apply(m_collectionViewPageModel->sortedItems, m_collectionViewPageModel->previousSortedItems(),
                            m_collectionViewPageModel->previousRowOfSorted(),
                            m_collectionViewPageModel->keptSortedItemsUnchanged());
    isDelegateOff = wasOff;
    // The table's selection is rebuilt from the page's selection for the new rows; selectRows'
    // default writeBack is false, so nothing is written back.
    selectRowsOfSelectedItems();
    // Recomputed with every snapshot, since the rows and their transfer states may have changed
    // with the listing.
    updateTransferringRows();
}

void CoordinatorTVS::updateTransferringRows()
{
    QList<QPersistentModelIndex> transferring;
    // The data source's rows, not sortedItems, so the marks match what the table shows, which is
    // nothing while it is stale.
    const QList<KQProviderItem>& shown = m_dataSource->rows();
    for (int row = 0; row < shown.size(); ++row) {
        if (shown.at(row).isDownloading() || shown.at(row).isUploading())
            transferring << QPersistentModelIndex(m_dataSource->index(row, KQTableViewDiffableDataSource::name));
    }
    m_nameCells->setTransferringRows(transferring);
}

void CoordinatorTVS::selectRowsOfSelectedItems()
{
    if (m_collectionViewPageModel)
        selectRows(rows(m_collectionViewPageModel->selectedItems()));
}

void CoordinatorTVS::selectRows(const QList<int>& rows, bool writeBack)
{
    if (!m_tableView || !m_tableView->selectionModel())
        return;
    // Sorted and freed of repeats because rangesOf needs ascending rows with no repeats, and
    // because selectedRows, compared below, answers in that form: rows 5, 2, 3, 3 become 2, 3, 5,
    // which gives the ranges 2-3 and 5-5.
    QList<int> ordered = rows;
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    const bool wasOff = isDelegateOff;
    // With writeBack false, tableViewSelectionDidChange ignores the selectionChanged signal that
    // the select below raises; with writeBack true it passes the change to the page model.
    isDelegateOff = !writeBack;
    QItemSelectionModel* model = m_tableView->selectionModel();
    // Rows kept across a reorder are selected already; selecting them anew costs a long list.
    // Compared by hand: QList's own comparison hands memcmp a null pointer for an empty list.
    const QList<int> current = selectedRows();
    // The selection is replaced only when the two lists differ. ClearAndSelect drops everything
    // else, and Rows widens each range to whole rows.
    if (!std::equal(ordered.begin(), ordered.end(), current.begin(), current.end())) {
        const int lastColumn = KQTableViewDiffableDataSource::columnCount - 1;
        model->select(CoordinatorCommon::rangesOf(*m_dataSource, ordered, lastColumn),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Arrow keys go on from the selection, not from an older current row.
    if (!rows.isEmpty() && !rows.contains(model->currentIndex().row()))
        model->setCurrentIndex(m_dataSource->index(*std::min_element(rows.begin(), rows.end()), 0),
                               QItemSelectionModel::NoUpdate);
    isDelegateOff = wasOff;
}

QList<int> CoordinatorTVS::rows(const QSet<KQProviderItem>& items) const
{
    if (!m_collectionViewPageModel)
        return {};
    // The table's rows, which the rows found index, hashed once per snapshot.
    return m_dataSource->rowsOf(items);
}

QList<KQProviderItem> CoordinatorTVS::items(const QList<int>& rows) const
{
    QList<KQProviderItem> found;
    if (!m_collectionViewPageModel)
        return found;
    // Sorted so the items come out in display order; indices outside sortedItems are dropped, so
    // the answer may hold fewer items than rows.
    QList<int> ordered = rows;
    std::sort(ordered.begin(), ordered.end());
    for (int row : std::as_const(ordered)) {
        if (row >= 0 && row < m_collectionViewPageModel->sortedItems.size())
            found << m_collectionViewPageModel->sortedItems.at(row);
    }
    return found;
}

QList<int> CoordinatorTVS::selectedRows() const
{
    QList<int> selected;
    if (!m_tableView || !m_tableView->selectionModel())
        return selected;
    // From the ranges: selectedRows() asks every range about every row.
    std::vector<char> isSelected(size_t(m_dataSource->rowCount()), 0);
    for (const QItemSelectionRange& range : m_tableView->selectionModel()->selection()) {
        for (int row = qMax(0, range.top()); row <= range.bottom() && row < int(isSelected.size()); ++row) {
            if (m_dataSource->flags(m_dataSource->index(row, 0)) & Qt::ItemIsSelectable)
                isSelected[size_t(row)] = 1;
        }
    }
    for (size_t row = 0; row < isSelected.size(); ++row) {
        if (isSelected[row])
            selected << int(row);
    }
    return selected;
}

std::optional<KQProviderItem> CoordinatorTVS::firstSelectedItem() const
{
    if (!m_collectionViewPageModel)
        return std::nullopt;
    // The page's selection is an unordered set, so its first item is found by walking sortedItems.
    // If none of the selected items is listed, an arbitrary member of the set is answered.
    const QSet<KQProviderItem> selection = m_collectionViewPageModel->selectedItems();
    if (selection.isEmpty())
        return std::nullopt;
    for (const KQProviderItem& item : std::as_const(m_collectionViewPageModel->sortedItems)) {
        if (selection.contains(item))
            return item;
    }
    return *selection.cbegin();
}

bool CoordinatorTVS::isShown() const
{
    // By the view type, not by visibility: on a change of type the page follows only after
    // the views heard of it.
    return m_tableView && GeneralModel::shared().toolbarModel()->selectedViewType() == 1;
}

void CoordinatorTVS::tableViewSelectionDidChange()
{
    // Ignored while the coordinator selects rows itself, so a selection that came from the page is
    // not written back to it.
    if (isDelegateOff || !m_collectionViewPageModel)
        return;
    const QList<KQProviderItem> chosen = items(selectedRows());
    // The table's whole selection replaces the page's, as a set.
    m_collectionViewPageModel->setSelectedItems(QSet<KQProviderItem>(chosen.begin(), chosen.end()));
}

void CoordinatorTVS::doubleClick(int row)
{
    CoordinatorCommon::openRow(m_collectionViewPageModel, row);
}

std::optional<QString> CoordinatorTVS::menuWillOpen(const QPoint& viewportPos)
{
    CollectionViewPageModel* page = m_collectionViewPageModel;
    if (!m_tableView || !page)
        return std::nullopt;
    // Below or beside the rows the row is -1.
    return CoordinatorCommon::selectForContextMenu(page, m_tableView->indexAt(viewportPos).row());
}

void CoordinatorTVS::showContextMenu(const QPoint& viewportPos, const QPoint& globalPos)
{
    // The selection is settled before the hook fills the menu, so the hook sees the selection the
    // menu will act on.
    const std::optional<QString> identifier = menuWillOpen(viewportPos);
    CoordinatorCommon::execContextMenu(m_contextMenuHook, m_tableView, identifier, globalPos);
}

void CoordinatorTVS::newFolderCreated(const platform::Notification& notification)
{
    // A hidden table ignores the notification.
    if (!isShown())
        return;
    if (const auto identifier = CoordinatorCommon::createdFolderIdentifier(notification)) {
        // The folder is not listed yet: the scroll waits for the next sourceItemsDidChange, and
        // the name edit waits for the folder to be selected and listed.
        scrollToItemAfterReload = identifier;
        m_pendingNameEdit.start(m_tableView, *identifier);
    }
}

void CoordinatorTVS::newFolderSelected(const QSet<KQProviderItem>& items)
{
    if (m_pendingNameEdit.selectionChanged(items, isShown()))
        openPendingNameEdit();
}

void CoordinatorTVS::openPendingNameEdit()
{
    if (!isShown() || !m_tableView || !m_collectionViewPageModel
        || !m_pendingNameEdit.isSelected(m_collectionViewPageModel->selectedItems()))
        return;
    // Selected before the view listed it: its row comes with the next listing.
    if (!m_tableView->selectionModel() || !m_tableView->selectionModel()->hasSelection())
        return;
    // The lambda answers with editSelectedName's result, or false once the table is gone.
    m_pendingNameEdit.finish([this] { return m_tableView && m_tableView->editSelectedName(); });
}

void CoordinatorTVS::forceReloadTrashItem()
{
    // At the root the Trash is row 0; its bin is drawn full or empty anew.
    if (m_dataSource->rowCount() > 0)
        m_dataSource->reloadRow(0);
}

void CoordinatorTVS::viewTypeIsChanging()
{
    if (!isShown() || !m_collectionViewPageModel)
        return;
    // A table that was kept empty while behind is filled now, before its selection is compared.
    if (m_isStale)
        applySnapshot();
    // The focus is taken after focusDelayMs rather than at once. The captured QPointer goes null
    // if the table is deleted, and the table is also the timer's context.
    QTimer::singleShot(focusDelayMs, m_tableView, [table = m_tableView] {
        if (table)
            table->setFocus(Qt::OtherFocusReason);
    });
    const QList<int> wanted = rows(m_collectionViewPageModel->selectedItems());
    // Compared by hand: QList's own comparison hands memcmp a null pointer for an empty list.
    const QList<int> current = selectedRows();
    // selectRows is called only when the page's selection differs from the table's, with writeBack
    // off.
    if (!std::equal(wanted.begin(), wanted.end(), current.begin(), current.end()))
        selectRows(wanted);
}

void CoordinatorTVS::scrollToItem(const QString& identifier)
{
    // Cleared first, so the pending scroll is used up even when the item is not found.
    scrollToItemAfterReload.reset();
    if (!m_tableView || !m_collectionViewPageModel)
        return;
    const QList<KQProviderItem>& sorted = m_collectionViewPageModel->sortedItems;
    for (int row = 0; row < sorted.size(); ++row) {
        // The first row with this identifier is the one scrolled to.
        if (sorted.at(row).itemIdentifier == identifier) {
            // The rows just inserted must be laid out before the scroll range knows them.
            m_tableView->doItemsLayout();
            m_tableView->scrollTo(m_dataSource->index(row, 0));
            return;
        }
    }
}

void CoordinatorTVS::updateColumnHeaders(int sortingType)
{
    m_dataSource->setEmphasizedColumn(sortingType);
}

void CoordinatorTVS::rememberSelectionForRename()
{
    // Cleared first, so a rename with nothing selected, or with no page, restores nothing.
    selectedIdentifiers.clear();
    if (!m_collectionViewPageModel)
        return;
    // Rows beyond the listing (it changed while editing) are skipped.
    for (const KQProviderItem& item : items(selectedRows()))
        selectedIdentifiers << item.itemIdentifier;
}

void CoordinatorTVS::quickLookSelection()
{
    // Preview and Open act on one item only, the first selected one in display order.
    if (const auto item = firstSelectedItem())
        GeneralModel::shared().quickLook({*item});
}

void CoordinatorTVS::openSelection()
{
    if (const auto item = firstSelectedItem())
        GeneralModel::shared().open({*item});
}

void CoordinatorTVS::goBack()
{
    CoordinatorCommon::goBack();
}

void CoordinatorTVS::trashSelection()
{
    // The whole selection goes on as a set.
    if (m_collectionViewPageModel)
        trashOrPutBack(m_collectionViewPageModel->selectedItems());
}

void CoordinatorTVS::renameItem(const QString& identifier, const QString& newName)
{
    GeneralModel::shared().rename(identifier, newName);
}

QPixmap CoordinatorTVS::draggingImageComponents(const QString& identifier) const
{
    if (!m_collectionViewPageModel || !m_tableView)
        return {};
    const QList<KQProviderItem>& sorted = m_collectionViewPageModel->sortedItems;
    const auto found = std::find_if(sorted.begin(), sorted.end(),
                                    [&](const KQProviderItem& item) { return item.itemIdentifier == identifier; });
    if (found == sorted.end())
        return {};
    const qreal ratio = m_tableView->devicePixelRatioF();
    QFont font = m_tableView->font();
    font.setPixelSize(FirstColumnCellView::namePixelSize);
    const QFontMetrics metrics(font);
    const QString name = KQTableViewDiffableDataSource::plainLine(found->filenameNoExt);
    // The name on a rounded highlight at x 30, the 18-pixel icon at x 10.
    const QSize label(metrics.horizontalAdvance(name) + 16, qMax(20, metrics.height() + 4));
    const QSize size(30 + label.width(), qMax(18, label.height()));
    // Allocated in device pixels and tagged with the ratio, so the painting below stays in logical
    // pixels: at ratio 2 the 146-by-20 image holds 292 by 40 pixels.
    QPixmap image(size * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The icon is centred vertically: in the example above, (20 - 18) / 2 puts it at y 1.
    IconDocumentBuilder::shared().icon(found->contentType()).paint(&painter, QRect(10, (size.height() - 18) / 2, 18, 18));
    const QPalette palette = m_tableView->palette();
    QPainterPath background;
    background.addRoundedRect(QRectF(30, 0, label.width(), label.height()), 10, 10);
    painter.fillPath(background, palette.color(QPalette::Active, QPalette::Highlight));
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::Active, QPalette::HighlightedText));
    painter.drawText(QRect(30, 0, label.width(), label.height()), Qt::AlignCenter | Qt::TextSingleLine, name);
    return image;
}

const KQProviderItem* CoordinatorTVS::item(int index) const
{
    // The rows as shown: a drop names the row under the pointer even while a listing waits.
    return m_dataSource->item(index);
}

void CoordinatorTVS::setDestinationFeedbackActive(bool active)
{
    // The page's focus ring is hidden only when the feedback starts, and the table is told in both
    // cases.
    CoordinatorCommon::hideFocusRingForDrop(m_collectionViewPageModel, active);
    if (m_tableView)
        m_tableView->setDestinationFeedbackActive(active);
}

void CoordinatorTVS::setFocusRingVisible(bool visible)
{
    CoordinatorCommon::setFocusRingVisible(m_collectionViewPageModel, visible);
}
