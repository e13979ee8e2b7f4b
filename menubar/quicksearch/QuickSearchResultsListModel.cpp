/*
 * Exposes the result items as a flat Qt list model: the title for display and accessibility, the
 * icon for decoration, and the id under idRole.
 */
#include "menubar/quicksearch/QuickSearchResultsListModel.h"

void QuickSearchResultsListModel::setItems(const QList<QuickSearchItem>& items)
{
    // A full reset rather than row inserts, so attached views drop their current rows and refetch
    // every one.
    beginResetModel();
    m_items = items;
    endResetModel();
}

int QuickSearchResultsListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent gets 0 rows, which keeps the model flat.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QuickSearchResultsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const QuickSearchItem& item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return item.title;
    // A null icon gives an empty variant, so the delegate paints its placeholder instead.
    case Qt::DecorationRole: return item.image.isNull() ? QVariant() : QVariant(item.image);
    case idRole: return item.id;
    default: return {};
    }
}
