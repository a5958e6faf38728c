#pragma once
// One Monitor per user on a machine. The first start takes an exclusive lock (flock) on
// "quilvex-monitor-<uid>.lock" and listens on the local socket
// "quilvex-monitor-<uid>.socket" beside it; a later start finds the lock taken, tells
// the running Monitor through the socket that someone asked for it (its window comes
// to the front), and ends without touching any port.
//
// The kernel releases the lock when the process ends in any way (kill -9 included), so
// a crashed Monitor never blocks the next start. The folder is $RUNTIME_DIRECTORY (set
// by systemd for the service), else $XDG_RUNTIME_DIR, else a private folder of the user
// (~/.cache/quilvex-monitor, else /tmp/quilvex-monitor-<uid>), mode 0700 and owned by
// the user. Never a shared temporary folder itself: there any local user could take
// the lock first and keep the Monitor from starting.

#include "core/base/unique_fd.h"

#include <QObject>
#include <QString>

class QLocalServer;

namespace qx::monitor {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` "" means the folder described above.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;  // releases the lock

    // Takes the lock and starts listening for later starts. Returns false when another
    // Monitor holds the lock, or when the lock file cannot be opened (`error` then says
    // why; it stays "" when another Monitor runs).
    bool acquire(QString* error = nullptr);
    // From a start that did not get the lock: asks the running Monitor to come forward.
    // Returns whether it took the message.
    bool notifyRunning(int timeoutMs = 2000) const;
    // The running Monitor's process id, as its lock file says; 0 when unknown.
    qint64 runningPid() const;

    QString lockPath() const { return lockPath_; }
    QString socketPath() const { return socketPath_; }

    // The folder described above; "" with `error` set when no private folder can be had
    // (a folder under the name that belongs to someone else, or is a link, is refused).
    static QString defaultFolder(QString* error = nullptr);
    // `path` as a private folder of this user: created with mode 0700 when missing; an
    // existing one must be a real folder (not a link) owned by this user, and is narrowed
    // to 0700. Returns "" and sets `error` otherwise.
    static QString privateFolder(const QString& path, QString* error = nullptr);

signals:
    // Another start of the Monitor asked for this one.
    void activationRequested();

private:
    QString lockPath_;
    QString socketPath_;
    QString folderProblem_;  // why no folder could be had; acquire() reports it
    UniqueFd fd_;            // holds the lock
    QLocalServer* server_ = nullptr;
};

}  // namespace qx::monitor
