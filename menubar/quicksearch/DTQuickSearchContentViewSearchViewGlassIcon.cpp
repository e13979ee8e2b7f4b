/*
 * Paints the magnifying-glass symbol, tinted with the window text colour at 0.9 opacity and
 * centred in its slot. The widget ignores the mouse so that presses reach what lies under it.
 */
#include "menubar/quicksearch/DTQuickSearchContentViewSearchViewGlassIcon.h"

#include "menubar/quicksearch/QuickSearchSymbols.h"

#include <QPainter>

namespace {
constexpr int slot = 28;
constexpr int symbolSide = 22;
}  // namespace

DTQuickSearchContentViewSearchViewGlassIcon::DTQuickSearchContentViewSearchViewGlassIcon(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(slot, slot);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DTQuickSearchContentViewSearchViewGlassIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(0.9);
    // (28 − 22) / 2 = 3 pixels of margin on each side.
    const int offset = (slot - symbolSide) / 2;
    // Passing the device pixel ratio lets the symbol be drawn at the screen's physical resolution.
    painter.drawPixmap(offset, offset,
                       QuickSearchSymbols::pixmap(QuickSearchSymbols::magnifyingGlass, symbolSide,
                                                  palette().color(QPalette::WindowText), devicePixelRatioF()));
}
