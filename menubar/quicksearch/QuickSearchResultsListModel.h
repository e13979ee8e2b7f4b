#pragma once
// The result list's rows for the list view: the model's items as they stand, replaced whole
// on every new result list. The title is the display and the accessible text of a row.

#include "menubar/quicksearch/QuickSearchItem.h"

#include <QAbstractListModel>
#include <QList>

class QuickSearchResultsListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int idRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    void setItems(const QList<QuickSearchItem>& items);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<QuickSearchItem> m_items;
};
