/*
 * Animates the transfer bars of the given rows. setRows starts the timer for a non-empty list and
 * stops it for an empty one. Each tick repaints only the bars that lie in the viewport. draw()
 * places the chunk by the elapsed clock, not by a tick count.
 */
#include "app/browser/ui/TransferBar.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPeriodMs = 1200;
constexpr qreal kChunkShare = 0.4;

}  // namespace

TransferBar::TransferBar(QAbstractItemView* view, std::function<QRect(const QPersistentModelIndex&)> barRect)
    : m_view(view), m_barRect(std::move(barRect))
{
    m_clock.start();
    m_timer.setInterval(repaintMs);
    // The timer is the connection's context, so the connection ends with this object.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { repaintRows(); });
}

void TransferBar::setRows(const QList<QPersistentModelIndex>& rows)
{
    m_rows = rows;
    if (m_rows.isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

void TransferBar::repaintRows()
{
    // The view is held by a QPointer, so it is null once the view is destroyed.
    if (!m_view)
        return;
    const QRect visible = m_view->viewport()->rect();
    for (const QPersistentModelIndex& row : std::as_const(m_rows)) {
        // A persistent index becomes invalid when its row is removed from the model.
        if (!row.isValid())
            continue;
        const QRect bar = m_barRect(row);
        if (!bar.isEmpty() && bar.intersects(visible))
            m_view->viewport()->update(bar);
    }
}

void TransferBar::draw(QPainter* painter, const QRectF& track, const QColor& trackColour,
                       const QColor& chunkColour) const
{
    const qreal radius = track.height() / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(trackColour);
    painter->drawRoundedRect(track, radius, radius);
    // With 1,500 ms elapsed, the phase is (1500 % 1200) / 1200 = 0.25. For a track 100 wide the
    // chunk is 40 wide, so x = track.x() - 40 + 0.25 * 140 = track.x() - 5. At phase 0 the chunk
    // starts just left of the track and sweeps to its right end, clipped to the rounded rect.
    const qreal phase = qreal(m_clock.elapsed() % kPeriodMs) / kPeriodMs;
    const qreal chunk = track.width() * kChunkShare;
    const qreal x = track.x() - chunk + phase * (track.width() + chunk);
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    painter->setClipPath(clip, Qt::IntersectClip);
    painter->setBrush(chunkColour);
    painter->drawRect(QRectF(x, track.y(), chunk, track.height()));
    painter->restore();
}
