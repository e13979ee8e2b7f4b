/*
 * Draws and edits the list's Name column. content() reads a row's item into what the cell shows.
 * paintBackground() lays down the row's background and answers the text colour, and paint() places
 * the icon, the elided name and either the transfer bar or the badges in rects computed from the
 * cell alone. The same label rect sizes the editor, so the field lies over the name it replaces.
 * Badge pixmaps are cached for the delegate's life, and the rows whose bar moves are handed to the
 * TransferBar through setTransferringRows.
 */
#include "app/browser/ui/FirstColumnCellView.h"

#include "app/browser/ui/EditableTVTextField.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/browser/ui/NameEditing.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/ChromeArtwork.h"
#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/ui/KQProviderItemImages.h"

#include <QApplication>
#include <QPainter>

namespace {

// Alpha applied to the text colour for the star and shared badges, so they follow the row's text
// colour but are fainter.
constexpr qreal kBadgeOpacity = 0.7;
constexpr int kBadgeSize = 12;

}  // namespace

QRect FirstColumnCellView::iconRect(const QRect& cell)
{
    // 8 px from the cell's left, centred vertically: a cell 24 high puts the 16 px icon at y + 4.
    return QRect(cell.x() + 8, cell.y() + (cell.height() - iconSize) / 2, iconSize, iconSize);
}

QRect FirstColumnCellView::labelRect(const QRect& cell)
{
    // The label starts past the icon (8 + 16 + 4 gap) and leaves 72 px at the right; qMax keeps
    // the width at 0 in narrow cells. Example: a cell 200 wide gives a label 128 wide ending at x
    // + 156, where starredRect begins.
    return QRect(cell.x() + 28, cell.y() + (cell.height() - 16) / 2, qMax(0, cell.width() - 72), 16);
}

QRect FirstColumnCellView::starredRect(const QRect& cell)
{
    // The star's place is the 24 px just left of the shared badge's place; the two fill the last
    // 44 px.
    return QRect(cell.x() + cell.width() - 44, cell.y() + 4, 24, 16);
}

QRect FirstColumnCellView::sharedRect(const QRect& cell)
{
    return QRect(cell.x() + cell.width() - 24, cell.y() + 4, 24, 16);
}

QRect FirstColumnCellView::progressRect(const QRect& cell)
{
    // Starts where the star's place starts, so the bar covers both badge places.
    return QRect(cell.x() + cell.width() - 44, cell.y() + 4, 48, 16);
}

// The bar gets a row's bar place from wherever the table shows that row at the time of asking, not
// from a rect stored earlier.
FirstColumnCellView::FirstColumnCellView(KQNSTableView* table)
    : QStyledItemDelegate(table),
      m_table(table),
      m_transferBar(table, [table](const QPersistentModelIndex& row) { return progressRect(table->visualRect(row)); })
{
}

FirstColumnCellView::Content FirstColumnCellView::content(const KQProviderItem& item)
{
    Content content;
    content.itemIdentifier = item.itemIdentifier;
    content.name = KQTableViewDiffableDataSource::plainLine(item.filenameNoExt);
    // The Trash icon is chosen at each paint, full or empty by whether anything is trashed now.
    if (item.itemIdentifier == KQProviderItem::trashItemIdentifier) {
        const QImage bin = GeneralModel::shared().hasTrashedItems() ? KQProviderItemImages::trashLightFull()
                                                                    : KQProviderItemImages::trashLightEmpty();
        content.icon = QIcon(QPixmap::fromImage(bin));
    } else if (item.itemIdentifier == KQProviderItem::sharedWithMeItemIdentifier) {
        content.icon = QIcon(QPixmap::fromImage(KQProviderItemImages::sharedIcon()));
    } else {
        content.icon = IconDocumentBuilder::shared().icon(item.contentImageType());
    }
    content.isShared = item.shared();
    content.isStarred = item.starred();
    content.canBeRenamed = item.canRename();
    content.isEditable = KQTableViewDiffableDataSource::isNameEditable(item);
    content.isDownloading = item.isDownloading();
    content.isUploading = item.isUploading();
    return content;
}

QColor FirstColumnCellView::paintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index, const KQNSTableView* table)
{
    // A copy without text or icon, so the style draws only the background and selection; the cell
    // draws its own icon and name over it.
    QStyleOptionViewItem opt = option;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    // No focus frame around one cell of a row that is selected whole.
    opt.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // Disabled wins over everything; otherwise the window's activity picks Active or Inactive
    // colours.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                : QPalette::Inactive;
    const auto highlighted = table ? table->highlightedIdentifier() : std::nullopt;
    const KQProviderItem* item = SnapshotModel::item(index);
    // The drop-target highlight wins over selection and always uses Active colours, even in an
    // inactive window.
    if (highlighted && item && *highlighted == item->itemIdentifier) {
        painter->fillRect(option.rect, option.palette.color(QPalette::Active, QPalette::Highlight));
        return option.palette.color(QPalette::Active, QPalette::HighlightedText);
    }
    if (option.state & QStyle::State_Selected)
        return option.palette.color(group, QPalette::HighlightedText);
    return option.palette.color(group, QPalette::Text);
}

void FirstColumnCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const KQProviderItem* item = SnapshotModel::item(index);
    if (!item)
        return;
    const Content shown = content(*item);
    // Saved and restored around the whole paint so the font and pen set here do not reach the next
    // cell.
    painter->save();
    const QColor textColour = paintBackground(painter, option, index, m_table);
    const QRect cell = option.rect;
    // Falls back to 1.0 without a device; the ratio is part of the badge cache key.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    const QRect icon = iconRect(cell);
    shown.icon.paint(painter, icon, Qt::AlignCenter);

    QFont font = option.font;
    font.setPixelSize(namePixelSize);
    painter->setFont(font);
    painter->setPen(textColour);
    const QRect label = labelRect(cell);
    const QString name = QFontMetrics(font).elidedText(shown.name, Qt::ElideRight, label.width());
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    if (shown.isProgressVisible()) {
        // Over both badges' places.
        const QRect place = progressRect(cell);
        // Inset 2 px on each side and centred vertically on the place, TransferBar::height tall.
        const QRectF track(place.x() + 2, place.center().y() - TransferBar::height / 2.0, place.width() - 4,
                           TransferBar::height);
        QColor trackColour = textColour;
        trackColour.setAlphaF(0.2);
        // On a selected row the chunk takes the text colour, since the highlight colour is what a
        // selected row's background uses.
        const QColor chunkColour = (option.state & QStyle::State_Selected)
                                       ? textColour
                                       : option.palette.color(QPalette::Active, QPalette::Highlight);
        m_transferBar.draw(painter, track, trackColour, chunkColour);
    } else {
        const auto badge = [&](const char* picture, const QRect& place) {
            QColor tint = textColour;
            tint.setAlphaF(kBadgeOpacity);
            // Drawn from its SVG once per picture, colour and pixel ratio.
            const QString key = QStringLiteral("%1/%2/%3").arg(QLatin1String(picture)).arg(tint.rgba()).arg(ratio);
            QPixmap pixmap = m_badges.value(key);
            if (pixmap.isNull()) {
                pixmap = ChromeArtwork::pixmap(QString::fromLatin1(picture), QSize(kBadgeSize, kBadgeSize), ratio, tint);
                m_badges.insert(key, pixmap);
            }
            // Right-aligned in its place, centred across it.
            const QPoint at(place.right() + 1 - 4 - kBadgeSize, place.y() + (place.height() - kBadgeSize) / 2);
            painter->drawPixmap(at, pixmap);
        };
        if (shown.isStarred)
            badge(ChromeArtwork::kStarFill, starredRect(cell));
        if (shown.isShared)
            badge(ChromeArtwork::kPersonTwoFill, sharedRect(cell));
    }
    painter->restore();
}

QWidget* FirstColumnCellView::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // createEditor is const, but the field needs a non-const delegate to rename through.
    return new EditableTVTextField(const_cast<FirstColumnCellView*>(this), parent);
}

void FirstColumnCellView::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* field = qobject_cast<EditableTVTextField*>(editor);
    const KQProviderItem* item = SnapshotModel::item(index);
    // The view calls this again when the row's data changes; what the user typed stays.
    if (!field || !item || field->labelAtStartEditing())
        return;
    field->beginEditing(KQTableViewDiffableDataSource::plainLine(item->filenameNoExt), item->itemIdentifier);
}

void FirstColumnCellView::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    // The rename reloads the folder; the model takes the new name from the listing.
    if (auto* field = qobject_cast<EditableTVTextField*>(editor))
        field->checkForChangedName();
}

void FirstColumnCellView::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    const QRect label = labelRect(option.rect);
    // The editor is 2 px wider than the label on each side and spans the row's height less 1 px at
    // top and bottom.
    editor->setGeometry(QRect(label.x() - 2, option.rect.y() + 1, label.width() + 4, option.rect.height() - 2));
}

bool FirstColumnCellView::eventFilter(QObject* object, QEvent* event)
{
    auto* field = qobject_cast<EditableTVTextField*>(object);
    // Tab in the name field ends editing through NameEditing and is consumed; every other event,
    // and every other object, goes to the base filter.
    if (field && NameEditing::endOnTab(this, field, event))
        return true;
    return QStyledItemDelegate::eventFilter(object, event);
}

void FirstColumnCellView::setTransferringRows(const QList<QPersistentModelIndex>& rows)
{
    // Only forwards the rows; the bar decides whether its timer runs.
    m_transferBar.setRows(rows);
}
