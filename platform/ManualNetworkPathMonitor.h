#pragma once
// A path monitor whose paths are set by hand: for tests, and for machines where nothing
// can tell the network's state. Like the platform's monitor, it reports the current path
// when started (if one was set) and then every path set afterwards.

#include "platform/NetworkPathMonitor.h"

#include <mutex>
#include <optional>

namespace platform {

class ManualNetworkPathMonitor : public NetworkPathMonitor {
public:
    // No path yet: nothing is reported until setPath().
    ManualNetworkPathMonitor() = default;
    explicit ManualNetworkPathMonitor(NetworkPath initialPath);
    ~ManualNetworkPathMonitor() override;

    // From any thread; reported on the "Monitor" thread once started, in call order.
    void setPath(NetworkPath path);
    void setPath(NetworkPath::Status status) { setPath(NetworkPath{status}); }
    // Returns once the handler has seen every path set so far.
    void waitUntilDelivered() { waitForDeliveries(); }

protected:
    void startMonitoring() override;

private:
    std::mutex m_mutex;
    std::optional<NetworkPath> m_path;
    bool m_monitoring = false;
};

}  // namespace platform
