#include "apps/quilvex-monitor/listener/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qx::monitor {

namespace {

const QByteArray kActivate = "activate\n";

}  // namespace

QString SingleInstance::defaultFolder() {
    for (const char* name : {"RUNTIME_DIRECTORY", "XDG_RUNTIME_DIR"}) {
        // systemd may give several folders, separated by colons: the first is ours.
        const QString value = qEnvironmentVariable(name).section(u':', 0, 0);
        if (!value.isEmpty() && QDir(value).exists())
            return value;
    }
    return QDir::tempPath();
}

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent) {
    if (folder.isEmpty())
        folder = defaultFolder();
    const QString base = QStringLiteral("quilvex-monitor-%1").arg(::getuid());
    lockPath_ = QDir(folder).filePath(base + QStringLiteral(".lock"));
    socketPath_ = QDir(folder).filePath(base + QStringLiteral(".socket"));
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    if (fd_ >= 0)
        ::close(fd_);  // releases the lock
}

bool SingleInstance::acquire(QString* error) {
    if (fd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockPath_);
    // O_NOFOLLOW: in a shared temporary folder the name could be a planted link.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open the lock file %1: %2")
                         .arg(lockPath_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        if (why != EWOULDBLOCK && error)
            *error = QStringLiteral("Cannot lock %1: %2")
                         .arg(lockPath_, QString::fromLocal8Bit(std::strerror(why)));
        return false;
    }
    fd_ = fd;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // The pid is only information for a second start: the lock holds without it.
    const bool pidWritten = ::ftruncate(fd_, 0) == 0 &&
                            ::pwrite(fd_, pid.constData(), size_t(pid.size()), 0) == pid.size();
    Q_UNUSED(pidWritten);

    // Only the lock holder may clear a socket file left by a Monitor that was killed.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(socketPath_)) {
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    if (peer->readAll().contains(kActivate.trimmed()))
                        emit activationRequested();
                    peer->disconnectFromServer();
                });
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            }
        });
    }
    // Without the socket a later start is still refused by the lock; it only cannot
    // bring this Monitor forward.
    return true;
}

bool SingleInstance::notifyRunning(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

qint64 SingleInstance::runningPid() const {
    QFile file(lockPath_);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    return ok ? pid : 0;
}

}  // namespace qx::monitor
