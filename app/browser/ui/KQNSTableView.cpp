#include "app/browser/ui/KQNSTableView.h"

#include "app/browser/ui/KQCVTVDelegate.h"
#include "app/shared/AppStrings.h"
#include "platform/NotificationCenter.h"

#include <QContextMenuEvent>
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

    // Drag and drop names the folder row under a drag from outside; no name clears it.
    m_highlightObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AppStrings::KQTableRowChangeHighlight), this,
        [this](const platform::Notification& notification) {
            const bool named = notification.object.metaType() == QMetaType::fromType<QString>();
            setHighlightedIdentifier(named ? std::optional(notification.object.toString()) : std::nullopt);
        },
        platform::NotificationCenter::Delivery::MainThread);
}

KQNSTableView::~KQNSTableView()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_highlightObserver);
}

void KQNSTableView::setHighlightedIdentifier(const std::optional<QString>& identifier)
{
    if (identifier == m_highlightedIdentifier)
        return;
    m_highlightedIdentifier = identifier;
    viewport()->update();
}

bool KQNSTableView::editSelectedName()
{
    if (!selectionModel() || !model())
        return false;
    QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return false;
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QModelIndex name = rows.first().siblingAtColumn(0);
    setCurrentIndex(name);
    return edit(name, AllEditTriggers, nullptr);
}

std::function<void()> KQNSTableView::takenKey(const QKeyEvent& event) const
{
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    KQCVTVDelegate* delegate = m_viewDelegate;
    const auto call = [delegate](void (KQCVTVDelegate::*operation)()) {
        return std::function<void()>([delegate, operation] {
            if (delegate)
                (delegate->*operation)();
        });
    };
    if (ctrl && event.key() == Qt::Key_Down)
        return call(&KQCVTVDelegate::openSelection);
    if (ctrl && event.key() == Qt::Key_Up)
        return call(&KQCVTVDelegate::goBack);
    if (ctrl && event.key() == Qt::Key_Backspace)
        return call(&KQCVTVDelegate::trashSelection);
    if (event.key() == Qt::Key_Space)
        return call(&KQCVTVDelegate::quickLookSelection);
    return {};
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
    if (state() != EditingState) {
        if (const auto operation = takenKey(*event)) {
            operation();
            event->accept();
            return;
        }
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
    event->accept();
    if (contextMenuAction)
        contextMenuAction(event->pos(), event->globalPos());
}

void KQNSTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::KQTableRowChangeHighlight));
}

QModelIndex KQNSTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    if (!model() || !next.isValid() || (model()->flags(next) & Qt::ItemIsSelectable))
        return next;
    // Past a row that cannot be selected in the same direction, or stay.
    const bool up = cursorAction == MoveUp || cursorAction == MovePageUp || cursorAction == MoveHome ||
                    cursorAction == MovePrevious;
    for (int row = next.row(); row >= 0 && row < model()->rowCount(); row += up ? -1 : 1) {
        const QModelIndex candidate = model()->index(row, next.column());
        if (model()->flags(candidate) & Qt::ItemIsSelectable)
            return candidate;
    }
    return currentIndex().isValid() && (model()->flags(currentIndex()) & Qt::ItemIsSelectable) ? currentIndex()
                                                                                                 : QModelIndex();
}
