#pragma once
// Whole-file reads, crash-safe whole-file writes and the advisory lock that
// serializes read-modify-write cycles on one database between processes.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

namespace qx {

// Throws Error(NotFound) when the file does not exist, Error(Resources) when no buffer
// of its size can be had, Error(Io) on other failures, among them a path that is not a
// regular file (a device such as /dev/zero, a pipe, a folder): such a path is refused
// before anything is read, and a pipe does not hold up the open.
QByteArray readWholeFile(const QString& path);

// What a caller knows of a file before reading it whole.
struct ReadLimits {
    qint64 maxSize = -1;  // larger files are refused (Error(Format)); -1: no bound
    // The first `headerSize` bytes (fewer for a shorter file) are handed to
    // `headerProblem` before the rest is read; a non-empty answer refuses the file with
    // Error(Format) and that text.
    qsizetype headerSize = 0;
    std::function<QString(const QByteArray& head)> headerProblem;
};
// readWholeFile with the checks above: a file that is too large or is not of the
// expected kind is refused after reading its header at most.
QByteArray readWholeFile(const QString& path, const ReadLimits& limits);

// Replaces `path` with `data` so that a crash, a full disk or a failed write leaves
// the old file intact: a temporary file in the same folder is written, flushed to
// disk and renamed over the target; the folder is then synced. An existing file's
// permission bits are kept, and so are its owner and group when this process may set
// them (root, or a member of the file's group); otherwise the new file belongs to this
// process. A new file gets 0666 less the umask (as open(2) applies it). Throws
// Error(Io) naming the step that failed, with its errno; no temporary file is left.
// The calls that can fail go through core/base/file_calls.h.
void writeFileAtomically(const QString& path, const QByteArray& data);
// The same, a new file getting `newFileMode` less the umask (0600 for a file that only
// its owner may ever read, which then is never readable by others, not even briefly).
void writeFileAtomically(const QString& path, const QByteArray& data, mode_t newFileMode);

// Opens the lock file `lockPath` for flock, creating it when missing, and returns its
// descriptor (close-on-exec). It is never followed as a symbolic link and must be a
// regular file: a link planted in a folder others may write cannot make this process
// create or lock a file elsewhere. It is opened read-only (flock needs no more), so a
// lock file created by root serves every user who may read it; a new one takes the
// folder's group permissions (readable, and writable when the folder is) on top of
// the umask's. Throws Error(Io).
int openLockFile(const QString& lockPath);

// An exclusive advisory lock (flock) on the hidden lock file ".<name>.lock" beside
// `path`. Because database files are replaced by rename, the lock lives on a file of
// its own that is never replaced. Blocks until the lock is granted; released on
// destruction. Throws Error(Io) when the lock file cannot be created (see openLockFile).
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static QString lockPathFor(const QString& path);

    // Takes the exclusive lock on `lockPath` itself (not a name derived from it) without
    // waiting: null when another process holds it. Throws Error(Io) as above.
    static std::unique_ptr<FileLock> tryLockFile(const QString& lockPath);

private:
    struct AlreadyOpen {};
    FileLock(AlreadyOpen, int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace qx
