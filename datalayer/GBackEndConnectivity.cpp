#include "datalayer/GBackEndConnectivity.h"

#include "datalayer/Notifications.h"
#include "platform/NotificationCenter.h"

#include <mutex>

namespace {

struct SharedSetup {
    std::mutex mutex;
    std::unique_ptr<platform::NetworkPathMonitor> installedMonitor;
    bool created = false;
};

SharedSetup& sharedSetup() {
    static SharedSetup setup;
    return setup;
}

}  // namespace

GBackEndConnectivity& GBackEndConnectivity::shared() {
    // Never destroyed: the monitor keeps watching until the process ends.
    static GBackEndConnectivity* const instance = [] {
        SharedSetup& setup = sharedSetup();
        std::lock_guard lock(setup.mutex);
        setup.created = true;
        std::unique_ptr<platform::NetworkPathMonitor> monitor = std::move(setup.installedMonitor);
        if (!monitor)
            monitor = platform::NetworkPathMonitor::createDefault();
        return new GBackEndConnectivity(std::move(monitor));
    }();
    return *instance;
}

bool GBackEndConnectivity::installSharedMonitor(std::unique_ptr<platform::NetworkPathMonitor> monitor) {
    SharedSetup& setup = sharedSetup();
    std::lock_guard lock(setup.mutex);
    if (setup.created)
        return false;
    setup.installedMonitor = std::move(monitor);
    return true;
}

GBackEndConnectivity::GBackEndConnectivity(std::unique_ptr<platform::NetworkPathMonitor> monitor)
    : m_monitor(std::move(monitor)) {
    // The monitor is ours and stops its thread before we go, so no update outlives us.
    m_monitor->setPathUpdateHandler([this](const platform::NetworkPath& path) { networkPathDidUpdate(path); });
    m_monitor->start();
}

GBackEndConnectivity::~GBackEndConnectivity() {
    m_monitor.reset();
}

void GBackEndConnectivity::networkPathDidUpdate(const platform::NetworkPath& path) {
    // A path that still needs a connection to come up is not usable yet.
    const bool connected = path.status == platform::NetworkPath::Status::satisfied;
    if (m_areWeConnected.exchange(connected) == connected)
        return;
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(Notifications::KQNetworkConnectionDidChange));
}
