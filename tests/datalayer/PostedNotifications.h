#pragma once
// Collects the notifications a test expects the data layer to post.

#include "platform/NotificationCenter.h"

#include <QList>

namespace dt::test {

// Every notification of `name` posted while it lives, delivered on the main thread.
struct Posted {
    QList<platform::Notification> notifications;
    platform::NotificationCenter::Token token;

    explicit Posted(const char* name)
    {
        token = platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this](const platform::Notification& n) { notifications.append(n); },
            platform::NotificationCenter::Delivery::MainThread);
    }
    ~Posted() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
};

}  // namespace dt::test
