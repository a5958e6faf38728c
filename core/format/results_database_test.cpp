/*
 * Tests the results database. It checks the exact field lists and encode/decode round trips,
 * including the answer log nested as its own table stream in the blob field. It checks appends
 * from several processes at once and appends that give the wrong password. It checks that splicing
 * a record onto a file gives the same table as loading the whole file, appending and saving it
 * again. Helpers build sample records, raw files around a hand-made table stream, and a table
 * whose fields are renamed, marked and extended. The damage cases require an append to fail with
 * the loader's own message and to leave the file's bytes as they were.
 */
#include "core/format/results_database.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/table_stream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace qx {
namespace {

// Every encode, decode and append here uses this one code page, so the non-ASCII letters and
// dashes in the sample texts must pass through it both ways.
const CodePage& cp() {
    return CodePage::get(1252);
}

// Records differ only by last name and by how many answer rows they carry; answer i gets values
// derived from i, e.g. i = 2 gives 4, 2, 30/86400 for the Time field, and 98, so every row is
// distinct and a misplaced row shows.
ResultRecord sampleResult(const QString& last, int answers) {
    ResultRecord r;
    r.testDate = QDate(2026, 12, 16);
    r.lastName = last;
    r.firstName = QStringLiteral("Zoë");
    r.middleName = QString();
    r.teacher = QStringLiteral("M. Dupont");
    r.maxPoints = 10;
    r.pointsEarned = 7;
    r.questionsNum = 4;
    r.rightAnswers = 3;
    r.mark = 4;
    r.testSubject = QStringLiteral("Geography");
    // With answers == 0 the loop never runs and the record carries an empty answer log, which the
    // round trip must keep empty rather than invent rows.
    for (int i = 1; i <= answers; ++i) {
        r.answers.push_back({i * 2, i, i * 15.0 / 86400, QStringLiteral("1\u20143,2\u201411"),
                             100 - i, 3, QStringLiteral("Rivers")});
    }
    return r;
}

// Pins the layout by position: 18 result fields with the blob last at index 17, 7 answer fields
// with the Time at index 2.
TEST(ResultsDatabase, DefinitionsAreExact) {
    const auto& f = ResultsDatabase::resultFields();
    ASSERT_EQ(f.size(), 18u);
    EXPECT_EQ(f[0].name, QStringLiteral("TestDate"));
    EXPECT_EQ(f[0].type, FieldType::Date);
    EXPECT_EQ(f[4].name, QStringLiteral("Address"));
    EXPECT_EQ(f[4].size, 512);
    EXPECT_EQ(f[16].size, 256);
    EXPECT_EQ(f[17].type, FieldType::Blob);
    const auto& a = ResultsDatabase::answerFields();
    ASSERT_EQ(a.size(), 7u);
    EXPECT_EQ(a[2].type, FieldType::Time);
    EXPECT_EQ(a[3].size, 1024);
    EXPECT_EQ(a[6].name, QStringLiteral("AnswerSubtest"));
}

// Three records cover a normal answer log, an empty one, and a last name longer than its 256-byte
// field.
TEST(ResultsDatabase, RecordsAndAnswerLogsRoundTrip) {
    ResultsDatabase db;
    db.append(sampleResult(QStringLiteral("Durand"), 3), cp());
    db.append(sampleResult(QStringLiteral("Nobody"), 0), cp());  // time ran out before any answer
    ResultRecord longName = sampleResult(QString(300, QLatin1Char('L')), 1);
    db.append(longName, cp());
    // The same string and code page go to encode and to decode, so the table comes back unchanged
    // apart from the cut last name.
    const ResultsDatabase back =
        ResultsDatabase::decode(db.encode(QStringLiteral("r"), cp()), QStringLiteral("r"), cp());
    ASSERT_EQ(back.results.recordCount(), 3);
    const ResultRecord first = back.record(0, cp());
    const ResultRecord expected = sampleResult(QStringLiteral("Durand"), 3);
    EXPECT_EQ(first.testDate, expected.testDate);
    EXPECT_EQ(first.firstName, expected.firstName);
    EXPECT_EQ(first.teacher, expected.teacher);
    EXPECT_FALSE(first.address);  // not filled: stays null
    EXPECT_EQ(first.answers, expected.answers);
    EXPECT_TRUE(back.record(1, cp()).answers.empty());
    EXPECT_EQ(back.record(2, cp()).lastName.size(), 256);  // cut to the field size
    // The answer log is a table stream of its own inside the blob.
    const QByteArray blob = back.results.value(0, 17).toBytes();
    EXPECT_EQ(blob.left(4), QByteArray("TPF0"));
    EXPECT_EQ(readTableStream(blob, cp()).recordCount(), 3);
}

// Even with no records, encode must write the full field list, and decode must give it back equal
// to resultFields().
TEST(ResultsDatabase, EmptyDatabaseIsValid) {
    const ResultsDatabase back =
        ResultsDatabase::decode(ResultsDatabase().encode(QString(), cp()), QString(), cp());
    EXPECT_EQ(back.results.recordCount(), 0);
    EXPECT_EQ(back.results.fields(), ResultsDatabase::resultFields());
}

// Four child processes each append five records to one file; a final count of 20 shows no append
// overwrote another's.
TEST(ResultsDatabase, ConcurrentAppendsAreAllKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QXResults.qxr"));
    constexpr int kWriters = 4, kEach = 5;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        // This check runs in the parent when fork fails; in the child the branch below returns the
        // result through the exit code instead.
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            try {
                for (int i = 0; i < kEach; ++i) {
                    ResultsDatabase::appendToFile(
                        path, QStringLiteral("pw"),
                        sampleResult(QStringLiteral("W%1-%2").arg(w).arg(i), 2), cp());
                }
            } catch (...) {
                code = 1;
            }
            // _exit leaves the child without running the test framework's exit handlers, and a
            // failure shows up only as exit code 1.
            _exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Each child must have exited normally with 0, meaning none of its five appends threw.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const ResultsDatabase db = ResultsDatabase::load(path, QStringLiteral("pw"), cp());
    EXPECT_EQ(db.results.recordCount(), kWriters * kEach);
}

// A second append with another password must throw BadPassword and leave the single record written
// under the first one.
TEST(ResultsDatabase, AppendToAFileWithAnotherPasswordChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.qxr"));
    ResultsDatabase::appendToFile(path, QStringLiteral("a"), sampleResult(QStringLiteral("One"), 1),
                                  cp());
    try {
        ResultsDatabase::appendToFile(path, QStringLiteral("b"),
                                      sampleResult(QStringLiteral("Two"), 1), cp());
        // Reached only when the append did not throw.
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::BadPassword);
    }
    EXPECT_EQ(ResultsDatabase::load(path, QStringLiteral("a"), cp()).results.recordCount(), 1);
}

