/*
 * Turns SIGTERM and SIGINT into the stopRequested signal. The handler writes the signal number as
 * one byte into a socket pair, and a notifier on the read end drains it in the event loop. The
 * destructor restores the earlier handlers before closing the pair.
 */
#include "apps/quilvex-monitor/listener/stop_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace qx::monitor {

namespace {

// File scope because the handler can reach no object; index 1 is written by the handler, index 0
// is read by the notifier.
int pipeFds[2] = {-1, -1};
struct sigaction previousTerm;
struct sigaction previousInt;

extern "C" void onStopSignal(int number) {
    const int saved = errno;
    const char byte = char(number);
    // Async-signal-safe; a full pipe already holds a stop request.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    // Non-blocking: the handler's write never waits, and the read loop ends once the pair is
    // empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
        return;  // no pipe: the default actions stay (the process ends at once)
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(pipeFds[0], &byte, 1) == 1) emit stopRequested(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

StopSignals::~StopSignals() {
    // A null notifier means the socket pair failed, so no handlers were installed and there is
    // nothing to undo.
    if (!notifier_)
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

}  // namespace qx::monitor
