/*
 * Paints the widget's whole rectangle in one flat colour, picked by the colour scheme its own
 * palette shows.
 */
#include "widget/ClassicBackgroundLightDark.h"

#include <QPainter>

QColor ClassicBackgroundLightDark::color(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(25, 25, 35) : QColor(243, 243, 248);
}

void ClassicBackgroundLightDark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(colorScheme(*this)));
}
