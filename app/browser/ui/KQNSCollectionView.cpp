#include "app/browser/ui/KQNSCollectionView.h"

#include "app/browser/ui/Cell.h"
#include "app/browser/ui/KQCVTVDelegate.h"
#include "app/browser/ui/SnapshotModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <limits>

KQNSCollectionView::KQNSCollectionView(QWidget* parent) : QListView(parent)
{
    setViewMode(ListMode);
    setMovement(Static);
    setFlow(LeftToRight);
    setWrapping(true);
    setResizeMode(Adjust);
    setUniformItemSizes(true);
    // Each item is centred across its grid cell and sits at its top: 10 on each side, 20 below.
    QListView::setGridSize(gridSize);
    setViewportMargins(sideMargin, topMargin, sideMargin, 0);
    setFrameShape(NoFrame);
    // The margins show the view's own background, the same as the viewport's.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setSelectionMode(ExtendedSelection);
    setSelectionRectVisible(true);
    setEditTriggers(NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(ScrollPerPixel);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setWordWrap(true);
    // The drag and drop events are taken whole below; the view's own move of items never runs.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // A static movement turns the viewport's drops off; ours are not moves of items.
    viewport()->setAcceptDrops(true);

    m_editTimer.setSingleShot(true);
    connect(&m_editTimer, &QTimer::timeout, this, [this] {
        if (m_nameClicked.isValid() && selectionModel() && selectionModel()->isSelected(m_nameClicked) &&
            state() == NoState) {
            const QModelIndex index = m_nameClicked;
            const KQProviderItem* item = SnapshotModel::item(index);
            if (item && Cell::canRename(*item))
                edit(index);
        }
        m_nameClicked = QPersistentModelIndex();
    });
}

QRect KQNSCollectionView::visualRect(const QModelIndex& index) const
{
    QRect rect = QListView::visualRect(index);
    // List mode puts an item at the left edge of its cell.
    if (rect.isValid())
        rect.translate((gridSize.width() - rect.width()) / 2, 0);
    return rect;
}

KQNSCollectionView::LaidOut KQNSCollectionView::currentLayoutInputs() const
{
    return {model() ? model()->rowCount(rootIndex()) : -1, maximumViewportSize()};
}

void KQNSCollectionView::doItemsLayout()
{
    // Uniform items on a fixed grid lie where their count and the view's size put them: a
    // listing that changed rows but not their count (a renamed item is removed and inserted)
    // keeps the layout, which QListView would otherwise redo for every row.
    const LaidOut inputs = currentLayoutInputs();
    if (inputs.rows > 0 && inputs == m_laidOut) {
        QAbstractItemView::doItemsLayout();
        return;
    }
    QListView::doItemsLayout();
    m_laidOut = currentLayoutInputs();
}

void KQNSCollectionView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // QListView drops its layout here; doItemsLayout decides whether it must be redone.
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void KQNSCollectionView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
}

void KQNSCollectionView::reset()
{
    m_laidOut = {};
    QListView::reset();
}

void KQNSCollectionView::setRootIndex(const QModelIndex& index)
{
    m_laidOut = {};
    QListView::setRootIndex(index);
}

void KQNSCollectionView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::LayoutDirectionChange)
        m_laidOut = {};
    QListView::changeEvent(event);
}

std::pair<int, int> KQNSCollectionView::rowsOfLines(const QRect& rect) const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const QRect first = rows > 0 ? visualRect(model()->index(0, modelColumn(), rootIndex())) : QRect();
    if (!first.isValid() || rect.isEmpty())
        return {0, -1};
    int perLine = 1;
    while (perLine < rows && visualRect(model()->index(perLine, modelColumn(), rootIndex())).top() == first.top())
        ++perLine;
    const int lineHeight = gridSize.height();
    const auto lineAt = [&](int y) {
        const int dy = y - first.top();
        return dy >= 0 ? dy / lineHeight : -((-dy + lineHeight - 1) / lineHeight);
    };
    const int firstLine = qMax(0, lineAt(rect.top()));
    const int lastLine = lineAt(rect.bottom());
    if (lastLine < firstLine || qint64(firstLine) * perLine >= rows)
        return {0, -1};
    return {firstLine * perLine, int(qMin<qint64>(rows, (qint64(lastLine) + 1) * perLine) - 1)};
}

