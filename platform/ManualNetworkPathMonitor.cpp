#include "platform/ManualNetworkPathMonitor.h"

namespace platform {

ManualNetworkPathMonitor::ManualNetworkPathMonitor(NetworkPath initialPath) : m_path(initialPath) {}

ManualNetworkPathMonitor::~ManualNetworkPathMonitor() {
    stopDelivery();
}

void ManualNetworkPathMonitor::setPath(NetworkPath path) {
    // Delivered under the lock so that paths set from several threads arrive in one order.
    std::lock_guard lock(m_mutex);
    m_path = path;
    if (m_monitoring)
        deliver(path);
}

void ManualNetworkPathMonitor::startMonitoring() {
    std::lock_guard lock(m_mutex);
    m_monitoring = true;
    if (m_path)
        deliver(*m_path);
}

}  // namespace platform