// What appending did before records were spliced: every record read, one added, the
// whole table written again.
void appendByRewrite(const QString& path, const QString& keyword, const ResultRecord& r) {
    // Reference for the splicing append: it loads every record, or starts empty when there is no
    // file, appends one and saves the whole table.
    ResultsDatabase db =
        QFileInfo::exists(path) ? ResultsDatabase::load(path, keyword, cp()) : ResultsDatabase();
    db.append(r, cp());
    db.save(path, keyword, cp());
}

// An empty array when the file cannot be opened, which can never equal a non-empty expected file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Overwrites the file with exactly these bytes, so tests can plant files the writers would never
// produce.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A results file holding `stream` as its table stream, as it stands.
QByteArray fileWithStream(const QByteArray& stream, const QString& keyword,
                          std::optional<ContainerName> name = std::nullopt) {
    // Nothing here parses or re-encodes `stream`, so a hand-damaged stream reaches the file as it
    // is.
    PayloadWriter writer(keyword, name);
    return writer.finishWithTableStream(stream.constData(), stream.size());
}

// The stored results as the Report saves them: its own display names, TestData
// read-only, and a field of its own the programs do not know.
ResultsDatabase reportStyle(int records) {
    // The insert comes after the two changes, so it shifts the blob from index 17 to 18, and every
    // field from index 5 on moves by one.
    std::vector<FieldDef> fields = ResultsDatabase::resultFields();
    fields[1].displayName = QStringLiteral("Last Name");
    fields[17].readOnly = true;
    fields.insert(fields.begin() + 5, FieldDef::make(QStringLiteral("Room"), FieldType::String, 8));
    ResultsDatabase db;
    db.results = Table(fields);
    for (int i = 0; i < records; ++i)
        db.append(sampleResult(QStringLiteral("R%1").arg(i), i % 3), cp());
    return db;
}

