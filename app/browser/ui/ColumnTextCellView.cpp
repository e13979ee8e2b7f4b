/*
 * Paints one text-column cell. The shared row background is drawn first and supplies the text
 * colour; then the display text is drawn on a single elided line.
 */
#include "app/browser/ui/ColumnTextCellView.h"

#include "app/browser/ui/FirstColumnCellView.h"
#include "app/browser/ui/KQNSTableView.h"

#include <QPainter>

ColumnTextCellView::ColumnTextCellView(KQNSTableView* table) : QStyledItemDelegate(table), m_table(table) {}

void ColumnTextCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    QColor colour = FirstColumnCellView::paintBackground(painter, option, index, m_table);
    // This scales any alpha the colour already has, so an opaque colour ends at 0.6.
    colour.setAlphaF(colour.alphaF() * textOpacity);
    QFont font = option.font;
    font.setPixelSize(textPixelSize);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(colour);
    // Columns keep a table's usual spacing between them, so texts that fill a column never run on.
    const QRect line(option.rect.x() + columnSpacing, option.rect.y() + (option.rect.height() - 16) / 2,
                     option.rect.width() - 2 * columnSpacing, 16);
    // The 16-pixel line is centred in the row: in a 24-pixel row it starts 4 pixels down. The
    // elide width leaves out 3 pixels on each side.
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                       line.width());
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}
