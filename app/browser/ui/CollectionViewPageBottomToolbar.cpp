/*
 * Draws the status bar under the folder page. The constructor fixes its height and a smaller font,
 * then reads the model's status text once, and again on each change notice. paintEvent draws the
 * background, a top divider and the centred text.
 */
#include "app/browser/ui/CollectionViewPageBottomToolbar.h"

#include "app/browser/StatusBarModel.h"

#include <QPainter>

CollectionViewPageBottomToolbar::CollectionViewPageBottomToolbar(StatusBarModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A subheadline: one step below the body text.
    QFont small = font();
    // The font is one point smaller but never below 7: a 12-point font becomes 11, and a 7.5-point
    // font stays at 7.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
    setFont(small);
    if (m_model)
        connect(m_model, &platform::ObservableModel::changed, this, &CollectionViewPageBottomToolbar::statusDidChange);
    // Runs once so the text is set before the first paint; with no model the text stays empty.
    statusDidChange();
}

void CollectionViewPageBottomToolbar::statusDidChange()
{
    m_text = m_model ? m_model->statusText() : QString();
    setAccessibleName(m_text);
    update();
}

void CollectionViewPageBottomToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setOpacity(contentOpacity);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(palette().color(QPalette::Text));
    // The text keeps 8 pixels clear on each side, so it is elided to the width minus 16; the
    // 1-pixel top inset clears the divider.
    painter.drawText(rect().adjusted(8, 1, -8, 0), Qt::AlignCenter, fontMetrics().elidedText(m_text, Qt::ElideRight, width() - 16));
}