void KQNSCollectionView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const bool press = rect.width() == 1 && rect.height() == 1;
    // From item to item (Shift-click, keys): QListView's own walk between the two.
    if (!press && state() != DragSelectingState) {
        QListView::setSelection(rect, command);
        return;
    }
    if (!selectionModel() || !model())
        return;
    const int width = qMax(contentsSize().width(), viewport()->width());
    const int height = qMax(contentsSize().height(), viewport()->height());
    if (!QRect(0, 0, width, height).intersects(rect))
        return;
    // A press or the rubber band takes the items it meets, not the cells around them, which
    // QListView's list mode would take whole.
    const QRect area = rect.normalized();
    QItemSelection selection;
    const auto [first, last] = rowsOfLines(area);
    int runStart = -1;
    for (int row = first; row <= last + 1; ++row) {
        bool hit = false;
        if (row <= last) {
            const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
            hit = visualRect(index).intersects(area) && (model()->flags(index) & Qt::ItemIsEnabled);
        }
        if (hit && runStart < 0)
            runStart = row;
        if (!hit && runStart >= 0) {
            selection.select(model()->index(runStart, modelColumn(), rootIndex()),
                             model()->index(row - 1, modelColumn(), rootIndex()));
            runStart = -1;
        }
    }
    selectionModel()->select(selection, command);
}

QRegion KQNSCollectionView::visualRegionForSelection(const QItemSelection& selection) const
{
    // The rows on the visible lines only: selecting all of a long folder walks no other rows.
    QRegion region;
    const QRect visible = viewport()->rect();
    const auto [first, last] = rowsOfLines(visible);
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.left() > modelColumn() || range.right() < modelColumn())
            continue;
        for (int row = qMax(range.top(), first); row <= qMin(range.bottom(), last); ++row) {
            const QRect rect = visualRect(model()->index(row, modelColumn(), range.parent()));
            if (visible.intersects(rect))
                region += rect;
        }
    }
    return region;
}

void KQNSCollectionView::setCell(Cell* cell)
{
    m_cell = cell;
    setItemDelegate(cell);
}

int KQNSCollectionView::firstSelectedRow() const
{
    if (!selectionModel())
        return -1;
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

bool KQNSCollectionView::editFirstSelectedName()
{
    const int row = firstSelectedRow();
    if (row < 0 || !model())
        return false;
    const QModelIndex index = model()->index(row, 0);
    const KQProviderItem* item = SnapshotModel::item(index);
    if (!item || !Cell::canRename(*item))
        return false;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    return edit(index, AllEditTriggers, nullptr);
}

std::function<void()> KQNSCollectionView::takenKey(const QKeyEvent& event) const
{
    return KQCVTVDelegate::operationForKey(m_viewDelegate, event);
}

bool KQNSCollectionView::event(QEvent* event)
{
    // The view's keys win over the window's shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && state() != EditingState) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (takenKey(*key) || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void KQNSCollectionView::keyPressEvent(QKeyEvent* event)
{
    // The page's Copy is the only copy: the built-in one would put the names on the clipboard.
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        return;
    }
    if (state() != EditingState) {
        if (const auto operation = takenKey(*event)) {
            operation();
            event->accept();
            return;
        }
        // Any modifiers; never the view's own handling, which would emit activated.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            editFirstSelectedName();
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void KQNSCollectionView::mousePressEvent(QMouseEvent* event)
{
    m_editTimer.stop();
    m_nameClicked = QPersistentModelIndex();
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const KQProviderItem* item = SnapshotModel::item(index);
    // Only a plain click on the name of an item that was selected before it.
    m_pressWasOnSelectedName = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && item &&
                               selectionModel() && selectionModel()->isSelected(index) &&
                               Cell::isOnName(visualRect(index), *item, at);
    m_pressMoved = false;
    m_pressPos = at;
    QListView::mousePressEvent(event);
}

void KQNSCollectionView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        m_pressMoved = true;
    QListView::mouseMoveEvent(event);
}

void KQNSCollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool editsName = m_pressWasOnSelectedName && !m_pressMoved && event->button() == Qt::LeftButton &&
                           index.isValid() && state() != EditingState;
    m_pressWasOnSelectedName = false;
    QListView::mouseReleaseEvent(event);
    if (editsName && selectionModel() && selectionModel()->isSelected(index)) {
        m_nameClicked = index;
        m_editTimer.start(QApplication::doubleClickInterval());
    }
}

void KQNSCollectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_editTimer.stop();
    m_nameClicked = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    const int row = indexAt(event->position().toPoint()).row();
    event->accept();
    if (doubleClickAction && row >= 0)
        doubleClickAction(row);
}

void KQNSCollectionView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (!contextMenuAction)
        return;
    // From the keyboard there is no pointer: the selection stays as it is.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = currentIndex();
        const QPoint at = current.isValid() ? visualRect(current).center() : viewport()->rect().center();
        contextMenuAction(std::nullopt, viewport()->mapToGlobal(at));
        return;
    }
    contextMenuAction(event->pos(), event->globalPos());
}

