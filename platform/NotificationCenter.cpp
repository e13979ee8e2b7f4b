/*
 * Keeps each observer in two indexes under one reader-writer lock: by name, ordered by token, and
 * by token for removal. Posting copies a name's observers under a shared lock and then calls them
 * with no lock held. When the post comes from another thread, observers that asked for the main
 * thread are queued through MainQueue. Each observer has its own mutex and its own list of threads
 * inside its block, so removal can retire it and wait for calls on other threads.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// One registration. `calls` lists the threads inside the block right now, so retiring can
// wait for the others without deadlocking a block that removes itself.
struct NotificationCenter::Observer {
    QString name;
    std::function<void(const Notification&)> block;
    Delivery delivery = Delivery::PostingThread;
    QMetaObject::Connection contextConnection;

    std::mutex mutex;
    std::condition_variable idle;
    bool retired = false;
    std::vector<std::thread::id> calls;

    // The thread is recorded before the block runs and cleared after it, so retire() sees every
    // call in progress; a call that finds the observer retired returns without running.
    void deliver(const Notification& notification) {
        {
            std::lock_guard lock(mutex);
            if (retired) return;
            calls.push_back(std::this_thread::get_id());
        }
        block(notification);
        std::lock_guard lock(mutex);
        // Erases one matching id, so a nested call on the same thread leaves the outer call's
        // entry in place.
        calls.erase(std::find(calls.begin(), calls.end(), std::this_thread::get_id()));
        idle.notify_all();
    }

    void retire() {
        const auto self = std::this_thread::get_id();
        std::unique_lock lock(mutex);
        retired = true;
        // Waits until only this thread's own calls remain: with calls [A, B], retiring from A
        // waits for B to erase its id; with calls [A] it returns at once.
        idle.wait(lock, [&] {
            return std::all_of(calls.begin(), calls.end(), [&](std::thread::id id) { return id == self; });
        });
    }
};

NotificationCenter::~NotificationCenter() {
    // Only the destroyed connections are cut, so contexts that outlive the center never call
    // removeObserver on it.
    for (auto& [token, observer] : byToken_) QObject::disconnect(observer->contextConnection);
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::shared_lock lock(mutex_);
        auto found = byName_.find(name);
        if (found == byName_.end()) return;
        targets.reserve(found->size());
        // Tokens only grow and std::map keeps them sorted, so this is the order of adding; the
        // copied shared_ptrs keep observers alive if they are removed during the post.
        for (const auto& [token, observer] : *found) targets.push_back(observer);
    }
    const Notification notification{name, object, userInfo};
    const bool onMain = MainQueue::isMainThread();
    for (const auto& observer : targets) {
        if (observer->delivery == Delivery::MainThread && !onMain) {
            // The queued call holds the observer, and deliver() still checks retired when it runs,
            // so a removal before then drops it.
            MainQueue::async(nullptr, [observer, notification] { observer->deliver(notification); });
        } else {
            observer->deliver(notification);
        }
    }
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context,
                                                          std::function<void(const Notification&)> block,
                                                          Delivery delivery) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->block = std::move(block);
    observer->delivery = delivery;
    Token token;
    {
        std::unique_lock lock(mutex_);
        token = nextToken_++;
        byName_[name].emplace(token, observer);
        byToken_.emplace(token, observer);
    }
    if (context) {
        // Direct: runs inside the context's destructor, on the thread that destroys it.
        observer->contextConnection = QObject::connect(context, &QObject::destroyed, [this, token] {
            removeObserver(token);
        });
    }
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::shared_ptr<Observer> observer;
    {
        std::unique_lock lock(mutex_);
        auto found = byToken_.find(token);
        if (found == byToken_.end()) return;
        observer = found->second;
        byToken_.erase(found);
        auto named = byName_.find(observer->name);
        if (named != byName_.end()) {
            named->erase(token);
            if (named->empty()) byName_.erase(named);
        }
    }
    // Done outside the lock, and retire comes last, so waiting for calls in flight holds no center
    // lock those blocks might need.
    QObject::disconnect(observer->contextConnection);
    observer->retire();
}

int NotificationCenter::observerCount(const QString& name) const {
    std::shared_lock lock(mutex_);
    auto found = byName_.find(name);
    return found == byName_.end() ? 0 : int(found->size());
}

}  // namespace platform
