/*
 * Draws the sign-in button as scaled artwork clipped to a rounded rectangle. A text-coloured
 * overlay over the artwork strengthens with hover and press, and a highlight ring shows while the
 * button has focus. Hover is tracked from enter and leave events; the press state comes from the
 * button base class.
 */
#include "app/chrome/ui/KQAddNewAccountStyle.h"

#include "app/shared/ChromeArtwork.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

KQAddNewAccountStyle::KQAddNewAccountStyle(const QString& labelArtwork, int height, QWidget* parent)
    : QAbstractButton(parent), labelArtwork_(labelArtwork), height_(height)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Pressed and released repaint by themselves; the tint must follow them.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

double KQAddNewAccountStyle::tintOpacity() const
{
    // Pressed wins over hover, so a press shows 0.08 rather than 0.06.
    if (isDown())
        return pressedTintOpacity;
    return isHover_ ? hoverTintOpacity : 0.0;
}

QSize KQAddNewAccountStyle::sizeHint() const
{
    // Width follows the artwork's proportions at the fixed height.
    return QSize(ChromeArtwork::widthForHeight(labelArtwork_, height_), height_);
}

void KQAddNewAccountStyle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    // The device pixel ratio is passed so the artwork can be rendered at the screen's density.
    painter.drawPixmap(rect(), ChromeArtwork::pixmap(labelArtwork_, size(), devicePixelRatioF()));
    if (const double opacity = tintOpacity(); opacity > 0) {
        QColor primary = palette().color(QPalette::WindowText);
        primary.setAlphaF(opacity);
        painter.fillRect(rect(), primary);
    }
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Inset by 1 so the 2-wide pen lies inside the clip, with the radius reduced by the same
        // amount to stay concentric.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }
}

void KQAddNewAccountStyle::enterEvent(QEnterEvent* event)
{
    setHover(true);
    QAbstractButton::enterEvent(event);
}

void KQAddNewAccountStyle::leaveEvent(QEvent* event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

void KQAddNewAccountStyle::setHover(bool hover)
{
    // Repeated enter or leave events change nothing and cause no repaint.
    if (isHover_ == hover)
        return;
    isHover_ = hover;
    update();
}
