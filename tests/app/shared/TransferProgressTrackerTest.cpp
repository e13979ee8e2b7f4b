// The transfer tracker with real progress objects advanced from worker threads: what the
// indicator shows through a transfer's life, cancelled transfers dropping out while others
// run, and the reports of many threads reaching the main thread as one hand-off.

#include "app/shared/TransferProgressTracker.h"

#include "platform/Progress.h"
#include "tests/support/NextTurn.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <cmath>
#include <thread>

using dt::test::spinFor;
using dt::test::waitUntil;
using platform::Progress;

namespace {

bool near(double value, double expected)
{
    // A tolerance is needed because means such as (0.5 + 0.25) / 2 are not exact in floating
    // point.
    return std::abs(value - expected) < 1e-9;
}

// Runs `step` on a thread of its own, as a transfer queue would.
void onWorker(const std::function<void()>& step)
{
    // join makes the step finish before returning, but its report reaches the tracker only through
    // the main thread's event loop, hence the waits that follow.
    std::thread(step).join();
}

// Records every visibleChanged in order; with the tracker as context, the lambda runs on the
// tracker's thread.
struct Seen {
    explicit Seen(TransferProgressTracker& tracker)
    {
        QObject::connect(&tracker, &TransferProgressTracker::visibleChanged, &tracker,
                         [this](bool visible) { visibility.push_back(visible); });
    }
    std::vector<bool> visibility;
};

TEST(TransferProgressTracker, WhatTheIndicatorShowsThroughTheTransfersLives)
{
    struct Case {
        const char* name;
        // Registers and advances transfers; the tracker's state is checked after each report.
        std::function<void(TransferProgressTracker&, std::vector<std::shared_ptr<Progress>>&)> run;
        bool visible;
        double fraction;
        // The exact sequence of visibleChanged values the case must emit, so a repeated or missing
        // signal fails.
        std::vector<bool> visibility;
    };
    // kept holds each progress for the whole case, so none is destroyed while the tracker still
    // watches it.
    const auto transfer = [](std::vector<std::shared_ptr<Progress>>& kept, qint64 total) {
        kept.push_back(Progress::create(total));
        return kept.back();
    };
    // The bar is the mean of the per-transfer fractions: 50/100 and 50/200 give (0.5 + 0.25) / 2 =
    // 0.375, not the pooled 100/300.
    const std::vector<Case> cases = {
        {"two downloads show at once and the bar is their mean",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             auto b = transfer(kept, 200);
             tracker.registerTransfer(a);
             tracker.registerTransfer(b);
             EXPECT_TRUE(tracker.isVisible()) << "shown at registration";
             onWorker([&] { a->setCompletedUnitCount(50); b->setCompletedUnitCount(50); });
         },
         true, (0.5 + 0.25) / 2, {true}},
        {"both done hides and resets the bar",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             auto b = transfer(kept, 100);
             tracker.registerTransfer(a);
             tracker.registerTransfer(b);
             onWorker([&] { a->setCompletedUnitCount(100); });
             // One finished and one untouched average 1.0 and 0.0 to 0.5, and the indicator stays
             // shown until every transfer is done.
             ASSERT_TRUE(waitUntil([&] { return near(tracker.fraction(), 0.5); })) << "the finished one counts as whole";
             EXPECT_TRUE(tracker.isVisible());
             // With both done the tracker hides, sets the fraction back to 0 and forgets its
             // transfers.
             onWorker([&] { b->setCompletedUnitCount(100); });
         },
         false, 0, {true, false}},
        {"a registration without a progress shows nothing",
         [&](auto& tracker, auto&) { tracker.registerTransfer(nullptr); }, false, 0, {}},
        {"a cancelled transfer drops out while another runs",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             auto b = transfer(kept, 100);
             tracker.registerTransfer(a);
             tracker.registerTransfer(b);
             onWorker([&] { a->setCompletedUnitCount(80); b->setCompletedUnitCount(30); });
             // 80/100 and 30/100 average 0.55.
             ASSERT_TRUE(waitUntil([&] { return near(tracker.fraction(), 0.55); }));
             onWorker([&] { a->cancel(); });
             ASSERT_TRUE(waitUntil([&] { return tracker.transferCount() == 1; }));
             // With a dropped, only b is averaged, so 60/100 gives 0.6.
             onWorker([&] { b->setCompletedUnitCount(60); });
         },
         true, 0.6, {true}},
        {"the running one finishing after another was cancelled hides",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             auto b = transfer(kept, 100);
             tracker.registerTransfer(a);
             tracker.registerTransfer(b);
             // A cancellation removes that transfer without hiding while another one still runs.
             onWorker([&] { a->cancel(); });
             ASSERT_TRUE(waitUntil([&] { return tracker.transferCount() == 1; }));
             EXPECT_TRUE(tracker.isVisible());
             onWorker([&] { b->setCompletedUnitCount(100); });
         },
         false, 0, {true, false}},
        {"every transfer cancelled hides",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             tracker.registerTransfer(a);
             onWorker([&] { a->cancel(); });
         },
         false, 0, {true, false}},
        {"work beyond its total counts as whole, no more",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             auto b = transfer(kept, 100);
             tracker.registerTransfer(a);
             tracker.registerTransfer(b);
             // b's total becomes -1 and it counts as 0, so a at 0.9 gives (0.9 + 0) / 2 = 0.45.
             onWorker([&] { a->setCompletedUnitCount(90); b->setTotalUnitCount(-1); });
             ASSERT_TRUE(waitUntil([&] { return near(tracker.fraction(), 0.45); }));
             // 250/100 is capped at a whole 1.0, giving (1.0 + 0) / 2 = 0.5.
             onWorker([&] { a->setCompletedUnitCount(250); });
         },
         true, 0.5, {true}},
        {"a zero fraction of unfinished transfers neither shows nor hides",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             tracker.registerTransfer(a);
             onWorker([&] { a->setCompletedUnitCount(10); });
             ASSERT_TRUE(waitUntil([&] { return near(tracker.fraction(), 0.1); }));
             // Back to zero, the fraction reads 0 but the indicator stays shown and no new signal
             // is sent, because a is unfinished.
             onWorker([&] { a->setCompletedUnitCount(0); });
         },
         true, 0, {true}},
        {"a transfer already finished when registered leaves nothing shown",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 1);
             a->setCompletedUnitCount(1);
             // Registration shows the indicator at once and the finished transfer then hides it,
             // hence the visibility {true, false}.
             tracker.registerTransfer(a);
         },
         false, 0, {true, false}},
        {"a transfer already cancelled when registered leaves the others shown",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             tracker.registerTransfer(a);
             auto b = transfer(kept, 100);
             b->cancel();
             tracker.registerTransfer(b);
             // An already-cancelled progress is not counted at registration, while a keeps the
             // indicator shown at fraction 0.
             EXPECT_EQ(tracker.transferCount(), 1);
         },
         true, 0, {true}},
        {"a registration from a transfer's thread arrives on the main thread",
         [&](auto& tracker, auto& kept) {
             auto a = transfer(kept, 100);
             a->setCompletedUnitCount(20);
             // The registration from a worker thread must still land on the main thread and pick
             // up the 20/100 already done.
             onWorker([&] { tracker.registerTransfer(a); });
         },
         true, 0.2, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tracker, so no state carries over between cases.
        TransferProgressTracker tracker;
        Seen seen(tracker);
        std::vector<std::shared_ptr<Progress>> kept;
        c.run(tracker, kept);
        EXPECT_TRUE(waitUntil([&] { return tracker.isVisible() == c.visible && near(tracker.fraction(), c.fraction); }))
            << "visible " << tracker.isVisible() << ", fraction " << tracker.fraction();
        // After the expected state is reached, 20 ms more lets late reports land, so a state the
        // tracker only passed through fails the checks below.
        spinFor(20);
        EXPECT_EQ(tracker.isVisible(), c.visible);
        EXPECT_NEAR(tracker.fraction(), c.fraction, 1e-9);
        EXPECT_EQ(seen.visibility, c.visibility);
        if (!c.visible) {
            EXPECT_EQ(tracker.transferCount(), 0);
            // A hidden tracker swaps in a new overall progress whose total is 0.
            EXPECT_EQ(tracker.progress()->totalUnitCount(), 0) << "a new overall progress";
        }
    }
}

