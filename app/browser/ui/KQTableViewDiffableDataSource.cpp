/*
 * Supplies the list table's four columns: a static layout per column, header titles with the
 * emphasized column in bold, flags per item, and cell text per item. SnapshotModel holds the rows
 * and asks cellData for each cell's value. flags and isNameEditable decide which rows can be
 * selected, dragged and renamed in place.
 */
#include "app/browser/ui/KQTableViewDiffableDataSource.h"

#include "platform/Formatters.h"

#include <QFont>

namespace {

// Entries follow the Column enum's order, so kColumns[column] is that column's identifier, title,
// width, minimum and maximum width.
const KQTableViewDiffableDataSource::ColumnLayout kColumns[] = {
    {"Name", "      Name", 300, 100, 500},
    {"LastDateOpened", "Last Date Opened", 150, 80, 200},
    {"DateModified", "Date Modified", 150, 80, 200},
    {"Kind", "Kind", 150, 50, 200},
};

// These two identifiers are never renamed, whatever canRename says.
bool isPseudoFolder(const KQProviderItem& item)
{
    return item.itemIdentifier == KQProviderItem::trashItemIdentifier ||
           item.itemIdentifier == KQProviderItem::sharedWithMeItemIdentifier;
}

}  // namespace

const KQTableViewDiffableDataSource::ColumnLayout& KQTableViewDiffableDataSource::column(int position)
{
    // Positions out of range are clamped: -1 gives Name and 7 gives Kind.
    return kColumns[qBound(0, position, columnCount - 1)];
}

KQTableViewDiffableDataSource::KQTableViewDiffableDataSource(QObject* parent) : SnapshotModel(columnCount, parent) {}

void KQTableViewDiffableDataSource::setEmphasizedColumn(int position)
{
    // Every position outside 0 to 3 means none, so -1 and 4 are the same value and an unchanged
    // value emits nothing.
    const int emphasized = position >= 0 && position < columnCount ? position : -1;
    if (emphasized == m_emphasizedColumn)
        return;
    m_emphasizedColumn = emphasized;
    // All four sections are announced, since both the column that was bold and the new one change.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount - 1);
}

QString KQTableViewDiffableDataSource::plainLine(const QString& text)
{
    QString line = text;
    // Each control, line-separator or paragraph-separator character becomes one space, so the
    // length stays the same: "a\nb" becomes "a b".
    for (QChar& c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return line;
}

bool KQTableViewDiffableDataSource::isNameEditable(const KQProviderItem& item)
{
    return item.canRename() && !isPseudoFolder(item);
}

QVariant KQTableViewDiffableDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The rows' headers are hidden; a screen reader names each row by its file.
    if (orientation == Qt::Vertical) {
        // The vertical header answers only AccessibleTextRole, through item(section); a missing
        // item gives an empty QVariant.
        const KQProviderItem* row = role == Qt::AccessibleTextRole ? item(section) : nullptr;
        return row ? QVariant(plainLine(row->filenameNoExt)) : QVariant();
    }
    if (section < 0 || section >= columnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(kColumns[section].title);
    case Qt::AccessibleTextRole:
        // The leading spaces only make room for the icons below.
        return QString::fromLatin1(kColumns[section].title).trimmed();
    case Qt::FontRole: {
        QFont font;
        font.setPixelSize(headerPixelSize);
        font.setBold(section == m_emphasizedColumn);
        return font;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags KQTableViewDiffableDataSource::flags(const QModelIndex& index) const
{
    // An invalid index or a row with no item gets no flags at all.
    const KQProviderItem* row = index.isValid() ? item(index.row()) : nullptr;
    if (!row)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // The Trash opens on a double click but never joins the selection.
    if (row->mimeType() != KQProviderItem::trashMimeType)
        flags |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Whether a drop is taken is the drag and drop rules' answer, row by row as the drag moves.
    flags |= Qt::ItemIsDropEnabled;
    // Only the Name column can be edited.
    if (index.column() == name && isNameEditable(*row))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant KQTableViewDiffableDataSource::cellData(const KQProviderItem& item, int column, int role) const
{
    // Display and accessible text get the same strings.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (column == name)
        return plainLine(item.filenameNoExt);
    // The Trash row has no dates and no kind.
    if (item.itemIdentifier == KQProviderItem::trashItemIdentifier)
        return QString();
    switch (column) {
    case lastDateOpened:
        return platform::Formatters::dateText(item.data->lastOpened);
    case dateModified:
        return platform::Formatters::dateText(item.data->modifiedTime);
    case kind:
        return item.kind();
    default:
        return {};
    }
}
