#pragma once
// Whole-file reads, crash-safe whole-file writes and the advisory lock that
// serializes read-modify-write cycles on one database between processes.

#include <QByteArray>
#include <QString>

namespace qx {

// Throws Error(NotFound) when the file does not exist, Error(Resources) when no buffer
// of its size can be had, Error(Io) on other failures.
QByteArray readWholeFile(const QString& path);

// Replaces `path` with `data` so that a crash, a full disk or a failed write leaves
// the old file intact: a temporary file in the same folder is written, flushed to
// disk and renamed over the target; the folder is then synced. An existing file's
// permission bits are kept. Throws Error(Io) naming the step that failed.
void writeFileAtomically(const QString& path, const QByteArray& data);

// An exclusive advisory lock (flock) on the hidden lock file ".<name>.lock" beside
// `path`. Because database files are replaced by rename, the lock lives on a file of
// its own that is never replaced. Blocks until the lock is granted; released on
// destruction. Throws Error(Io) when the lock file cannot be created.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static QString lockPathFor(const QString& path);

private:
    int fd_ = -1;
};

}  // namespace qx
