#pragma once
// Asks the desktop widget's host to rebuild the widget's timelines. The host owns the bus
// name of the widget's identity and exports ReloadTimelines(kind) at kObjectPath. The call
// does not wait for an answer and is skipped while no host runs. Any thread.

#include <QString>

namespace platform {

class WidgetCenter {
public:
    static constexpr const char* kObjectPath = "/com/quandelmorrix/drivetovra/WidgetCenter";
    static constexpr const char* kInterface = "com.quandelmorrix.drivetovra.WidgetCenter";
    static constexpr const char* kReloadMethod = "ReloadTimelines";

    static void reloadTimelines(const QString& kind);
    // The same, addressed to the host owning `hostService`.
    static void reloadTimelines(const QString& kind, const QString& hostService);
};

}  // namespace platform
