/*
 * Tests GBackEndConnectivity, which turns network path statuses from a monitor into an online
 * flag. It posts KQNetworkConnectionDidChange once per flip of the flag, with no object, on the
 * monitor's thread. ChangeObserver records the thread, object and current flag for each post under
 * a mutex, since the posts arrive off the test thread. Other tests check reads racing with
 * updates, and the shared instance: it is made once, takes a monitor only before it exists, and
 * with the platform's own monitor goes online once.
 */
#include "datalayer/GBackEndConnectivity.h"

#include "datalayer/Notifications.h"
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/NotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using platform::ManualNetworkPathMonitor;
using platform::NotificationCenter;
using Status = platform::NetworkPath::Status;

namespace {

// Counts "KQNetworkConnectionDidChange" and notes the threads it arrives on.
class ChangeObserver {
public:
    // `flag` is read inside each notification, to see what observers see.
    explicit ChangeObserver(std::function<bool()> flag = {}) {
        // No delivery mode is given here. The tests expect the callback on the thread named
        // "Monitor", so the vectors are guarded by the mutex.
        m_token = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(Notifications::KQNetworkConnectionDidChange), nullptr,
            [this, flag = std::move(flag)](const platform::Notification& notification) {
                std::lock_guard lock(m_mutex);
                m_threads.push_back(QThread::currentThread()->objectName());
                m_objects.push_back(notification.object);
                if (flag)
                    m_flags.push_back(flag());
            });
    }
    ~ChangeObserver() { NotificationCenter::defaultCenter().removeObserver(m_token); }

    int count() {
        std::lock_guard lock(m_mutex);
        return int(m_threads.size());
    }
    std::vector<QString> threads() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    std::vector<QVariant> objects() {
        std::lock_guard lock(m_mutex);
        return m_objects;
    }
    std::vector<bool> flags() {
        std::lock_guard lock(m_mutex);
        return m_flags;
    }

private:
    NotificationCenter::Token m_token = 0;
    std::mutex m_mutex;
    std::vector<QString> m_threads;
    std::vector<QVariant> m_objects;
    std::vector<bool> m_flags;
};

}  // namespace

// Only satisfied counts as online. For example, satisfied, unsatisfied, satisfied flips the flag
// three times, giving three posts. Satisfied, requiresConnection, unsatisfied flips it once to
// online and once to offline, giving two posts; the last path changes nothing.
TEST(GBackEndConnectivity, PostsOncePerFlipAndNeverWhenTheFlagStays) {
    const struct {
        const char* name;
        std::vector<Status> paths;
        int expectedPosts;
        bool expectedConnected;
    } rows[] = {
        {"no update yet counts as offline", {}, 0, false},
        {"satisfied first path goes online", {Status::satisfied}, 1, true},
        {"unsatisfied first path stays offline silently", {Status::unsatisfied}, 0, false},
        {"a path that requires a connection is offline", {Status::requiresConnection}, 0, false},
        {"two satisfied paths post once", {Status::satisfied, Status::satisfied}, 1, true},
        {"satisfied, unsatisfied, satisfied post three times",
         {Status::satisfied, Status::unsatisfied, Status::satisfied}, 3, true},
        {"requiring a connection after satisfied goes offline",
         {Status::satisfied, Status::requiresConnection, Status::unsatisfied}, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh monitor. The raw pointer keeps driving it after ownership moves
        // into the connectivity object.
        auto monitor = std::make_unique<ManualNetworkPathMonitor>();
        ManualNetworkPathMonitor* driver = monitor.get();
        GBackEndConnectivity connectivity(std::move(monitor));
        ChangeObserver observer([&connectivity] { return connectivity.areWeConnected(); });
        EXPECT_FALSE(connectivity.areWeConnected());
        for (const Status status : row.paths)
            driver->setPath(status);
        driver->waitUntilDelivered();

        EXPECT_EQ(connectivity.areWeConnected(), row.expectedConnected);
        EXPECT_EQ(observer.count(), row.expectedPosts);
        for (const QString& thread : observer.threads())
            EXPECT_EQ(thread, QStringLiteral("Monitor"));
        for (const QVariant& object : observer.objects())
            EXPECT_FALSE(object.isValid());
        // The flag has flipped by the time observers hear of it: online, offline, online...
        const std::vector<bool> flags = observer.flags();
        // The flag starts false, so the posts alternate beginning with online: even-numbered posts
        // see true, odd-numbered posts see false.
        for (std::size_t i = 0; i < flags.size(); ++i)
            EXPECT_EQ(flags[i], i % 2 == 0) << "notification " << i;
    }
}

TEST(GBackEndConnectivity, ReadersOnOtherThreadsSeeOnlyTheOldOrNewFlag) {
    auto monitor = std::make_unique<ManualNetworkPathMonitor>();
    ManualNetworkPathMonitor* driver = monitor.get();
    GBackEndConnectivity connectivity(std::move(monitor));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const bool value = connectivity.areWeConnected();
                (void)value;
                ++reads;
            }
        });
    }
    // The paths alternate starting with satisfied. The last one (i = 499, odd) is unsatisfied.
    for (int i = 0; i < 500; ++i)
        driver->setPath(i % 2 ? Status::unsatisfied : Status::satisfied);
    driver->waitUntilDelivered();
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    // A positive count shows that the readers really ran while the updates were being delivered.
    EXPECT_GT(reads.load(), 0);
    EXPECT_FALSE(connectivity.areWeConnected());  // the last path was unsatisfied
}

