#pragma once
// Paints one 40-pixel result row: the item's icon (or the dashed question mark on a grey
// square) and its title on one line, elided. The selected row is white on a rounded
// highlight; the others have a divider under them. Titles are Drive names: always plain text.

#include <QStyledItemDelegate>

class QuickSearchViewItem : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 40;
    static constexpr int padding = 6;
    static constexpr int iconSide = 28;
    static constexpr int titlePixels = 14;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The title as one line: breaks, tabs and other control characters become spaces.
    static QString singleLine(const QString& title);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
