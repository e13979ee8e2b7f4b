#pragma once
// Paints the list's Last Date Opened, Date Modified and Kind columns: one line of 13-pixel
// medium text at 60 % opacity, elided at the end. Owned by the table.

#include <QStyledItemDelegate>

class KQNSTableView;

class ColumnTextCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ColumnTextCellView(KQNSTableView* table);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int textPixelSize = 13;
    static constexpr qreal textOpacity = 0.6;
    static constexpr int columnSpacing = 3;

private:
    KQNSTableView* m_table;
};
