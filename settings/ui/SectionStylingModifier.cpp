/*
 * Wraps a layout in a widget that pads it on every side and paints a faint rounded box behind it.
 * The box is tinted from the palette's text color, so it follows whatever palette the widget has.
 */
#include "settings/ui/SectionStylingModifier.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPadding = 8;
constexpr qreal kCornerRadius = 6;

}  // namespace

SectionStylingModifier::SectionStylingModifier(QLayout* content, QWidget* parent) : QWidget(parent)
{
    content->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    setLayout(content);
}

void SectionStylingModifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel antialiased outline inside the widget's rectangle, so
    // its edges are not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    QColor primary = palette().color(QPalette::WindowText);
    // The same text color serves twice: at 2% opacity for the fill, then at 10% for the outline.
    primary.setAlphaF(0.02f);
    painter.fillPath(shape, primary);
    primary.setAlphaF(0.10f);
    painter.setPen(QPen(primary, 1));
    painter.drawPath(shape);
}
