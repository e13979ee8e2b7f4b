/*
 * Tests the notification center, which calls observers registered under a name with a context
 * object. Each observer runs either at once on the posting thread or queued to the main thread.
 * The cases check the delivery thread and the payload, calls in registration order, removal by
 * token, removal when the context is destroyed, removal from inside a call, and that destroying a
 * context while posts are in flight leaves no call running. The waits give the main thread's queue
 * a chance to run.
 */
#include "platform/NotificationCenter.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using platform::Notification;
using platform::NotificationCenter;

namespace {

// Dereferences the application instance, so a QCoreApplication must exist before any test calls
// this.
QThread* mainThread() {
    return QCoreApplication::instance()->thread();
}

}  // namespace

TEST(NotificationCenter, DeliversOnThePostingThreadOrQueuesToTheMainThread) {
    NotificationCenter center;
    QObject context;
    // Both stay null until their observer runs, so null means "not called yet".
    QThread* postingRan = nullptr;
    QThread* mainRan = nullptr;
    Notification received;
    // Without a delivery argument the observer runs on whichever thread calls post().
    center.addObserver("Changed", &context, [&](const Notification&) { postingRan = QThread::currentThread(); });
    center.addObserver(
        "Changed", &context,
        [&](const Notification& n) {
            mainRan = QThread::currentThread();
            received = n;
        },
        NotificationCenter::Delivery::MainThread);

    QThread* poster = nullptr;
    // QThread::currentThread() on a std::thread gives a thread object of its own, distinct from
    // the main one.
    std::thread background([&] {
        poster = QThread::currentThread();
        center.post("Changed", QVariant(42), {{"key", "value"}});
        // Synchronous on the poster: done by the time post() returns; the main one is not.
        EXPECT_EQ(postingRan, poster);
        // The main thread is blocked in join() below, so a queued main-thread call cannot have run
        // yet.
        EXPECT_EQ(mainRan, nullptr);
    });
    background.join();

    // The queued observer can only run once the main thread processes its queue during this wait.
    ASSERT_TRUE(dt::test::waitUntil([&] { return mainRan != nullptr; }));
    EXPECT_EQ(mainRan, mainThread());
    EXPECT_EQ(received.name, "Changed");
    EXPECT_EQ(received.object.toInt(), 42);
    EXPECT_EQ(received.userInfo.value("key").toString(), "value");

    // Posted on the main thread, a main-thread observer runs inside post().
    mainRan = nullptr;
    // No wait follows: from the main thread the main-thread observer is expected to have run
    // before post() returns.
    center.post("Changed");
    EXPECT_EQ(mainRan, mainThread());
}

TEST(NotificationCenter, RunsObserversOfTheNameInOrderUntilRemoved) {
    NotificationCenter center;
    QStringList calls;
    // A null context ties the observer to nothing, so only its token removes it.
    auto first = center.addObserver("A", nullptr, [&](const Notification&) { calls << "first"; });
    center.addObserver("A", nullptr, [&](const Notification&) { calls << "second"; });
    // A different name: it must not appear in the calls for "A".
    center.addObserver("B", nullptr, [&](const Notification&) { calls << "other name"; });

    center.post("A");
    EXPECT_EQ(calls, QStringList({"first", "second"}));

    calls.clear();
    center.removeObserver(first);
    center.removeObserver(first);  // twice is harmless
    center.post("A");
    EXPECT_EQ(calls, QStringList({"second"}));
}

TEST(NotificationCenter, ObserverGoesAwayWithItsContext) {
    NotificationCenter center;
    int postingCalls = 0;
    int mainCalls = 0;
    // Created with new because deleting it partway through is what the test is about.
    auto* context = new QObject;
    center.addObserver("Gone", context, [&](const Notification&) { ++postingCalls; });
    center.addObserver("Gone", context, [&](const Notification&) { ++mainCalls; },
                       NotificationCenter::Delivery::MainThread);

    // Queued to the main thread, then the context dies before the queue runs.
    std::thread([&] { center.post("Gone"); }).join();
    // The posting-thread observer ran inside post() on the background thread, while the
    // main-thread one is still queued.
    EXPECT_EQ(postingCalls, 1);
    // Destroying the context must remove both observers and drop the already queued call.
    delete context;
    EXPECT_EQ(center.observerCount("Gone"), 0);

    center.post("Gone");
    // Gives the dropped queued call time to run if it had survived; mainCalls staying 0 shows it
    // did not.
    dt::test::spinFor(50);
    EXPECT_EQ(postingCalls, 1);
    EXPECT_EQ(mainCalls, 0);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingCalled) {
    NotificationCenter center;
    int calls = 0;
    // Declared before the lambda, which captures it by reference, so the call reads the token
    // assigned by addObserver.
    NotificationCenter::Token token = 0;
    token = center.addObserver("Once", nullptr, [&](const Notification&) {
        ++calls;
        // Removal happens during the call to this very observer, so the second post finds none.
        center.removeObserver(token);
    });
    center.post("Once");
    center.post("Once");
    EXPECT_EQ(calls, 1);
}

// Posts race the destruction of each context on the main thread: once `delete` has returned
// no call may start or still be running.
TEST(NotificationCenter, NoCallOutlivesAContextDestroyedWhilePostsAreInFlight) {
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> calls{0};
    // Posts nonstop from a second thread, so a call may be running whenever the main thread
    // deletes a context.
    std::thread poster([&] {
        while (!stop) center.post("Race");
    });
    for (int round = 0; round < 200; ++round) {
        auto* context = new QObject;
        // Shared so the observer's copy stays valid after the round ends; it is set only after
        // delete has returned.
        auto dead = std::make_shared<std::atomic<bool>>(false);
        center.addObserver("Race", context, [&, dead](const Notification&) {
            // Checked before and after the yield, which widens the window for a call to be caught
            // still running after delete.
            if (*dead) ++lateCalls;
            ++calls;
            std::this_thread::yield();
            if (*dead) ++lateCalls;
        });
        // calls is cumulative, so "greater than round" means this round's observer (or an earlier
        // one) has run at least once; a timeout is ignored and the round goes on.
        dt::test::waitUntil([&] { return calls.load() > round; }, 1000);
        // Deleted on the main thread while the poster thread may be inside this context's
        // observer.
        delete context;
        *dead = true;
    }
    stop = true;
    poster.join();
    EXPECT_EQ(lateCalls, 0);
    // Shows observers really ran, so a zero lateCalls is not just the result of no calls.
    EXPECT_GT(calls, 0);
}
