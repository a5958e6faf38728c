#include "core/base/file_io.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qx {
namespace {

TEST(FileIo, AtomicWriteReplacesAndKeepsMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.qxa"));
    writeFileAtomically(path, "first");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    writeFileAtomically(path, "second");
    EXPECT_EQ(readWholeFile(path), QByteArray("second"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(FileIo, FailuresAreReportedAndLeaveTheOldFile) {
    QTemporaryDir dir;
    try {
        readWholeFile(dir.filePath(QStringLiteral("missing.qxr")));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::NotFound);
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.qxr")));
    }
    try {
        writeFileAtomically(dir.filePath(QStringLiteral("no/such/folder/x.qxa")), "x");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Io);
    }
    // A read-only folder refuses the temporary file; the old file stays as it was.
    if (::geteuid() != 0) {  // root ignores permissions
        const QString sub = dir.filePath(QStringLiteral("ro"));
        QDir().mkdir(sub);
        const QString path = sub + QStringLiteral("/t.qxa");
        writeFileAtomically(path, "old");
        ::chmod(QFile::encodeName(sub).constData(), 0555);
        EXPECT_THROW(writeFileAtomically(path, "new"), Error);
        ::chmod(QFile::encodeName(sub).constData(), 0755);
        EXPECT_EQ(readWholeFile(path), QByteArray("old"));
    }
}

TEST(FileIo, OnlyRegularFilesAreReadAndWithinTheirBound) {
    QTemporaryDir dir;
    // A device that never ends and a pipe nobody writes are refused at once.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo}) {
        try {
            readWholeFile(path);
            FAIL() << path.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("not a regular file")))
                << e.message().toStdString();
        }
    }
    const QString path = dir.filePath(QStringLiteral("f.qxr"));
    writeFileAtomically(path, "QXA and more");
    ReadLimits limits;
    limits.maxSize = 5;
    EXPECT_THROW(readWholeFile(path, limits), Error);
    limits.maxSize = 100;
    limits.headerSize = 3;
    QByteArray seen;
    limits.headerProblem = [&seen](const QByteArray& head) {
        seen = head;
        return head == "QXA" ? QString() : QStringLiteral("not ours");
    };
    EXPECT_EQ(readWholeFile(path, limits), QByteArray("QXA and more"));
    EXPECT_EQ(seen, QByteArray("QXA"));
    writeFileAtomically(path, "XYZ and more");
    try {
        readWholeFile(path, limits);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Format);
        EXPECT_EQ(e.message(), QStringLiteral("not ours"));
    }
}

TEST(FileIo, AtomicWriteKeepsOwnerAndGroupWhenAllowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.qxr"));
    writeFileAtomically(path, "first");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4321, 8765), 0);
    writeFileAtomically(path, "second");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
}

TEST(FileLock, APlantedLinkIsNeitherFollowedNorLocked) {
    QTemporaryDir dir;
    const QString results = dir.filePath(QStringLiteral("results.qxr"));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(target, FileLock::lockPathFor(results)));
    try {
        const FileLock lock(results);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("symbolic link")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(target));  // nothing was created where the link points
}

TEST(FileLock, IsCreatedWithTheFoldersGroupPermissionsAndWorksReadOnly) {
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    const QString results = shared + QStringLiteral("/results.qxr");
    { const FileLock lock(results); }
    struct stat st {};
    const QByteArray lockPath = QFile::encodeName(FileLock::lockPathFor(results));
    ASSERT_EQ(::stat(lockPath.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0060, 0060u);
    // A lock file nobody may write still locks: flock needs only a read-only descriptor.
    ASSERT_EQ(::chmod(lockPath.constData(), 0444), 0);
    const FileLock lock(results);
    EXPECT_EQ(FileLock::tryLockFile(FileLock::lockPathFor(results)), nullptr);  // held above
}

TEST(FileLock, AMemberOfTheFoldersGroupLocksAFileRootCreated) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create the file and to become another user";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString shared = dir.filePath(QStringLiteral("results"));
    ASSERT_TRUE(QDir().mkdir(shared));
    const gid_t admins = 4242;
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, admins), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    const QString results = shared + QStringLiteral("/QXResults.qxr");
    { const FileLock lock(results); }
    // As root with umask 022 left it, or narrower: readable by the group, not writable.
    const QByteArray lockPath = QFile::encodeName(FileLock::lockPathFor(results));
    ASSERT_EQ(::chmod(lockPath.constData(), 0640), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t groups[] = {admins};
        if (::setgroups(1, groups) != 0 || ::setgid(admins) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        try {
            const FileLock lock(results);
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the group member could not lock the file";
}

TEST(FileLock, TryLockFileTakesAFreeLockAndRefusesAHeldOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("owner.lock"));
    std::unique_ptr<FileLock> first = FileLock::tryLockFile(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FileLock::tryLockFile(path), nullptr);
    first.reset();
    EXPECT_NE(FileLock::tryLockFile(path), nullptr);
}

}  // namespace
}  // namespace qx
