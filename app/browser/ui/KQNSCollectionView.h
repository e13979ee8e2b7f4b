#pragma once
// The icon view's grid: 100 by 120 items on a 120 by 140 grid (20 between items), 20 from
// the sides and 10 from the top, several selected at once by click, Ctrl- or Shift-click,
// rubber band and arrows. Return edits the first selected name; Ctrl+Down, Ctrl+Up,
// Ctrl+Backspace and Space go to the view delegate (swallowed without one). A single click
// on the name of an item already selected edits it once the double-click time has passed.
// Items drag out and drops come in through the DragDropCommon it is given. Made in code only.
// The grid is a QListView in list mode flowing left to right with wrapping: its layout of
// uniform items is a few integers per row, where icon mode keeps a rectangle and a tree entry
// per item and redoes them all for every inserted row. Icon mode's look is kept by hand: each
// item sits centred in its cell, and only the item itself, not its cell, is hit or selected.

#include "app/browser/ui/Cell.h"
#include "app/browser/ui/DragDropCommon.h"

#include <QListView>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

class KQCVTVDelegate;

class KQNSCollectionView : public QListView {
    Q_OBJECT

public:
    explicit KQNSCollectionView(QWidget* parent = nullptr);

    static constexpr QSize gridSize{120, 140};
    // Beside the grid's own 10 around each item: 20 from the sides, 10 from the top.
    static constexpr int sideMargin = 10;
    static constexpr int topMargin = 10;

    // Not owned; the coordinator, which outlives the view's events.
    void setViewDelegate(KQCVTVDelegate* delegate) { m_viewDelegate = delegate; }
    KQCVTVDelegate* viewDelegate() const { return m_viewDelegate; }

    // The item delegate; set by the coordinator.
    void setCell(Cell* cell);
    Cell* cell() const { return m_cell; }

    // The double click's row (-1 outside the items); the right click's point in the viewport,
    // none for a menu asked for from the keyboard.
    std::function<void(int row)> doubleClickAction;
    std::function<void(const std::optional<QPoint>& viewportPos, const QPoint& globalPos)> contextMenuAction;

    // Not owned; the coordinator's, set before the first drag.
    void setDraganddropCommon(DragDropCommon* common) { m_draganddropCommon = common; }
    DragDropCommon* draganddropCommon() const { return m_draganddropCommon; }

    // The first selected item in display order, or -1.
    int firstSelectedRow() const;
    // Edits the first selected item's name; false without one or when it cannot be renamed.
    bool editFirstSelectedName();
    bool isEditing() const { return state() == EditingState; }

    // The row a drop at `viewportPos` targets. Over empty space a drag from outside takes the
    // visible item whose centre is nearest (the first of equals), ours none (-1).
    int dropRow(const QPoint& viewportPos, bool fromOutside) const;
    // The visible item nearest to `viewportPos` by the distance between centres, or -1.
    int nearestVisibleRow(const QPoint& viewportPos) const;

    // The item centred across its cell.
    QRect visualRect(const QModelIndex& index) const override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex& index) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void changeEvent(QEvent* event) override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    // The delegate's operation for a key the view takes first, or none.
    std::function<void()> takenKey(const QKeyEvent& event) const;
    // The drag's answer at `event`'s position; marks our own drag's target item.
    Qt::DropAction validate(QDropEvent* event);
    void setDropTarget(int row);
    // Rows of the item lines `rect` (viewport coordinates) reaches, as [first, last]; empty
    // when it reaches none.
    std::pair<int, int> rowsOfLines(const QRect& rect) const;
    // What the last full layout was made for; the layout of uniform items depends on nothing else.
    struct LaidOut {
        int rows = -1;
        QSize bounds;
        bool operator==(const LaidOut&) const = default;
    };
    LaidOut currentLayoutInputs() const;

    KQCVTVDelegate* m_viewDelegate = nullptr;
    QPointer<Cell> m_cell;
    QPointer<DragDropCommon> m_draganddropCommon;
    // A click on a selected item's name edits it unless a double click follows.
    QTimer m_editTimer;
    QPersistentModelIndex m_nameClicked;
    bool m_pressWasOnSelectedName = false;
    bool m_pressMoved = false;
    QPoint m_pressPos;
    LaidOut m_laidOut;
};
