#include "app/browser/ui/Cell.h"

#include "app/browser/ui/EditableTextField.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/browser/ui/NameEditing.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/ChromeArtwork.h"
#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/ui/KQProviderItemImages.h"
#include "platform/NotificationCenter.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int kNameInset = 5;          // the name is measured and drawn 10 points narrower than the item
constexpr int kNameMaxHeight = 30;     // two lines at most
constexpr int kNameBaseline = 30;      // the name hangs from this far above the item's bottom
constexpr qsizetype kMeasuredChars = 192;  // more than two lines of 90 points hold, even of the narrowest glyphs
constexpr QSize kBadgeSize{20, 16};
constexpr int kBadgeSymbolSize = 12;
constexpr int kSelectionRadius = 12;
constexpr int kNameRadius = 4;
constexpr int kBadgeRadius = 5;
constexpr qreal kTintAlpha = 0.1;
const QColor kBadgePlate(200, 200, 200, 153);  // 60 % opaque

QFont nameFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(Cell::namePixelSize);
    return font;
}

bool isTrash(const KQProviderItem& item)
{
    return item.itemIdentifier == KQProviderItem::trashItemIdentifier;
}

bool isSharedWithMe(const KQProviderItem& item)
{
    return item.itemIdentifier == KQProviderItem::sharedWithMeItemIdentifier;
}

// Up to two lines of the name as drawn, and the height the name takes.
struct NameLines {
    QString first;
    QString second;
    qreal lineHeight = 0;
    int height = 0;
};

// A wrapped line without the spaces it broke at, so that it centres on its characters.
QString withoutTrailingSpaces(QString line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    line.truncate(end);
    return line;
}

// Only a bounded prefix is laid out: whatever lies beyond it is past the second line anyway,
// so a name of any length costs the same.
NameLines measureName(const QString& name, int width)
{
    QString text = name.left(kMeasuredChars);
    if (text.size() < name.size() && text.back().isHighSurrogate())
        text.chop(1);
    const bool cut = text.size() < name.size();
    text = KQTableViewDiffableDataSource::plainLine(text);

    const QFont font = nameFont();
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    NameLines lines;
    qreal height = 0;
    int count = 0;
    int firstEnd = 0;
    int secondStart = -1;
    int secondLength = 0;
    layout.beginLayout();
    // A third line only tells that the second is cut.
    while (count < 3) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        height += line.height();
        if (count == 0) {
            lines.lineHeight = line.height();
            firstEnd = line.textStart() + line.textLength();
        } else if (count == 1) {
            secondStart = line.textStart();
            secondLength = line.textLength();
        }
        ++count;
    }
    layout.endLayout();
    lines.height = qMin(kNameMaxHeight, int(std::ceil(height)));

    const QFontMetricsF metrics(font);
    if (count <= 1 && !cut) {
        lines.first = text;
        return lines;
    }
    if (count <= 1) {
        // Everything measured fits one line, yet the name goes on.
        lines.first = metrics.elidedText(text + QChar(0x2026), Qt::ElideRight, width);
        return lines;
    }
    lines.first = withoutTrailingSpaces(text.left(firstEnd));
    if (count == 2 && !cut) {
        lines.second = text.mid(secondStart);
        return lines;
    }
    // The name goes on past the second line: it ends in an ellipsis, in place of as many of
    // its last characters as that takes.
    lines.second = metrics.elidedText(withoutTrailingSpaces(text.mid(secondStart, secondLength)) + QChar(0x2026),
                                      Qt::ElideRight, width);
    return lines;
}

Cell::Layout layoutWithName(const QSize& size, const KQProviderItem& item, NameLines* name)
{
    const int W = size.width();
    const int H = size.height();
    // The frames are given from the bottom edge up; each turns into top-down once, here.
    const auto flip = [H](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(x, H - y - h, w, h).toRect();
    };
    Cell::Layout l;
    l.selection = flip(0, 32, W, H - 32);
    l.icon = flip(0, 36, W, H - 40);
    // The icon's rect inset by 30 % on each side, moved to half the icon's height.
    const qreal iconHeight = H - 40;
    l.progress = flip(0.3 * W, 0.5 * iconHeight, W - 0.6 * W, iconHeight - 0.6 * iconHeight);

    const NameLines measured = measureName(item.filenameNoExt, W - 2 * kNameInset);
    l.name = flip(0, kNameBaseline - measured.height, W, measured.height);
    if (name)
        *name = measured;

    const auto badge = [&](int x, int y) { return flip(x, y, kBadgeSize.width(), kBadgeSize.height()); };
    if (item.starred()) {
        l.starredBadge = badge(16, 32);
        if (item.shared())
            l.sharedBadge = badge(40, 32);
    } else if (item.shared()) {
        l.sharedBadge = badge(16, 32);
    }
    if (item.isAlias())
        l.shortcutBadge = badge(16, H - 20);
    return l;
}

}  // namespace

