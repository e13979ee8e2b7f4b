/*
 * Runs blocks on one worker thread started in the constructor. async appends to a deque under the
 * shared mutex and wakes the worker, which pops blocks in order and runs each with the lock
 * released. sync wraps its block in one that signals a local condition variable. The destructor
 * sets stopping and waits for the worker, which empties the deque before returning.
 */
#include "platform/SerialQueue.h"

#include <pthread.h>

namespace platform {

SerialQueue::SerialQueue(QString label) : label_(std::move(label)) {
    // The worker holds its own copy of state_, so the State outlives the queue object.
    worker_ = std::thread(&SerialQueue::run, state_, label_);
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (isCurrent()) {
        worker_.detach();  // destroyed by one of its own blocks: the worker ends by itself
    } else {
        worker_.join();
    }
}

void SerialQueue::async(std::function<void()> block) {
    {
        std::lock_guard lock(state_->mutex);
        state_->blocks.push_back(std::move(block));
    }
    state_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& block) {
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        block();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void SerialQueue::run(std::shared_ptr<State> state, QString label) {
    if (!label.isEmpty()) {
        // Thread names are limited to 15 bytes.
        pthread_setname_np(pthread_self(), label.toUtf8().left(15).constData());
    }
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->blocks.empty(); });
        // Woken with stopping set, the worker returns only once the deque is empty.
        if (state->blocks.empty()) return;
        auto block = std::move(state->blocks.front());
        state->blocks.pop_front();
        lock.unlock();
        block();
        block = nullptr;  // captures are released outside the lock too
        lock.lock();
    }
}

}  // namespace platform
