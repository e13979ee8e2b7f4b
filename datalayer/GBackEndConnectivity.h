#pragma once
// Whether the network is usable, for the whole process: the data layer asks it before every
// Drive request, and "KQNetworkConnectionDidChange" tells everyone else when it flips.
// One shared instance, made on first use and kept until the process ends.

#include "platform/NetworkPathMonitor.h"

#include <atomic>
#include <memory>

class GBackEndConnectivity {
public:
    static GBackEndConnectivity& shared();
    // The monitor the shared instance will watch instead of the platform's; only before the
    // first shared(). False, and the monitor unused, once the instance exists.
    static bool installSharedMonitor(std::unique_ptr<platform::NetworkPathMonitor> monitor);

    // Offline until the monitor's first update; starts the monitor.
    explicit GBackEndConnectivity(std::unique_ptr<platform::NetworkPathMonitor> monitor =
                                      platform::NetworkPathMonitor::createDefault());
    ~GBackEndConnectivity();
    GBackEndConnectivity(const GBackEndConnectivity&) = delete;
    GBackEndConnectivity& operator=(const GBackEndConnectivity&) = delete;

    // Never waits; safe from any thread.
    bool areWeConnected() const { return m_areWeConnected.load(); }

    // The monitor's update handler, on the "Monitor" thread: posts on a flip only.
    void networkPathDidUpdate(const platform::NetworkPath& path);

private:
    std::unique_ptr<platform::NetworkPathMonitor> m_monitor;
    std::atomic<bool> m_areWeConnected{false};
};
