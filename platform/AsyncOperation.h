#pragma once
// A unit of work for an OperationQueue, with the ready -> executing -> finished life of the
// platform's operations. The work may end in a callback long after start() returned: the
// operation counts as executing until it calls finish(). Owned by std::shared_ptr (the
// queue holds it while it is queued or running; completions capture a weak_ptr).
//
// State changes are announced as key changes ("isReady", "isExecuting", "isFinished",
// "isCancelled") through valueWillChange/valueDidChange, emitted on the thread that made
// the change. A subclass may keep its own state by overriding the three state readers
// and start(); it then announces its changes with willChangeValue/didChangeValue, and the
// queue learns that it ended from a did-change of "isFinished" while isFinished() is true.

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

namespace platform {

inline constexpr const char* kOperationIsReadyKey = "isReady";
inline constexpr const char* kOperationIsExecutingKey = "isExecuting";
inline constexpr const char* kOperationIsFinishedKey = "isFinished";
inline constexpr const char* kOperationIsCancelledKey = "isCancelled";

class AsyncOperation : public QObject, public std::enable_shared_from_this<AsyncOperation> {
    Q_OBJECT

public:
    enum class State { Ready, Executing, Finished };

    AsyncOperation();
    ~AsyncOperation() override;

    virtual bool isAsynchronous() const { return true; }
    virtual bool isReady() const { return state() == State::Ready; }
    virtual bool isExecuting() const { return state() == State::Executing; }
    virtual bool isFinished() const { return state() == State::Finished; }

    // Only marks the operation cancelled; the work sees it through isCancelled(). An
    // operation cancelled before it starts still goes through start(), which finishes it.
    virtual void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    // Called once by the queue, on a worker thread. Cancelled: finished at once, without
    // main(). Otherwise executing, then main().
    virtual void start();

    State state() const { return state_.load(); }

signals:
    void valueWillChange(const QString& key);
    void valueDidChange(const QString& key);

protected:
    // The work. It ends by calling finish(), now or from a later callback.
    virtual void main() {}
    void finish() { setState(State::Finished); }
    void setState(State state);

    void willChangeValue(const QString& key) { emit valueWillChange(key); }
    void didChangeValue(const QString& key) { emit valueDidChange(key); }

private:
    std::atomic<State> state_{State::Ready};
    std::atomic<bool> cancelled_{false};
};

QString operationStateKey(AsyncOperation::State state);

}  // namespace platform