TEST(GBackEndConnectivity, SharedInstanceUsesTheInstalledMonitorAndIsMadeOnce) {
    ChangeObserver observer;
    auto monitor = std::make_unique<ManualNetworkPathMonitor>();
    ManualNetworkPathMonitor* driver = monitor.get();
    // Installing succeeds only before the shared instance exists. Four threads then race to create
    // it, and all of them must get the same object.
    ASSERT_TRUE(GBackEndConnectivity::installSharedMonitor(std::move(monitor)));

    std::vector<GBackEndConnectivity*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &GBackEndConnectivity::shared(); });
    for (std::thread& thread : threads)
        thread.join();
    for (GBackEndConnectivity* instance : seen)
        EXPECT_EQ(instance, &GBackEndConnectivity::shared());

    // Once the instance exists, a later install is refused, and the first monitor stays in charge.
    EXPECT_FALSE(GBackEndConnectivity::installSharedMonitor(std::make_unique<ManualNetworkPathMonitor>()));
    EXPECT_FALSE(GBackEndConnectivity::shared().areWeConnected());
    driver->setPath(Status::satisfied);
    driver->waitUntilDelivered();
    EXPECT_TRUE(GBackEndConnectivity::shared().areWeConnected());
    EXPECT_EQ(observer.count(), 1);
}

// This session has no NetworkManager: the platform's monitor cannot tell, so the process goes
// online once and leaves real outages to the requests' errors.
TEST(GBackEndConnectivity, SharedInstanceWithoutABackendGoesOnlineOnce) {
    // No monitor installed: the platform's own. Another test of this process may have made it.
    if (!GBackEndConnectivity::installSharedMonitor(nullptr))
        GTEST_SKIP() << "the shared instance already exists in this process";
    // The observer is registered before shared() is first called here, so it can hear the single
    // change to online.
    ChangeObserver observer;
    GBackEndConnectivity& connectivity = GBackEndConnectivity::shared();
    ASSERT_TRUE(dt::test::waitUntil([&] { return connectivity.areWeConnected(); }));
    ASSERT_TRUE(dt::test::waitUntil([&] { return observer.count() >= 1; })) << "the observers never heard of the change";
    dt::test::spinFor(50);  // a second change would come soon after the first
    EXPECT_EQ(observer.count(), 1);
}
