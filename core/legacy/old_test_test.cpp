/*
 * Tests the old-database conversion with GoogleTest. They cover the rounding of placements, the
 * mapping of one question table, and whole-file conversion through convertFile on files built by
 * the testing writer. That writer produces each container mode, with and without a password, and
 * also deliberately damaged streams. Each ConvertFile test works in its own temporary directory.
 * The file tests check both the loaded result and that a failure leaves the original file, and any
 * backup, exactly as they were.
 */
#include "core/legacy/old_test.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/test_database.h"
#include "core/legacy/lhc_container.h"
#include "core/legacy/testing/old_file_writer.h"
#include "strings/ids/text_ids.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qx {
namespace {

using legacy::ScreenSize;
using testing::OldQuestion;

// All expected placement units below are computed against this 1024 × 768 screen.
const ScreenSize kScreen{1024, 768};

// ASSERT_TRUE in a void helper returns from the helper when the open fails, and the calling test
// is then marked as failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Placement, RoundsToTheNearestAndHalvesToEven) {
    struct Case {
        int64_t pixels;
        int screen;
        int64_t units;
    };
    // Worked cases: 2/3 of 100000 is 66666 with remainder 2 of 3, more than half, so 66667. Exact
    // halves round to the even neighbour: 5/200000 → 2, 3/200000 → 2, -1/200000 → 0, -3/200000 →
    // -2.
    const Case cases[] = {
        {512, 1024, 50000}, {0, 1024, 0},         {1, 3, 33333},        {2, 3, 66667},
        {1, 200000, 0},     {3, 200000, 2},       {5, 200000, 2},       {-1, 200000, 0},
        {-3, 200000, -2},   {1024, 1024, 100000}, {-512, 1024, -50000}, {7, 768, 911},
    };
    for (const Case& c : cases)
        EXPECT_EQ(legacy::convertPlacement(c.pixels, c.screen), c.units)
            << c.pixels << "/" << c.screen;
    // A zero screen size is a usage error; it does not divide by zero.
    EXPECT_THROW(legacy::convertPlacement(5, 0), Error);
}