Cell::Layout Cell::layout(const QSize& size, const KQProviderItem& item)
{
    return layoutWithName(size, item, nullptr);
}

QStringList Cell::nameLines(const QSize& size, const KQProviderItem& item)
{
    const NameLines lines = measureName(item.filenameNoExt, size.width() - 2 * kNameInset);
    QStringList result{lines.first};
    if (!lines.second.isEmpty())
        result << lines.second;
    return result;
}

QRect Cell::itemRect(const QRect& given)
{
    if (given.width() <= itemSize.width() && given.height() <= itemSize.height())
        return given;
    const int width = qMin(given.width(), itemSize.width());
    const int height = qMin(given.height(), itemSize.height());
    return QRect(given.x() + (given.width() - width) / 2, given.y(), width, height);
}

bool Cell::canRename(const KQProviderItem& item)
{
    return KQTableViewDiffableDataSource::isNameEditable(item) && !isTrash(item) && !isSharedWithMe(item);
}

bool Cell::isOnName(const QRect& given, const KQProviderItem& item, const QPoint& pos)
{
    const QRect area = itemRect(given);
    return layout(area.size(), item).name.translated(area.topLeft()).contains(pos);
}

Cell::Cell(QAbstractItemView* view)
    : QStyledItemDelegate(view), m_view(view), m_transferBar(view, [this](const QPersistentModelIndex& row) {
          const KQProviderItem* item = SnapshotModel::item(QModelIndex(row));
          if (!item)
              return QRect();
          const QRect area = itemRect(m_view->visualRect(row));
          return layout(area.size(), *item).progress.translated(area.topLeft());
      })
{

    auto& center = platform::NotificationCenter::defaultCenter();
    constexpr auto onMain = platform::NotificationCenter::Delivery::MainThread;
    // Drag and drop names the folder under a drag from outside; anything but a name clears.
    m_highlightObserver = center.addObserver(
        QString::fromLatin1(AppStrings::KQTableRowChangeHighlight), this,
        [this](const platform::Notification& notification) {
            const bool named = notification.object.metaType() == QMetaType::fromType<QString>();
            const std::optional<QString> identifier =
                named ? std::optional(notification.object.toString()) : std::nullopt;
            if (identifier == m_highlighted)
                return;
            m_highlighted = identifier;
            repaintView();
        },
        onMain);
    m_feedbackObserver = center.addObserver(
        QString::fromLatin1(AppStrings::DestinationFeedbackStyleDidChange), this,
        [this](const platform::Notification&) { repaintView(); }, onMain);
    // A kind's page replaces the system's icon once drawn.
    connect(&IconDocumentBuilder::shared(), &IconDocumentBuilder::kindRendered, this, &Cell::repaintView);
    // Escape closes the editor without its data: the old name shows again and nothing is sent.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [](QWidget* editor) {
        auto* field = qobject_cast<EditableTextField*>(editor);
        if (field && field->isEditing()) {
            field->setText(field->labelAtStartEditing());
            field->endEditing();
        }
    });
}

Cell::~Cell()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_highlightObserver);
    center.removeObserver(m_feedbackObserver);
}

void Cell::repaintView()
{
    if (m_view)
        m_view->viewport()->update();
}

void Cell::setDropTargetIdentifier(const std::optional<QString>& identifier)
{
    if (identifier == m_dropTarget)
        return;
    m_dropTarget = identifier;
    repaintView();
}

void Cell::setTransferringRows(const QList<QPersistentModelIndex>& rows)
{
    m_transferBar.setRows(rows);
}

bool Cell::isEditing(const KQProviderItem& item) const
{
    return m_editor && m_editor->isEditing() && m_editor->itemIdentifier() == item.itemIdentifier;
}

