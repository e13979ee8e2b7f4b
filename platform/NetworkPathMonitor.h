#pragma once
// Watches whether the machine has a usable network path and reports each path it sees to
// one handler, one update at a time, on the monitor's own serial thread named "Monitor".
// Owned by whoever tracks connectivity; tests drive a ManualNetworkPathMonitor instead.

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace platform {

struct NetworkPath {
    enum class Status {
        satisfied,
        unsatisfied,
        requiresConnection,  // a path exists but is not up yet (a dial-up or VPN on demand)
    };
    Status status = Status::unsatisfied;
};

class NetworkPathMonitor {
public:
    using UpdateHandler = std::function<void(const NetworkPath&)>;

    NetworkPathMonitor();
    virtual ~NetworkPathMonitor();
    NetworkPathMonitor(const NetworkPathMonitor&) = delete;
    NetworkPathMonitor& operator=(const NetworkPathMonitor&) = delete;

    // Set before start(); the handler runs on the "Monitor" thread, never two at once.
    void setPathUpdateHandler(UpdateHandler handler);
    // Starts the "Monitor" thread and the watching; a second call does nothing.
    void start();

    // The platform's monitor: QNetworkInformation where a backend can tell, otherwise one
    // that reports a satisfied path once, leaving real outages to the requests' errors.
    static std::unique_ptr<NetworkPathMonitor> createDefault();

protected:
    // Called once by start(), on the caller's thread, once the "Monitor" thread runs.
    virtual void startMonitoring() = 0;
    // From any thread: queues the handler's call with `path` on the "Monitor" thread.
    void deliver(const NetworkPath& path);
    // Blocks until the handler has run for every path delivered so far (not from the
    // "Monitor" thread itself, nor before start()).
    void waitForDeliveries();
    // Lives on the "Monitor" thread; a context for connections that must run there.
    QObject* monitorContext() const;
    // Stops the "Monitor" thread; updates not yet handled and later deliveries are dropped.
    // Subclasses call it first in their destructor, before their members go away.
    void stopDelivery();

private:
    UpdateHandler m_handler;
    mutable std::mutex m_mutex;  // guards the thread and context against a concurrent stop
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    bool m_started = false;
};

}  // namespace platform
