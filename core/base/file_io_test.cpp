#include "core/base/file_io.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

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

}  // namespace
}  // namespace qx
