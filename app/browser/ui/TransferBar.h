#pragma once
// The indeterminate bar the item delegates draw while an item downloads or uploads, and the
// one timer that repaints only the bars of the rows that transfer; it runs only while there
// are some. Owned by the delegate of `view`.

#include <QAbstractItemView>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <functional>

class QPainter;

class TransferBar {
public:
    static constexpr int repaintMs = 50;
    static constexpr int height = 6;

    // `barRect` answers where a row's bar lies in the view's viewport, or an empty rect.
    TransferBar(QAbstractItemView* view, std::function<QRect(const QPersistentModelIndex&)> barRect);
    TransferBar(const TransferBar&) = delete;
    TransferBar& operator=(const TransferBar&) = delete;

    void setRows(const QList<QPersistentModelIndex>& rows);
    bool isAnimating() const { return m_timer.isActive(); }

    // A chunk sweeping along `track`, clipped to its rounded ends; where it stands follows the clock.
    void draw(QPainter* painter, const QRectF& track, const QColor& trackColour, const QColor& chunkColour) const;

private:
    void repaintRows();

    QPointer<QAbstractItemView> m_view;
    std::function<QRect(const QPersistentModelIndex&)> m_barRect;
    QList<QPersistentModelIndex> m_rows;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