TEST(TransferProgressTracker, CancelAllCancelsEveryTransferAndResets)
{
    TransferProgressTracker tracker;
    auto a = Progress::create(100);
    auto b = Progress::create(100);
    tracker.registerTransfer(a);
    tracker.registerTransfer(b);
    const auto overall = tracker.progress();
    // The overall total counts one unit per registered transfer: two here.
    EXPECT_EQ(overall->totalUnitCount(), 2);

    // cancelAll cancels the overall progress and each transfer, hides the indicator and installs a
    // fresh, uncancelled overall progress.
    tracker.cancelAll();
    EXPECT_TRUE(overall->isCancelled());
    EXPECT_TRUE(a->isCancelled());
    EXPECT_TRUE(b->isCancelled());
    EXPECT_FALSE(tracker.isVisible());
    EXPECT_NE(tracker.progress(), overall);
    EXPECT_FALSE(tracker.progress()->isCancelled()) << "the next transfer is not cancelled at once";

    // Reports of the forgotten transfers change nothing.
    onWorker([&] { a->setCompletedUnitCount(50); });
    auto c = Progress::create(100);
    // a's report of 50 is ignored, so c's 10/100 alone gives 0.1.
    tracker.registerTransfer(c);
    onWorker([&] { c->setCompletedUnitCount(10); });
    ASSERT_TRUE(waitUntil([&] { return near(tracker.fraction(), 0.1); }));
    EXPECT_FALSE(c->isCancelled());
    EXPECT_EQ(tracker.transferCount(), 1);
}

