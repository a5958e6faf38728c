/*
 * Routes SIGTERM, SIGHUP and SIGINT into the Qt event loop through a non-blocking socket pair. The
 * C handler only writes the signal number as one byte. A socket notifier on the read end drains
 * the pair, marks the application as stopping, closes every window and emits stopped. The pair and
 * the saved earlier actions are file-level state, so one StopSignals at a time owns them.
 * quitWhenSettled polls a busy predicate on a timer and quits once it turns false or the limit
 * passes.
 */
#include "apps/quilvex-test/stop_signals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace qx::test {

namespace {

// The order here is also the index order of previous[], which the destructor relies on to restore
// each action.
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Both ends stay -1 until the constructor creates the pair. The handler writes to [1] and the
// notifier reads [0].
int pipeFds[2] = {-1, -1};
struct sigaction previous[std::size(kSignals)];

// C linkage so it fits sa_handler. errno is saved and restored because write may change it under
// the code the signal interrupted.
extern "C" void onTestProgramStopSignal(int number) {
    const int saved = errno;
    // The three caught signal numbers are small enough to travel in one byte.
    const char byte = char(number);
    // Async-signal-safe; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    // Non-blocking: a write into a full pair fails instead of hanging the handler, and the drain
    // loop's read returns -1 once the pair is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
        return;  // no pipe: the default actions stay
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Reads every queued byte, so several signals arriving together cause one stop, reported
        // with the last number read. A wake-up that reads nothing leaves number at 0 and does
        // nothing.
        int number = 0;
        while (::read(pipeFds[0], &byte, 1) == 1) number = int(byte);
        if (number == 0)
            return;
        // As the testee closing the windows: the test window finishes and records the
        // running test, the main window saves its placement.
        qApp->setProperty(kStoppingProperty, true);
        // Each window's closeEvent runs now. The property set just above lets the test window skip
        // its confirmation question.
        QApplication::closeAllWindows();
        emit stopped(number);
    });
    struct sigaction action = {};
    action.sa_handler = onTestProgramStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls the signal interrupts are resumed instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
}

// Without a notifier the constructor never installed the handlers, so there is nothing to undo.
// The actions are restored before the pair is closed, so the handler cannot write to a closed
// descriptor.
StopSignals::~StopSignals() {
    if (!notifier_)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

// The timer is parented to qApp and deletes itself on the tick that quits.
void quitWhenSettled(std::function<bool()> busy, std::chrono::milliseconds limit) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QElapsedTimer waited;
    waited.start();
    const auto check = [timer, busy = std::move(busy), waited, limit] {
        // An empty busy quits on the first tick. With the default 20 s limit and 20 ms ticks,
        // quitting comes after at most about a thousand checks.
        if (busy && busy() && waited.elapsed() < limit.count())
            return;
        timer->stop();
        timer->deleteLater();
        QCoreApplication::quit();
    };
    QObject::connect(timer, &QTimer::timeout, qApp, check);
    timer->start();
}

}  // namespace qx::test
