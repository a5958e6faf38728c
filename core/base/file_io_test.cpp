/*
 * Tests the whole-file read, the atomic replacement, UniqueFd and the file lock against real files
 * in temporary folders. Each test or case makes its own QTemporaryDir, so files, modes and lock
 * files never carry over between them. Failures of the replacement steps are arranged on a
 * FailingFiles object, and the checks then match the error kind, errno and message prefix that
 * writeFileAtomically gives each step. The tests that need root skip themselves otherwise, and the
 * group test forks a child that drops to another user before it locks.
 */
#include "core/base/file_io.h"

#include "core/base/error.h"
#include "core/base/unique_fd.h"
#include "tests/support/failing_files.h"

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
#include <cerrno>
#include <optional>
#include <type_traits>

namespace qx {
namespace {

using qx::testing::FailingFiles;

// Keeps the permission bits only (07777), so type bits in st_mode never spoil comparisons such as
// 0640u; a failed stat is reported and the zeroed struct then yields 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

// Hidden is needed because temporaryName starts with a dot, so a leftover temporary file would
// otherwise be missed by the listing.
QStringList filesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The chmod gives a mode that no umask would produce from 0666, so the second write can only end
// at 0640 by copying it: an existing target's temporary file opens at 0600 and is then fchmod'ed
// to the old mode.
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

// A missing file hits the ENOENT branch and gives NotFound; a missing folder makes the temporary
// file's open fail with ENOENT, which is not EEXIST and so ends the attempts at once with Io.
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
        // The 0555 folder refuses the temporary file's creation, so nothing is ever renamed over
        // the old file.
        EXPECT_THROW(writeFileAtomically(path, "new"), Error);
        ::chmod(QFile::encodeName(sub).constData(), 0755);
        EXPECT_EQ(readWholeFile(path), QByteArray("old"));
    }
}

// Every step of a replacement that can fail (here: as a full or failing disk makes it
// fail, whoever runs the test) leaves the old file as it was and no temporary file.
TEST(FileIo, AFailedReplacementKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // err is the errno the arranged failure carries and the Error must report; step is the message
    // prefix writeFileAtomically uses for the failing step.
    struct Case {
        const char* name;
        void (*arrange)(FailingFiles& f);
        int err;
        const char* step;
    };
    const Case cases[] = {
        {"disk full at once",
         [](FailingFiles& f) { f.failWrites(QStringLiteral("t.qxr"), ENOSPC); }, ENOSPC,
         "Cannot write"},
        {"disk full after 5 bytes",
         [](FailingFiles& f) { f.failWrites(QStringLiteral("t.qxr"), ENOSPC, 5); }, ENOSPC,
         "Cannot write"},
        {"write error after 1 byte",
         [](FailingFiles& f) { f.failWrites(QStringLiteral("t.qxr"), EIO, 1); }, EIO,
         "Cannot write"},
        {"fsync finds the disk full",
         [](FailingFiles& f) { f.failSyncs(QStringLiteral("t.qxr"), ENOSPC); }, ENOSPC,
         "Cannot flush"},
        {"fsync reports an I/O error",
         [](FailingFiles& f) { f.failSyncs(QStringLiteral("t.qxr"), EIO); }, EIO, "Cannot flush"},
        {"rename refused", [](FailingFiles& f) { f.failRenames(QStringLiteral("t.qxr"), EIO); },
         EIO, "Cannot replace"},
        {"no room for the temporary file",
         [](FailingFiles& f) { f.failCreates(QStringLiteral("t.qxr"), ENOSPC); }, ENOSPC,
         "Cannot create a temporary file"},
    };
    // Larger than every byte count named in the cases, so the partial-write cases fail with some
    // data still unwritten.
    const QByteArray bigger(100000, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.qxr"));
        writeFileAtomically(path, "old contents");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        const QString fresh = dir.filePath(QStringLiteral("new-t.qxr"));
        {
            FailingFiles failing;
            c.arrange(failing);
            // An existing and a new target differ in their create mode (0600 versus 0666 less the
            // umask) and in the fchown and fchmod steps, yet both must fail at the same step with
            // the same errno.
            for (const QString& target : {path, fresh}) {
                try {
                    writeFileAtomically(target, bigger);
                    ADD_FAILURE() << "written despite the failure: " << target.toStdString();
                } catch (const Error& e) {
                    EXPECT_EQ(e.kind(), Error::Kind::Io);
                    EXPECT_EQ(e.errorNumber(), c.err);
                    EXPECT_EQ(e.isDiskFull(), c.err == ENOSPC);
                    EXPECT_TRUE(e.message().startsWith(QLatin1String(c.step)))
                        << e.message().toStdString();
                    EXPECT_TRUE(e.message().contains(systemErrorText(c.err)))
                        << e.message().toStdString();
                }
            }
            // Two failures expected, one for each target tried above.
            EXPECT_EQ(failing.failures(), 2);
        }
        // Once the FailingFiles scope has ended, the old contents, the mode and a single directory
        // entry show that the rename never happened and that the fail lambda unlinked the
        // temporary file.
        EXPECT_EQ(readWholeFile(path), QByteArray("old contents"));
        EXPECT_EQ(modeOf(path), 0640u);
        EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("t.qxr")});
        // Once the disk has room again the same replacement goes through.
        writeFileAtomically(path, bigger);
        // The same replacement now succeeds and keeps 0640, so the failure did not outlast its
        // scope.
        EXPECT_EQ(readWholeFile(path), bigger);
        EXPECT_EQ(modeOf(path), 0640u);
    }
}

