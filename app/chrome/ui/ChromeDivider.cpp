/*
 * Draws a separator one point thick on one axis that stretches along the other. The opacity scales
 * the separator's faint alpha, and a repaint is requested only when the opacity really changes.
 */
#include "app/chrome/ui/ChromeDivider.h"

#include <QPainter>

namespace {
// The platform's separator: the text colour, faint.
constexpr double kSeparatorAlpha = 0.15;
}  // namespace

ChromeDivider::ChromeDivider(Qt::Orientation orientation, double opacity, QWidget* parent)
    : QWidget(parent), opacity_(opacity)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChromeDivider::setOpacity(double opacity)
{
    if (opacity_ == opacity)
        return;
    opacity_ = opacity;
    update();
}

void ChromeDivider::paintEvent(QPaintEvent*)
{
    // At zero or below nothing is drawn, but the widget keeps its one-point place in the layout.
    if (opacity_ <= 0)
        return;
    QColor colour = palette().color(QPalette::WindowText);
    // For example, opacity 1.0 gives alpha 0.15, and opacity 0.5 gives 0.075.
    colour.setAlphaF(kSeparatorAlpha * opacity_);
    QPainter(this).fillRect(rect(), colour);
}