TEST(ConvertQuestions, MapsEveryOldFieldAndFillsTheRest) {
    const std::vector<OldQuestion> old = testing::threeOldQuestions();
    const Table t = legacy::convertQuestions(testing::oldQuestionTable(old), kScreen);
    // The 195 current fields plus AACount, which must sit right after ACount.
    ASSERT_EQ(t.fieldCount(), 196);
    EXPECT_EQ(t.fields()[size_t(t.fieldIndex(QStringLiteral("ACount"))) + 1].name,
              QStringLiteral("AACount"));
    ASSERT_EQ(t.recordCount(), 3);
    const auto v = [&t](int row, const char* name) {
        return t.value(row, t.requireField(QLatin1String(name)));
    };
    for (int row = 0; row < 3; ++row) {
        const OldQuestion& q = old[size_t(row)];
        EXPECT_EQ(v(row, "F0").toBytes(), q.question);
        for (size_t a = 0; a < 6; ++a) {
            const Value answer = v(row, QStringLiteral("F%1").arg(a + 1).toLatin1().constData());
            // Question i has 3 + i answers, so the first record's F4..F6 stay null because the old
            // table never set them.
            if (a < q.answers.size()) {
                EXPECT_EQ(answer.toBytes(), q.answers[a]) << row << "/" << a;
            } else {
                EXPECT_TRUE(answer.isNull());
            }
        }
        EXPECT_EQ(v(row, "Points").toInt(), q.points);
        EXPECT_EQ(v(row, "ACount").toInt(), q.answerCount);
        EXPECT_EQ(v(row, "QType").toInt(), q.type);
        EXPECT_EQ(v(row, "SetCnfrm").toInt(), 100);
        EXPECT_TRUE(v(row, "QShuffleA").isBoolean() && v(row, "QShuffleA").toBool());
        // The question box {512, 384, 256, 96} gives 512/1024 and 384/768, both 50000, then
        // 256/1024 = 25000 and 96/768 = 12500.
        EXPECT_EQ(v(row, "F0SizeL").toInt(), 50000);
        EXPECT_EQ(v(row, "F0SizeT").toInt(), 50000);
        EXPECT_EQ(v(row, "F0SizeW").toInt(), 25000);
        EXPECT_EQ(v(row, "F0SizeH").toInt(), 12500);
        // Answer 3's box from threeOldQuestions is left 30 and top 250, compared against
        // convertPlacement itself.
        EXPECT_EQ(v(row, "F3SizeL").toInt(), legacy::convertPlacement(30, 1024));
        EXPECT_EQ(v(row, "F3SizeT").toInt(), legacy::convertPlacement(250, 768));
        // Slots beyond the old six carry the fixed 20/20/40/40, not scaled values.
        EXPECT_EQ(v(row, "F7SizeL").toInt(), 20);
        EXPECT_EQ(v(row, "F20SizeT").toInt(), 20);
        EXPECT_EQ(v(row, "F12SizeW").toInt(), 40);
        EXPECT_EQ(v(row, "F20SizeH").toInt(), 40);
        // Combine, Percent and RunVerb values pass through unchanged, including the -1 of
        // RunVerb0.
        EXPECT_EQ(v(row, "F1Set").toInt(), 2);
        EXPECT_EQ(v(row, "F2Set").toInt(), row == 1 ? 3 : 0);
        EXPECT_EQ(v(row, "F1Perc").toInt(), 100);
        EXPECT_EQ(v(row, "F0RunVerb").toInt(), -1);
        EXPECT_EQ(v(row, "F1RunVerb").toInt(), row);
        // Fields with no source and no default must stay null, AACount among them.
        for (const char* empty : {"PreQ", "F7", "F20", "AACount", "QSubTest", "QTime", "F7Set",
                                  "F20Perc", "F7RunVerb", "F0Type", "F6Type", "F20Type"})
            EXPECT_TRUE(v(row, empty).isNull()) << empty;
    }
}

class ConvertFile : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

TEST_F(ConvertFile, EveryContainerModeWithAndWithoutPassword) {
    const struct Case {
        int mode;
        const char* password;
    } cases[] = {{0, ""}, {0, "old secret"}, {1, ""}, {1, "pw"}, {2, ""}, {2, "pw"}};
    // Each case starts with neither the file nor its backup present, so every case expects
    // backupWritten to be true.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.mode) + " " + c.password);
        const QString password = QString::fromLatin1(c.password);
        const QString file = path("t.qxa");
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".bak"));
        const QByteArray oldBytes =
            testing::oldFile(testing::threeOldQuestions(), password, c.mode);
        writeFile(file, oldBytes);

        const legacy::ConversionReport report = legacy::convertFile(file, password, kScreen);
        EXPECT_EQ(report.questions, 3);
        EXPECT_TRUE(report.backupWritten);
        EXPECT_EQ(readWholeFile(file + QStringLiteral(".bak")), oldBytes);

        const TestDatabase db = TestDatabase::load(file, password);
        EXPECT_EQ(db.header.subject, QStringLiteral("Physics"));
        // oldFile always writes 0.03125 of 24 hours (45 minutes) and the sum of the points 1 + 2 +
        // 3 = 6.
        EXPECT_DOUBLE_EQ(db.header.testTime, 0.03125);
        EXPECT_EQ(db.header.totalPoints, 6);
        EXPECT_TRUE(db.header.shuffleQuestions);
        EXPECT_FALSE(db.header.questionTiming);
        EXPECT_EQ(db.header.bounds, (std::array<uint8_t, 4>{40, 50, 70, 90}));
        EXPECT_FALSE(db.header.reversedScale);
        EXPECT_TRUE(db.header.subtests.empty());
        ASSERT_EQ(db.questions.recordCount(), 3);
        EXPECT_EQ(db.questions.value(2, qfield::container(0)).toBytes(),
                  QByteArray("{\\rtf1 Question 3}"));
        // Record 1's question box left is 512 on 1024, which gives 50000.
        EXPECT_EQ(db.questions.value(1, qfield::sizeL(0)).toInt(), 50000);
        // A name block of the old container is written again (mode 1).
        EXPECT_EQ(db.containerName.has_value(), c.mode != 2);
        // Byte 3 of the converted file is 1 when a name block was carried over (from mode 0 or 1)
        // and 2 otherwise. A mode-0 old file therefore comes out in mode 1.
        EXPECT_EQ(readWholeFile(file)[3], char(c.mode == 2 ? 2 : 1));
        // The stored definitions carry AACount after ACount.
        const TestDatabase stored = TestDatabase::loadAsStored(file, password);
        EXPECT_EQ(stored.questions.fieldCount(), 196);
        EXPECT_EQ(stored.questions.fieldIndex(QStringLiteral("AACount")), 24);
    }
}

