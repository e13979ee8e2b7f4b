#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace platform::MainQueue {

namespace {

QObject* mainReceiver() {
    return QCoreApplication::instance();
}

std::function<void()> guarded(QObject* context, std::function<void()> block) {
    if (!context) return block;
    return [guard = QPointer<QObject>(context), block = std::move(block)] {
        if (guard) block();
    };
}

}  // namespace

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void async(QObject* context, std::function<void()> block) {
    auto* receiver = mainReceiver();
    if (!receiver) return;  // no application: there is no main queue to run on
    QMetaObject::invokeMethod(receiver, guarded(context, std::move(block)), Qt::QueuedConnection);
}

void asyncAfter(int milliseconds, QObject* context, std::function<void()> block) {
    auto* receiver = mainReceiver();
    if (!receiver) return;
    auto due = guarded(context, std::move(block));
    // Timers belong to the thread that starts them, so the timer is started on the main thread.
    auto arm = [receiver, milliseconds, due = std::move(due)]() mutable {
        QTimer::singleShot(std::max(0, milliseconds), receiver, std::move(due));
    };
    if (isMainThread()) {
        arm();
    } else {
        QMetaObject::invokeMethod(receiver, std::move(arm), Qt::QueuedConnection);
    }
}

}  // namespace platform::MainQueue
