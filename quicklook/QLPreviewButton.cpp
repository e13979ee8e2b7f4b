/*
 * Paints its own rounded frame. The rectangle is inset by half a pixel so the one-pixel outline
 * lands on whole pixels. It is filled with the window-text colour at an opacity set by the pressed
 * and hover state, then outlined and labelled. Enter and leave events flip the hover flag and
 * repaint.
 */
#include "quicklook/QLPreviewButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kVerticalPadding = 4;
constexpr int kHorizontalPadding = 8;
}  // namespace

QLPreviewButton::QLPreviewButton(qreal cornerRadius, QWidget* parent) : QPushButton(parent), m_cornerRadius(cornerRadius)
{
    // Hover events let enter and leave drive the fill. With no focus, a click leaves the keyboard
    // focus where it was.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

qreal QLPreviewButton::fillOpacity() const
{
    // Pressed wins over hover: 0.15 while down, 0.08 under the pointer, and 0, a clear button,
    // otherwise.
    if (isDown())
        return 0.15;
    return m_hover ? 0.08 : 0.0;
}

QSize QLPreviewButton::sizeHint() const
{
    // The label's size plus 8 px on each side and 4 px above and below. For example, a 60×16 label
    // asks for 76×24.
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return {text.width() + 2 * kHorizontalPadding, text.height() + 2 * kVerticalPadding};
}

void QLPreviewButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, m_cornerRadius, m_cornerRadius);
    // Clipping to the rounded shape keeps the fill and outline from spilling past the corners.
    painter.setClipPath(shape);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(fillOpacity());
    painter.fillPath(shape, fill);
    QColor outline(Qt::gray);
    outline.setAlphaF(0.4);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding),
                     Qt::AlignCenter | Qt::TextSingleLine, text());
}

void QLPreviewButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QPushButton::enterEvent(event);
}

void QLPreviewButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QPushButton::leaveEvent(event);
}
