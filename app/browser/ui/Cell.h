#pragma once
// The icon view's item: a selection plate, the item's icon, up to two centred lines of name
// on a plate, starred/shared/shortcut badges over the icon and, while the item downloads or
// uploads, an indeterminate bar. One delegate per view; per-item state lives in the model
// row or is keyed by the item's identifier. The name is edited in an EditableTextField.

#include "app/browser/ui/TransferBar.h"
#include "datalayer/KQProviderItem.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class EditableTextField;
class QAbstractItemView;

class Cell : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr QSize itemSize{100, 120};

    // Frames inside an item of `size`, from its top-left, y downwards. A hidden badge has an
    // empty rect.
    struct Layout {
        QRect selection, icon, progress, name;
        QRect starredBadge, sharedBadge, shortcutBadge;
    };
    static Layout layout(const QSize& size, const KQProviderItem& item);
    // The name as drawn in an item of `size`: one or two plain lines, the second ending in an
    // ellipsis when the name goes on.
    static QStringList nameLines(const QSize& size, const KQProviderItem& item);
    // The item's own rect inside what the view gives: a larger grid cell holds the item
    // centred horizontally at its top.
    static QRect itemRect(const QRect& given);

    // The Trash, "Shared With Me" and items without the rename capability never edit.
    static bool canRename(const KQProviderItem& item);
    // True when `pos` (same coordinates as itemRect) lies on the item's name.
    static bool isOnName(const QRect& itemRect, const KQProviderItem& item, const QPoint& pos);

    // Observes "KQTableRowChangeHighlight" and "DestinationFeedbackStyleDidChange" and
    // repaints the view.
    explicit Cell(QAbstractItemView* view);
    ~Cell() override;

    // Set by the view's coordinator. Without the first nothing is drawn as a drop target;
    // without the second a finished edit renames nothing.
    std::function<bool()> isDraggingDestinationFeedbackStyleActive;
    std::function<void(const QString& identifier, const QString& newName)> renameAction;

    // The item drawn in the drop-target state during our own drags; none clears.
    void setDropTargetIdentifier(const std::optional<QString>& identifier);
    const std::optional<QString>& dropTargetIdentifier() const { return m_dropTarget; }
    // The item the last "KQTableRowChangeHighlight" named, if any.
    const std::optional<QString>& highlightedIdentifier() const { return m_highlighted; }

    // Rows whose bar moves; one timer repaints only them and stops when there are none.
    void setTransferringRows(const QList<QPersistentModelIndex>& rows);
    bool isAnimating() const { return m_transferBar.isAnimating(); }

    // The drag picture: the 80x80 icon over the name on an accent plate (device pixels at `dpr`).
    QPixmap draggingImageComponents(const KQProviderItem& item, qreal dpr) const;

    // The three colours for the item at `index` as painted with `option`.
    struct Colors {
        QColor text, nameBackground, selectionBackground;
    };
    Colors colors(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    static constexpr int namePixelSize = 12;
    static constexpr int transferRepaintMs = TransferBar::repaintMs;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void repaintView();
    bool isEditing(const KQProviderItem& item) const;
    // The item's picture fitted into `size` points at `dpr`, drawn once per picture and size.
    QPixmap picture(const KQProviderItem& item, const QSize& size, qreal dpr) const;
    QPixmap badgeSymbol(const char* name, qreal dpr) const;

    QPointer<QAbstractItemView> m_view;
    QPointer<EditableTextField> m_editor;
    std::optional<QString> m_dropTarget;
    std::optional<QString> m_highlighted;
    TransferBar m_transferBar;
    quint64 m_highlightObserver = 0;
    quint64 m_feedbackObserver = 0;
    mutable QHash<std::pair<qint64, int>, QPixmap> m_pictures;  // by icon and device size
    mutable QHash<std::pair<quintptr, int>, QPixmap> m_symbols;  // by symbol and pixel ratio
    mutable QIcon m_trashFull, m_trashEmpty, m_sharedFolder;
};
