/*
 * Tests platform::MainQueue, which takes blocks from any thread and runs them on the main thread.
 * Blocks from async run in the order queued, and an asyncAfter block runs once its delay has
 * passed, after immediate blocks queued at the same moment. A block tied to a QObject or a weak
 * owner is skipped if that owner is gone before it runs. The last test re-runs this binary to run
 * one disabled test, which hands blocks over while the application is being torn down. The parent
 * then checks that those blocks neither ran nor were destroyed on the handing thread.
 */
#include "platform/MainQueue.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <cstdio>
#include <thread>

namespace mq = platform::MainQueue;

TEST(MainQueue, RunsBlocksOnTheMainThreadInOrder) {
    EXPECT_TRUE(mq::isMainThread());
    QStringList order;
    QThread* ranOn = nullptr;
    // The worker is joined before any waiting, and the main thread is blocked in join meanwhile,
    // so all three blocks are queued before any can run.
    std::thread([&] {
        EXPECT_FALSE(mq::isMainThread());
        mq::asyncAfter(30, nullptr, [&] { order << "delayed"; });
        mq::async(nullptr, [&] {
            order << "first";
            ranOn = QThread::currentThread();
        });
        mq::async(nullptr, [&] { order << "second"; });
    }).join();
    ASSERT_TRUE(dt::test::waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, QStringList({"first", "second", "delayed"}));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(MainQueue, SkipsBlocksWhoseOwnerIsGone) {
    struct Case {
        const char* name;
        bool delayed;
        bool ownerDies;
    };
    const std::vector<Case> cases = {
        {"immediate, owner alive", false, false},
        {"immediate, owner gone", false, true},
        {"delayed, owner alive", true, false},
        {"delayed, owner gone before due", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int contextRuns = 0;
        int ownerRuns = 0;
        auto* context = new QObject;
        // The shared owner is passed directly to async and as a weak_ptr to asyncAfter; resetting
        // it below is how that owner goes away.
        auto owner = std::make_shared<int>(7);
        // Queued after the blocks under test and due no sooner, so once it has run they have had their turn.
        bool markerRan = false;
        // The blocks are queued from another thread, and the owners are destroyed on the main
        // thread before it returns to its event loop, so they are gone before any block can run.
        std::thread([&] {
            if (c.delayed) {
                mq::asyncAfter(20, context, [&] { ++contextRuns; });
                mq::asyncAfter(20, std::weak_ptr<int>(owner), [&] { ++ownerRuns; });
                // Due 20 ms after the tested blocks, so once it has run those blocks have had
                // their chance to run.
                mq::asyncAfter(40, nullptr, [&] { markerRan = true; });
            } else {
                mq::async(context, [&] { ++contextRuns; });
                mq::async(owner, [&] { ++ownerRuns; });
                mq::async(nullptr, [&] { markerRan = true; });
            }
        }).join();
        if (c.ownerDies) {
            delete context;
            context = nullptr;
            owner.reset();
        }
        ASSERT_TRUE(dt::test::waitUntil([&] { return markerRan; })) << "the marker block queued after the others never ran";
        const int expected = c.ownerDies ? 0 : 1;
        EXPECT_EQ(contextRuns, expected);
        EXPECT_EQ(ownerRuns, expected);
        // When the owner died, context is already null here, and deleting null does nothing.
        delete context;
    }
}

// Runs this test binary again as a program that ends while another thread hands blocks over.
TEST(MainQueue, BlocksHandedOverAsTheApplicationGoesAreKeptUnrun) {
    QProcess child;
    // Output channels are merged, so the lines the child writes to stderr can be searched in one
    // read.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=MainQueueEnding.DISABLED_HandsOverWhileTheApplicationGoes"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("handed over")) << output.toStdString();
    EXPECT_FALSE(output.contains("block ran")) << output.toStdString();
    EXPECT_FALSE(output.contains("destroyed")) << "the handing thread ran the blocks' destructors: " << output.toStdString();
}

// Runs only when named together with --gtest_also_run_disabled_tests, as the parent does. Its work
// happens after the test body returns, when the application object's children are deleted.
TEST(MainQueueEnding, DISABLED_HandsOverWhileTheApplicationGoes) {
    // Deleted with the application object's children, once it is well on its way out.
    auto* lastChild = new QObject(QCoreApplication::instance());
    QObject::connect(lastChild, &QObject::destroyed, [] {
        // The handing thread is joined inside the destroyed handler, so both blocks are handed
        // over while the application is on its way out.
        std::thread([] {
            struct Probe {
                ~Probe() { std::fprintf(stderr, "a held block was destroyed\n"); }
            };
            // Both blocks hold copies of the same Probe, so its destructor prints only once the
            // last held copy is released; the parent checks that this line never appears.
            auto probe = std::make_shared<Probe>();
            mq::async(nullptr, [probe] { std::fprintf(stderr, "block ran\n"); });
            mq::asyncAfter(0, nullptr, [probe] { std::fprintf(stderr, "block ran\n"); });
            std::fprintf(stderr, "handed over\n");
        }).join();
    });
}