int KQNSCollectionView::nearestVisibleRow(const QPoint& viewportPos) const
{
    if (!model())
        return -1;
    const QRect visible = viewport()->rect();
    int nearest = -1;
    qint64 best = std::numeric_limits<qint64>::max();
    // The items run in display order: past the visible area nothing further is visible.
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QRect rect = visualRect(model()->index(row, 0));
        if (rect.top() > visible.bottom())
            break;
        if (!rect.intersects(visible))
            continue;
        const QPoint d = rect.center() - viewportPos;
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (distance < best) {
            best = distance;
            nearest = row;
        }
    }
    return nearest;
}

int KQNSCollectionView::dropRow(const QPoint& viewportPos, bool fromOutside) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (index.isValid())
        return index.row();
    return fromOutside ? nearestVisibleRow(viewportPos) : -1;
}

void KQNSCollectionView::startDrag(Qt::DropActions)
{
    if (!m_draganddropCommon || !selectionModel())
        return;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    FilePromiseProvider* dragged = m_draganddropCommon->dragData(rows);
    if (!dragged)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragged);
    if (m_cell) {
        // The picture of the item under the pointer when it is dragged, else of the first.
        const KQProviderItem* shown = SnapshotModel::item(currentIndex());
        if (!shown || !dragged->identifiers().contains(shown->itemIdentifier)) {
            shown = nullptr;
            for (const int row : std::as_const(rows)) {
                const KQProviderItem* item = SnapshotModel::item(model()->index(row, 0));
                if (item && item->itemIdentifier == dragged->identifiers().constFirst()) {
                    shown = item;
                    break;
                }
            }
        }
        if (shown) {
            const QPixmap picture = m_cell->draggingImageComponents(*shown, devicePixelRatioF());
            if (!picture.isNull()) {
                drag->setPixmap(picture);
                const QSizeF size = picture.deviceIndependentSize();
                drag->setHotSpot(QPoint(int(size.width() / 2), int(size.height() / 3)));
            }
        }
    }
    DragDropCommon::execDrag(drag, dragged);
}

void KQNSCollectionView::setDropTarget(int row)
{
    if (!m_cell)
        return;
    const KQProviderItem* item = row >= 0 && model() ? SnapshotModel::item(model()->index(row, 0)) : nullptr;
    m_cell->setDropTargetIdentifier(item ? std::optional(item->itemIdentifier) : std::nullopt);
}

Qt::DropAction KQNSCollectionView::validate(QDropEvent* event)
{
    if (!m_draganddropCommon)
        return Qt::IgnoreAction;
    const bool outside = m_draganddropCommon->isDragFromOutside(event->mimeData(), event->source());
    const int row = dropRow(event->position().toPoint(), outside);
    Qt::DropAction action = Qt::IgnoreAction;
    // Our own items over empty space go nowhere; files from outside go to the nearest item.
    if (row >= 0 || outside)
        action = m_draganddropCommon->validateDrop(event->mimeData(), event->source(), row);
    if (!outside)
        setDropTarget(action == Qt::MoveAction ? row : -1);
    return action;
}

void KQNSCollectionView::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_draganddropCommon)
        m_draganddropCommon->dragEntered(event->mimeData(), event->source());
    // Accepted whatever the item: the answer may change as the drag moves over the grid.
    event->accept();
    const Qt::DropAction action = validate(event);
    if (action != Qt::IgnoreAction)
        event->setDropAction(action);
}

void KQNSCollectionView::dragMoveEvent(QDragMoveEvent* event)
{
    DragDropCommon::answerDragMove(event, validate(event));
}

void KQNSCollectionView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    setDropTarget(-1);
    if (!m_draganddropCommon)
        return;
    // Where the drag came from is no longer known here: every highlight goes.
    m_draganddropCommon->resetDropHighlight();
}

void KQNSCollectionView::dropEvent(QDropEvent* event)
{
    const Qt::DropAction action = validate(event);
    bool taken = false;
    if (action != Qt::IgnoreAction && m_draganddropCommon) {
        const bool outside = m_draganddropCommon->isDragFromOutside(event->mimeData(), event->source());
        taken = m_draganddropCommon->acceptDrop(event->mimeData(), event->source(),
                                                dropRow(event->position().toPoint(), outside));
    }
    setDropTarget(-1);
    if (m_draganddropCommon)
        m_draganddropCommon->resetDropHighlight();
    if (!taken) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}
