#pragma once
// A window's undo and redo stacks of self-registering inverse actions. Outside undo and redo a
// registration is a new undo step and clears the redo stack; while an undo runs, its actions'
// registrations form one redo step; while a redo runs, one undo step. Every browser window
// owns one; the registry answers the oldest living one, since the desktop's window list is
// not in creation order. Main thread only.

#include <QList>
#include <QObject>

#include <functional>

namespace platform {

class UndoManager : public QObject {
    Q_OBJECT

public:
    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    // The first made of the managers still alive; none when no window carries one.
    static UndoManager* first();

    void registerUndo(std::function<void()> action);

    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    int undoCount() const { return int(m_undoStack.size()); }
    int redoCount() const { return int(m_redoStack.size()); }
    bool isUndoing() const { return m_state == State::undoing; }
    bool isRedoing() const { return m_state == State::redoing; }

    // Each performs the top step's actions, last registered first; nothing on an empty stack
    // or while another undo or redo runs.
    void undo();
    void redo();
    void removeAllActions();

signals:
    // Either stack changed.
    void changed();

private:
    using Step = QList<std::function<void()>>;
    enum class State { idle, undoing, redoing };

    void perform(QList<Step>& from, State state);

    QList<Step> m_undoStack;
    QList<Step> m_redoStack;
    State m_state = State::idle;
    // The step an undo or redo in progress registers into.
    Step m_collecting;
};

}  // namespace platform
