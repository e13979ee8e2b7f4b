/*
 * Sets up a QTableView as a file table that selects whole rows, and sends its keys, clicks and
 * drags to outside handlers: the view delegate's key operations, the doubleClickAction and
 * contextMenuAction callbacks, and a DragDropCommon for drags out and drops in. Every drag event
 * goes through validate. It turns the pointer position into a row with dropRow, asks the
 * DragDropCommon for an action and, while destination feedback is on, highlights the target row by
 * its item's identifier. The highlight can also be set through the notification observer, which
 * the constructor registers and the destructor removes.
 */
#include "app/browser/ui/KQNSTableView.h"

#include "app/browser/ui/KQCVTVDelegate.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/browser/ui/TextFieldTableViewDelegate.h"
#include "app/shared/AppStrings.h"
#include "platform/NotificationCenter.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>

KQNSTableView::KQNSTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Return is handled below; a double click opens and any other key searches by name.
    setEditTriggers(EditKeyPressed | SelectedClicked);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setHighlightSections(false);
    // The order comes from the sort controls, never from a header click.
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSortingEnabled(false);
    // The drag and drop events are taken whole below; the table's own move of rows never runs.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::CopyAction);

    // Drag and drop names the folder row under a drag from outside; no name clears it.
    m_highlightObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AppStrings::KQTableRowChangeHighlight), this,
        [this](const platform::Notification& notification) {
            // A notification whose object is of any other type, or has no object, clears the
            // highlight instead of keeping the old one.
            const bool named = notification.object.metaType() == QMetaType::fromType<QString>();
            setHighlightedIdentifier(named ? std::optional(notification.object.toString()) : std::nullopt);
        },
        platform::NotificationCenter::Delivery::MainThread);
}

KQNSTableView::~KQNSTableView()
{
    // The observer's callback captures this, so it must be removed before the table is destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(m_highlightObserver);
}

void KQNSTableView::setHighlightedIdentifier(const std::optional<QString>& identifier)
{
    // Equal values skip the repaint: both empty, or the same string.
    if (identifier == m_highlightedIdentifier)
        return;
    m_highlightedIdentifier = identifier;
    viewport()->update();
}

bool KQNSTableView::editSelectedName()
{
    if (!selectionModel() || !model())
        return false;
    // selectedRows gives one index per fully selected row in selection order, so sorting by row is
    // what makes the first one the topmost row on screen.
    QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return false;
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QModelIndex name = rows.first().siblingAtColumn(0);
    setCurrentIndex(name);
    // AllEditTriggers makes edit ignore the view's own edit triggers, so the model's editable flag
    // alone decides; a name that cannot be edited returns false.
    return edit(name, AllEditTriggers, nullptr);
}

std::function<void()> KQNSTableView::takenKey(const QKeyEvent& event) const
{
    return KQCVTVDelegate::operationForKey(m_viewDelegate, event);
}

bool KQNSTableView::event(QEvent* event)
{
    // The table's keys win over the window's shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (takenKey(*key) || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void KQNSTableView::keyPressEvent(QKeyEvent* event)
{
    // The page's Copy is the only copy: the built-in one would put a cell's text on the
    // clipboard in place of our marker wherever that Copy is disabled.
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        return;
    }
    // While a name is being edited, every key goes to the base class and so to the editor.
    if (state() != EditingState) {
        if (const auto operation = takenKey(*event)) {
            operation();
            event->accept();
            return;
        }
        // Return and Enter are consumed even when editSelectedName fails, so they never reach the
        // base class.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            editSelectedName();
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void KQNSTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    // The row under the pointer, selectable or not: the Trash opens this way too.
    const int row = indexAt(event->position().toPoint()).row();
    event->accept();
    if (doubleClickAction)
        doubleClickAction(row);
}

void KQNSTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // The base class is never called, so the only menu is the one contextMenuAction shows.
    event->accept();
    if (contextMenuAction)
        contextMenuAction(event->pos(), event->globalPos());
}

void KQNSTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // The post carries no object, so the constructor's observer clears this table's highlight
    // after a palette change.
    if (event->type() == QEvent::PaletteChange)
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::KQTableRowChangeHighlight));
}

QModelIndex KQNSTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The base class's choice is kept when there is no model, when it is invalid, or when it can
    // be selected.
    QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    if (!model() || !next.isValid() || (model()->flags(next) & Qt::ItemIsSelectable))
        return next;
    // Past a row that cannot be selected in the same direction, or stay.
    const bool up = cursorAction == MoveUp || cursorAction == MovePageUp || cursorAction == MoveHome ||
                    cursorAction == MovePrevious;
    // The search starts at the unselectable row itself and stops at either end of the model.
    for (int row = next.row(); row >= 0 && row < model()->rowCount(); row += up ? -1 : 1) {
        const QModelIndex candidate = model()->index(row, next.column());
        if (model()->flags(candidate) & Qt::ItemIsSelectable)
            return candidate;
    }
    // When that direction has no selectable row, the cursor stays on the current index if it can
    // be selected; otherwise the result is an invalid index.
    return currentIndex().isValid() && (model()->flags(currentIndex()) & Qt::ItemIsSelectable) ? currentIndex()
                                                                                                 : QModelIndex();
}

