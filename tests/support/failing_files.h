#pragma once
// Makes the file calls of core/base/file_calls.h fail for the files a test names, as a
// full or failing disk would: for root as for anybody, and for fsync too, which no
// permission can refuse. A file is named by part of its path (a descriptor's path is
// looked up in /proc/self/fd), so a rule also catches the temporary files written
// beside it. One FailingFiles at a time; its calls are in place for its lifetime, on
// every thread.

#include <QString>

namespace qx::testing {

class FailingFiles {
public:
    FailingFiles();
    ~FailingFiles();
    FailingFiles(const FailingFiles&) = delete;
    FailingFiles& operator=(const FailingFiles&) = delete;

    // Writes to files whose path contains `part` take `budget` bytes in all, then fail
    // with `err`; the write that reaches the budget is cut short at it, as on a disk
    // that fills up half-way through.
    void failWrites(const QString& part, int err, qint64 budget = 0);
    // fsync and fdatasync of such files fail with `err` (the data may be written).
    void failSyncs(const QString& part, int err);
    // ftruncate of such files fails with `err`.
    void failTruncates(const QString& part, int err);
    // A rename from or to such a path fails with `err`.
    void failRenames(const QString& part, int err);
    // Creating such a file (open with O_CREAT) fails with `err`.
    void failCreates(const QString& part, int err);
    // Every call succeeds again.
    void clear();

    // How many calls were made to fail so far.
    int failures() const;
};

}  // namespace qx::testing