// For each case, two copies of the same start file take the same two additions, one by splicing
// and one by full rewrite, and must end with equal tables and container names.
TEST(ResultsDatabase, AppendingEqualsTheWholeRewrite) {
    struct Case {
        const char* name;
        int records;
        bool reportFields;
        std::optional<ContainerName> containerName;
    };
    const Case cases[] = {
        {"empty", 0, false, std::nullopt},
        {"one record", 1, false, std::nullopt},
        {"many records", 60, false, std::nullopt},
        {"Report's fields", 5, true, std::nullopt},
        {"named container", 3, false, ContainerName{QByteArray("Room 12"), 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString spliced = dir.filePath(QStringLiteral("a.qxr"));
        const QString rewritten = dir.filePath(QStringLiteral("b.qxr"));
        // Only the Report-style case builds its own table; the other cases start from the default
        // field list and add records here.
        ResultsDatabase start = c.reportFields ? reportStyle(c.records) : ResultsDatabase();
        if (!c.reportFields) {
            for (int i = 0; i < c.records; ++i)
                start.append(sampleResult(QStringLiteral("N%1").arg(i), i % 4), cp());
        }
        // Set before saving, so the named case writes a name block that both appends must carry
        // over.
        start.containerName = c.containerName;
        start.save(spliced, QStringLiteral("k"), cp());
        start.save(rewritten, QStringLiteral("k"), cp());

        // Two rounds show that a file already spliced once can be spliced again.
        for (int round = 0; round < 2; ++round) {
            const ResultRecord added =
                sampleResult(QStringLiteral("Added%1").arg(round), round + 2);
            ResultsDatabase::appendToFile(spliced, QStringLiteral("k"), added, cp());
            appendByRewrite(rewritten, QStringLiteral("k"), added);
        }
        const ResultsDatabase a = ResultsDatabase::load(spliced, QStringLiteral("k"), cp());
        const ResultsDatabase b = ResultsDatabase::load(rewritten, QStringLiteral("k"), cp());
        ASSERT_EQ(a.results.recordCount(), c.records + 2);
        EXPECT_EQ(a.results, b.results);
        EXPECT_EQ(a.containerName, b.containerName);
        // The last record is round 1's, with round + 2 = 3 answers.
        EXPECT_EQ(a.record(c.records + 1, cp()), sampleResult(QStringLiteral("Added1"), 3));
    }
}

// appendUnderLock returns the record count before it adds, and passes the same value to the
// callback: 0 for the first call, 1 for the second, which then adds two records for a total of 3.
TEST(ResultsDatabase, AppendingManyAtOnceTellsTheCountBefore) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.qxr"));
    const ResultRecord one = sampleResult(QStringLiteral("One"), 1);
    const ResultRecord two = sampleResult(QStringLiteral("Two"), 0);
    std::vector<qsizetype> told;
    const auto note = [&told](qsizetype before) { told.push_back(before); };
    // The test takes the file lock itself, since appendUnderLock expects the caller to hold it.
    FileLock lock(path);
    EXPECT_EQ(ResultsDatabase::appendUnderLock(path, QString(), {&one}, cp(), note), 0);
    EXPECT_EQ(ResultsDatabase::appendUnderLock(path, QString(), {&one, &two}, cp(), note), 1);
    EXPECT_EQ(told, (std::vector<qsizetype>{0, 1}));
    const ResultsDatabase db = ResultsDatabase::load(path, QString(), cp());
    ASSERT_EQ(db.results.recordCount(), 3);
    EXPECT_EQ(db.record(2, cp()), two);
}

TEST(ResultsDatabase, AppendingToAnOlderStreamRewritesItWhole) {
    // Version 200: records are plain runs of values, so they are read and written anew.
    QByteArray stream = tableStreamBytes(Table(ResultsDatabase::resultFields()), cp());
    // Pins the bytes the current writer puts at offset 4, so the replace below alters only them.
    ASSERT_EQ(stream.mid(4, 3), QByteArray("\x03\xE6\x00", 3));
    stream.replace(4, 3, QByteArray("\x03\xC8\x00", 3));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.qxr"));
    putFile(path, fileWithStream(stream, QString()));
    const ResultRecord r = sampleResult(QStringLiteral("Late"), 2);
    ResultsDatabase::appendToFile(path, QString(), r, cp());
    const ResultsDatabase db = ResultsDatabase::load(path, QString(), cp());
    ASSERT_EQ(db.results.recordCount(), 1);
    EXPECT_EQ(db.record(0, cp()), r);
}

// Each case damages a valid file in a different layer; load and append must both refuse it with
// the same kind and message, and the file must stay byte for byte as it was.
TEST(ResultsDatabase, AppendingToADamagedFileKeepsItAndSaysWhy) {
    ResultsDatabase db;
    db.append(sampleResult(QStringLiteral("Durand"), 2), cp());
    db.append(sampleResult(QStringLiteral("Martin"), 1), cp());
    const QByteArray stream = tableStreamBytes(db.results, cp());
    const qsizetype name = stream.indexOf(QByteArray("\x06\x06Martin"));
    ASSERT_GT(name, 0);
    QByteArray badTag = stream;
    // The found run starts at the byte the case name calls the record's tag, and that byte is
    // changed to 7.
    badTag[name] = 7;
    QByteArray badUtf8 = stream;
    // The first TPF0 after the name starts that record's answer log, and the changed byte lies
    // inside it.
    badUtf8[stream.indexOf(QByteArray("TPF0"), name) + 6] = 0x41;  // C3 41 in a TestData blob
    QByteArray openRecord = stream;
    // The stream keeps its records but loses its closing bytes, so the reader runs off the end.
    openRecord.chop(2);  // the last record's end and the list's end
    const QByteArray whole = fileWithStream(stream, QStringLiteral("k"));

    struct Case {
        const char* name;
        QByteArray file;
        Error::Kind kind;
    };
    const Case cases[] = {
        {"wrong tag in a record", fileWithStream(badTag, QStringLiteral("k")), Error::Kind::Format},
        {"malformed UTF-8 in a blob", fileWithStream(badUtf8, QStringLiteral("k")),
         Error::Kind::Format},
        {"records list cut short", fileWithStream(openRecord, QStringLiteral("k")),
         Error::Kind::Format},
        {"file cut short", whole.left(whole.size() - 8), Error::Kind::Format},
        {"not a database", QByteArray("PK\x03\x04 something else"), Error::Kind::Format},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.qxr"));
        putFile(path, c.file);
        QString readerSays;
        try {
            ResultsDatabase::load(path, QStringLiteral("k"), cp());
            FAIL() << "the reader took it";
        } catch (const Error& e) {
            readerSays = e.message();
        }
        try {
            ResultsDatabase::appendToFile(path, QStringLiteral("k"),
                                          sampleResult(QStringLiteral("New"), 1), cp());
            FAIL() << "appended";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.message(), readerSays);
        }
        // A failed append must not have written anything, even partly.
        EXPECT_EQ(fileBytes(path), c.file);
    }
}

}  // namespace
}  // namespace qx
