#include "platform/NetworkInformationPathMonitor.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

namespace {

// The only Linux backend that reports the network's real state.
constexpr QStringView kTrustedBackend = u"networkmanager";

}  // namespace

NetworkInformationPathMonitor::~NetworkInformationPathMonitor() {
    QObject::disconnect(m_connection);
    stopDelivery();
    delete m_mainThreadContext;
}

NetworkPath NetworkInformationPathMonitor::pathFor(QNetworkInformation::Reachability reachability) {
    using Reachability = QNetworkInformation::Reachability;
    switch (reachability) {
    case Reachability::Online:
    // A default route whose internet check failed (a proxy, a portal): requests may still get
    // through, and if they do not, their errors say so.
    case Reachability::Site:
    case Reachability::Unknown:
        return {NetworkPath::Status::satisfied};
    case Reachability::Local:
    case Reachability::Disconnected:
        break;
    }
    return {NetworkPath::Status::unsatisfied};
}

bool NetworkInformationPathMonitor::loadTrustedBackend() {
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByName(kTrustedBackend);
    const QNetworkInformation* information = QNetworkInformation::instance();
    return information
           && information->backendName().compare(kTrustedBackend, Qt::CaseInsensitive) == 0
           && information->supports(QNetworkInformation::Feature::Reachability);
}

void NetworkInformationPathMonitor::startMonitoring() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        deliver({NetworkPath::Status::satisfied});
        return;
    }
    // QNetworkInformation is one object per process and belongs to the main thread.
    if (QThread::currentThread() == application->thread()) {
        watchOnMainThread();
        return;
    }
    m_mainThreadContext = new QObject;
    m_mainThreadContext->moveToThread(application->thread());
    QMetaObject::invokeMethod(m_mainThreadContext, [this] { watchOnMainThread(); }, Qt::QueuedConnection);
}

void NetworkInformationPathMonitor::watchOnMainThread() {
    if (!loadTrustedBackend()) {
        deliver({NetworkPath::Status::satisfied});
        return;
    }
    const QNetworkInformation* information = QNetworkInformation::instance();
    m_connection = QObject::connect(information, &QNetworkInformation::reachabilityChanged,
                                    monitorContext(), [this](QNetworkInformation::Reachability reachability) {
                                        deliver(pathFor(reachability));
                                    });
    deliver(pathFor(information->reachability()));
}

}  // namespace platform