Cell::Colors Cell::colors(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QColor normalText = option.palette.color(
        !(option.state & QStyle::State_Enabled) ? QPalette::Disabled : QPalette::Active, QPalette::Text);
    const QColor accent = option.palette.color(QPalette::Active, QPalette::Highlight);
    QColor tint = accent;
    tint.setAlphaF(kTintAlpha);

    Colors result{normalText, Qt::transparent, Qt::transparent};
    const KQProviderItem* item = SnapshotModel::item(index);
    if (!item)
        return result;
    const bool selected = option.state & QStyle::State_Selected;
    const bool dropTarget = m_dropTarget && *m_dropTarget == item->itemIdentifier &&
                            isDraggingDestinationFeedbackStyleActive && isDraggingDestinationFeedbackStyleActive();
    const bool fakeHighlight = m_highlighted && *m_highlighted == item->itemIdentifier;

    if (isTrash(*item) || isSharedWithMe(*item)) {
        // The Trash takes a tint only as the target of our own drags; "Shared With Me" like any item.
        const bool tinted = isTrash(*item) ? dropTarget : (selected || dropTarget || fakeHighlight);
        if (tinted)
            result.selectionBackground = tint;
        return result;
    }
    if (selected && !isEditing(*item)) {
        result.text = Qt::white;
        result.nameBackground = accent;
    }
    if (selected || dropTarget || fakeHighlight)
        result.selectionBackground = tint;
    return result;
}

QPixmap Cell::picture(const KQProviderItem& item, const QSize& size, qreal dpr) const
{
    // The Trash and "Shared With Me" pictures are read once, on first use.
    const auto loaded = [](QIcon& icon, QImage (*load)()) -> const QIcon& {
        if (icon.isNull())
            icon = QIcon(QPixmap::fromImage(load()));
        return icon;
    };
    QIcon icon;
    if (isTrash(item)) {
        icon = GeneralModel::shared().hasTrashedItems() ? loaded(m_trashFull, &KQProviderItemImages::trashLightFull)
                                                        : loaded(m_trashEmpty, &KQProviderItemImages::trashLightEmpty);
    } else if (isSharedWithMe(item)) {
        icon = loaded(m_sharedFolder, &KQProviderItemImages::sharedIcon);
    } else
        icon = IconDocumentBuilder::shared().icon(item.contentImageType());

    // Pictures are square; the largest square that fits the frame.
    const int side = qMin(size.width(), size.height());
    const int devicePixels = qRound(side * dpr);
    const auto key = std::make_pair(icon.cacheKey(), devicePixels);
    QPixmap pixmap = m_pictures.value(key);
    if (!pixmap.isNull())
        return pixmap;
    pixmap = icon.pixmap(QSize(side, side), dpr);
    if (!pixmap.isNull() && qMax(pixmap.width(), pixmap.height()) != devicePixels) {
        // A theme icon can come smaller than asked; it is scaled once, here.
        pixmap = pixmap.scaled(devicePixels, devicePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    pixmap.setDevicePixelRatio(dpr);
    m_pictures.insert(key, pixmap);
    return pixmap;
}

QPixmap Cell::badgeSymbol(const char* name, qreal dpr) const
{
    // Keyed by the name constant itself: no string is made per paint.
    const auto key = std::make_pair(reinterpret_cast<quintptr>(name), qRound(dpr * 100));
    QPixmap pixmap = m_symbols.value(key);
    if (pixmap.isNull()) {
        pixmap = ChromeArtwork::pixmap(QString::fromLatin1(name), QSize(kBadgeSymbolSize, kBadgeSymbolSize), dpr,
                                       Qt::black);
        m_symbols.insert(key, pixmap);
    }
    return pixmap;
}

namespace {

void drawCentred(QPainter* painter, const QRect& frame, const QPixmap& pixmap)
{
    const QSizeF size = pixmap.deviceIndependentSize();
    painter->drawPixmap(QPointF(frame.x() + (frame.width() - size.width()) / 2,
                                frame.y() + (frame.height() - size.height()) / 2),
                        pixmap);
}

void drawName(QPainter* painter, const QRect& frame, const NameLines& lines, const QColor& colour)
{
    painter->setFont(nameFont());
    painter->setPen(colour);
    const QRectF first(frame.x() + kNameInset, frame.y(), frame.width() - 2 * kNameInset, lines.lineHeight);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    painter->drawText(first, flags, lines.first);
    if (!lines.second.isEmpty())
        painter->drawText(first.translated(0, lines.lineHeight), flags, lines.second);
}

}  // namespace

void Cell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const KQProviderItem* item = SnapshotModel::item(index);
    if (!item)
        return;
    const QRect area = itemRect(option.rect);
    NameLines name;
    const Layout l = layoutWithName(area.size(), *item, &name);
    const Colors c = colors(option, index);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    painter->save();
    painter->translate(area.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (c.selectionBackground.alpha() > 0) {
        painter->setBrush(c.selectionBackground);
        painter->drawRoundedRect(l.selection, kSelectionRadius, kSelectionRadius);
    }

    drawCentred(painter, l.icon, picture(*item, l.icon.size(), dpr));

    if (item->isDownloading() || item->isUploading()) {
        // A track across the middle of the bar's frame.
        const QRectF track(l.progress.x(), l.progress.center().y() - TransferBar::height / 2.0 + 0.5,
                           l.progress.width(), TransferBar::height);
        m_transferBar.draw(painter, track, kBadgePlate, option.palette.color(QPalette::Active, QPalette::Highlight));
    }

    const auto badge = [&](const QRect& frame, const char* symbol) {
        if (frame.isEmpty())
            return;
        painter->setBrush(kBadgePlate);
        painter->drawRoundedRect(frame, kBadgeRadius, kBadgeRadius);
        drawCentred(painter, frame, badgeSymbol(symbol, dpr));
    };
    badge(l.starredBadge, ChromeArtwork::kStarFill);
    badge(l.sharedBadge, ChromeArtwork::kPersonTwoFill);
    badge(l.shortcutBadge, ChromeArtwork::kArrowTurnUpRight);

    // The editor covers the name while it is open.
    if (!isEditing(*item)) {
        if (c.nameBackground.alpha() > 0) {
            painter->setBrush(c.nameBackground);
            painter->drawRoundedRect(l.name, kNameRadius, kNameRadius);
        }
        drawName(painter, l.name, name, c.text);
    }
    painter->restore();
}

QPixmap Cell::draggingImageComponents(const KQProviderItem& item, qreal dpr) const
{
    const QSize size = itemSize;
    NameLines name;
    const Layout l = layoutWithName(size, item, &name);
    QPixmap image(size * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawCentred(&painter, l.icon, picture(item, l.icon.size(), dpr));
    // The name light on the accent, whatever the item's state.
    const QPalette palette = m_view ? m_view->palette() : QGuiApplication::palette();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Active, QPalette::Highlight));
    painter.drawRoundedRect(l.name, kNameRadius, kNameRadius);
    drawName(&painter, l.name, name, Qt::white);
    return image;
}

QSize Cell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return itemSize;
}