TEST(TransferProgressTracker, RecheckDropsACancellationNotYetReported)
{
    TransferProgressTracker tracker;
    auto a = Progress::create(100);
    auto b = Progress::create(100);
    tracker.registerTransfer(a);
    tracker.registerTransfer(b);
    // The cancellation is not yet delivered; recheck reads the transfers' state synchronously
    // instead of waiting for the event loop.
    a->cancel();  // its report waits for the event loop
    tracker.recheck();
    EXPECT_EQ(tracker.transferCount(), 1);
    EXPECT_TRUE(tracker.isVisible());
    b->cancel();
    tracker.recheck();
    EXPECT_FALSE(tracker.isVisible());
}

// Counts the blocks handed to the main thread.
class HandOffCounter : public QObject {
public:
    HandOffCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~HandOffCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only MetaCall events sent to the application object are counted, so calls queued to
        // other receivers do not inflate the count.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            ++count;
        // Returning false lets every event go on to its receiver.
        return false;
    }
    int count = 0;
};

TEST(TransferProgressTracker, ManyThreadsReportThroughOnePendingHandOff)
{
    constexpr int kTransfers = 200;
    constexpr int kThreads = 8;
    constexpr int kSteps = 100;
    TransferProgressTracker tracker;
    std::vector<std::shared_ptr<Progress>> transfers;
    for (int i = 0; i < kTransfers; ++i) {
        transfers.push_back(Progress::create(kSteps));
        tracker.registerTransfer(transfers.back());
    }
    HandOffCounter handOffs;
    // The main thread is busy (blocked here) while every transfer goes to its last step but one.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread advances its own stride of transfers through steps 1 to 99; the main
            // thread is blocked in join, so nothing handed off can run yet.
            for (int step = 1; step < kSteps; ++step) {
                for (int i = t; i < kTransfers; i += kThreads)
                    transfers[i]->setCompletedUnitCount(step);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Every report came before the marker, so what they handed to the main thread has run when
    // it does; the marker is counted as a hand-off too.
    ASSERT_TRUE(dt::test::nextTurn());
    // All 200 × 99 = 19,800 reports must coalesce into one pending hand-off, plus the marker
    // posted by nextTurn.
    EXPECT_EQ(handOffs.count, 1 + 1) << "one hand-off for all the reports, and the marker";
    EXPECT_TRUE(tracker.isVisible());
    // Each transfer stands at 99/100, so the mean is 0.99.
    EXPECT_NEAR(tracker.fraction(), double(kSteps - 1) / kSteps, 1e-9);

    for (int i = 0; i < kTransfers; ++i)
        onWorker([&] { transfers[i]->setCompletedUnitCount(kSteps); });
    // Completing every transfer hides the indicator and resets the fraction to 0.
    EXPECT_TRUE(waitUntil([&] { return !tracker.isVisible(); }));
    EXPECT_EQ(tracker.fraction(), 0);
}

TEST(TransferProgressTracker, AReportOnItsWayWhenTheTrackerGoesDoesNothing)
{
    // Without the sanitizer this test cannot tell anything apart, so it is skipped.
    if (!dt::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "only the address sanitizer sees a report reach a tracker that is gone";
    auto transfer = Progress::create(100);
    {
        TransferProgressTracker tracker;
        tracker.registerTransfer(transfer);
        // The report of 30 may still be queued when the tracker is destroyed at the end of this
        // block.
        onWorker([&] { transfer->setCompletedUnitCount(30); });
    }
    // These spins deliver that queued report and a later one after the tracker is gone; the
    // sanitizer would flag any touch of the freed tracker.
    spinFor(20);
    onWorker([&] { transfer->setCompletedUnitCount(60); });
    spinFor(20);
}

}  // namespace
