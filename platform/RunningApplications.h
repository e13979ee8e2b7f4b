#pragma once
// Which of the suite's programs run: each running program owns the session-bus name of its
// identity ("com.quandelmorrix.drivetovra.menubar"). Any thread.

#include <QString>

namespace platform {

class RunningApplications {
public:
    // False as well when there is no session bus.
    static bool isRunning(const QString& identifier);
};

}  // namespace platform
