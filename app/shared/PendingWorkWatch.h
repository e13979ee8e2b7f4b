#pragma once
// Sees the changes and uploads of some accounts into Drive before the program ends or an
// account goes: sends what the managers batch, looks at them until everything is in, and
// says when the user has to be asked. Owned by the flow it serves (AppDelegate at quit,
// UserModel at Sign Out), which passes its signals on under its own names. Main thread only.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <memory>

class GDatabaseManager;
class QTimer;

class PendingWorkWatch : public QObject {
    Q_OBJECT

public:
    // What the user answers to questionNeeded.
    enum class Answer { wait, goAnyway, cancel };

    explicit PendingWorkWatch(QObject* parent = nullptr);

    // Whether Drive has everything of `manager`: its changes and its uploads.
    static bool isComplete(GDatabaseManager& manager);

    // Sends what `managers` batch and looks at them until ended. When Drive cannot be reached
    // or `timeoutMs` passes first, the user is asked if `asks`, else the watch ends there; an
    // upload under way is asked about at once, since it may take long. Ignored while running.
    void start(QList<std::shared_ptr<GDatabaseManager>> managers, int timeoutMs);
    // Wait sends the changes now and ends once they and the uploads are in, as does their
    // arrival while the question is open.
    void answer(Answer answer);
    // Ends the watch at once; `go` says whether the owner goes on with its flow.
    void end(bool go);

    bool isRunning() const { return m_state != State::idle; }
    bool isWaiting() const { return m_state == State::waiting; }
    int pendingChanges() const;
    int pendingUploads() const;

    // Set by the view that answers the question; read at every look.
    bool asks = false;

signals:
    void questionNeeded(int pendingChanges, int pendingUploads);
    // While the question is up or the user waits, the counts as they go down; never both 0.
    void pendingChanged(int pendingChanges, int pendingUploads);
    // Once per start: with `go` the owner's flow goes on (everything in, the time up with no
    // one to ask, or the user said so). `asked` says whether questionNeeded came first.
    void ended(bool go, bool asked);

private:
    enum class State { idle, flushing, asking, waiting };
    void poll();
    bool isComplete() const;
    bool isDriveOutOfReach() const;

    State m_state = State::idle;
    QList<std::shared_ptr<GDatabaseManager>> m_managers;
    QElapsedTimer m_elapsed;
    QTimer* m_poll = nullptr;
    int m_timeoutMs = 0;
    int m_lastChanges = -1;
    int m_lastUploads = -1;
};
