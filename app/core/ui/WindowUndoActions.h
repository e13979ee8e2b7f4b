#pragma once
// A browser window's undo manager and its Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) actions,
// each disabled while its stack is empty. Made with the window, as its child; the menus find
// it there. Main thread only.

#include <QObject>

class QAction;
class QWidget;
namespace platform {
class UndoManager;
}

class WindowUndoActions : public QObject {
    Q_OBJECT

public:
    // Adds the actions to `window`, which owns the result.
    explicit WindowUndoActions(QWidget* window);

    platform::UndoManager* undoManager() const { return m_undoManager; }
    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }

private:
    void updateEnabledStates();

    platform::UndoManager* m_undoManager = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
};
