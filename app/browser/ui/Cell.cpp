#include "app/browser/ui/Cell.h"

#include "app/browser/ui/EditableTextField.h"
#include "app/browser/ui/SnapshotModel.h"

#include <QAbstractItemView>
#include <QPainter>

Cell::Layout Cell::layout(const QSize& size, const KQProviderItem&)
{
    Layout l;
    l.selection = QRect(QPoint(0, 0), size);
    return l;
}

bool Cell::canRename(const KQProviderItem& item)
{
    return item.canRename() && item.itemIdentifier != KQProviderItem::trashItemIdentifier &&
           item.itemIdentifier != KQProviderItem::sharedWithMeItemIdentifier;
}

bool Cell::isOnName(const QRect& itemRect, const KQProviderItem& item, const QPoint& pos)
{
    return layout(itemRect.size(), item).name.translated(itemRect.topLeft()).contains(pos);
}

Cell::Cell(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view)
{
    m_clock.start();
    m_timer.setInterval(transferRepaintMs);
    connect(&m_timer, &QTimer::timeout, this, &Cell::repaintTransferringRows);
}

Cell::~Cell() = default;

void Cell::setDropTargetIdentifier(const std::optional<QString>& identifier)
{
    m_dropTarget = identifier;
}

void Cell::setTransferringRows(const QList<QPersistentModelIndex>& rows)
{
    m_transferringRows = rows;
    if (m_transferringRows.isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

QPixmap Cell::draggingImageComponents(const KQProviderItem&, qreal) const
{
    return {};
}

Cell::Colors Cell::colors(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.palette.color(QPalette::Text), Qt::transparent, Qt::transparent};
}

void Cell::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const {}

QSize Cell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return itemSize;
}

QWidget* Cell::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return new EditableTextField(const_cast<Cell*>(this), parent);
}

void Cell::setEditorData(QWidget*, const QModelIndex&) const {}

void Cell::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    if (auto* field = qobject_cast<EditableTextField*>(editor))
        field->endEditing();
}

void Cell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

bool Cell::eventFilter(QObject* object, QEvent* event)
{
    return QStyledItemDelegate::eventFilter(object, event);
}

void Cell::repaintTransferringRows() {}
