/*
 * Sends and receives named notifications as one session-bus signal: post emits the signal with the
 * name as its only argument, and addObserver subscribes an Observer whose slot runs the caller's
 * block when a matching signal arrives.
 */
#include "platform/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform {

namespace {

class Observer : public QObject {
    Q_OBJECT

public:
    Observer(QString name, std::function<void()> block, QObject* parent)
        : QObject(parent), name_(std::move(name)), block_(std::move(block))
    {
    }

public slots:
    void received(const QDBusMessage& message)
    {
        const QList<QVariant> arguments = message.arguments();
        // Signals with no arguments, or whose first argument is another name, are ignored here as
        // well as by the bus's own argument filter.
        if (!arguments.isEmpty() && arguments.first().toString() == name_)
            block_();
    }

private:
    QString name_;
    std::function<void()> block_;
};

}  // namespace

bool DistributedNotificationCenter::post(const QString& name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, kSignal);
    signal << name;
    // True means the bus accepted the message for sending, not that any observer received it.
    return bus.send(signal);
}

QObject* DistributedNotificationCenter::addObserver(const QString& name, const QString& sender, QObject* context,
                                                    std::function<void()> block)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    auto* observer = new Observer(name, std::move(block), context);
    // The bus filters by the first argument; Qt resolves a well-known sender to its current
    // owner and drops signals from any other connection.
    if (!bus.connect(sender, kObjectPath, kInterface, kSignal, QStringList{name}, QStringLiteral("s"), observer,
                     SLOT(received(QDBusMessage)))) {
        // Deleted so that a refused subscription does not leave an idle child attached to context
        // until context ends.
        delete observer;
        return nullptr;
    }
    return observer;
}

}  // namespace platform

#include "DistributedNotificationCenter.moc"
