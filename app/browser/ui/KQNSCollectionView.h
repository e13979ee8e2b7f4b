#pragma once
// The icon view's grid: 100 by 120 items on a 120 by 140 grid (20 between items), 20 from
// the sides and 10 from the top, several selected at once by click, Ctrl- or Shift-click,
// rubber band and arrows. Return edits the first selected name; Ctrl+Down, Ctrl+Up,
// Ctrl+Backspace and Space go to the view delegate (swallowed without one). A single click
// on the name of an item already selected edits it once the double-click time has passed.
// Items drag out and drops come in through the DragDropCommon it is given. Made in code only.

#include "app/browser/ui/Cell.h"
#include "app/browser/ui/DragDropCommon.h"

#include <QListView>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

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

private:
    // The delegate's operation for a key the view takes first, or none.
    std::function<void()> takenKey(const QKeyEvent& event) const;
    // The drag's answer at `event`'s position; marks our own drag's target item.
    Qt::DropAction validate(QDropEvent* event);
    void setDropTarget(int row);

    KQCVTVDelegate* m_viewDelegate = nullptr;
    QPointer<Cell> m_cell;
    QPointer<DragDropCommon> m_draganddropCommon;
    // A click on a selected item's name edits it unless a double click follows.
    QTimer m_editTimer;
    QPersistentModelIndex m_nameClicked;
    bool m_pressWasOnSelectedName = false;
    bool m_pressMoved = false;
    QPoint m_pressPos;
};
