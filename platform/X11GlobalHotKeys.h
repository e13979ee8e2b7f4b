#pragma once
// Hot keys as passive key grabs on the X root window, over a connection of its own (not
// Qt's), so they work under any Qt platform plugin. A grab is exclusive on the display: a
// key another program holds is refused with BadAccess. Presses arrive through the
// connection's descriptor on the thread that made the object (the main thread).

#include "platform/GlobalHotKeys.h"

#include <QByteArray>
#include <map>
#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace platform {

class X11GlobalHotKeys : public GlobalHotKeys {
public:
    // An empty name uses DISPLAY.
    explicit X11GlobalHotKeys(const QByteArray& displayName = {});
    ~X11GlobalHotKeys() override;
    X11GlobalHotKeys(const X11GlobalHotKeys&) = delete;
    X11GlobalHotKeys& operator=(const X11GlobalHotKeys&) = delete;

    // False when the display could not be reached; every registration is then refused.
    bool isConnected() const { return connection_ != nullptr; }
    bool isAvailable() const override { return isConnected(); }

    Registration registerHotKey(quint32 keycode, quint32 modifiers, quint32 signature, quint32 id) override;
    int unregisterHotKey(quint64 reference) override;
    void setHandler(std::function<void(const HotKeyEvent&)> handler) override;

private:
    struct Grab {
        quint32 keycode = 0;
        quint32 modifiers = 0;
        quint32 signature = 0;
        quint32 id = 0;
        bool held = false;
        quint32 releaseTime = 0;
    };

    void readEvents(bool queuedOnly);
    void scheduleQueuedEvents();
    void handleKey(bool press, quint32 keycode, quint32 state, quint32 time);
    void ungrab(quint32 keycode, quint32 modifiers);
    quint32 lockVariants(int index) const;

    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    quint32 minKeycode_ = 0;
    quint32 maxKeycode_ = 0;
    quint32 numLockMask_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<quint64, Grab> grabs_;
    quint64 nextReference_ = 1;
    std::function<void(const HotKeyEvent&)> handler_;
};

}  // namespace platform
