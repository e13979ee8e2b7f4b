/*
 * Paints one category button itself: the tinted symbol centred at the top, the title in an
 * 11-pixel font below it, and an accent bar along the bottom when selected. Selection is kept
 * apart from QAbstractButton's checked state, which stays off, and only setSelected changes it.
 */
#include "menubar/ui/MiniTovraSelectorRecentStarredButton.h"

#include "app/shared/ChromeArtwork.h"

#include <QPainter>

namespace menubar {

namespace {
constexpr int kSymbolSize = 15;
constexpr int kTitleSize = 11;
constexpr int kSpacing = 4;
constexpr int kPadding = 4;
constexpr int kOuter = 2;
constexpr int kBarHeight = 3;
constexpr int kBarInset = 3;

QFont titleFont(QFont font)
{
    font.setPixelSize(kTitleSize);
    return font;
}
}  // namespace

MiniTovraSelectorRecentStarredButton::MiniTovraSelectorRecentStarredButton(int id, const QString& title,
                                                                           const QString& imagename, QWidget* parent)
    : QAbstractButton(parent), m_id(id), m_imagename(imagename)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(false);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MiniTovraSelectorRecentStarredButton::setSelected(bool selected)
{
    // An unchanged state skips the repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QColor MiniTovraSelectorRecentStarredButton::foreground() const
{
    return m_selected ? palette().color(QPalette::Active, QPalette::Highlight) : palette().color(QPalette::WindowText);
}

QSize MiniTovraSelectorRecentStarredButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont(font()));
    // For a font 13 pixels high the height is 2·2 + 2·4 + 15 + 4 + 13 = 44; the width is the
    // title's advance plus 8.
    return QSize(metrics.horizontalAdvance(text()) + 8,
                 2 * kOuter + 2 * kPadding + kSymbolSize + kSpacing + metrics.height());
}

void MiniTovraSelectorRecentStarredButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = foreground();
    // Symbol top at 6 pixels: outer margin 2 plus padding 4.
    const int top = kOuter + kPadding;
    const QRect symbol((width() - kSymbolSize) / 2, top, kSymbolSize, kSymbolSize);
    painter.drawPixmap(symbol, ChromeArtwork::pixmap(m_imagename, symbol.size(), devicePixelRatioF(), colour));
    painter.setFont(titleFont(font()));
    painter.setPen(colour);
    // The title starts kSpacing below the symbol; QRect::bottom is the last row inside, hence the
    // + 1.
    const QRect title(0, symbol.bottom() + 1 + kSpacing, width(), painter.fontMetrics().height());
    painter.drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
    // The bar is inset 3 pixels on each side and sits flush with the bottom edge.
    if (m_selected)
        painter.fillRect(QRect(kBarInset, height() - kBarHeight, width() - 2 * kBarInset, kBarHeight), colour);
}

}  // namespace menubar