// A new file's mode is the one asked for less the umask, which the kernel applies at
// the open: the umask is never read by setting it, which would change it for every
// thread of the process meanwhile.
TEST(FileIo, ANewFileTakesItsModeLessTheUmask) {
    struct Case {
        mode_t umask;
        std::optional<mode_t> asked;
        mode_t expected;
    };
    // Worked values: 0666 under umask 022 gives 0644 and under 077 gives 0600; 0600 under 022
    // stays 0600, since 0600 & ~022 = 0600; with umask 0 the asked 0640 is kept whole.
    const Case cases[] = {
        {022, std::nullopt, 0644}, {027, std::nullopt, 0640}, {077, std::nullopt, 0600},
        {022, 0600, 0600},         {0, 0640, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.qxr"));
        // umask returns the previous mask; the second call restores it and returns the mask in
        // force during the write, which proves writeFileAtomically left it untouched.
        const mode_t before = ::umask(c.umask);  // the test's own thread, nobody else's files
        if (c.asked)
            writeFileAtomically(path, "x", *c.asked);
        else
            writeFileAtomically(path, "x");
        const mode_t during = ::umask(before);
        EXPECT_EQ(during, c.umask);  // left as it was
        EXPECT_EQ(modeOf(path), c.expected);
    }
}

TEST(UniqueFd, HasOneOwnerAndClosesOnce) {
    static_assert(!std::is_copy_constructible_v<UniqueFd>);
    static_assert(!std::is_copy_assignable_v<UniqueFd>);
    // A pipe gives two descriptors whose openness fcntl(F_GETFD) can probe after each move and
    // close.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    UniqueFd writeEnd(fds[1]);
    {
        UniqueFd readEnd(fds[0]);
        UniqueFd moved(std::move(readEnd));
        EXPECT_FALSE(readEnd.valid());
        EXPECT_EQ(moved.get(), fds[0]);
        UniqueFd assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.get(), fds[0]);
        EXPECT_TRUE(isOpen(fds[0]));
    }
    EXPECT_FALSE(isOpen(fds[0]));  // closed by the last owner alone
    EXPECT_EQ(writeEnd.close(), 0);
    EXPECT_FALSE(isOpen(fds[1]));
    EXPECT_EQ(writeEnd.close(), 0);  // nothing left to close
}

TEST(FileIo, OnlyRegularFilesAreReadAndWithinTheirBound) {
    QTemporaryDir dir;
    // A device that never ends and a pipe nobody writes are refused at once.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The open passes for both, O_NONBLOCK keeping the fifo from waiting for a writer, and the
    // S_ISREG check after fstat refuses them before any read.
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
    // 5 against the 12-byte file: the st_size check throws Format before anything is read.
    limits.maxSize = 5;
    EXPECT_THROW(readWholeFile(path, limits), Error);
    limits.maxSize = 100;
    // readInto fills 3 bytes and hands "QXA" to headerProblem; its empty answer lets the read go
    // on into the same buffer from used = 3.
    limits.headerSize = 3;
    QByteArray seen;
    limits.headerProblem = [&seen](const QByteArray& head) {
        seen = head;
        return head == "QXA" ? QString() : QStringLiteral("not ours");
    };
    EXPECT_EQ(readWholeFile(path, limits), QByteArray("QXA and more"));
    EXPECT_EQ(seen, QByteArray("QXA"));
    // With a different head the same limits refuse the file, and the callback's text becomes the
    // whole message.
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
    // Arbitrary ids with no user or group behind them; as root the fchown to them succeeds, so the
    // replacement keeps them.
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
    // The link's target does not exist. O_CREAT|O_EXCL fails with EEXIST because the link itself
    // exists, and the retry with O_NOFOLLOW fails with ELOOP, which gives the symbolic-link
    // message.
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
    // Setgid folder with group rwx. Under umask 022 the new lock file is 0644, 0060 & ~0644 = 0020
    // is nonzero, so openLockFile fchmods it to 0664.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    const QString results = shared + QStringLiteral("/results.qxr");
    { const FileLock lock(results); }
    struct stat st {};
    const QByteArray lockPath = QFile::encodeName(FileLock::lockPathFor(results));
    ASSERT_EQ(::stat(lockPath.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0060, 0060u);
    // A lock file nobody may write still locks: flock needs only a read-only descriptor.
    ASSERT_EQ(::chmod(lockPath.constData(), 0444), 0);
    // The file exists, so openLockFile takes the read-only open without O_CREAT, and flock needs
    // nothing more.
    const FileLock lock(results);
    // A second open gives a second open file description, and flock locks on separate descriptions
    // conflict even in one process, so LOCK_NB fails with EWOULDBLOCK and null comes back.
    EXPECT_EQ(FileLock::tryLockFile(FileLock::lockPathFor(results)), nullptr);  // held above
}

TEST(FileLock, AMemberOfTheFoldersGroupLocksAFileRootCreated) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create the file and to become another user";
    QTemporaryDir dir;
    // Lets user 65534 pass through the temporary folder to reach the shared one.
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
        // Groups and gid must change before the uid, since once the process is no longer root the
        // other two calls would be refused; exit code 2 separates a failed drop from a failed lock
        // (1).
        if (::setgroups(1, groups) != 0 || ::setgid(admins) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // _exit ends the child without running handlers and destructors that belong to the
        // parent's test run.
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
    // tryLockFile locks the path as given, here a plain name, creating the file when missing.
    std::unique_ptr<FileLock> first = FileLock::tryLockFile(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FileLock::tryLockFile(path), nullptr);
    // Destroying the FileLock closes its descriptor, which releases the flock, so the next attempt
    // succeeds.
    first.reset();
    EXPECT_NE(FileLock::tryLockFile(path), nullptr);
}

}  // namespace
}  // namespace qx
