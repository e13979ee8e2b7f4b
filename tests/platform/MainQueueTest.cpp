#include "platform/MainQueue.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace mq = platform::MainQueue;

TEST(MainQueue, RunsBlocksOnTheMainThreadInOrder) {
    EXPECT_TRUE(mq::isMainThread());
    QStringList order;
    QThread* ranOn = nullptr;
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
        auto owner = std::make_shared<int>(7);
        // Queued after the blocks under test and due no sooner, so once it has run they have had their turn.
        bool markerRan = false;
        std::thread([&] {
            if (c.delayed) {
                mq::asyncAfter(20, context, [&] { ++contextRuns; });
                mq::asyncAfter(20, std::weak_ptr<int>(owner), [&] { ++ownerRuns; });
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
        delete context;
    }
}
