/*
 * Holds up to three icons and a cache of their pixmaps. setIcons clears the cache and asks for a
 * repaint. paintEvent rebuilds the cache when the count, the drawn side or the pixel ratio has
 * changed, then draws each pixmap turned about the widget's centre.
 */
#include "app/chrome/ui/FileDetailPageImage.h"

#include <QPainter>

FileDetailPageImage::FileDetailPageImage(QWidget* parent) : QWidget(parent)
{
    // Fixed vertically, so the height is the 320 of the size hint while the width follows the
    // layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FileDetailPageImage::setIcons(QList<QIcon> icons)
{
    icons_ = std::move(icons);
    // Icons past the third are dropped, so the cache never holds more than three.
    if (icons_.size() > 3)
        icons_.resize(3);
    pixmaps_.clear();
    update();
}

double FileDetailPageImage::rotation(qsizetype position)
{
    // Position 0 stays upright, 1 turns +10 degrees and 2 turns -10; any other position gets 0.
    return position == 1 ? 10.0 : position == 2 ? -10.0 : 0.0;
}

QSize FileDetailPageImage::sizeHint() const
{
    return QSize(iconWidth, iconWidth);
}

void FileDetailPageImage::paintEvent(QPaintEvent*)
{
    if (icons_.isEmpty())
        return;
    // The side is the smaller of 320, the width and the height. A widget 300 wide and 320 tall
    // draws 300-point squares.
    const int side = std::min(iconWidth, std::min(width(), height()));
    const QSize size(side, side);
    const qreal ratio = devicePixelRatioF();
    // The count test also catches the cache that setIcons cleared.
    if (pixmaps_.size() != icons_.size() || pixmapSize_ != size || pixmapRatio_ != ratio) {
        pixmaps_.clear();
        for (const QIcon& icon : std::as_const(icons_))
            pixmaps_ << icon.pixmap(size, ratio);
        pixmapSize_ = size;
        pixmapRatio_ = ratio;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    // Back to front: the last icon first.
    for (qsizetype position = pixmaps_.size() - 1; position >= 0; --position) {
        const QPixmap& pixmap = pixmaps_.at(position);
        if (pixmap.isNull())
            continue;
        // Scaled to fit the square, keeping the icon's proportions.
        const QSizeF drawn = (pixmap.deviceIndependentSize()).scaled(QSizeF(size), Qt::KeepAspectRatio);
        painter.save();
        painter.translate(centre);
        painter.rotate(rotation(position));
        painter.drawPixmap(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), pixmap,
                           QRectF(pixmap.rect()));
        painter.restore();
    }
}
