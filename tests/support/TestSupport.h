#pragma once
// Helpers shared by the tests: waiting on the event loop without fixed sleeps.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace dt::test {

// Runs the event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs the event loop for about `ms` milliseconds (for "nothing more happens" checks).
void spinFor(int ms);

}  // namespace dt::test
