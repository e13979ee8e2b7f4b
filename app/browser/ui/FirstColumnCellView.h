#pragma once
// Paints the list's Name column and edits it in place: the item's icon, its name, the
// starred and shared badges at the right and, while the item downloads or uploads, an
// indeterminate bar over both badges. One timer repaints only the rows that transfer. The
// name is edited in an EditableTVTextField, which renames through the coordinator. Owned by
// the table; every paint reads the row anew, so nothing of a row's earlier item shows.

#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/TransferBar.h"
#include "datalayer/KQProviderItem.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

class KQNSTableView;

class FirstColumnCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    // What a row's name cell shows.
    struct Content {
        QString itemIdentifier;
        QString name;
        QIcon icon;
        bool isShared = false;
        bool isStarred = false;
        bool canBeRenamed = true;
        bool isDownloading = false;
        bool isUploading = false;
        bool isEditable = false;
        bool isProgressVisible() const { return isDownloading || isUploading; }
    };

    // Places in a cell of width w and height h, from the cell's left and top.
    static QRect iconRect(const QRect& cell);
    static QRect labelRect(const QRect& cell);
    static QRect starredRect(const QRect& cell);
    static QRect sharedRect(const QRect& cell);
    static QRect progressRect(const QRect& cell);

    explicit FirstColumnCellView(KQNSTableView* table);

    // The coordinator renames and makes drag images; may go before the cells.
    void setTableviewDelegate(CoordinatorTVS* coordinator) { m_tableviewDelegate = coordinator; }
    CoordinatorTVS* tableviewDelegate() const { return m_tableviewDelegate; }

    static Content content(const KQProviderItem& item);

    // Shared with the text cells: paints the row's background (selected, alternating, or
    // highlighted as a drop target) and answers the colour its text takes on it.
    static QColor paintBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const KQNSTableView* table);

    // The rows whose bar moves; the timer runs only while there are some.
    void setTransferringRows(const QList<QPersistentModelIndex>& rows);
    bool isAnimating() const { return m_transferBar.isAnimating(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    static constexpr int iconSize = 16;
    static constexpr int namePixelSize = 13;
    static constexpr int transferRepaintMs = TransferBar::repaintMs;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    KQNSTableView* m_table;
    QPointer<CoordinatorTVS> m_tableviewDelegate;
    TransferBar m_transferBar;
    mutable QHash<QString, QPixmap> m_badges;
};
