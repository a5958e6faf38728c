#pragma once
// SIGTERM (systemd's stop) and SIGINT (Ctrl+C) as a Qt signal on the main thread, so
// that the Monitor stops through its ordinary closing steps instead of dying inside a
// signal handler. The handler only writes the signal's number into a pipe; a socket
// notifier reads it in the event loop. One instance per process.

#include <QObject>

class QSocketNotifier;

namespace qx::monitor {

class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;  // the previous handlers come back

signals:
    void stopRequested(int signalNumber);

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qx::monitor
