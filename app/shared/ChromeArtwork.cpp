/*
 * Loads named SVG pictures from the program's embedded resources and renders them into pixmaps at
 * a requested size and pixel density, optionally recoloured with one tint. pathOf() registers the
 * resource bundle before building each path. pixmap() does the drawing, and TintedSvgEngine wraps
 * it so a QIcon redraws through pixmap() at each size asked for. naturalSize() and
 * widthForHeight() read the SVG's view box to size layouts.
 */
#include "app/shared/ChromeArtwork.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

// Outside any namespace: the macro declares the generated registration function in the
// enclosing one. A static library's resources register only when something calls in.
static void registerChromeArtwork()
{
    // call_once registers the bundle a single time even when callers on several threads arrive
    // together.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(ChromeArtwork); });
}

namespace {

QString pathOf(const QString& name)
{
    registerChromeArtwork();
    return QStringLiteral(":/app/shared/artwork/%1.svg").arg(name);
}

// Draws the picture afresh at whatever size and density the icon is asked for, so symbols
// stay sharp on any screen.
class TintedSvgEngine : public QIconEngine {
public:
    TintedSvgEngine(QString name, QColor tint) : name_(std::move(name)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // A painter without a device falls back to a ratio of 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QColor colour = tint_;
        // Disabled icons use 40% of the tint's alpha, so an opaque tint draws at 0.4.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4);
        painter->drawPixmap(rect, ChromeArtwork::pixmap(name_, rect.size(), ratio, colour));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The new pixmap has a ratio of 1, so paint() draws the picture at `size` in device
        // pixels.
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return image;
    }

    QIconEngine* clone() const override { return new TintedSvgEngine(name_, tint_); }

private:
    QString name_;
    QColor tint_;
};

}  // namespace

namespace ChromeArtwork {

QSizeF naturalSize(const QString& name)
{
    QSvgRenderer renderer(pathOf(name));
    return renderer.isValid() ? renderer.viewBoxF().size() : QSizeF();
}

QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio, const QColor& tint)
{
    QSvgRenderer renderer(pathOf(name));
    if (!renderer.isValid() || size.isEmpty())
        return QPixmap();
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounds up so a fractional scale never crops: 15×15 points at 1.5 give 23×23 pixels.
    QPixmap image(QSize(std::ceil(size.width() * ratio), std::ceil(size.height() * ratio)));
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fits the view box inside the pixmap with its proportions kept, then centres it: a 20×10
        // view box in 30×30 pixels becomes 30×15 at y 7.5.
        const QSizeF fitted = renderer.viewBoxF().size().scaled(QSizeF(image.size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((image.width() - fitted.width()) / 2, (image.height() - fitted.height()) / 2),
                            fitted);
        renderer.render(&painter, target);
        if (tint.isValid()) {
            // SourceIn keeps the drawn alpha and replaces every colour with the tint, so empty
            // areas stay transparent.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), tint);
        }
    }
    // Set only after drawing in pixel coordinates, so callers see a pixmap of `size` points.
    image.setDevicePixelRatio(ratio);
    return image;
}

QIcon icon(const QString& name, const QColor& tint)
{
    return QIcon(new TintedSvgEngine(name, tint));
}

int widthForHeight(const QString& name, int height)
{
    const QSizeF natural = naturalSize(name);
    // A missing picture gives 0, which also avoids dividing by a zero height.
    if (natural.isEmpty())
        return 0;
    // A 24×16 picture drawn 20 high gives 24 × 20 / 16 = 30.
    return static_cast<int>(std::lround(natural.width() * height / natural.height()));
}

}  // namespace ChromeArtwork