// The subject bytes are code page 1251. Conversion and loading both use that page, so the text
// survives the round trip.
TEST_F(ConvertFile, SubjectInTheCodePageOfTheMachine) {
    const CodePage& cyrillic = CodePage::get(1251);
    const QString subject = QStringLiteral("Физика");
    writeFile(path("c.qxa"), testing::oldFile(testing::threeOldQuestions(), {}, 2,
                                              cyrillic.fromUnicode(subject), 1251));
    legacy::convertFile(path("c.qxa"), {}, kScreen, cyrillic);
    EXPECT_EQ(TestDatabase::load(path("c.qxa"), {}, cyrillic).header.subject, subject);
}

// Returns the error's message and, when asked, its kind and text id; "(converted)" means no
// exception was thrown.
QString conversionError(const QString& file, const QString& password, Error::Kind* kind = nullptr,
                        TextId* id = nullptr) {
    try {
        legacy::convertFile(file, password, kScreen);
    } catch (const Error& e) {
        if (kind)
            *kind = e.kind();
        if (id)
            *id = e.textId();
        return e.message();
    }
    return QStringLiteral("(converted)");
}

// The converted file is no longer an LZH container, so a second run fails with NotLzhCompressed
// before it writes anything, and both the file and its backup keep their bytes.
TEST_F(ConvertFile, ConvertingAgainIsRefusedAndChangesNothing) {
    writeFile(path("t.qxa"), testing::oldFile(testing::threeOldQuestions(), QStringLiteral("pw")));
    legacy::convertFile(path("t.qxa"), QStringLiteral("pw"), kScreen);
    const QByteArray converted = readWholeFile(path("t.qxa"));
    const QByteArray backup = readWholeFile(path("t.qxa.bak"));
    TextId id;
    const QString m = conversionError(path("t.qxa"), QStringLiteral("pw"), nullptr, &id);
    EXPECT_EQ(id, ids::converter::NotLzhCompressed);
    EXPECT_TRUE(m.startsWith(QStringLiteral("Not LZH Compressed !"))) << m.toStdString();
    EXPECT_EQ(readWholeFile(path("t.qxa")), converted);
    EXPECT_EQ(readWholeFile(path("t.qxa.bak")), backup);
}

// A backup that is already there is never overwritten, yet the conversion itself still goes ahead.
TEST_F(ConvertFile, AnExistingBackupIsKept) {
    writeFile(path("t.qxa"), testing::oldFile(testing::threeOldQuestions()));
    writeFile(path("t.qxa.bak"), "an older copy");
    const legacy::ConversionReport report = legacy::convertFile(path("t.qxa"), {}, kScreen);
    EXPECT_FALSE(report.backupWritten);
    EXPECT_EQ(readWholeFile(path("t.qxa.bak")), QByteArray("an older copy"));
    EXPECT_EQ(TestDatabase::load(path("t.qxa"), {}).questions.recordCount(), 3);
}

