#pragma once
// What another process shows a screen reader: the accessible names of its windows' objects,
// read over the session's accessibility bus as a screen reader reads them. A Qt program serves
// them once its bridge is on: started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in its environment.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>

namespace dt::test::app {

inline QStringList screenReaderNames(qint64 pid)
{
    if (pid == 0)
        return {};
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), QDBus::Block,
        5000);
    if (!address.isValid())
        return {};
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), "dt-test-screen-reader");
    if (!bus.isConnected())
        return {};
    QString service;
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (name.startsWith(':') && bus.interface()->servicePid(name).value() == pid)
            service = name;
    }
    if (service.isEmpty())
        return {};

    const auto call = [&](const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 5000);
    };
    QStringList names;
    QStringList paths{"/org/a11y/atspi/accessible/root"};
    // Bounded: a tree that keeps growing while it is read ends the walk, not the test.
    for (int visited = 0; !paths.isEmpty() && visited < 2000; ++visited) {
        const QString path = paths.takeFirst();
        const QDBusMessage name = call(path, "org.freedesktop.DBus.Properties", "Get",
                                       {"org.a11y.atspi.Accessible", "Name"});
        if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty())
            names << name.arguments().first().value<QDBusVariant>().variant().toString();
        const QDBusMessage children = call(path, "org.a11y.atspi.Accessible", "GetChildren");
        if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
            continue;
        const QDBusArgument list = children.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString owner;
            QDBusObjectPath child;
            list.beginStructure();
            list >> owner >> child;
            list.endStructure();
            if (owner == service)
                paths << child.path();
        }
        list.endArray();
    }
    return names;
}

}  // namespace dt::test::app
