#pragma once
// The back end's periodic monitor: created with each database manager and owned by its back
// end, with a 60-second period. Nothing schedules it yet; it keeps the place where periodic
// checks of an account would run.

#include <memory>
#include <optional>

class GBackEnd;
class QTimer;

class GBackEndMonitoring {
public:
    std::weak_ptr<GBackEnd> delegate;
    double timerPeriodicity = 60.0;  // seconds
    QTimer* timer = nullptr;         // absent until something schedules it
    bool isPaused = false;
};
