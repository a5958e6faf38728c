#include "apps/quilvex-monitor/listener/single_instance.h"

#include "core/base/error.h"
#include "core/base/file_calls.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace qx::monitor {

namespace {

const QByteArray kActivate = "activate\n";

}  // namespace

QString SingleInstance::privateFolder(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    const auto fail = [&](const QString& why) {
        if (error)
            *error =
                QStringLiteral("The folder %1 cannot hold the Monitor's lock: %2").arg(path, why);
        return QString();
    };
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (errno == ENOENT && QDir().mkpath(QFileInfo(path).absolutePath()) &&
            ::mkdir(native.constData(), 0700) == 0) {
            // made with its parents
        } else {
            return fail(systemErrorText(errno));
        }
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return fail(systemErrorText(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("it is not a folder (a link or a file stands there)"));
    if (st.st_uid != ::getuid())
        return fail(QStringLiteral("it belongs to another user"));
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return fail(QStringLiteral("others may use it and it cannot be made private"));
    return path;
}

QString SingleInstance::defaultFolder(QString* error) {
    for (const char* name : {"RUNTIME_DIRECTORY", "XDG_RUNTIME_DIR"}) {
        // systemd may give several folders, separated by colons: the first is ours.
        const QString value = qEnvironmentVariable(name).section(u':', 0, 0);
        if (!value.isEmpty() && QDir(value).exists())
            return value;
    }
    QString problem;
    const QString home = qEnvironmentVariable("HOME");
    if (home.startsWith(u'/') && QFileInfo(home).isDir()) {
        const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        const QString folder =
            privateFolder((cache.startsWith(u'/') ? cache : home + QStringLiteral("/.cache")) +
                              QStringLiteral("/quilvex-monitor"),
                          &problem);
        if (!folder.isEmpty())
            return folder;
    }
    const QString folder =
        privateFolder(QDir::tempPath() + QStringLiteral("/quilvex-monitor-%1").arg(::getuid()),
                      problem.isEmpty() ? &problem : nullptr);
    if (folder.isEmpty() && error)
        *error = problem;
    return folder;
}

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent) {
    if (folder.isEmpty())
        folder = defaultFolder(&folderProblem_);
    const QString base = QStringLiteral("quilvex-monitor-%1").arg(::getuid());
    lockPath_ = QDir(folder).filePath(base + QStringLiteral(".lock"));
    socketPath_ = QDir(folder).filePath(base + QStringLiteral(".socket"));
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    // fd_ closes after this: that releases the lock.
}

bool SingleInstance::acquire(QString* error) {
    if (fd_)
        return true;
    if (!folderProblem_.isEmpty()) {
        if (error)
            *error = folderProblem_;
        return false;
    }
    const QByteArray path = QFile::encodeName(lockPath_);
    // O_NOFOLLOW: in a shared temporary folder the name could be a planted link.
    UniqueFd fd(sys::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        if (error)
            *error = QStringLiteral("Cannot open the lock file %1: %2")
                         .arg(lockPath_, systemErrorText(errno));
        return false;
    }
    // LOCK_NB makes a second start return at once instead of waiting. EWOULDBLOCK means another
    // holder, and leaving `error` untouched is how the caller tells that case from a real failure.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why != EWOULDBLOCK && error)
            *error = QStringLiteral("Cannot lock %1: %2").arg(lockPath_, systemErrorText(why));
        return false;
    }
    // The descriptor is kept only once the lock is held. On every earlier return the local `fd`
    // closes the file by itself.
    fd_ = std::move(fd);
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // The pid is only information for a second start: the lock holds without it.
    const bool pidWritten = sys::ftruncate(fd_.get(), 0) == 0 &&
                            sys::writeAll(fd_.get(), pid.constData(), pid.size()) == 0;
    Q_UNUSED(pidWritten);

    // Only the lock holder may clear a socket file left by a Monitor that was killed.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    // `UserAccessOption` limits the socket to this user, matching the private folder.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(socketPath_)) {
        connect(server_, &QLocalServer::newConnection, this, [this] {
            // All pending connections are drained, since one `newConnection` signal may cover
            // several peers.
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    // The text is matched without its newline. Each peer is disconnected after its
                    // first read, whatever it sent.
                    if (peer->readAll().contains(kActivate.trimmed()))
                        emit activationRequested();
                    peer->disconnectFromServer();
                });
                // `deleteLater` on disconnect frees each peer, whether the peer or this side
                // closed.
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
    // This returns false when nothing listens, for example when the holder's `listen()` failed.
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
    // `readLine(32)` bounds the read and `trimmed()` drops the newline. An empty or non-numeric
    // first line fails `toLongLong` and gives 0.
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    return ok ? pid : 0;
}

}  // namespace qx::monitor
