#pragma once
// The list view's rows: the folder's items in four columns (Name, Last Date Opened, Date
// Modified, Kind) with their header titles, the sort column's title bold. The Trash row
// cannot be selected; a name is editable unless the item refuses it. The cells are painted
// by the column delegates, which read the row's item (ItemRole). Owned by CoordinatorTVS.

#include "app/browser/ui/DragDropCommon.h"
#include "app/browser/ui/SnapshotModel.h"

class KQTableViewDiffableDataSource : public SnapshotModel {
    Q_OBJECT

public:
    enum Column { name = 0, lastDateOpened = 1, dateModified = 2, kind = 3 };
    static constexpr int columnCount = 4;

    struct ColumnLayout {
        const char* identifier;
        const char* title;
        int width;
        int minimumWidth;
        int maximumWidth;
    };
    static const ColumnLayout& column(int position);

    explicit KQTableViewDiffableDataSource(QObject* parent = nullptr);

    // The header shown bold: the sort order's column; an order without a column bolds none.
    void setEmphasizedColumn(int position);
    int emphasizedColumn() const { return m_emphasizedColumn; }

    // The name an item shows and is edited as: one line of plain text, line breaks and other
    // control characters read as spaces.
    static QString plainLine(const QString& text);
    // Whether the row's name may be edited in place.
    static bool isNameEditable(const KQProviderItem& item);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static constexpr int headerPixelSize = 11;

    // The drag and drop rules of these rows; the table and the coordinator refer to it.
    DragDropCommon* draganddropCommon() { return &m_draganddropCommon; }

protected:
    QVariant cellData(const KQProviderItem& item, int column, int role) const override;

private:
    int m_emphasizedColumn = -1;
    DragDropCommon m_draganddropCommon;
};
