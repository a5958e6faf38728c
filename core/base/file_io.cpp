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

}  // namespace

QByteArray readWholeFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    Fd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC));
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
    // Read straight into a buffer of the file's size; a file that grows meanwhile
    // is read on to its end.
    const auto noMemory = [&] {
        return outOfMemory(QStringLiteral("read \"%1\" (%2 bytes)").arg(path).arg(st.st_size));
    };
    QByteArray data;
    try {
        data = QByteArray(qsizetype(st.st_size), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        throw noMemory();
    }
    qsizetype used = 0;
    for (;;) {
        if (used == data.size()) {
            try {
                data.resize(data.size() + 65536);
            } catch (const std::bad_alloc&) {
                throw noMemory();
            }
        }
        const ssize_t n = ::read(fd.get(), data.data() + used, size_t(data.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ioError(QStringLiteral("Cannot read"), path, errno);
        }
        if (n == 0)
            break;
        used += n;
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
    if (::stat(target.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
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

FileLock::FileLock(const QString& path) {
    const QString lockPath = lockPathFor(path);
    fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw ioError(QStringLiteral("Cannot create the lock file"), lockPath, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw ioError(QStringLiteral("Cannot lock"), lockPath, err);
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing releases the flock
}

}  // namespace qx
