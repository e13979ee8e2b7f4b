/*
 * Sends a one-way ReloadTimelines(kind) call over the session bus to the widget's host, addressed
 * by bus name, and sends nothing while no process owns that name.
 */
#include "platform/WidgetCenter.h"

#include "platform/BundleInfo.h"
#include "platform/RunningApplications.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform {

void WidgetCenter::reloadTimelines(const QString& kind)
{
    // The widget program's identity is used as the host's bus name.
    reloadTimelines(kind, QString::fromLatin1(programs::kWidget));
}

void WidgetCenter::reloadTimelines(const QString& kind, const QString& hostService)
{
    // The running check comes first, so no call goes out while no host exists.
    if (!RunningApplications::isRunning(hostService))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(hostService, QString::fromLatin1(kObjectPath),
                                                       QString::fromLatin1(kInterface),
                                                       QString::fromLatin1(kReloadMethod));
    call << kind;
    // A host that ended meanwhile must not be started by the bus for this.
    call.setAutoStartService(false);
    QDBusConnection::sessionBus().send(call);
}

}  // namespace platform