QWidget* Cell::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Whatever starts an edit, these items never show an editor.
    const KQProviderItem* item = SnapshotModel::item(index);
    if (!item || !canRename(*item))
        return nullptr;
    auto* field = new EditableTextField(const_cast<Cell*>(this), parent);
    const_cast<Cell*>(this)->m_editor = field;
    return field;
}

void Cell::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* field = qobject_cast<EditableTextField*>(editor);
    const KQProviderItem* item = SnapshotModel::item(index);
    // The view calls this again when the row's data changes; what the user typed stays.
    if (!field || !item || field->isEditing())
        return;
    field->beginEditing(KQTableViewDiffableDataSource::plainLine(item->filenameNoExt), item->itemIdentifier);
    const_cast<Cell*>(this)->repaintView();
}

void Cell::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    // The rename reloads the folder; the model takes the new name from the listing.
    if (auto* field = qobject_cast<EditableTextField*>(editor))
        field->endEditing();
    const_cast<Cell*>(this)->repaintView();
}

void Cell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const KQProviderItem* item = SnapshotModel::item(index);
    if (!item)
        return;
    const QRect area = itemRect(option.rect);
    const QRect name = layout(area.size(), *item).name.translated(area.topLeft());
    const int height = qMax(name.height(), editor->sizeHint().height());
    editor->setGeometry(QRect(name.x(), name.y(), name.width(), height));
}

bool Cell::eventFilter(QObject* object, QEvent* event)
{
    auto* field = qobject_cast<EditableTextField*>(object);
    if (field && NameEditing::endOnTab(this, field, event))
        return true;
    return QStyledItemDelegate::eventFilter(object, event);
}
