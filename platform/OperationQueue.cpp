/*
 * Runs AsyncOperation objects on a private thread pool, at most a set number at once, considered
 * in the order added. State lives in a shared Shared block; each operation's valueDidChange
 * connection reaches it only through a weak_ptr, so announcements after it is gone do nothing. A
 * finished announcement removes the entry, frees its slot and schedules again, while ready and
 * cancelled announcements only schedule. Destruction closes the queue, drops the entries and waits
 * for start calls already handed to the pool.
 */
#include "platform/OperationQueue.h"

#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// An entry marked started counts toward running until its finish removes it.
struct Entry {
    std::shared_ptr<AsyncOperation> operation;
    QMetaObject::Connection connection;
    bool started = false;
};

}  // namespace

// Lives as long as an operation's signal or a pool task can still reach it.
struct OperationQueue::Shared {
    QString name;
    QPointer<OperationQueue> owner;
    mutable std::mutex mutex;
    int maxConcurrent = kDefaultMaxConcurrentOperationCount;
    std::vector<Entry> entries;  // in the order added; started ones stay until finished
    int running = 0;
    bool closed = false;
    QThreadPool* pool = nullptr;

    void schedule();
    void operationDidChange(AsyncOperation* operation, const QString& key);
};

void OperationQueue::Shared::schedule() {
    // Handing to the pool under the lock keeps the destructor from removing the pool
    // underneath; the pool only queues the call.
    std::lock_guard lock(mutex);
    if (closed) return;
    for (auto& entry : entries) {
        if (entry.started) continue;
        const bool cancelled = entry.operation->isCancelled();
        // A maximum below 1 places no limit.
        const bool slotFree = maxConcurrent < 1 || running < maxConcurrent;
        // Cancelled entries start regardless of slot and readiness and count toward running: with
        // a maximum of 2 and 2 running, a cancelled entry makes running 3.
        if (!cancelled && (!slotFree || !entry.operation->isReady())) continue;
        entry.started = true;
        ++running;
        // The task holds its own shared_ptr, so the operation outlives the removal of its entry.
        pool->start([operation = entry.operation] { operation->start(); });
    }
}

void OperationQueue::Shared::operationDidChange(AsyncOperation* operation, const QString& key) {
    if (key == QLatin1String(kOperationIsFinishedKey) && operation->isFinished()) {
        std::shared_ptr<AsyncOperation> keepAlive;  // released after the lock
        QMetaObject::Connection connection;
        {
            std::lock_guard lock(mutex);
            auto found = std::find_if(entries.begin(), entries.end(),
                                      [&](const Entry& entry) { return entry.operation.get() == operation; });
            if (found == entries.end()) return;  // a repeated announcement
            // Only started entries held a slot; one that finished before starting frees none.
            if (found->started) --running;
            keepAlive = std::move(found->operation);
            connection = found->connection;
            entries.erase(found);
        }
        QObject::disconnect(connection);
        // owner becomes null once the OperationQueue is destroyed, while Shared may live on
        // through a pending signal.
        if (auto* queue = owner.data()) emit queue->operationCountChanged();
        schedule();
    } else if (key == QLatin1String(kOperationIsReadyKey) || key == QLatin1String(kOperationIsCancelledKey)) {
        schedule();
    }
}

OperationQueue::OperationQueue(QString name, QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->name = std::move(name);
    shared_->owner = this;
    // Parented to the queue, so the QObject base deletes the pool after the destructor's body has
    // waited for it.
    shared_->pool = new QThreadPool(this);
}

OperationQueue::~OperationQueue() {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(shared_->mutex);
        // From here schedule() and addOperation() no longer touch the pool or the entries.
        shared_->closed = true;
        entries.swap(shared_->entries);
    }
    for (auto& entry : entries) QObject::disconnect(entry.connection);
    // start() calls already handed to the pool finish before the pool goes.
    shared_->pool->waitForDone();
}

QString OperationQueue::name() const {
    return shared_->name;
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard lock(shared_->mutex);
        // Below 1 resets to the default. The pool gets at least the ideal thread count and at
        // least `count`: with 4 ideal and a count of 10, it gets 10 threads.
        shared_->maxConcurrent = count < 1 ? kDefaultMaxConcurrentOperationCount : count;
        shared_->pool->setMaxThreadCount(std::max(QThread::idealThreadCount(), count));
    }
    shared_->schedule();
}

void OperationQueue::addOperation(std::shared_ptr<AsyncOperation> operation) {
    // Null and already finished operations are not added.
    if (!operation || operation->isFinished()) return;
    Entry entry;
    entry.operation = operation;
    std::weak_ptr<Shared> weakShared = shared_;
    AsyncOperation* raw = operation.get();
    // With no context object the slot runs directly on whichever thread announces the change,
    // which is why Shared locks.
    entry.connection = QObject::connect(raw, &AsyncOperation::valueDidChange, [weakShared, raw](const QString& key) {
        if (auto shared = weakShared.lock()) shared->operationDidChange(raw, key);
    });
    {
        std::lock_guard lock(shared_->mutex);
        // The connection is made before locking; a closed queue undoes it and drops the operation.
        if (shared_->closed) {
            QObject::disconnect(entry.connection);
            return;
        }
        shared_->entries.push_back(std::move(entry));
    }
    emit operationCountChanged();
    shared_->schedule();
}

void OperationQueue::cancelAllOperations() {
    // Cancels a snapshot with the lock released, since a cancel that announces a change re-enters
    // schedule(), which takes the mutex.
    for (const auto& operation : operations()) operation->cancel();
}

std::vector<std::shared_ptr<AsyncOperation>> OperationQueue::operations() const {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::shared_ptr<AsyncOperation>> result;
    result.reserve(shared_->entries.size());
    for (const auto& entry : shared_->entries) result.push_back(entry.operation);
    return result;
}

int OperationQueue::operationCount() const {
    std::lock_guard lock(shared_->mutex);
    return int(shared_->entries.size());
}

int OperationQueue::executingCount() const {
    std::lock_guard lock(shared_->mutex);
    // Entries handed to the pool and not yet finished, including cancelled ones started beyond the
    // limit.
    return shared_->running;
}

}  // namespace platform
