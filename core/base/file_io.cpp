#include "core/base/file_io.h"

#include "core/base/error.h"

#include "core/base/file_calls.h"
#include "core/base/unique_fd.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

// A name for the temporary file beside `target`: hidden, and unlikely to be taken.
QByteArray temporaryName(const QString& dir, const QString& fileName) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(8, Qt::Uninitialized);
    for (char& c : suffix)
        c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return QFile::encodeName(dir + QStringLiteral("/.") + fileName + u'.') + suffix;
}

}  // namespace

QByteArray readWholeFile(const QString& path) {
    return readWholeFile(path, ReadLimits{});
}

QByteArray readWholeFile(const QString& path, const ReadLimits& limits) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a pipe under the name must not hold up the open; it is refused below.
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENOENT) {
            throw Error(Error::Kind::NotFound, QStringLiteral("File not found: \"%1\"").arg(path));
        }
        throw fileError(QStringLiteral("Cannot open"), path, err);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw fileError(QStringLiteral("Cannot read"), path, errno);
    if (S_ISDIR(st.st_mode))
        throw fileError(QStringLiteral("Cannot read"), path, EISDIR);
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
                throw fileError(QStringLiteral("Cannot read"), path, errno);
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
    writeFileAtomically(path, data, 0666);
}

void writeFileAtomically(const QString& path, const QByteArray& data, mode_t newFileMode) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    struct stat st {};
    const bool existed = ::stat(target.constData(), &st) == 0;

    // A new file gets `newFileMode` less the umask, as the kernel applies it at the
    // open (reading the umask would mean setting it, for every thread at once). A
    // replacement starts private and takes the old file's mode once it has its owner.
    const mode_t createMode = existed ? mode_t(0600) : (newFileMode & 07777);
    QByteArray tmp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        tmp = temporaryName(dir, info.fileName());
        fd.reset(sys::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
        if (!fd && errno != EEXIST)
            break;
    }
    if (!fd)
        throw fileError(QStringLiteral("Cannot create a temporary file in"), dir, errno);
    auto fail = [&](const QString& what, int err) {
        fd.reset();
        ::unlink(tmp.constData());
        return fileError(what, path, err);
    };
    if (existed) {
        // Owner and group first (a change of owner may clear set-id bits); a process that
        // may not give the file away keeps at least the group when it belongs to it.
        if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0)
            (void)::fchown(fd.get(), uid_t(-1), st.st_gid);
        if (::fchmod(fd.get(), st.st_mode & 07777) != 0)
            throw fail(QStringLiteral("Cannot set permissions of"), errno);
    }
    if (const int err = sys::writeAll(fd.get(), data.constData(), data.size()))
        throw fail(QStringLiteral("Cannot write"), err);
    if (sys::fsync(fd.get()) != 0)
        throw fail(QStringLiteral("Cannot flush"), errno);
    if (const int err = fd.close())
        throw fail(QStringLiteral("Cannot close"), err);
    if (sys::rename(tmp.constData(), target.constData()) != 0)
        throw fail(QStringLiteral("Cannot replace"), errno);
    const UniqueFd dirFd(
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd)
        (void)sys::fsync(dirFd.get());  // best effort: the data itself is already safe
}

QString FileLock::lockPathFor(const QString& path) {
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

int openLockFile(const QString& lockPath) {
    const QByteArray native = QFile::encodeName(lockPath);
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool created = true;
    // 0666: the kernel takes the umask off.
    UniqueFd fd(sys::open(native.constData(), flags | O_CREAT | O_EXCL, 0666));
    if (!fd && errno == EEXIST) {
        created = false;
        fd.reset(sys::open(native.constData(), flags));
    }
    if (!fd) {
        const int err = errno;
        if (err == ELOOP) {
            throw Error(Error::Kind::Io,
                        QStringLiteral("Cannot open the lock file \"%1\": it is a symbolic link, "
                                       "which a lock file may never be")
                            .arg(lockPath));
        }
        throw fileError(QStringLiteral("Cannot open the lock file"), lockPath, err);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw fileError(QStringLiteral("Cannot open the lock file"), lockPath, errno);
    if (!S_ISREG(st.st_mode)) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("Cannot open the lock file \"%1\": it is not a regular file")
                        .arg(lockPath));
    }
    if (created) {
        // The folder's group permissions on top: in a folder shared by an admin group
        // every member may lock the file root created.
        struct stat dir {};
        const QByteArray folder = QFile::encodeName(QFileInfo(lockPath).absolutePath());
        if (::stat(folder.constData(), &dir) == 0 && (dir.st_mode & 0060 & ~st.st_mode) != 0)
            (void)::fchmod(fd.get(), (st.st_mode | (dir.st_mode & 0060)) & 07777);  // optional
    }
    return fd.release();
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
        throw fileError(QStringLiteral("Cannot lock"), lockPath, err);
    }
}

std::unique_ptr<FileLock> FileLock::tryLockFile(const QString& lockPath) {
    UniqueFd fd(openLockFile(lockPath));
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return nullptr;
        throw fileError(QStringLiteral("Cannot lock"), lockPath, errno);
    }
    return std::unique_ptr<FileLock>(new FileLock(AlreadyOpen{}, fd.release()));
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing releases the flock
}

}  // namespace qx
