#pragma once
// The path monitor on Qt's QNetworkInformation reachability. Only a backend that knows the
// network's state counts: the NetworkManager one. Qt's glib backend answers "online" with no
// network at all, so it and a missing backend both mean "cannot tell", reported as one
// satisfied path at start; failed requests then speak for real outages.

#include "platform/NetworkPathMonitor.h"

#include <QMetaObject>
#include <QNetworkInformation>

namespace platform {

class NetworkInformationPathMonitor : public NetworkPathMonitor {
public:
    NetworkInformationPathMonitor() = default;
    ~NetworkInformationPathMonitor() override;

    // The path a reachability stands for. Unknown is "cannot tell": satisfied.
    static NetworkPath pathFor(QNetworkInformation::Reachability reachability);
    // Loads a backend that can tell reachability, once per process; false when none does.
    static bool loadTrustedBackend();

protected:
    void startMonitoring() override;

private:
    void watchOnMainThread();

    QMetaObject::Connection m_connection;
    QObject* m_mainThreadContext = nullptr;  // when started off the main thread
};

}  // namespace platform
