/*
 * Draws a fixed-size clear symbol from an SVG resource, tinted with the palette's text colour, at
 * the trailing end of its rectangle. It sizes itself to the symbol plus margins and handles no
 * clicks itself; its owner connects to clicked.
 */
#include "settings/ui/ClearButton.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

constexpr int kSymbolSize = 14;
constexpr int kTrailingSpace = 4;
constexpr int kVerticalSpace = 4;

}  // namespace

ClearButton::ClearButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(tr("Clear shortcut"));
    setToolTip(tr("Clear shortcut"));
}

QSize ClearButton::sizeHint() const
{
    // 14 + 2 × 4 = 22 pixels wide and 14 + 2 × 4 = 22 high.
    return {kSymbolSize + 2 * kTrailingSpace, kSymbolSize + 2 * kVerticalSpace};
}

void ClearButton::paintEvent(QPaintEvent*)
{
    // Loaded once on the first paint and shared by every button.
    static QSvgRenderer symbol(QStringLiteral(":/settings/clear.svg"));
    // The symbol as a mask, in the text colour, so it follows light and dark palettes.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels so the symbol stays sharp at high density; the ratio keeps the
    // painting coordinates logical.
    QImage image(QSize(kSymbolSize, kSymbolSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        symbol.render(&painter, QRectF(0, 0, kSymbolSize, kSymbolSize));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, kSymbolSize, kSymbolSize), palette().color(QPalette::Text));
    }
    QPainter painter(this);
    painter.setOpacity(isDown() ? 0.9 : 0.7);
    // Sits kTrailingSpace from the right edge, vertically centred: in a 22-pixel-high button the
    // top is (22 − 14) / 2 = 4.
    const QPoint at(width() - kTrailingSpace - kSymbolSize, (height() - kSymbolSize) / 2);
    painter.drawImage(at, image);
}
