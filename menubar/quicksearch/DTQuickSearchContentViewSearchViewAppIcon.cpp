/*
 * Draws a turning arc while the model reports a search in progress. A timer advances the angle by
 * 30 degrees every 40 ms and repaints. modelDidChange is connected to the model's changed signal
 * and also runs once at construction; it starts or stops that timer to match isSearching.
 * paintEvent draws nothing while no search runs.
 */
#include "menubar/quicksearch/DTQuickSearchContentViewSearchViewAppIcon.h"

#include "menubar/quicksearch/DTQuickSearchContentViewModel.h"

#include <QPainter>

namespace {
constexpr int slot = 28;
// A 20-pixel indicator at 0.7 scale.
constexpr qreal spinnerSide = 20 * 0.7;
constexpr int stepMs = 40;
constexpr int stepDegrees = 30;
}  // namespace

DTQuickSearchContentViewSearchViewAppIcon::DTQuickSearchContentViewSearchViewAppIcon(
    DTQuickSearchContentViewModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setFixedSize(slot, slot);
    // Mouse presses fall through to whatever lies beneath the slot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setInterval(stepMs);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        // Wraps at 360, so the angle stays within 0 to 330 and the same 12 positions repeat.
        m_angle = (m_angle + stepDegrees) % 360;
        update();
    });
    connect(&m_model, &DTQuickSearchContentViewModel::changed, this,
            &DTQuickSearchContentViewSearchViewAppIcon::modelDidChange);
    // Syncs with the model at once, in case a search is already under way when the widget is made.
    modelDidChange();
}

void DTQuickSearchContentViewSearchViewAppIcon::modelDidChange()
{
    // The timer runs only while there is something to turn.
    if (m_model.isSearching() == m_turn.isActive()) return;
    if (m_model.isSearching())
        m_turn.start();
    else
        m_turn.stop();
    // Repaints after either change so the arc appears or vanishes at once rather than on the next
    // tick.
    update();
}

void DTQuickSearchContentViewSearchViewAppIcon::paintEvent(QPaintEvent*)
{
    if (!m_model.isSearching()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Centres the 14-pixel square: (28 − 14) / 2 = 7 pixels from each edge.
    const QRectF arc((slot - spinnerSide) / 2, (slot - spinnerSide) / 2, spinnerSide, spinnerSide);
    // Qt counts angles counter-clockwise in 1/16 degrees; a 270° arc turning clockwise.
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}
