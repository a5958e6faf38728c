#pragma once
// The recovery copy of the test being edited: written every little while (never more
// than a minute behind the page) into a private folder beside the user store, never
// next to the test, enciphered with the test's own password. Each running Editor holds
// a lock beside its copy; a copy whose lock is no longer held was left by an Editor that
// did not end normally, and is offered at the next start. A clean exit removes it.

#include "core/format/test_database.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>

#include <memory>
#include <vector>

namespace qx::editor {

// <folder of the user store>/editor-recovery
QString recoveryFolder();

struct LeftCopy {
    QString copyPath;      // the enciphered test
    QString originalPath;  // the test it was a copy of
    QDateTime written;
};

// The copies whose Editor has gone, newest first.
std::vector<LeftCopy> findLeftCopies(const QString& folder = recoveryFolder());
// Deletes a left copy and its companions.
void discardLeftCopy(const LeftCopy& copy);

class RecoveryCopy {
public:
    explicit RecoveryCopy(QString folder = recoveryFolder());
    ~RecoveryCopy();
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // Writes `db` enciphered with `keyword`, remembering `originalPath`. Throws Error
    // when the folder or the file cannot be written.
    void write(TestDatabase& db, const QString& keyword, const QString& originalPath);
    // Makes a left copy this Editor's own (it is then removed like one written here).
    void adopt(const LeftCopy& copy);
    // Removes this Editor's copy (nothing left to recover).
    void remove();
    bool exists() const;
    const QString& copyPath() const { return copyPath_; }

private:
    void takeLock();

    QString folder_;
    QString copyPath_;
    QString infoPath_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace qx::editor