// Damaged old files: the file stays as it was and no backup is made.
TEST_F(ConvertFile, DamagedFilesAreLeftAsTheyAre) {
    // Everything below is damaged at one known place. Header bytes in the LHC container are 0..3
    // for the tag, 4..7 for the size and 8..11 for the CRC.
    const QByteArray data =
        testing::oldData("Damaged", 0, 1, testing::oldQuestionTable(testing::threeOldQuestions()));
    const QByteArray lhc = testing::lhcContainer(data);
    QByteArray badCrc = lhc;
    // Byte 9 lies inside the stored CRC, so decoding succeeds and only the check fails.
    badCrc[9] = char(badCrc[9] ^ 0x40);
    QByteArray sizeBeyond = lhc;
    // Byte 6 is the third byte of the little-endian size, so the size claims 65536 more bytes than
    // the stream holds.
    sizeBeyond[6] = char(sizeBeyond[6] + 1);  // U grows by 65536
    QByteArray sizeShort = lhc;
    {
        // Only the low two bytes of the size are rewritten; the upper bytes are already right for
        // data this small. The decoder then stops one byte early and the CRC of that shorter
        // output fails.
        const uint32_t u = uint32_t(data.size() - 1);
        sizeShort[4] = char(u & 0xFF);
        sizeShort[5] = char((u >> 8) & 0xFF);
    }
    QByteArray badTable = data;
    // Offset 267 is where the table stream starts after the subject, test time and total points.
    badTable[267] = 'X';  // the table stream's signature
    const struct Case {
        const char* name;
        QByteArray file;
        const char* password;
        Error::Kind kind;
        const char* detail;
    } cases[] = {
        {"truncated bit stream", testing::cipherContainer(lhc.left(lhc.size() - 20), {}, 2), "",
         Error::Kind::SizeMismatch, "ends early at offset"},
        {"crc mismatch", testing::cipherContainer(badCrc, {}, 2), "", Error::Kind::Format,
         "CRC Decompression Error !"},
        {"size beyond the stream", testing::cipherContainer(sizeBeyond, {}, 2), "",
         Error::Kind::SizeMismatch, "ends early at offset"},
        {"size one short", testing::cipherContainer(sizeShort, {}, 1), "", Error::Kind::Format,
         "CRC Decompression Error !"},
        {"damaged table", testing::cipherContainer(testing::lhcContainer(badTable), {}, 2), "",
         Error::Kind::Format, "(old question table)"},
        {"wrong password", testing::cipherContainer(lhc, QStringLiteral("right"), 2), "wrong",
         Error::Kind::BadPassword, "password"},
        {"not a database", "just some text that is not a container", "", Error::Kind::Format,
         "not a Quilvex database"},
    };
    // For every case: the expected kind, a message containing the detail, the file's bytes
    // unchanged, and no backup.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("d.qxa");
        writeFile(file, c.file);
        Error::Kind kind{};
        const QString m = conversionError(file, QString::fromLatin1(c.password), &kind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_TRUE(m.contains(QLatin1String(c.detail))) << m.toStdString();
        EXPECT_EQ(readWholeFile(file), c.file);
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bak")));
    }
}

// The folder is made read-only after both files are written. The conversion then decodes fine,
// skips the backup because one exists, and fails on the replace.
TEST_F(ConvertFile, AFileThatCannotBeWrittenKeepsItsBackup) {
    QDir(dir.path()).mkdir(QStringLiteral("ro"));
    const QByteArray old = testing::oldFile(testing::threeOldQuestions());
    writeFile(path("ro/t.qxa"), old);
    writeFile(path("ro/t.qxa.bak"), old);
    QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // If the folder is still writable after removing write permission, the process can ignore
    // permissions and the test cannot fail the write.
    if (QFileInfo(path("ro")).isWritable()) {
        QFile::setPermissions(
            path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "running as root: the folder stays writable";
    }
    Error::Kind kind{};
    conversionError(path("ro/t.qxa"), {}, &kind);
    // Write permission is restored before the checks so that QTemporaryDir can delete the folder.
    QFile::setPermissions(path("ro"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(kind, Error::Kind::Io);
    EXPECT_EQ(readWholeFile(path("ro/t.qxa")), old);
    EXPECT_EQ(readWholeFile(path("ro/t.qxa.bak")), old);
}

}  // namespace
}  // namespace qx
