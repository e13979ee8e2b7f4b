/*
 * Tests the operation queue with Transfer, an AsyncOperation whose main() returns without
 * finishing. Each Transfer stays executing until release() or releaseCounted() calls finish(),
 * which lets a test decide when a slot frees up. The cases check the concurrency limit and slot
 * reuse, cancellation of waiting and running operations, cancelAllOperations, and the will/did key
 * announcements that setState makes. Results are checked by polling, since the operations run on
 * the queue's threads.
 */
#include "platform/OperationQueue.h"

#include "TestSupport.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using platform::AsyncOperation;
using platform::OperationQueue;

namespace {

// Work that ends in a later callback: it stays executing until release() says so.
class Transfer : public AsyncOperation {
public:
    // running and peak go together: main() dereferences peak_ whenever running_ is set.
    explicit Transfer(std::atomic<int>* running = nullptr, std::atomic<int>* peak = nullptr)
        : running_(running), peak_(peak) {}

    void release() { finish(); }
    std::atomic<bool> worked{false};
    std::atomic<bool> wasExecuting{false};

protected:
    // Records the state the queue had set before calling main(), then counts this run and raises
    // the peak.
    void main() override {
        wasExecuting = isExecuting();
        if (running_) {
            const int now = ++*running_;
            int seen = peak_->load();
            // Raises peak to now unless it is already higher. For example, with now=3 and seen=2
            // it stores 3; if another thread has meanwhile stored 4, the exchange fails, seen
            // becomes 4 and the loop stops.
            while (now > seen && !peak_->compare_exchange_weak(seen, now)) {}
        }
        worked = true;
    }

public:
    // Decrements before finish(), so the operation that takes the freed slot never counts this one
    // as still running; otherwise the peak could read 4.
    void releaseCounted() {
        if (running_) --*running_;
        finish();
    }

private:
    std::atomic<int>* running_;
    std::atomic<int>* peak_;
};

// Worked and still executing means main() ran but finish() has not yet been called.
std::vector<std::shared_ptr<Transfer>> started(const std::vector<std::shared_ptr<Transfer>>& all) {
    std::vector<std::shared_ptr<Transfer>> result;
    for (const auto& t : all) {
        if (t->worked && t->isExecuting()) result.push_back(t);
    }
    return result;
}

}  // namespace

TEST(OperationQueue, RunsAtMostTheMaximumAtOnceAndFreesSlotsOnFinish) {
    OperationQueue queue("uploads");
    queue.setMaxConcurrentOperationCount(3);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::vector<std::shared_ptr<Transfer>> all;
    for (int i = 0; i < 10; ++i) {
        all.push_back(std::make_shared<Transfer>(&running, &peak));
        queue.addOperation(all.back());
    }
    // Ending one frees one slot: the next waiting operation takes it, never a fourth.
    for (int finished = 0; finished < 10; ++finished) {
        // The number of operations expected to be running, for example min(3, 10 - 8) = 2 once
        // eight have finished.
        const std::size_t expected = std::min(3, 10 - finished);
        ASSERT_TRUE(dt::test::waitUntil([&] { return started(all).size() == expected; })) << finished;
        // The recheck after this pause shows the count stays put, meaning no extra operation
        // started.
        dt::test::spinFor(15);
        // Asynchronous: returning from start() did not end them.
        ASSERT_EQ(started(all).size(), expected);
        EXPECT_EQ(queue.executingCount(), int(expected));
        // Frees exactly one slot per round.
        started(all).front()->releaseCounted();
    }
    ASSERT_TRUE(dt::test::waitUntil([&] { return queue.operationCount() == 0; }));
    // The limit was reached but never passed.
    EXPECT_EQ(peak, 3);
    for (const auto& t : all) EXPECT_TRUE(t->isFinished());
}

