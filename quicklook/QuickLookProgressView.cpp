/*
 * Draws a small spinner centred in the widget while a web view loads. The constructor subscribes
 * to the start and end loading notifications on the main thread, and both call setShown. setShown
 * either shows the widget, raises it and runs the timer, or hides it and stops the timer. Each
 * tick advances the angle and schedules a repaint, and paintEvent draws a faint full ring with a
 * brighter 100-degree arc at that angle.
 */
#include "quicklook/QuickLookProgressView.h"

#include "platform/NotificationCenter.h"
#include "quicklook/Notifications.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kDiameter = 28;
constexpr int kStepMs = 16;
}  // namespace

QuickLookProgressView::QuickLookProgressView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(tr("Loading"));
    m_turn.setInterval(kStepMs);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        // At 8 degrees every 16 ms, one turn takes 45 ticks, about 720 ms; the modulo keeps the
        // angle in 0…359.
        m_angle = (m_angle + 8) % 360;
        update();
    });
    using platform::NotificationCenter;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(QString::fromLatin1(quicklook::notifications::kWebviewDidStartLoading), this,
                       [this](const platform::Notification&) { setShown(true); },
                       NotificationCenter::Delivery::MainThread);
    center.addObserver(QString::fromLatin1(quicklook::notifications::kWebviewDidEndLoading), this,
                       [this](const platform::Notification&) { setShown(false); },
                       NotificationCenter::Delivery::MainThread);
    setVisible(false);
}

void QuickLookProgressView::setShown(bool shown)
{
    m_isShown = shown;
    setVisible(shown);
    if (shown) {
        raise();
        m_turn.start();
    } else {
        m_turn.stop();
    }
}

void QuickLookProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(width() / 2.0 - kDiameter / 2.0, height() / 2.0 - kDiameter / 2.0, kDiameter, kDiameter);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, 3));
    painter.drawEllipse(circle);
    QColor arc = palette().color(QPalette::WindowText);
    arc.setAlphaF(0.6);
    painter.setPen(QPen(arc, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(circle, -m_angle * 16, 100 * 16);
}
