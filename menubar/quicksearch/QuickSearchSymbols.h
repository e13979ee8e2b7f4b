#pragma once
// The panel's two symbols, drawn from the library's own SVGs in one colour at any size.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace QuickSearchSymbols {

inline const QString magnifyingGlass = QStringLiteral(":/quicksearch/magnifyingglass.svg");
inline const QString questionMarkSquareDashed = QStringLiteral(":/quicksearch/questionmark.square.dashed.svg");

// `side` logical pixels square, for a screen of `devicePixelRatio`, tinted `color`.
QPixmap pixmap(const QString& symbol, int side, const QColor& color, qreal devicePixelRatio);

}  // namespace QuickSearchSymbols
