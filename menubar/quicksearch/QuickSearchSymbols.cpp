#include "menubar/quicksearch/QuickSearchSymbols.h"

#include <QIcon>
#include <QPainter>
#include <QPixmapCache>

namespace QuickSearchSymbols {

QPixmap pixmap(const QString& symbol, int side, const QColor& color, qreal devicePixelRatio)
{
    const int physical = qMax(1, qRound(side * devicePixelRatio));
    // Every visible row paints a symbol: drawing the SVG each time would dominate painting.
    const QString key = QStringLiteral("quicksearch:%1:%2:%3").arg(symbol).arg(physical).arg(color.rgba());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        cached.setDevicePixelRatio(devicePixelRatio);
        return cached;
    }
    QPixmap shape = QIcon(symbol).pixmap(QSize(physical, physical));
    QPixmap tinted(physical, physical);
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(QRect(0, 0, physical, physical), shape);
    // The SVGs are drawn in black: keep their shape, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    tinted.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, tinted);
    return tinted;
}

}  // namespace QuickSearchSymbols
