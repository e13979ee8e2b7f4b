// The operation's own state: its raw values and keys, the order of its change announcements,
// and how the real operation queue starts, cancels and retires it.

#include "datalayer/GAsyncOperation.h"

#include "platform/OperationQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using dt::test::waitUntil;

namespace {

// Runs until the test completes it, as a transfer waits for its answer.
class HeldOperation : public GAsyncOperation {
public:
    // The DirectConnection runs each lambda on the emitting thread during the emit itself, so the
    // log holds the announcements in the exact order they were sent.
    HeldOperation()
    {
        connect(this, &AsyncOperation::valueWillChange, this, [this](const QString& key) { log << "will " + key; },
                Qt::DirectConnection);
        connect(this, &AsyncOperation::valueDidChange, this, [this](const QString& key) { log << "did " + key; },
                Qt::DirectConnection);
    }
    // Only this call moves the operation out of executing; the queue keeps a started operation
    // counted until it happens.
    void complete() { setState(State::finished); }
    // Writes the current state again, to show that an unchanged write is still announced.
    void announceSame() { setState(state()); }

    QStringList log;  // read once the operation is done
    // These are atomic because the queue calls the two overrides on its own thread while the test
    // thread polls the counts in waitUntil.
    std::atomic<int> cleanups{0};
    std::atomic<int> starts{0};
    std::atomic<bool> everExecuting{false};

protected:
    void cleanupOnCancel() override { ++cleanups; }
    void startCustomProcessing() override
    {
        // Records whether the state was already executing when the custom work began, not
        // afterwards.
        everExecuting = isExecuting();
        ++starts;
    }
};

}  // namespace

// stateFromRawValue accepts only the exact raw values. The lowercase "ready", the empty string, an
// unknown name and a key path ("isReady") all give nullopt.
TEST(GAsyncOperationTest, StatesHaveRawValuesAndKeysOfThePlatformOperation)
{
    struct Row {
        GAsyncOperation::State state;
        const char* raw;
        const char* key;
    };
    for (const Row& row : {Row{GAsyncOperation::State::ready, "Ready", "isReady"},
                           Row{GAsyncOperation::State::executing, "Executing", "isExecuting"},
                           Row{GAsyncOperation::State::finished, "Finished", "isFinished"}}) {
        EXPECT_EQ(GAsyncOperation::rawValue(row.state), row.raw);
        EXPECT_EQ(GAsyncOperation::keyPath(row.state), row.key);
        EXPECT_EQ(GAsyncOperation::stateFromRawValue(row.raw), row.state);
    }
    for (const char* other : {"ready", "", "Cancelled", "isReady"})
        EXPECT_EQ(GAsyncOperation::stateFromRawValue(other), std::nullopt) << other;
}

// The log shows the order of announcements. Each state change sends "will" for the old key, then
// "will" for the new key, then stores the state, then "did" for the new key, then "did" for the
// old key. Rewriting the same state (executing to executing) still sends a full pair for that one
// key. The write of executing after finished adds nothing to the log, and the state stays
// finished.
TEST(GAsyncOperationTest, StateWritesAnnounceOldAndNewKeysAroundTheStore)
{
    HeldOperation operation;
    EXPECT_TRUE(operation.isReady());
    EXPECT_TRUE(operation.isAsynchronous());
    operation.start();
    EXPECT_TRUE(operation.isExecuting());
    operation.announceSame();
    operation.complete();
    operation.setState(GAsyncOperation::State::executing);  // finished is for good
    EXPECT_TRUE(operation.isFinished());
    EXPECT_EQ(operation.log, (QStringList{
                                      "will isReady", "will isExecuting", "did isExecuting", "did isReady",
                                      "will isExecuting", "will isExecuting", "did isExecuting", "did isExecuting",
                                      "will isExecuting", "will isFinished", "did isFinished", "did isExecuting",
                                  }));
}

// With a limit of one, the second operation cannot start while the first holds the only slot.
TEST(GAsyncOperationTest, QueueCancelsBeforeStartAndLetsARunningOneFinishOnItsOwn)
{
    platform::OperationQueue queue("GAsyncOperationTest");
    queue.setMaxConcurrentOperationCount(1);
    auto running = std::make_shared<HeldOperation>();
    auto waiting = std::make_shared<HeldOperation>();
    queue.addOperation(running);
    queue.addOperation(waiting);
    ASSERT_TRUE(waitUntil([&] { return running->starts == 1; }));
    EXPECT_TRUE(running->everExecuting);
    EXPECT_TRUE(waiting->isReady());

    // Cancel marks both; the waiting one only cleans up, the running one keeps its slot.
    queue.cancelAllOperations();
    // Cancelled before it started, the waiting operation runs cleanupOnCancel once, never reaches
    // startCustomProcessing, and is retired as finished.
    ASSERT_TRUE(waitUntil([&] { return waiting->isFinished(); }));
    EXPECT_EQ(waiting->cleanups, 1);
    EXPECT_EQ(waiting->starts, 0);
    EXPECT_TRUE(running->isCancelled());
    // Gives the queue time to act on the cancel. The running operation is only marked cancelled;
    // it stays executing and counted.
    dt::test::spinFor(50);
    EXPECT_TRUE(running->isExecuting());
    EXPECT_EQ(queue.operationCount(), 1);

    // Only the operation's own completion frees the slot. No cleanup runs for an operation that
    // had already started.
    running->complete();
    ASSERT_TRUE(waitUntil([&] { return queue.operationCount() == 0; }));
    EXPECT_EQ(running->cleanups, 0);
}
