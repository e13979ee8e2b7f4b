/*
 * A checkable button painted as a rounded track with a round knob, fixed at its scaled size. It
 * uses the Highlight color when on and the Mid color when off, and takes every color from the
 * disabled group while disabled. A thicker border marks keyboard focus.
 */
#include "settings/ui/SettingsSwitch.h"

#include <QPainter>

namespace {

constexpr qreal kScale = 0.77;
constexpr int kNaturalWidth = 38;
constexpr int kNaturalHeight = 22;

}  // namespace

SettingsSwitch::SettingsSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // Tab-only focus: a click toggles without taking focus, so the thick focus border appears only
    // from the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleName);
    setFixedSize(sizeHint());
}

QSize SettingsSwitch::sizeHint() const
{
    // 38 × 0.77 = 29.26 rounds to 29 and 22 × 0.77 = 16.94 rounds to 17, so the switch is 29 by 17
    // pixels.
    return {qRound(kNaturalWidth * kScale), qRound(kNaturalHeight * kScale)};
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QColor fill = isChecked() ? palette().color(group, QPalette::Highlight) : palette().color(group, QPalette::Mid);
    painter.setPen(QPen(palette().color(group, QPalette::Dark), hasFocus() ? 1.5 : 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    // With a 17-pixel widget the inset track is 16 high, so the knob is 14, leaving 1 pixel above
    // and below it.
    const qreal knob = track.height() - 2;
    // When checked the knob sits 1 pixel from the right end; when unchecked, 1 pixel from the
    // left.
    const qreal x = isChecked() ? track.right() - 1 - knob : track.left() + 1;
    painter.setPen(QPen(palette().color(group, QPalette::Mid), 0.5));
    painter.setBrush(palette().color(group, QPalette::Light));
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
}
