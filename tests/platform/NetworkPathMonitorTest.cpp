/*
 * Tests the two NetworkPathMonitor implementations. Recorder supplies an update handler that logs
 * each path status, the name of the thread it came on and whether that was the main thread. For
 * ManualNetworkPathMonitor the tests cover delivery order, what start delivers and destruction
 * with updates still queued. For NetworkInformationPathMonitor they cover the mapping from
 * reachability to status, the refusal of the glib backend and a single path on start from either
 * thread.
 */
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/NetworkInformationPathMonitor.h"

#include "tests/support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using platform::ManualNetworkPathMonitor;
using platform::NetworkInformationPathMonitor;
using platform::NetworkPath;
using platform::NetworkPathMonitor;
using Status = NetworkPath::Status;

namespace {

// What a handler saw: the statuses in order and the threads they came on.
struct Recorder {
    // Guards the three vectors, which the handler fills on the monitor thread while the test reads
    // them.
    std::mutex mutex;
    std::vector<Status> statuses;
    std::vector<QString> threadNames;
    std::vector<bool> onMainThread;

    NetworkPathMonitor::UpdateHandler handler() {
        // The lambda captures this, so the Recorder must outlive every monitor that uses its
        // handler. Each test declares it before the monitor, so it is destroyed after it.
        return [this](const NetworkPath& path) {
            std::lock_guard lock(mutex);
            statuses.push_back(path.status);
            threadNames.push_back(QThread::currentThread()->objectName());
            onMainThread.push_back(QThread::currentThread() == qApp->thread());
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return statuses.size();
    }
};

}  // namespace

// Paths set before start are not delivered, and start delivers only the last of them. After that,
// every setPath from any thread is delivered in call order on the thread named Monitor.
TEST(ManualNetworkPathMonitor, DeliversInOrderOnTheMonitorThreadOnlyOnceStarted) {
    Recorder recorder;
    ManualNetworkPathMonitor monitor;
    monitor.setPathUpdateHandler(recorder.handler());
    monitor.setPath(Status::unsatisfied);
    monitor.setPath(Status::requiresConnection);  // before start: only the latest path counts
    dt::test::spinFor(20);
    EXPECT_EQ(recorder.count(), 0u);

    monitor.start();
    monitor.start();  // a second start neither restarts nor repeats the current path
    std::thread other([&] { monitor.setPath(Status::satisfied); });
    other.join();
    monitor.setPath(Status::unsatisfied);
    // Returns once the monitor thread has delivered everything queued, so the vectors can be read
    // directly afterwards.
    monitor.waitUntilDelivered();

    EXPECT_EQ(recorder.statuses,
              (std::vector<Status>{Status::requiresConnection, Status::satisfied, Status::unsatisfied}));
    for (std::size_t i = 0; i < recorder.threadNames.size(); ++i) {
        EXPECT_EQ(recorder.threadNames[i], QStringLiteral("Monitor"));
        EXPECT_FALSE(recorder.onMainThread[i]);
    }
}

// With no path ever set, starting the monitor delivers nothing.
TEST(ManualNetworkPathMonitor, WithoutAPathReportsNothing) {
    Recorder recorder;
    ManualNetworkPathMonitor monitor;
    monitor.setPathUpdateHandler(recorder.handler());
    monitor.start();
    monitor.waitUntilDelivered();
    EXPECT_EQ(recorder.count(), 0u);
}

TEST(ManualNetworkPathMonitor, DestroyedWithUpdatesQueuedCallsNoHandlerAfterwards) {
    // The counter is shared with the handler so it outlives the monitor. The slow handler leaves
    // many of the 200 updates queued at destruction, and none may be handled afterwards.
    auto calls = std::make_shared<std::atomic<int>>(0);
    {
        ManualNetworkPathMonitor monitor(NetworkPath{Status::satisfied});
        monitor.setPathUpdateHandler([calls](const NetworkPath&) {
            QThread::usleep(200);
            ++*calls;
        });
        monitor.start();
        for (int i = 0; i < 200; ++i)
            monitor.setPath(i % 2 ? Status::satisfied : Status::unsatisfied);
    }
    const int afterDestruction = calls->load();
    dt::test::spinFor(50);
    EXPECT_EQ(calls->load(), afterDestruction);
}

// pathFor decides on reachability alone: Online, Site and Unknown count as satisfied, leaving
// requests to find out in the Unknown case, while Local and Disconnected are unsatisfied.
TEST(NetworkInformationPathMonitor, ReachabilityMapsToPath) {
    using Reachability = QNetworkInformation::Reachability;
    const struct {
        const char* name;
        Reachability reachability;
        Status expected;
    } rows[] = {
        {"online is satisfied", Reachability::Online, Status::satisfied},
        {"a site network has a route out", Reachability::Site, Status::satisfied},
        {"unknown cannot tell, so requests decide", Reachability::Unknown, Status::satisfied},
        {"link-local only is unsatisfied", Reachability::Local, Status::unsatisfied},
        {"disconnected is unsatisfied", Reachability::Disconnected, Status::unsatisfied},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NetworkInformationPathMonitor::pathFor(row.reachability).status, row.expected) << row.name;
}

// loadTrustedBackend must refuse the glib backend even when that backend is already loaded.
TEST(NetworkInformationPathMonitor, GlibBackendCountsAsNoBackend) {
    // Qt's glib backend says "online" whatever the network does.
    if (!QNetworkInformation::availableBackends().contains(QStringLiteral("glib")))
        GTEST_SKIP() << "no glib backend in this Qt";
    ASSERT_TRUE(QNetworkInformation::loadBackendByName(u"glib"));
    EXPECT_FALSE(NetworkInformationPathMonitor::loadTrustedBackend());
}

// Started on the main thread and from another thread; where no backend can tell (this test
// session has no NetworkManager) exactly one satisfied path arrives, on the "Monitor" thread.
TEST(NetworkInformationPathMonitor, StartReportsOnePathWhateverThreadStartsIt) {
    // The same check runs twice: once starting on the main thread, and once from a worker thread
    // that ends right after calling start.
    for (const bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "started from a worker thread" : "started on the main thread");
        Recorder recorder;
        NetworkInformationPathMonitor monitor;
        monitor.setPathUpdateHandler(recorder.handler());
        if (fromWorker) {
            std::thread worker([&] { monitor.start(); });
            worker.join();
        } else {
            monitor.start();
        }
        ASSERT_TRUE(dt::test::waitUntil([&] { return recorder.count() >= 1; }));
        // Waits a little longer after the first path, so a second delivery would show up in the
        // count.
        dt::test::spinFor(50);
        ASSERT_EQ(recorder.count(), 1u);
        EXPECT_EQ(recorder.threadNames[0], QStringLiteral("Monitor"));
        // Without a trusted backend the monitor reports satisfied; with one, the status must match
        // what pathFor gives for the current reachability.
        if (!NetworkInformationPathMonitor::loadTrustedBackend()) {
            EXPECT_EQ(recorder.statuses[0], Status::satisfied);
        } else {
            EXPECT_EQ(recorder.statuses[0],
                      NetworkInformationPathMonitor::pathFor(QNetworkInformation::instance()->reachability()).status);
        }
    }
}
