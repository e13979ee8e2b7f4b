/*
 * Reports a program as running when the session bus has its name registered; an empty name, no bus
 * or a failed reply all read as not running.
 */
#include "platform/RunningApplications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace platform {

bool RunningApplications::isRunning(const QString& identifier)
{
    if (identifier.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A malformed name answers an error, never true.
    const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(identifier);
    return reply.isValid() && reply.value();
}

}  // namespace platform
