#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <shared_mutex>
#include <vector>

namespace platform::MainQueue {

namespace {

// Whether blocks may still be handed to the application. Qt allows no other thread to post to
// the application once its destruction has begun, and threads that outlive it (a page still
// being parsed, a keychain answer) would otherwise post into it while it goes. The gate opens
// with each application and closes in the last of its post routines, after the others have
// had their say and before anything of the application is taken down; a hand-off in progress
// is waited for.
struct Gate {
    std::shared_mutex mutex;
    QCoreApplication* open = nullptr;
    // Blocks handed over once the gate has closed. Never run, and never destroyed: their
    // captures may belong to the main thread and to objects already gone, and the threads
    // handing them over must not run those destructors while the process ends.
    std::vector<std::function<void()>> kept;
};

// Never destroyed: other threads may still hand blocks over as the process ends.
Gate& gate() {
    static auto* state = new Gate;
    return *state;
}

void closeGate() {
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    g.open = nullptr;
}

// Runs for every application as it is made; its post routine is then the first added, so
// the last to run.
void openGate() {
    Gate& g = gate();
    {
        std::unique_lock lock(g.mutex);
        g.open = QCoreApplication::instance();
    }
    qAddPostRoutine(closeGate);
}

std::function<void()> guarded(QObject* context, std::function<void()> block) {
    if (!context) return block;
    return [guard = QPointer<QObject>(context), block = std::move(block)] {
        if (guard) block();
    };
}

// Queues `block` on the application under the gate, or keeps it once the gate has closed.
void handOver(std::function<void()> block) {
    Gate& g = gate();
    {
        std::shared_lock lock(g.mutex);
        if (g.open && g.open == QCoreApplication::instance()) {
            QMetaObject::invokeMethod(g.open, std::move(block), Qt::QueuedConnection);
            return;
        }
    }
    std::unique_lock lock(g.mutex);
    g.kept.push_back(std::move(block));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(openGate)

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void async(QObject* context, std::function<void()> block) {
    handOver(guarded(context, std::move(block)));
}

void asyncAfter(int milliseconds, QObject* context, std::function<void()> block) {
    auto due = guarded(context, std::move(block));
    // Timers belong to the thread that starts them, so the timer is started on the main thread.
    auto arm = [milliseconds, due = std::move(due)]() mutable {
        QTimer::singleShot(std::max(0, milliseconds), QCoreApplication::instance(), std::move(due));
    };
    if (isMainThread()) {
        arm();
    } else {
        handOver(std::move(arm));
    }
}

}  // namespace platform::MainQueue
