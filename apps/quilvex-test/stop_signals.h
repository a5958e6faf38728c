#pragma once
// SIGTERM, SIGHUP and SIGINT end the Test program as closing its windows would: a test
// in progress is finished and its result recorded (locally or by the Monitor), the
// window's placement is saved, and the folders objects were extracted to are removed
// as the program ends. Without this the default actions would kill the program on the
// spot: the result lost, the folders left behind (a logout sends SIGHUP, a shutdown
// SIGTERM).
//
// The handler only writes a byte to a socket pair; the closing runs in the event loop.

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

namespace qx::test {

// Set on the application (as a property) while the windows are closed for a stop
// signal: nobody is at the keyboard to answer the test window's "End the test now?".
inline constexpr char kStoppingProperty[] = "quilvexStopping";

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on (one instance per process).
    explicit StopSignals(QObject* parent = nullptr);
    // Gives the signals back their earlier actions.
    ~StopSignals() override;

signals:
    // A signal came (its number); emitted in the event loop, after the windows were asked
    // to close. The program connects it to quitting, so that it ends even if a window
    // stayed open (and the extraction folders go with it).
    void stopped(int number);

private:
    QSocketNotifier* notifier_ = nullptr;
};

// Quits the application once `busy` turns false (checked every few milliseconds from
// the event loop), or after `limit` whatever it says: the work that ending the windows
// started (a test finished through the Monitor) is answered first.
void quitWhenSettled(std::function<bool()> busy,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace qx::test
