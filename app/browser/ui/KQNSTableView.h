#pragma once
// The list view's table: rows selected whole, several at once, alternating backgrounds, no
// grid. Ctrl+Down, Ctrl+Up, Ctrl+Backspace and Space go to the view delegate before the
// table's own handling (swallowed without one); Return or F2 edits the selected row's name,
// as does a click on a name already selected. Rows that cannot be selected are skipped by
// the arrow keys. A row named on "KQTableRowChangeHighlight" is drawn as a drop target until
// the next one; a change of palette posts it with no name. Made in code only.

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

private:
    // The delegate's operation for a key the table takes first, or none.
    std::function<void()> takenKey(const QKeyEvent& event) const;

    KQCVTVDelegate* m_viewDelegate = nullptr;
    std::optional<QString> m_highlightedIdentifier;
    platform::NotificationCenter::Token m_highlightObserver = 0;
};
