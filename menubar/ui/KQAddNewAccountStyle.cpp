/*
 * Paints a push button by hand: an accent-coloured rounded fill, with the icon and the white title
 * centred as one block. sizeHint and paintEvent share the padding and icon constants, so the drawn
 * block always matches the size the button asks for. Changing one constant moves both the layout
 * size and the drawing.
 */
#include "menubar/ui/KQAddNewAccountStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace menubar {

namespace {
// Padding above and below, padding at each side, icon side, and the gap between icon and title.
constexpr int kVertical = 6;
constexpr int kHorizontal = 10;
constexpr int kIconHeight = 18;
constexpr int kSpacing = 6;
}  // namespace

KQAddNewAccountStyle::KQAddNewAccountStyle(const QString& title, const QIcon& icon, QWidget* parent)
    : QPushButton(icon, title, parent)
{
    setIconSize(QSize(kIconHeight, kIconHeight));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

QSize KQAddNewAccountStyle::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = kIconHeight + kSpacing + metrics.horizontalAdvance(text());
    // Example: a title 80 pixels wide in a 16-pixel-high font gives width 18+6+80+20 = 124 and
    // height max(18,16)+12 = 30.
    return QSize(width + 2 * kHorizontal, std::max(kIconHeight, metrics.height()) + 2 * kVertical);
}

QColor KQAddNewAccountStyle::fillColour() const
{
    const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    if (!isDown())
        return accent;
    // Black at 0.08 over the accent.
    constexpr qreal shade = 0.08;
    // Each channel is multiplied by 0.92, the same as opaque black at 0.08 over it: a channel of
    // 1.0 becomes 0.92. The accent's own alpha is not kept, and the result is opaque.
    return QColor::fromRgbF(accent.redF() * (1 - shade), accent.greenF() * (1 - shade), accent.blueF() * (1 - shade));
}

void KQAddNewAccountStyle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, fillColour());

    const QSize hint = sizeHint();
    // Centres the hinted block, then steps in by the side padding: at width 200 with hint 124,
    // left = 38+10 = 48.
    const int left = (width() - hint.width()) / 2 + kHorizontal;
    const QRect iconRect(left, (height() - kIconHeight) / 2, kIconHeight, kIconHeight);
    icon().paint(&painter, iconRect);
    painter.setPen(Qt::white);
    // The title starts one gap after the icon's right edge and runs to the button's right side.
    const QRect textRect(iconRect.right() + 1 + kSpacing, 0, width() - iconRect.right() - kSpacing, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

}  // namespace menubar
