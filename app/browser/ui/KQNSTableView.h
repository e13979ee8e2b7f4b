#pragma once
// The list view's table: rows selected whole, several at once, alternating backgrounds, no
// grid. Ctrl+Down, Ctrl+Up, Ctrl+Backspace and Space go to the view delegate before the
// table's own handling (swallowed without one); Return or F2 edits the selected row's name,
// as does a click on a name already selected. Rows that cannot be selected are skipped by
// the arrow keys. A row named on "KQTableRowChangeHighlight" is drawn as a drop target until
// the next one; a change of palette posts it with no name. Rows drag out and drops come in
// through the DragDropCommon it is given. Made in code only.

#include "app/browser/ui/DragDropCommon.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QTableView>

#include <functional>
#include <optional>

class KQCVTVDelegate;

class KQNSTableView : public QTableView {
    Q_OBJECT

public:
    explicit KQNSTableView(QWidget* parent = nullptr);
    ~KQNSTableView() override;

    // Not owned; the coordinator, which outlives the table's events.
    void setViewDelegate(KQCVTVDelegate* delegate) { m_viewDelegate = delegate; }

    // The double click's row (-1 outside the rows); the right click's point in the viewport.
    std::function<void(int row)> doubleClickAction;
    std::function<void(const QPoint& viewportPos, const QPoint& globalPos)> contextMenuAction;

    // The row drawn as a drop target, by its item's identifier.
    const std::optional<QString>& highlightedIdentifier() const { return m_highlightedIdentifier; }
    void setHighlightedIdentifier(const std::optional<QString>& identifier);

    // Not owned; the data source's, set before the first drag.
    void setDraganddropCommon(DragDropCommon* common) { m_draganddropCommon = common; }
    DragDropCommon* draganddropCommon() const { return m_draganddropCommon; }
    // On: our own drags mark the row they would drop on; off: no such mark.
    void setDestinationFeedbackActive(bool active);
    bool isDestinationFeedbackActive() const { return m_destinationFeedback; }
    // The row a drop at `viewportPos` targets: -1 over empty space; nothing between rows.
    std::optional<int> dropRow(const QPoint& viewportPos) const;

    // Edits the name of the first selected row in display order; false without one.
    bool editSelectedName();
    bool isEditing() const { return state() == EditingState; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The delegate's operation for a key the table takes first, or none.
    std::function<void()> takenKey(const QKeyEvent& event) const;

    // The drag's answer at `event`'s position; marks our own drag's target row.
    Qt::DropAction validate(QDropEvent* event);

    KQCVTVDelegate* m_viewDelegate = nullptr;
    QPointer<DragDropCommon> m_draganddropCommon;
    bool m_destinationFeedback = false;
    std::optional<QString> m_highlightedIdentifier;
    platform::NotificationCenter::Token m_highlightObserver = 0;
};
