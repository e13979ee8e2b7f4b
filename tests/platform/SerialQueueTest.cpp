/*
 * Tests SerialQueue and ReadWriteGuard. Blocks added to a SerialQueue from many threads run one at
 * a time, off the main thread, in the order each thread added them. sync() waits for its block,
 * and runs it inline when called from inside a block. Destroying the queue runs the blocks still
 * queued. ReadWriteGuard must let a write finish whole before any read sees the data.
 */
#include "platform/ReadWriteGuard.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::ReadWriteGuard;
using platform::SerialQueue;

TEST(SerialQueue, RunsBlocksOneAtATimeInOrderOffTheMainThread) {
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onMain{false};
    {
        SerialQueue queue("Monitor");
        // Added from several threads at once: each thread's blocks keep their order.
        std::vector<std::thread> adders;
        for (int t = 0; t < 4; ++t) {
            adders.emplace_back([&, t] {
                for (int i = 0; i < 100; ++i) {
                    queue.async([&, t, i] {
                        // A nonzero previous count means another block was running at the same
                        // time.
                        if (inside.fetch_add(1) != 0) overlapped = true;
                        if (QThread::currentThread() == QCoreApplication::instance()->thread()) onMain = true;
                        // order is an unguarded vector, which is only sound if blocks never
                        // overlap.
                        order.push_back(t * 1000 + i);
                        inside.fetch_sub(1);
                    });
                }
            });
        }
        for (auto& adder : adders) adder.join();
        int seen = 0;
        // All adders have joined, so all 400 blocks were queued before this one, and sync()
        // returns after they have run.
        queue.sync([&] { seen = int(order.size()); });
        EXPECT_EQ(seen, 400);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onMain);
    std::vector<int> last(4, -1);
    for (int value : order) {
        const int t = value / 1000;
        // Blocks from any one thread must appear in increasing order.
        EXPECT_LT(last[t], value % 1000);
        last[t] = value % 1000;
    }
}

TEST(SerialQueue, SyncFromInsideABlockRunsInlineAndDestructionDrainsTheQueue) {
    std::vector<QString> steps;
    {
        SerialQueue queue("keychain");
        queue.async([&] {
            steps.push_back("outer");
            // Called from a block on the same queue, so it has to run inline; waiting behind the
            // running block would never end.
            queue.sync([&] { steps.push_back("nested"); });
        });
        // Still queued when the scope closes; the destructor runs it before returning.
        queue.async([&] { steps.push_back("queued before destruction"); });
    }
    EXPECT_EQ(steps, (std::vector<QString>{"outer", "nested", "queued before destruction"}));
}

TEST(ReadWriteGuard, WritesAreExclusiveAndReadsSeeWholeWrites) {
    struct Pair {
        qint64 a = 0;
        qint64 b = 0;
    };
    ReadWriteGuard<Pair> guard;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Both fields change within one write, so a reader seeing them differ would have
                // seen half a write.
                guard.write([](Pair& p) {
                    ++p.a;
                    ++p.b;
                });
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (guard.read([](const Pair& p) { return p.a != p.b; })) torn = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(torn);
    // 4 writer threads × 2000 writes.
    EXPECT_EQ(guard.snapshot().a, 8000);
}
