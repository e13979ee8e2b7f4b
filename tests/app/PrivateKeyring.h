// The Secret Service on a test's own bus, its keyring in the test's home: for runs of the
// real program, which must find and keep accounts as it does on a desktop.
#pragma once

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace dt::test::app {

class PrivateKeyring {
public:
    ~PrivateKeyring()
    {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000))
            daemon_.kill();
        daemon_.waitForFinished(1000);
    }

    // The environment names the bus (DBUS_SESSION_BUS_ADDRESS) and the keyring's home.
    bool start(const QProcessEnvironment& env)
    {
        daemon_.setProcessEnvironment(env);
        daemon_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!daemon_.waitForStarted(5000))
            return false;
        daemon_.write("PASS");  // unlocks the new login keyring
        daemon_.closeWriteChannel();
        QDBusConnection bus = QDBusConnection::connectToBus(env.value("DBUS_SESSION_BUS_ADDRESS"), "keyring-check");
        const bool up = dt::test::waitUntil([&] {
            return bus.interface() && bus.interface()->isServiceRegistered("org.freedesktop.secrets").value();
        });
        QDBusConnection::disconnectFromBus("keyring-check");
        return up;
    }

    bool start(const QString& busAddress, const QString& home, const QString& runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        return start(env);
    }

private:
    QProcess daemon_;
};

}  // namespace dt::test::app
