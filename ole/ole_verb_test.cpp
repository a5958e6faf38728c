/*
 * Tests safeFileName and runOleVerb. Each verb test builds an ExtractionFolder under a
 * QTemporaryDir and a RecordingOpener from the fixtures, then runs the verb on a fixture blob. It
 * checks the returned OleVerbResult against what landed on disk and what the opener was asked to
 * open. The disk checks read permission bits through lstat and contents through QFile, so a
 * missing file shows up as mode 0 or empty bytes rather than an error. The folder's path stays
 * empty until something is extracted, and destroying the folder is expected to remove everything
 * it holds.
 */
#include "ole/ole_verb.h"
#include "tests/support/ole_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace qx {
namespace {

using namespace qx::testing;

// Returns only the low 12 mode bits (permissions plus setuid, setgid and sticky) of the entry at
// path, or 0 when lstat fails. Because lstat does not follow a symlink, a link standing in for the
// file reports the link's own mode.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Gives an empty array when the file cannot be opened, so a missing file fails the comparison with
// the expected contents instead of throwing.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(OleVerb, SafeFileNameKeepsOnlyAHarmlessBaseName) {
    struct Case {
        QString embedded;
        QString expected;
    };
    // Each case pairs a name as stored in the object with the name expected on disk. Directory
    // parts of either slash kind are dropped, and names that reduce to nothing, a dot or two dots
    // become document. Leading dots and dashes are stripped, while control characters, dollar
    // signs and semicolons turn into underscores.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/abs/x", "x"},
        {"C:\\Users\\ann\\plan.docx", "plan.docx"},
        {"..", "document"},
        {".", "document"},
        {"", "document"},
        {"dir/..", "document"},
        {"trailing/", "document"},
        {".bashrc", "bashrc"},
        {"-rf.txt", "rf.txt"},
        {"a\nb\x01.txt", "a_b_.txt"},
        {"$(reboot);x.sh", "_(reboot)_x.sh"},
        {"name.t xt", "name.t xt"},  // not a plain extension: kept as part of the name
        {"Отчёт 2024.docx", "Отчёт 2024.docx"},
        {"..pdf", "pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeFileName(c.embedded), c.expected) << c.embedded.toStdString();

    // Five hundred two-byte Cyrillic letters plus .txt make 1004 UTF-8 bytes, so the name must be
    // cut to at most 255 bytes while the extension survives.
    const QString longName = safeFileName(QString(500, u'ж') + ".txt");
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_TRUE(longName.endsWith(".txt"));
}

TEST(OleVerb, PackagedFileLandsInsideThePrivateFolder) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Each hostile name tries to climb out of or replace the folder; a fresh ExtractionFolder per
    // name keeps the runs from sharing a directory.
    for (const char* hostile : {"../../etc/passwd", "/abs/x", "..", "sub/../../../x"}) {
        ExtractionFolder folder(base.path());
        RecordingOpener opener;
        const OleVerbResult result =
            runOleVerb(packageBlob(hostile, "secret data"), 0, opener, folder);
        ASSERT_TRUE(result.opened) << hostile << ": " << result.message.toStdString();
        ASSERT_EQ(opener.opened, QStringList{result.path});

        const QFileInfo file(result.path);
        // Canonical paths resolve symlinks and dot segments, and the trailing slash in the prefix
        // test rules out a sibling folder that merely shares the prefix.
        const QString root = QDir(folder.path()).canonicalPath();
        EXPECT_TRUE(file.canonicalFilePath().startsWith(root + '/')) << hostile;
        EXPECT_TRUE(root.startsWith(QDir(base.path()).canonicalPath() + '/'));
        EXPECT_FALSE(file.fileName().contains(".."));
        EXPECT_EQ(contentsOf(result.path), "secret data");
        // The extraction folder and the file's own directory must be owner-only (0700), and the
        // file owner read-write (0600).
        EXPECT_EQ(modeOf(folder.path()), mode_t(0700));
        EXPECT_EQ(modeOf(file.absolutePath()), mode_t(0700));
        EXPECT_EQ(modeOf(result.path), mode_t(0600));
    }
}

TEST(OleVerb, EveryRunGetsItsOwnFileAndTheFolderGoesAway) {
    QTemporaryDir base;
    QString first, second, root;
    {
        ExtractionFolder folder(base.path());
        RecordingOpener opener;
        // Two runs of the same blob with indices 0 and 1 must get distinct paths; the second file
        // holds the blob's bytes after its first 12.
        first = runOleVerb(wordBlob(), 0, opener, folder).path;
        second = runOleVerb(wordBlob(), 1, opener, folder).path;
        root = folder.path();
        EXPECT_NE(first, second);
        EXPECT_EQ(QFileInfo(first).fileName(), "document.doc");
        EXPECT_EQ(contentsOf(second), wordBlob().mid(12));
    }
    // Leaving the block destroyed the folder, which must delete both the extracted files and the
    // folder itself.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(OleVerb, NothingToOpenIsSaidAndNothingIsLaunched) {
    QTemporaryDir base;
    ExtractionFolder folder(base.path());
    RecordingOpener opener;
    struct Case {
        const char* what;
        QByteArray blob;
        const char* message;
    };
    // Each blob fails before anything is written: one holding only a picture, one cut off right
    // after the signature, and one without the signature at all.
    const Case cases[] = {
        {"no document", metafileBlob({100, 100}), "\"Microsoft Equation 3.0\" holds no document"},
        {"damaged", QByteArray("BDOC"), "cannot be opened: The OLE container is truncated"},
        {"not OLE", QByteArray("{\\rtf1 text}"), "does not start with \"BDOC\""},
    };
    for (const Case& c : cases) {
        const OleVerbResult result = runOleVerb(c.blob, 0, opener, folder);
        EXPECT_FALSE(result.opened) << c.what;
        EXPECT_TRUE(result.message.contains(QLatin1String(c.message)))
            << c.what << ": " << result.message.toStdString();
    }
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(folder.path().isEmpty());  // nothing was extracted
}

TEST(OleVerb, AnOpenerThatFailsIsReported) {
    QTemporaryDir base;
    ExtractionFolder folder(base.path());
    RecordingOpener opener;
    // With answer set to false the opener refuses, and the message must quote the packaged file's
    // name.
    opener.answer = false;
    const OleVerbResult result = runOleVerb(packageBlob("notes.txt", "hi"), 0, opener, folder);
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.message, "No application could be started to open \"notes.txt\".");
}

TEST(OleVerb, UnwritableFolderIsReportedNotThrown) {
    // A folder under /proc cannot be created, so writing fails; the failure must come back in the
    // result rather than as an exception, and the opener must not be called.
    ExtractionFolder folder(QStringLiteral("/proc/no-such-place"));
    RecordingOpener opener;
    const OleVerbResult result = runOleVerb(packageBlob("a.txt", "x"), 0, opener, folder);
    EXPECT_FALSE(result.opened);
    EXPECT_TRUE(result.message.startsWith("The object's document cannot be written"));
    EXPECT_TRUE(opener.opened.isEmpty());
}

}  // namespace
}  // namespace qx
