/*
 * Builds a window's Undo and Redo actions around an undo manager it owns. The actions call the
 * manager, and each change the manager reports enables or disables them from its canUndo and
 * canRedo.
 */
#include "app/core/ui/WindowUndoActions.h"

#include "platform/UndoManager.h"

#include <QAction>
#include <QWidget>

WindowUndoActions::WindowUndoActions(QWidget* window)
    : QObject(window), m_undoManager(new platform::UndoManager(this))
{
    setObjectName(QStringLiteral("windowUndoActions"));
    m_undo = new QAction(tr("Undo"), window);
    m_undo->setObjectName(QStringLiteral("undoAction"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = new QAction(tr("Redo"), window);
    m_redo->setObjectName(QStringLiteral("redoAction"));
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // A text field being edited keeps Ctrl+Z for its own text: it takes the shortcut first.
    m_undo->setShortcutContext(Qt::WindowShortcut);
    m_redo->setShortcutContext(Qt::WindowShortcut);
    // The actions must belong to the window for their window-scoped shortcuts to fire.
    window->addAction(m_undo);
    window->addAction(m_redo);
    connect(m_undo, &QAction::triggered, m_undoManager, &platform::UndoManager::undo);
    connect(m_redo, &QAction::triggered, m_undoManager, &platform::UndoManager::redo);
    connect(m_undoManager, &platform::UndoManager::changed, this, &WindowUndoActions::updateEnabledStates);
    // Sets the starting states, since the manager has reported no change yet.
    updateEnabledStates();
}

void WindowUndoActions::updateEnabledStates()
{
    m_undo->setEnabled(m_undoManager->canUndo());
    m_redo->setEnabled(m_undoManager->canRedo());
}
