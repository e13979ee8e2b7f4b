/*
 * Keeps a registry of living managers in creation order and, for each manager, two stacks of
 * steps, each step a list of actions. perform() pops a step and runs it with m_state set. While it
 * runs, registerUndo collects the actions' own registrations into m_collecting, and perform() then
 * pushes them as one step onto the opposite stack.
 */
#include "platform/UndoManager.h"

namespace platform {

namespace {

// Creation order; main thread only.
QList<UndoManager*>& registry()
{
    static QList<UndoManager*> managers;
    return managers;
}

}  // namespace

UndoManager::UndoManager(QObject* parent) : QObject(parent)
{
    registry().append(this);
}

UndoManager::~UndoManager()
{
    registry().removeOne(this);
}

UndoManager* UndoManager::first()
{
    return registry().isEmpty() ? nullptr : registry().first();
}

void UndoManager::registerUndo(std::function<void()> action)
{
    if (!action)
        return;
    if (m_state != State::idle) {
        m_collecting.append(std::move(action));
        return;
    }
    m_undoStack.append(Step{std::move(action)});
    // A new action outside undo and redo makes the redo history obsolete.
    m_redoStack.clear();
    emit changed();
}

void UndoManager::undo()
{
    perform(m_undoStack, State::undoing);
}

void UndoManager::redo()
{
    perform(m_redoStack, State::redoing);
}

void UndoManager::perform(QList<Step>& from, State state)
{
    if (m_state != State::idle || from.isEmpty())
        return;
    const Step step = from.takeLast();
    m_state = state;
    m_collecting.clear();
    // Last registered first: a step's actions may build on each other.
    for (auto action = step.rbegin(); action != step.rend(); ++action)
        (*action)();
    m_state = State::idle;
    // When the step's actions registered nothing, the opposite stack stays as it was, though the
    // popped step is gone.
    if (!m_collecting.isEmpty())
        (state == State::undoing ? m_redoStack : m_undoStack).append(std::move(m_collecting));
    m_collecting.clear();
    emit changed();
}

void UndoManager::removeAllActions()
{
    if (m_undoStack.isEmpty() && m_redoStack.isEmpty())
        return;
    m_undoStack.clear();
    m_redoStack.clear();
    emit changed();
}

}  // namespace platform
