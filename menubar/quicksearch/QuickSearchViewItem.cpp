/*
 * Paints each result row and reports a fixed size for it. paint first draws the selection
 * highlight or a divider. It then draws the icon clipped to a rounded square, or a grey square
 * with the question-mark symbol when the item has no icon. Last comes the title, flattened to one
 * line by singleLine and elided to fit the space left.
 */
#include "menubar/quicksearch/QuickSearchViewItem.h"

#include "menubar/quicksearch/QuickSearchSymbols.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int spacing = 8;
constexpr qreal selectionRadius = 6;
constexpr qreal iconRadius = 4;
}  // namespace

QString QuickSearchViewItem::singleLine(const QString& title)
{
    QString line = title;
    // Iterating by reference edits the copy in place; each replacement is one code unit for one,
    // so the length never changes.
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line;
}

QSize QuickSearchViewItem::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row alike, whatever its title: the list lays out only what is on screen.
    return {option.rect.width() > 0 ? option.rect.width() : iconSide + 2 * padding, rowHeight};
}

void QuickSearchViewItem::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& colors = option.palette;

    if (selected) {
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(row), selectionRadius, selectionRadius);
        // Takes the active highlight colour even in an inactive window, so the selection keeps the
        // same look.
        painter->fillPath(highlight, colors.color(QPalette::Active, QPalette::Highlight));
    } else {
        QColor divider = colors.color(QPalette::WindowText);
        divider.setAlphaF(0.12f);
        // A one-pixel line on the row's bottom edge, at 12% of the text colour.
        painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), divider);
    }

    // With padding 6 in a 40-pixel row, the 28-pixel icon has 6 pixels above and below it.
    const QRect iconFrame(row.left() + padding, row.top() + padding, iconSide, iconSide);
    QPainterPath iconClip;
    iconClip.addRoundedRect(QRectF(iconFrame), iconRadius, iconRadius);
    painter->setClipPath(iconClip);
    const QIcon image = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    // Taken from the painter's device so the placeholder symbol is rendered at that device's
    // physical resolution.
    const qreal ratio = painter->device()->devicePixelRatioF();
    if (!image.isNull()) {
        image.paint(painter, iconFrame, Qt::AlignCenter);
    } else {
        painter->fillRect(iconFrame, QColor(Qt::gray));
        painter->drawPixmap(iconFrame.topLeft(), QuickSearchSymbols::pixmap(QuickSearchSymbols::questionMarkSquareDashed,
                                                                            iconSide, Qt::white, ratio));
    }
    // Clipping goes off before the title so the text is not cut to the icon's rounded square.
    painter->setClipping(false);

    QFont titleFont = option.font;
    titleFont.setPixelSize(titlePixels);
    painter->setFont(titleFont);
    painter->setPen(selected ? QColor(Qt::white) : colors.color(QPalette::Text));
    // iconFrame.right() is the last pixel inside the frame, so +1 is the first pixel after it; the
    // title starts 6 + 28 + 8 = 42 pixels from the row's left.
    const int titleLeft = iconFrame.right() + 1 + spacing;
    // The title ends 6 pixels short of the right edge; the width is clamped at 0 so a very narrow
    // row gives an empty frame instead of a negative one.
    const QRect titleFrame(titleLeft, row.top(), std::max(0, row.right() - padding - titleLeft), row.height());
    const QString title =
        QFontMetrics(titleFont).elidedText(singleLine(index.data(Qt::DisplayRole).toString()), Qt::ElideRight,
                                           titleFrame.width());
    // Plain text, left to right as laid out, whatever marks the name carries.
    painter->drawText(titleFrame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    // Pairs with the save above, undoing the font, pen, clip and render hint for the next row.
    painter->restore();
}
