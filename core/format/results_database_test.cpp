#include "core/format/results_database.h"

#include "core/base/error.h"
#include "core/format/table_stream.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace qx {
namespace {

const CodePage& cp() {
    return CodePage::get(1252);
}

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
    for (int i = 1; i <= answers; ++i) {
        r.answers.push_back({i * 2, i, i * 15.0 / 86400, QStringLiteral("1\u20143,2\u201411"),
                             100 - i, 3, QStringLiteral("Rivers")});
    }
    return r;
}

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

TEST(ResultsDatabase, RecordsAndAnswerLogsRoundTrip) {
    ResultsDatabase db;
    db.append(sampleResult(QStringLiteral("Durand"), 3), cp());
    db.append(sampleResult(QStringLiteral("Nobody"), 0), cp());  // time ran out before any answer
    ResultRecord longName = sampleResult(QString(300, QLatin1Char('L')), 1);
    db.append(longName, cp());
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

TEST(ResultsDatabase, EmptyDatabaseIsValid) {
    const ResultsDatabase back =
        ResultsDatabase::decode(ResultsDatabase().encode(QString(), cp()), QString(), cp());
    EXPECT_EQ(back.results.recordCount(), 0);
    EXPECT_EQ(back.results.fields(), ResultsDatabase::resultFields());
}

TEST(ResultsDatabase, ConcurrentAppendsAreAllKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QXResults.qxr"));
    constexpr int kWriters = 4, kEach = 5;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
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
            _exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const ResultsDatabase db = ResultsDatabase::load(path, QStringLiteral("pw"), cp());
    EXPECT_EQ(db.results.recordCount(), kWriters * kEach);
}

TEST(ResultsDatabase, AppendToAFileWithAnotherPasswordChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.qxr"));
    ResultsDatabase::appendToFile(path, QStringLiteral("a"), sampleResult(QStringLiteral("One"), 1),
                                  cp());
    try {
        ResultsDatabase::appendToFile(path, QStringLiteral("b"),
                                      sampleResult(QStringLiteral("Two"), 1), cp());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::BadPassword);
    }
    EXPECT_EQ(ResultsDatabase::load(path, QStringLiteral("a"), cp()).results.recordCount(), 1);
}

}  // namespace
}  // namespace qx
