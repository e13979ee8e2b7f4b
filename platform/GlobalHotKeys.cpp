#include "platform/GlobalHotKeys.h"

#include "platform/X11GlobalHotKeys.h"

#include <QByteArray>

namespace platform {

namespace {

// Without an X11 session there is no window server we can ask for system-wide keys.
class UnavailableGlobalHotKeys : public GlobalHotKeys {
public:
    bool isAvailable() const override { return false; }
    Registration registerHotKey(quint32, quint32, quint32, quint32) override { return {kUnavailable, 0}; }
    int unregisterHotKey(quint64) override { return kUnavailable; }
    void setHandler(std::function<void(const HotKeyEvent&)>) override {}
};

}  // namespace

bool GlobalHotKeys::sessionSupportsGrabs() {
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::makeForSession() {
    if (sessionSupportsGrabs()) {
        auto x11 = std::make_unique<X11GlobalHotKeys>();
        if (x11->isConnected()) return x11;
    }
    return std::make_unique<UnavailableGlobalHotKeys>();
}

GlobalHotKeys& GlobalHotKeys::system() {
    // Kept to the end of the process: its grabs go with the connection when the process ends.
    static GlobalHotKeys* const instance = makeForSession().release();
    return *instance;
}

}  // namespace platform
