#pragma once
// Helpers shared by the tests: waiting on the event loop without fixed sleeps.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRect>
#include <functional>

namespace dt::test {

// AddressSanitizer, with its leak check, is built in. A test whose only way to fail is a
// sanitizer report skips without it instead of passing whatever the code does.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool builtWithAddressSanitizer = true;
#else
inline constexpr bool builtWithAddressSanitizer = false;
#endif

// Runs the event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs the event loop for about `ms` milliseconds (for "nothing more happens" checks).
void spinFor(int ms);

// Where the X window `window` lies on the screen, as xdotool reads it; empty when unknown.
QRect windowGeometry(qulonglong window);

}  // namespace dt::test
