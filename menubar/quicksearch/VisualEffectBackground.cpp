/*
 * Fills the backdrop with the window colour. By default it is a plain opaque rectangle; after
 * setTranslucent(true) it becomes a rounded shape at reduced opacity.
 */
#include "menubar/quicksearch/VisualEffectBackground.h"

#include <QPainter>
#include <QPainterPath>

VisualEffectBackground::VisualEffectBackground(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VisualEffectBackground::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    // Repaints so that the switch shows at once.
    update();
}

void VisualEffectBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = palette().color(QPalette::Window);
    if (!m_translucent) {
        painter.fillRect(rect(), color);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies only to this painter's fill.
    painter.setOpacity(translucentOpacity);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, color);
}
