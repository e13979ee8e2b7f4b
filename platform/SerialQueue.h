#pragma once
// A serial executor: blocks run one after another, in the order they were added, on one
// thread of the queue's own. Destroying the queue runs what is still queued, then stops.

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class SerialQueue {
public:
    explicit SerialQueue(QString label = {});
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    ~SerialQueue();

    void async(std::function<void()> block);
    // Waits for `block` to have run after everything added before it. Called from the
    // queue's own thread it runs inline, so a block may call sync() without deadlock.
    void sync(const std::function<void()>& block);

    const QString& label() const { return label_; }
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    // Shared with the worker, so a queue destroyed by one of its own blocks leaves the
    // worker something valid to finish with.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> blocks;
        bool stopping = false;
    };
    static void run(std::shared_ptr<State> state, QString label);

    QString label_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread worker_;
};

}  // namespace platform
