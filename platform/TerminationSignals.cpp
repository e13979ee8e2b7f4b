/*
 * Turns SIGINT and SIGTERM into a call on the event loop through a socket pair: the signal handler
 * writes one byte to one end, and a QSocketNotifier on the other end, parented to the caller's
 * context, reads that byte and runs the handler on the main thread. Both ends stay open for the
 * life of the process.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::TerminationSignals {

namespace {

// Signal handlers may only write to a descriptor; the event loop reads it.
int sockets[2] = {-1, -1};

// Only write() is called here, since it may be used inside a signal handler; a failed write is
// ignored and that signal is lost.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(sockets[1], &byte, 1);
}

}  // namespace

void install(QObject* context, std::function<void()> handler)
{
    if (sockets[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(sockets[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(sockets[0], &byte, 1);
        handler();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform::TerminationSignals