void KQNSTableView::setDestinationFeedbackActive(bool active)
{
    // Turning feedback off also clears the highlight; turning it on changes nothing until the next
    // validate.
    m_destinationFeedback = active;
    if (!active)
        setHighlightedIdentifier(std::nullopt);
}

std::optional<int> KQNSTableView::dropRow(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    // -1 means empty space, which differs from nullopt, the gap between rows.
    if (!index.isValid())
        return -1;
    // The table's own margin between rows: a drop there goes nowhere.
    const QRect rect = visualRect(index);
    // With the 24-pixel rows set in the constructor, qRound(24 / 5.5) = qRound(4.36) = 4, so the
    // top 4 and bottom 4 pixels of a row give nullopt; the bound keeps the margin between 2 and 12
    // pixels for other heights.
    const int margin = qBound(2, qRound(qreal(rect.height()) / 5.5), 12);
    if (viewportPos.y() - rect.top() < margin || rect.bottom() - viewportPos.y() < margin)
        return std::nullopt;
    return index.row();
}

void KQNSTableView::startDrag(Qt::DropActions)
{
    // The supported actions are ignored; without a DragDropCommon or a selection model no drag
    // starts.
    if (!m_draganddropCommon || !selectionModel())
        return;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows(0))
        rows << index.row();
    // Sorting hands the rows to dragData in display order.
    std::sort(rows.begin(), rows.end());
    FilePromiseProvider* dragged = m_draganddropCommon->dragData(rows);
    if (!dragged)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragged);
    if (auto* delegate = dynamic_cast<TextFieldTableViewDelegate*>(m_viewDelegate)) {
        // The picture comes only from a TextFieldTableViewDelegate and is built from the first
        // dragged identifier; without one the drag keeps Qt's default look.
        const QPixmap picture = delegate->draggingImageComponents(dragged->identifiers().constFirst());
        if (!picture.isNull()) {
            drag->setPixmap(picture);
            // The hot spot is 8 pixels from the left at mid-height in device-independent pixels: a
            // 40-pixel image at ratio 2 gives 40 / 2 / 2 = 10, and qMax keeps the divisor at least
            // 1.
            drag->setHotSpot(QPoint(8, picture.height() / qMax<qreal>(1, picture.devicePixelRatio()) / 2));
        }
    }
    DragDropCommon::execDrag(drag, dragged);
}

Qt::DropAction KQNSTableView::validate(QDropEvent* event)
{
    const std::optional<int> row = dropRow(event->position().toPoint());
    const QObject* source = event->source();
    Qt::DropAction action = Qt::IgnoreAction;
    // Any row, including -1, is put to DragDropCommon. Between rows the action stays IgnoreAction,
    // and a drag from outside has its drop highlight reset.
    if (row && m_draganddropCommon)
        action = m_draganddropCommon->validateDrop(event->mimeData(), source, *row);
    else if (m_draganddropCommon && m_draganddropCommon->isDragFromOutside(event->mimeData(), source))
        m_draganddropCommon->resetDropHighlight();
    if (m_destinationFeedback) {
        // Only a move onto a row whose item is found sets the highlight; a copy, an ignored drop,
        // -1 or nullopt clears it.
        const QModelIndex index = row && *row >= 0 && model() ? model()->index(*row, 0) : QModelIndex();
        const auto* item = SnapshotModel::item(index);
        setHighlightedIdentifier(action == Qt::MoveAction && item ? std::optional(item->itemIdentifier) : std::nullopt);
    }
    return action;
}

void KQNSTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_draganddropCommon)
        m_draganddropCommon->dragEntered(event->mimeData(), event->source());
    // Accepted whatever the row: the answer may change as the drag moves over the rows.
    event->accept();
    // The enter event is validated as well, so the first position is answered and marked; the drop
    // action is set only when it is not IgnoreAction.
    const Qt::DropAction action = validate(event);
    if (action != Qt::IgnoreAction)
        event->setDropAction(action);
}

void KQNSTableView::dragMoveEvent(QDragMoveEvent* event)
{
    DragDropCommon::answerDragMove(event, validate(event));
}

void KQNSTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    if (!m_draganddropCommon)
        return;
    // Where the drag came from is no longer known here: every highlight goes.
    m_draganddropCommon->resetDropHighlight();
    setDestinationFeedbackActive(false);
}

void KQNSTableView::dropEvent(QDropEvent* event)
{
    const Qt::DropAction action = validate(event);
    // The row is computed again because validate returns only the action.
    const std::optional<int> row = dropRow(event->position().toPoint());
    bool taken = false;
    if (action != Qt::IgnoreAction && row && m_draganddropCommon)
        taken = m_draganddropCommon->acceptDrop(event->mimeData(), event->source(), *row);
    // Feedback is turned off on the data source's delegate and on this table, and the drop
    // highlight is reset, whether or not the drop was taken.
    if (m_draganddropCommon && m_draganddropCommon->dataSourceDelegate)
        m_draganddropCommon->dataSourceDelegate->setDestinationFeedbackActive(false);
    setDestinationFeedbackActive(false);
    if (m_draganddropCommon)
        m_draganddropCommon->resetDropHighlight();
    // A drop that is not taken is ignored, so no action is reported to the drag's source.
    if (!taken) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}
