#pragma once
// A status-notifier host's watcher as desktop panels run it, owned by a test: it records the
// items that register with it.

#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace menubartest {

// A status-notifier host's watcher as desktop panels run it: it records the items that
// register with it.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }
    QStringList registered;

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        // An item may register by its path only: the bus name is then the sender's.
        registered << (service.startsWith('/') ? message.service() + service : service);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}
};

}  // namespace menubartest
