#pragma once
// Drives dt_hotkey_peer, a second program on the same display, from a test.

#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace dt::test {

class HotKeyPeerProcess {
public:
    ~HotKeyPeerProcess() { stop(); }

    // Starts the peer asking for the key; answers its first line: "granted" or "refused <status>".
    QString start(quint32 keycode, quint32 modifiers)
    {
        process_.start(QStringLiteral(DT_HOTKEY_PEER_PATH), {QString::number(keycode), QString::number(modifiers)});
        if (!process_.waitForStarted(10000)) return QStringLiteral("did not start");
        if (!waitUntil([this] { return process_.canReadLine(); })) return QStringLiteral("no answer");
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    // Presses reported since the last call.
    int takePresses()
    {
        int presses = 0;
        while (process_.canReadLine()) {
            if (process_.readLine().trimmed() == "pressed") ++presses;
        }
        return presses;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

// Types keys on the display the way a user would, e.g. "ctrl+shift+k".
inline void pressKeys(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

}  // namespace dt::test
