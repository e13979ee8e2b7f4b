#pragma once
// Notifications between the suite's programs: each post is one session-bus signal carrying
// the notification's name, sent by the poster's own connection. An observer names the sender
// it accepts: a well-known name (whoever owns it at the moment of the signal) or one
// connection's unique name, as the bus stamps it; an empty sender accepts any process, so
// only notifications that carry no authority may use it. Main thread only.

#include <QObject>
#include <QString>
#include <functional>

namespace platform {

class DistributedNotificationCenter {
public:
    static constexpr const char* kObjectPath = "/com/quandelmorrix/DistributedNotification";
    static constexpr const char* kInterface = "com.quandelmorrix.DistributedNotification";
    static constexpr const char* kSignal = "Posted";

    // False when there is no session bus.
    static bool post(const QString& name);

    // Runs `block` on the main thread for each post of `name` from `sender`. The observer is a
    // child of `context` and ends with it, or when deleted. Null when there is no session bus.
    static QObject* addObserver(const QString& name, const QString& sender, QObject* context,
                                std::function<void()> block);
};

}  // namespace platform
