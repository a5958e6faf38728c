/*
 * Handles recovery copies in one folder. Each copy is a ".qxa" file with a ".path" file holding
 * the test's path and a ".lock" file. A RecoveryCopy names its files from the process id and a
 * random number, takes its lock on the first write or adopt, and holds it until remove.
 * findLeftCopies lists the copies whose lock can be taken, and discardLeftCopy deletes all three
 * files.
 */
#include "apps/quilvex-editor/recovery_copy.h"

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/settings/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace qx::editor {

namespace {

const QLatin1String kCopySuffix(".qxa");
const QLatin1String kInfoSuffix(".path");
const QLatin1String kLockSuffix(".lock");

// Swaps the ".qxa" ending for another, so "r/41-0000abcd.qxa" with ".lock" gives
// "r/41-0000abcd.lock". The path must end in ".qxa".
QString withSuffix(const QString& copyPath, QLatin1String suffix) {
    QString base = copyPath;
    base.chop(kCopySuffix.size());
    return base + suffix;
}

void makePrivateFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw Error(Error::Kind::Io,
                    QStringLiteral("The folder %1 cannot be created.").arg(folder));
    // The folder is restricted to its owner; the result of setPermissions is not checked.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

QString recoveryFolder() {
    return QFileInfo(hiveFilePath(Hive::User))
        .absoluteDir()
        .filePath(QStringLiteral("editor-recovery"));
}

std::vector<LeftCopy> findLeftCopies(const QString& folder) {
    std::vector<LeftCopy> found;
    const QDir dir(folder);
    for (const QFileInfo& fi :
         dir.entryInfoList({QStringLiteral("*") + kCopySuffix}, QDir::Files, QDir::Time)) {
        const QString copy = fi.absoluteFilePath();
        // A lock that can be taken belongs to an Editor that has gone (its process no
        // longer runs); age alone never makes a lock stale, an Editor may run for days.
        QLockFile lock(withSuffix(copy, kLockSuffix));
        lock.setStaleLockTime(0);
        // tryLock(0) does not wait: a lock held by a running Editor skips its copy at once.
        if (!lock.tryLock(0))
            continue;
        // The lock is released right away, so listing a copy never claims it.
        lock.unlock();
        LeftCopy left;
        left.copyPath = copy;
        left.written = fi.lastModified();
        // An unreadable ".path" file leaves originalPath empty, but the copy is still listed.
        try {
            left.originalPath =
                QString::fromUtf8(readWholeFile(withSuffix(copy, kInfoSuffix))).trimmed();
        } catch (const Error&) {
        }
        found.push_back(left);
    }
    return found;
}

void discardLeftCopy(const LeftCopy& copy) {
    QFile::remove(copy.copyPath);
    QFile::remove(withSuffix(copy.copyPath, kInfoSuffix));
    QFile::remove(withSuffix(copy.copyPath, kLockSuffix));
}

RecoveryCopy::RecoveryCopy(QString folder) : folder_(std::move(folder)) {
    // A process id of 41 with a random value of 0xabcd gives "41-0000abcd". The random part keeps
    // two copies made by one process apart.
    const QString base = QStringLiteral("%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    copyPath_ = QDir(folder_).filePath(base + kCopySuffix);
    infoPath_ = withSuffix(copyPath_, kInfoSuffix);
}

RecoveryCopy::~RecoveryCopy() = default;

void RecoveryCopy::takeLock() {
    // The lock is taken once and kept. A failed attempt resets lock_, so a later call tries again.
    if (lock_)
        return;
    makePrivateFolder(folder_);
    lock_ = std::make_unique<QLockFile>(withSuffix(copyPath_, kLockSuffix));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        throw Error(Error::Kind::Io,
                    QStringLiteral("The recovery copy %1 cannot be locked.").arg(copyPath_));
    }
}

void RecoveryCopy::write(TestDatabase& db, const QString& keyword, const QString& originalPath) {
    takeLock();
    const QByteArray bytes = db.encode(keyword, CodePage::system());
    // Each file is written atomically and then restricted to its owner.
    writeFileAtomically(infoPath_, originalPath.toUtf8());
    writeFileAtomically(copyPath_, bytes);
    QFile::setPermissions(copyPath_, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(infoPath_, QFile::ReadOwner | QFile::WriteOwner);
}

void RecoveryCopy::adopt(const LeftCopy& copy) {
    takeLock();
    // The old own files are removed first, then the left copy's files are renamed onto this
    // Editor's names. Only a failed rename of the copy itself throws.
    QFile::remove(copyPath_);
    QFile::remove(infoPath_);
    if (!QFile::rename(copy.copyPath, copyPath_))
        throw Error(
            Error::Kind::Io,
            QStringLiteral("The recovery copy %1 cannot be taken over.").arg(copy.copyPath));
    QFile::rename(withSuffix(copy.copyPath, kInfoSuffix), infoPath_);
    QFile::remove(withSuffix(copy.copyPath, kLockSuffix));
}

void RecoveryCopy::remove() {
    // The files go before the lock is released, so no other Editor finds the copy unlocked and
    // offers it.
    QFile::remove(copyPath_);
    QFile::remove(infoPath_);
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

bool RecoveryCopy::exists() const {
    return QFileInfo(copyPath_).isFile();
}

}  // namespace qx::editor
