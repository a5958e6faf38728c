#include "core/base/file_io.h"

#include "core/base/error.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qx {

namespace {

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

Error ioError(const QString& what, const QString& path, int err) {
    return Error(Error::Kind::Io, QStringLiteral("%1 \"%2\": %3").arg(what, path, errnoText(err)));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qsizetype>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The process's umask, read without changing it (umask() itself can only be read by
// setting it, which would race with files created meanwhile on other threads).
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(value);
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

QByteArray readWholeFile(const QString& path) {
    return readWholeFile(path, ReadLimits{});
}

QByteArray readWholeFile(const QString& path, const ReadLimits& limits) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a pipe under the name must not hold up the open; it is refused below.
    Fd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENOENT) {
            throw Error(Error::Kind::NotFound, QStringLiteral("File not found: \"%1\"").arg(path));
        }
        throw ioError(QStringLiteral("Cannot open"), path, err);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw ioError(QStringLiteral("Cannot read"), path, errno);
    if (S_ISDIR(st.st_mode))
        throw ioError(QStringLiteral("Cannot read"), path, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        // A device (/dev/zero, /dev/urandom) never ends and a pipe may never answer.
        throw Error(Error::Kind::Io,
                    QStringLiteral("Cannot read \"%1\": it is not a regular file").arg(path));
    }
    if (limits.maxSize >= 0 && st.st_size > limits.maxSize) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("\"%1\" is too large for its kind (%2 bytes, at most %3)")
                        .arg(path)
                        .arg(qint64(st.st_size))
                        .arg(limits.maxSize));
    }
    const auto noMemory = [&] {
        return outOfMemory(QStringLiteral("read \"%1\" (%2 bytes)").arg(path).arg(st.st_size));
    };
    QByteArray data;
    qsizetype used = 0;
    const auto readInto = [&](qsizetype upTo) {
        while (used < upTo) {
            const ssize_t n = ::read(fd.get(), data.data() + used, size_t(upTo - used));
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                throw ioError(QStringLiteral("Cannot read"), path, errno);
            }
            if (n == 0)
                return false;
            used += n;
        }
        return true;
    };
    if (limits.headerSize > 0 && limits.headerProblem) {
        data = QByteArray(limits.headerSize, Qt::Uninitialized);
        readInto(limits.headerSize);
        const QString problem = limits.headerProblem(data.left(used));
        if (!problem.isEmpty())
            throw Error(Error::Kind::Format, problem);
    }
    // Read straight into a buffer of the file's size; a file that grows meanwhile
    // is read on to its end (up to the bound).
    try {
        data.resize(std::max<qsizetype>(used, qsizetype(st.st_size)));
    } catch (const std::bad_alloc&) {
        throw noMemory();
    }
    for (;;) {
        if (used == data.size()) {
            if (limits.maxSize >= 0 && used >= limits.maxSize) {
                char probe;
                const ssize_t n = ::read(fd.get(), &probe, 1);
                if (n <= 0)
                    break;
                throw Error(Error::Kind::Format,
                            QStringLiteral("\"%1\" is too large for its kind (at most %2 bytes)")
                                .arg(path)
                                .arg(limits.maxSize));
            }
            try {
                data.resize(data.size() + 65536);
            } catch (const std::bad_alloc&) {
                throw noMemory();
            }
        }
        if (!readInto(data.size()))
            break;
    }
    data.truncate(used);
    return data;
}

void writeFileAtomically(const QString& path, const QByteArray& data) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    QByteArray tmpl =
        QFile::encodeName(dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.get() < 0)
        throw ioError(QStringLiteral("Cannot create a temporary file in"), dir, errno);
    auto fail = [&](const QString& what, int err) {
        ::unlink(tmpl.constData());
        return ioError(what, path, err);
    };
    struct stat st {};
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    mode_t mode = 0666;
    const bool existed = ::stat(target.constData(), &st) == 0;
    if (existed) {
        mode = st.st_mode & 07777;
    } else {
        mode &= ~currentUmask();
    }
    if (existed) {
        // Owner and group first (a change of owner may clear set-id bits); a process that
        // may not give the file away keeps at least the group when it belongs to it.
        if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0)
            (void)::fchown(fd.get(), uid_t(-1), st.st_gid);
    }
    if (::fchmod(fd.get(), mode) != 0)
        throw fail(QStringLiteral("Cannot set permissions of"), errno);
    if (!writeAll(fd.get(), data.constData(), data.size()))
        throw fail(QStringLiteral("Cannot write"), errno);
    if (::fsync(fd.get()) != 0)
        throw fail(QStringLiteral("Cannot flush"), errno);
    if (::close(fd.release()) != 0)
        throw fail(QStringLiteral("Cannot close"), errno);
    if (::rename(tmpl.constData(), target.constData()) != 0)
        throw fail(QStringLiteral("Cannot replace"), errno);
    Fd dirFd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());  // best effort: the data itself is already safe
}

QString FileLock::lockPathFor(const QString& path) {
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

int openLockFile(const QString& lockPath) {
    const QByteArray native = QFile::encodeName(lockPath);
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool created = true;
    int fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(native.constData(), flags);
    }
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP) {
            throw Error(Error::Kind::Io,
                        QStringLiteral("Cannot open the lock file \"%1\": it is a symbolic link, "
                                       "which a lock file may never be")
                            .arg(lockPath));
        }
        throw ioError(QStringLiteral("Cannot open the lock file"), lockPath, err);
    }
    Fd guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw ioError(QStringLiteral("Cannot open the lock file"), lockPath, errno);
    if (!S_ISREG(st.st_mode)) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("Cannot open the lock file \"%1\": it is not a regular file")
                        .arg(lockPath));
    }
    if (created) {
        // The umask's permissions, and the folder's for its group: in a folder shared by
        // an admin group every member may lock the file root created.
        mode_t mode = 0666 & ~currentUmask();
        struct stat dir {};
        const QByteArray folder = QFile::encodeName(QFileInfo(lockPath).absolutePath());
        if (::stat(folder.constData(), &dir) == 0)
            mode |= dir.st_mode & 0060;
        (void)::fchmod(fd, mode);  // the lock works without it
    }
    return guard.release();
}

FileLock::FileLock(const QString& path) {
    const QString lockPath = lockPathFor(path);
    fd_ = openLockFile(lockPath);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw ioError(QStringLiteral("Cannot lock"), lockPath, err);
    }
}

std::unique_ptr<FileLock> FileLock::tryLockFile(const QString& lockPath) {
    Fd fd(openLockFile(lockPath));
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return nullptr;
        throw ioError(QStringLiteral("Cannot lock"), lockPath, errno);
    }
    return std::unique_ptr<FileLock>(new FileLock(AlreadyOpen{}, fd.release()));
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing releases the flock
}

}  // namespace qx
