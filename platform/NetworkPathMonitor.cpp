#include "platform/NetworkPathMonitor.h"

#include "platform/NetworkInformationPathMonitor.h"

#include <QObject>
#include <QThread>

#include <utility>

namespace platform {

NetworkPathMonitor::NetworkPathMonitor() = default;

NetworkPathMonitor::~NetworkPathMonitor() {
    stopDelivery();
}

void NetworkPathMonitor::setPathUpdateHandler(UpdateHandler handler) {
    m_handler = std::move(handler);
}

void NetworkPathMonitor::start() {
    {
        std::lock_guard lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("Monitor"));
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        m_thread->start();
    }
    // Returns with the thread's loop running: one still starting when a short-lived process
    // ends would set its loop up after the application is gone, in the middle of teardown.
    waitForDeliveries();
    startMonitoring();
}

void NetworkPathMonitor::deliver(const NetworkPath& path) {
    std::lock_guard lock(m_mutex);
    if (!m_context)
        return;
    // Posted events of one receiver run in posting order: the thread is the serial queue.
    QMetaObject::invokeMethod(
        m_context,
        [handler = m_handler, path] {
            if (handler)
                handler(path);
        },
        Qt::QueuedConnection);
}

void NetworkPathMonitor::waitForDeliveries() {
    QObject* context = monitorContext();
    if (!context || QThread::currentThread() == context->thread())
        return;
    // Queued behind every delivery made so far, and run in order with them.
    QMetaObject::invokeMethod(context, [] {}, Qt::BlockingQueuedConnection);
}

QObject* NetworkPathMonitor::monitorContext() const {
    std::lock_guard lock(m_mutex);
    return m_context;
}

void NetworkPathMonitor::stopDelivery() {
    QThread* thread = nullptr;
    QObject* context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        thread = std::exchange(m_thread, nullptr);
        context = std::exchange(m_context, nullptr);
    }
    if (!thread)
        return;
    thread->quit();
    if (QThread::currentThread() == thread) {
        // Destroyed from its own handler: the thread cannot wait for itself, so both go once it ends.
        context->deleteLater();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        return;
    }
    thread->wait();
    delete context;
    delete thread;
}

std::unique_ptr<NetworkPathMonitor> NetworkPathMonitor::createDefault() {
    return std::make_unique<NetworkInformationPathMonitor>();
}

}  // namespace platform
