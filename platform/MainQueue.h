#pragma once
// Hand-off of work to the main (GUI) thread, immediately or after a delay, guarded by the
// lifetime of an owner: the block does nothing once its owner is gone. A QObject context
// is checked on the main thread when the block is due, so it should be an object that is
// destroyed on the main thread (the models are). Once the application has begun to go, a
// block handed over is kept as it is: never run and never destroyed, so no thread runs the
// destructors of what it holds while the process ends.

#include <QObject>
#include <functional>
#include <memory>

namespace platform::MainQueue {

bool isMainThread();

// Runs `block` on the main thread; does nothing if `context` is destroyed first. A null
// context always runs.
void async(QObject* context, std::function<void()> block);
void asyncAfter(int milliseconds, QObject* context, std::function<void()> block);

// The same guarded by a weak_ptr: the block runs only while the owner is alive, and the
// owner is kept alive for the duration of the block.
template <class T>
void async(std::weak_ptr<T> owner, std::function<void()> block) {
    async(static_cast<QObject*>(nullptr), [owner = std::move(owner), block = std::move(block)] {
        if (auto alive = owner.lock()) block();
    });
}

template <class T>
void asyncAfter(int milliseconds, std::weak_ptr<T> owner, std::function<void()> block) {
    asyncAfter(milliseconds, static_cast<QObject*>(nullptr), [owner = std::move(owner), block = std::move(block)] {
        if (auto alive = owner.lock()) block();
    });
}

// A shared_ptr owner is held weakly, as above.
template <class T>
void async(const std::shared_ptr<T>& owner, std::function<void()> block) {
    async(std::weak_ptr<T>(owner), std::move(block));
}

template <class T>
void asyncAfter(int milliseconds, const std::shared_ptr<T>& owner, std::function<void()> block) {
    asyncAfter(milliseconds, std::weak_ptr<T>(owner), std::move(block));
}

}  // namespace platform::MainQueue
