/*
 * Tests Progress trees. A parent's fraction is (own completed + the sum, over children, of pending
 * units × min(child fraction, 1)) / total, and reads 0 when the total is 0. Children are kept
 * alive by their parent, and a change in a child is reported through the parent's changed signal.
 * Cancelling a parent cancels its children, runs each one's current handler once, and cancels
 * children added later at once.
 */
#include "platform/Progress.h"

#include <gtest/gtest.h>
#include <thread>

using platform::Progress;

TEST(Progress, FractionCountsChildrenByTheirPendingUnits) {
    struct Child {
        qint64 total;
        qint64 completed;
        qint64 pending;
    };
    struct Case {
        const char* name;
        qint64 total;
        qint64 completed;
        std::vector<Child> children;
        double fraction;
    };
    const std::vector<Case> cases = {
        {"no total reads zero", 0, 5, {}, 0.0},
        {"own units only", 100, 25, {}, 0.25},
        {"work beyond the announced total is not capped", 100, 130, {}, 1.3},
        {"half-done child fills half its share", 10, 0, {{100, 50, 4}}, 0.2},
        {"children and own units add up", 4, 1, {{2, 2, 1}, {10, 5, 2}}, 0.75},
        {"an overrunning child fills no more than its share", 2, 0, {{10, 30, 1}}, 0.5},
        {"a child without a total adds nothing", 2, 1, {{0, 0, 1}}, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = Progress::create(c.total);
        parent->setCompletedUnitCount(c.completed);
        std::vector<std::shared_ptr<Progress>> kept;
        for (const auto& child : c.children) {
            auto progress = Progress::create(child.total);
            progress->setCompletedUnitCount(child.completed);
            // Pending units are the share of the parent's total that this child fills when it is
            // complete.
            parent->addChild(progress, child.pending);
        }
        EXPECT_DOUBLE_EQ(parent->fractionCompleted(), c.fraction);
    }
}

TEST(Progress, ChildChangesReachTheParentWhichKeepsItsChildrenAlive) {
    auto parent = Progress::create(1);
    std::weak_ptr<Progress> weakChild;
    {
        auto child = Progress::create(100);
        weakChild = child;
        parent->addChild(child, 1);
    }
    // The lock succeeds only because the parent holds the child after the block's own pointer has
    // gone.
    auto child = weakChild.lock();
    ASSERT_TRUE(child);  // the user interface holds the parent; the worker holds a weak_ptr
    int parentChanged = 0;
    QObject::connect(parent.get(), &Progress::changed, [&] { ++parentChanged; });
    // The main thread is blocked in join(), so a count of 1 right afterwards means the parent's
    // signal was emitted directly rather than queued.
    std::thread([&] { child->setCompletedUnitCount(40); }).join();
    EXPECT_EQ(parentChanged, 1);
    // 1 pending unit × 40/100 over a total of 1.
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.4);
}

TEST(Progress, CancelRunsTheCurrentHandlerOnceAndReachesTheChildren) {
    auto parent = Progress::create(2);
    auto running = Progress::create(100);
    parent->addChild(running, 1);
    QStringList calls;
    running->setCancellationHandler([&] { calls << "first request"; });
    // Each step of a chain installs the handler for the request in flight.
    running->setCancellationHandler([&] { calls << "second request"; });
    int cancelled = 0;
    QObject::connect(running.get(), &Progress::cancelled, [&] { ++cancelled; });

    parent->cancel();
    // The second cancel adds no handler call and no second cancelled signal.
    parent->cancel();
    EXPECT_TRUE(parent->isCancelled());
    EXPECT_TRUE(running->isCancelled());
    // Only the most recently installed handler runs; the one it replaced does not.
    EXPECT_EQ(calls, QStringList({"second request"}));
    EXPECT_EQ(cancelled, 1);

    // A handler installed after the cancel runs at once, as does the cancel of a late child.
    running->setCancellationHandler([&] { calls << "late handler"; });
    auto late = Progress::create(1);
    // Adding a child to a cancelled parent cancels the child at once.
    parent->addChild(late, 1);
    EXPECT_EQ(calls, QStringList({"second request", "late handler"}));
    EXPECT_TRUE(late->isCancelled());
}