TEST(OperationQueue, AnOperationCancelledWhileWaitingFinishesWithoutWorking) {
    OperationQueue queue("downloads");
    queue.setMaxConcurrentOperationCount(1);
    auto first = std::make_shared<Transfer>();
    auto waiting = std::make_shared<Transfer>();
    auto behind = std::make_shared<Transfer>();
    QStringList waitingKeys;
    std::mutex keysMutex;
    // Collected under a mutex because the signal may be emitted on the queue's threads.
    QObject::connect(waiting.get(), &AsyncOperation::valueDidChange, [&](const QString& key) {
        std::lock_guard lock(keysMutex);
        waitingKeys << key;
    });
    queue.addOperation(first);
    queue.addOperation(waiting);
    queue.addOperation(behind);
    ASSERT_TRUE(dt::test::waitUntil([&] { return first->worked.load(); }));

    // Finishes at once, although the only slot is still taken.
    waiting->cancel();
    ASSERT_TRUE(dt::test::waitUntil([&] { return waiting->isFinished(); }));
    EXPECT_FALSE(waiting->worked);
    EXPECT_TRUE(first->isExecuting());
    EXPECT_FALSE(behind->isExecuting());
    {
        std::lock_guard lock(keysMutex);
        // Cancelled while waiting, it goes straight to finished without ever announcing an
        // executing state.
        EXPECT_FALSE(waitingKeys.contains("isExecuting"));
        EXPECT_TRUE(waitingKeys.contains("isFinished"));
    }

    // Cancelling a running one only marks it: it runs until its callback ends it.
    first->cancel();
    dt::test::spinFor(30);
    EXPECT_TRUE(first->isExecuting());
    EXPECT_FALSE(behind->isExecuting());
    // Finishing first frees the slot, which behind then takes.
    first->release();
    ASSERT_TRUE(dt::test::waitUntil([&] { return behind->worked.load(); }));
    // The queue had marked behind as executing before its main() ran.
    EXPECT_TRUE(behind->wasExecuting);
    behind->release();
    ASSERT_TRUE(dt::test::waitUntil([&] { return queue.operationCount() == 0; }));
}

TEST(OperationQueue, CancelAllLeavesRunningOperationsToTheirCallbacks) {
    OperationQueue queue("downloads");
    queue.setMaxConcurrentOperationCount(2);
    std::vector<std::shared_ptr<Transfer>> all;
    for (int i = 0; i < 5; ++i) {
        all.push_back(std::make_shared<Transfer>());
        queue.addOperation(all.back());
    }
    ASSERT_TRUE(dt::test::waitUntil([&] { return started(all).size() == 2; }));
    // The three waiting operations finish without working, while the two running ones still count
    // in operationCount until released.
    queue.cancelAllOperations();
    ASSERT_TRUE(dt::test::waitUntil([&] { return queue.operationCount() == 2; }));
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(all[i]->isFinished());
        EXPECT_FALSE(all[i]->worked);
    }
    all[0]->release();
    all[1]->release();
    ASSERT_TRUE(dt::test::waitUntil([&] { return queue.operationCount() == 0; }));
}

TEST(AsyncOperation, WritingAStateAnnouncesTheOldAndNewKeysAroundTheChange) {
    // Exposes the protected setState so the test can drive states directly.
    struct Probe : AsyncOperation {
        using AsyncOperation::setState;
    };
    Probe probe;
    QStringList announced;
    QObject::connect(&probe, &AsyncOperation::valueWillChange, [&](const QString& key) { announced << "will " + key; });
    QObject::connect(&probe, &AsyncOperation::valueDidChange, [&](const QString& key) { announced << "did " + key; });

    probe.setState(AsyncOperation::State::Executing);
    // From Ready to Executing, the will signals go old key then new, and the did signals come in
    // reverse order.
    EXPECT_EQ(announced, QStringList({"will isReady", "will isExecuting", "did isExecuting", "did isReady"}));

    announced.clear();
    probe.setState(AsyncOperation::State::Executing);  // the same state: the same key four times
    // With an unchanged state the old and new keys are the same, so the same key is announced four
    // times.
    EXPECT_EQ(announced, QStringList({"will isExecuting", "will isExecuting", "did isExecuting", "did isExecuting"}));

    probe.setState(AsyncOperation::State::Finished);
    probe.setState(AsyncOperation::State::Executing);
    // Once finished, a later state write does not bring the operation back.
    EXPECT_TRUE(probe.isFinished());  // finished for good
}
