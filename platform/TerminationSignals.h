#pragma once
// SIGINT and SIGTERM (Ctrl+C, the session's logout) turned into a call on the event loop, so a
// program quits the way its Quit command does instead of dying mid-write.

#include <QObject>
#include <functional>

namespace platform::TerminationSignals {

// Runs `handler` on the main thread, in `context`, at each SIGINT or SIGTERM. The first call
// in a process installs the handlers; later calls do nothing.
void install(QObject* context, std::function<void()> handler);

}  // namespace platform::TerminationSignals
