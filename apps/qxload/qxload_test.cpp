/*
 * Exercises the load tool's parts that need no running test server. It covers nearest-rank latency
 * summaries, an echo server started by the test that answers with whatever reply size a frame asks
 * for, and the end-of-run results check on an in-memory database and on a file with a journal
 * beside it. It also covers command-line parsing. The ResultsCheck cases build records and
 * finished tests with the two helpers below, so a record fits its test when token, question count,
 * points and mark agree, and the cases vary only those.
 */
#include "apps/qxload/echo_server.h"
#include "apps/qxload/latency.h"
#include "apps/qxload/options.h"
#include "apps/qxload/results_check.h"

#include "remote/client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace qx::load {
namespace {

using namespace std::chrono_literals;

TEST(Latency, NearestRankPercentiles) {
    std::vector<int64_t> hundred(100);
    // Values run from 100 down to 1, so summarize has to sort them itself. Nearest rank then gives
    // p50 = 50 and p99 = 99, and 100 samples over 2.0 seconds give 50 per second.
    for (int i = 0; i < 100; ++i) hundred[size_t(i)] = 100 - i;  // unsorted on purpose
    const LatencySummary s = summarize(hundred, 2.0);
    EXPECT_EQ(s.count, 100u);
    EXPECT_EQ(s.p50, 50);
    EXPECT_EQ(s.p99, 99);
    EXPECT_EQ(s.max, 100);
    EXPECT_EQ(s.perSecond(), 50.0);

    // percentile takes input that is already sorted and picks rank ceil(p/100·n). Two values at p
    // = 50 give rank 1, at p = 51 rank 2; three values at 99 give rank 3, and an empty list yields
    // 0.
    const struct {
        std::vector<int64_t> sorted;
        double p;
        int64_t expected;
    } cases[] = {
        {{}, 50, 0},     {{7}, 50, 7},    {{7}, 99, 7},
        {{1, 2}, 50, 1}, {{1, 2}, 51, 2}, {{1, 2, 3}, 99, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(percentile(c.sorted, c.p), c.expected);
    // The argument reads as nanoseconds: 1234567 is 1.234567 ms, printed rounded to three
    // decimals.
    EXPECT_EQ(milliseconds(1234567), QStringLiteral("1.235 ms"));
}

// The yardstick answers every frame with the size asked for, on many connections, and
// whatever the request's own size.
TEST(EchoServer, AnswersTheSizeAskedFor) {
    // Five clients on separate connections each try every size pair, so every connection must
    // answer each size.
    EchoServer echo(2);
    ASSERT_NE(echo.port(), 0);
    std::vector<std::unique_ptr<remote::Client>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<remote::Client>());
        clients.back()->connectTo(QStringLiteral("127.0.0.1"), echo.port(), 5s);
    }
    const struct {
        uint32_t request, reply;
    } sizes[] = {{4, 0}, {4, 1}, {36, 42}, {200, 7}, {5, 3 << 20}};
    for (const auto& size : sizes) {
        for (auto& client : clients) {
            EXPECT_EQ(client->roundTrip(EchoServer::request(size.request, size.reply)).size(),
                      qsizetype(size.reply));
        }
    }
    // request() builds a frame of exactly its first size; asking for 42 bytes back does not change
    // its 36.
    EXPECT_EQ(EchoServer::request(36, 42).size(), 36);
}

// The token goes in the last name. maxPoints 40, rightAnswers 3 and the subject equal the fixed
// values in finished(), so only the three arguments decide whether a record fits.
ResultRecord record(const QString& lastName, int32_t questions, int32_t points, int32_t mark) {
    ResultRecord r;
    r.testDate = QDate(2026, 5, 4);
    r.lastName = lastName;
    r.firstName = QStringLiteral("Lena");
    r.questionsNum = questions;
    r.pointsEarned = points;
    r.maxPoints = 40;
    r.rightAnswers = 3;
    r.mark = mark;
    r.testSubject = QStringLiteral("Load");
    return r;
}

// The client's view of the same test: answersTotal, pointsTotal, answersCorrect and subject pair
// with record()'s questionsNum, maxPoints, rightAnswers and testSubject.
FinishedTest finished(const QString& token, int32_t questions, int32_t points, int32_t mark) {
    FinishedTest t;
    t.token = token;
    t.answersTotal = questions;
    t.pointsEarned = points;
    t.pointsTotal = 40;
    t.answersCorrect = 3;
    t.mark = mark;
    t.subject = QStringLiteral("Load");
    return t;
}

// Token field 0 is the last name, so records named Smith, or carrying a run6 token, are not taken
// as records of run7.
TEST(ResultsCheck, ExactlyOneFittingRecordPerFinishedTest) {
    const CodePage& cp = CodePage::get(1252);
    const QString a = QStringLiteral("load-0001/1/run7"), b = QStringLiteral("load-0002/1/run7");
    const std::vector<FinishedTest> both = {finished(a, 30, 12, 3), finished(b, 30, 20, 4)};
    // In the "figures that differ" case a is off by its question count. b differs in points and
    // mark, so it yields two problems, one per figure, and neither test is matched.
    const struct {
        const char* name;
        std::vector<ResultRecord> records;
        int matched;
        QStringList problems;
    } cases[] = {
        {"all there, among others' records",
         {record(QStringLiteral("Smith"), 30, 1, 1), record(a, 30, 12, 3),
          record(QStringLiteral("load-0001/1/run6"), 30, 5, 2), record(b, 30, 20, 4)},
         2,
         {}},
        {"one missing", {record(a, 30, 12, 3)}, 1, {QStringLiteral("load-0002/1/run7: no record")}},
        {"one twice",
         {record(a, 30, 12, 3), record(b, 30, 20, 4), record(b, 30, 20, 4)},
         1,
         {QStringLiteral("load-0002/1/run7: 2 records instead of one")}},
        {"figures that differ",
         {record(a, 29, 12, 3), record(b, 30, 21, 5)},
         0,
         {QStringLiteral(
              "load-0001/1/run7: QuestionsNum is 29 in the record, 30 as reported to the client"),
          QStringLiteral(
              "load-0002/1/run7: PointsEarned is 21 in the record, 20 as reported to the client"),
          QStringLiteral(
              "load-0002/1/run7: Mark is 5 in the record, 4 as reported to the client")}},
        {"a record of this run that no client saw finish",
         {record(a, 30, 12, 3), record(b, 30, 20, 4),
          record(QStringLiteral("load-0003/1/run7"), 30, 1, 1)},
         2,
         {QStringLiteral("load-0003/1/run7: 1 record(s) of a test the client did not see finish")}},
    };
    // Each case starts from a fresh database; records are written through code page 1252 and read
    // back with the same one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsDatabase db;
        for (const ResultRecord& r : c.records) db.append(r, cp);
        const ResultsCheck check = checkResults(db, both, QStringLiteral("run7"), 0, cp);
        EXPECT_EQ(check.matched, c.matched);
        EXPECT_EQ(check.problems, c.problems);
    }

    ResultsDatabase db;
    ResultRecord inFirstName = record(QStringLiteral("Other"), 30, 12, 3);
    inFirstName.firstName = a;
    db.append(inFirstName, cp);
    // Field 1 is the first name, so a token stored there is found even though the last name is
    // Other. Field -1 means no input field was shown, which gives one problem and no match.
    EXPECT_EQ(checkResults(db, {both.front()}, QStringLiteral("run7"), 1, cp).matched, 1);
    EXPECT_EQ(checkResults(db, {both.front()}, QStringLiteral("run7"), -1, cp).problems,
              QStringList{QStringLiteral(
                  "the Monitor shows no input field, so no record can be told apart")});
}

// An unreadable path comes back as one problem prefixed with the path, not as an exception; a wait
// of 0s allows one attempt.
TEST(ResultsCheck, AFileThatCannotBeReadIsAProblem) {
    const ResultsCheck check =
        checkResultsFile(QStringLiteral("/nonexistent/QXResults.qxr"), QString(),
                         {finished(QStringLiteral("x/1/r"), 1, 1, 1)}, QStringLiteral("r"), 0, 0s);
    ASSERT_EQ(check.problems.size(), 1);
    EXPECT_TRUE(check.problems.front().startsWith(QStringLiteral("/nonexistent/QXResults.qxr: ")));
}

TEST(ResultsCheck, APassCountsOnlyOnceTheMonitorsJournalIsMerged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QXResults.qxr"));
    const QString a = QStringLiteral("load-0001/1/run8");
    ResultsDatabase db;
    // A file holding the one fitting record, with no journal beside it, passes at once.
    db.append(record(a, 30, 12, 3), CodePage::system());
    db.save(path, QString());
    const std::vector<FinishedTest> done = {finished(a, 30, 12, 3)};
    EXPECT_TRUE(checkResultsFile(path, QString(), done, QStringLiteral("run8"), 0, 0s).passed());

    // Results still waiting in the journal could be merged a second time.
    QFile journal(dir.filePath(QStringLiteral(".QXResults.qxr.journal")));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    // The journal is an 8-byte header followed by 100 bytes of entries. Only what lies past the
    // header counts, so 100 bytes are reported, and with 0s there is no second look.
    journal.write(QByteArray("QXRJ\x01\0\0\0", 8) + QByteArray(100, 'e'));
    journal.close();
    const ResultsCheck waiting =
        checkResultsFile(path, QString(), done, QStringLiteral("run8"), 0, 0s);
    ASSERT_EQ(waiting.problems.size(), 1);
    EXPECT_TRUE(waiting.problems.front().contains(QStringLiteral("still holds 100 bytes")))
        << waiting.problems.front().toStdString();
}

TEST(Options, TheResultsPasswordNeedNotBeAnArgument) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the first line of the file is taken as the password.
    f.write("from the file\nsecond line\n");
    f.close();
    QString error, help;
    const auto parsed = [&](const QString& line) {
        return parseOptions(line.split(QLatin1Char(' ')), &error, &help);
    };
    const auto fromFile = parsed(QStringLiteral("qxload --results-password-file ") + file);
    ASSERT_TRUE(fromFile) << error.toStdString();
    EXPECT_EQ(fromFile->resultsPassword, QStringLiteral("from the file"));

    // The variable is set only around the two parses that need it and unset before any assertion
    // can return early, so later parses see no environment password.
    qputenv("QUILVEX_PASSWORD", "from the environment");
    const auto fromEnvironment = parsed(QStringLiteral("qxload"));
    const auto argumentFirst = parsed(QStringLiteral("qxload --results-password pw"));
    qunsetenv("QUILVEX_PASSWORD");
    ASSERT_TRUE(fromEnvironment && argumentFirst);
    EXPECT_EQ(fromEnvironment->resultsPassword, QStringLiteral("from the environment"));
    EXPECT_EQ(argumentFirst->resultsPassword, QStringLiteral("pw"));

    // A password given both as an argument and as a file is refused, and /dev/zero exists but is
    // not a regular file.
    EXPECT_FALSE(
        parsed(QStringLiteral("qxload --results-password pw --results-password-file ") + file));
    EXPECT_TRUE(error.contains(QStringLiteral("one way only"))) << error.toStdString();
    EXPECT_FALSE(parsed(QStringLiteral("qxload --results-password-file /dev/zero")));
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
}

TEST(Options, DefaultsAndRefusals) {
    QString error, help;
    const std::optional<LoadOptions> defaults =
        parseOptions({QStringLiteral("qxload")}, &error, &help);
    ASSERT_TRUE(defaults) << error.toStdString();
    EXPECT_EQ(defaults->station.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(defaults->station.port, 211);
    EXPECT_EQ(defaults->clients, 10);
    EXPECT_EQ(defaults->station.tests, 1);
    // Without a run id on the command line, one of 8 characters is made up.
    EXPECT_EQ(defaults->station.runId.size(), 8);
    EXPECT_TRUE(defaults->baseline);

    const std::optional<LoadOptions> set = parseOptions(
        QStringLiteral(
            "qxload --host h --port 2110 --clients 500 --tests 3 --questions-check --threads 4 "
            "--results r.qxr --results-password pw --seed 9 --no-baseline")
            .split(QLatin1Char(' ')),
        &error, &help);
    ASSERT_TRUE(set) << error.toStdString();
    EXPECT_EQ(set->station.port, 2110);
    EXPECT_EQ(set->clients, 500);
    EXPECT_EQ(set->station.tests, 3);
    EXPECT_TRUE(set->station.questionsCheck);
    EXPECT_EQ(set->threads, 4);
    EXPECT_EQ(set->resultsPath, QStringLiteral("r.qxr"));
    EXPECT_EQ(set->resultsPassword, QStringLiteral("pw"));
    EXPECT_EQ(set->station.seed, 9u);
    EXPECT_FALSE(set->baseline);
    // Burst mode stays off unless asked for.
    EXPECT_FALSE(set->burst);

    const std::optional<LoadOptions> burst = parseOptions(
        QStringLiteral("qxload --burst --think 1500 --clients 2000").split(QLatin1Char(' ')),
        &error, &help);
    ASSERT_TRUE(burst) << error.toStdString();
    EXPECT_TRUE(burst->burst);
    // The workstations take this count as milliseconds of think time.
    EXPECT_EQ(burst->station.think.count(), 1500);

    const struct {
        const char* arguments;
        const char* error;
    } bad[] = {
        {"qxload --port 0", "--port wants a whole number from 1 to 65535, not \"0\""},
        {"qxload --port 70000", "--port wants a whole number from 1 to 65535, not \"70000\""},
        {"qxload --clients many", "--clients wants a whole number from 1 to 100000, not \"many\""},
        {"qxload --tests 0", "--tests wants a whole number from 1 to 100000, not \"0\""},
        {"qxload --prefix a/b", "--prefix must be a non-empty name without \"/\""},
        {"qxload extra", "Unexpected argument: extra"},
        {"qxload --colour", "Unknown option 'colour'."},
        {"qxload --think 100", "--think needs --burst"},
        {"qxload --burst --threads 4",
         "--burst gives every workstation a thread; leave out --threads"},
        {"qxload --burst --think -1", "--think wants a whole number from 0 to 600000, not \"-1\""},
    };
    // Each refusal yields no options and exactly the message listed; error is overwritten by every
    // parse.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.arguments);
        EXPECT_FALSE(
            parseOptions(QString::fromLatin1(c.arguments).split(QLatin1Char(' ')), &error, &help));
        EXPECT_EQ(error, QLatin1String(c.error));
    }
    // --help yields no options and no error either, so a caller tells it from a refusal by the
    // empty error and prints help instead.
    EXPECT_FALSE(parseOptions({QStringLiteral("qxload"), QStringLiteral("--help")}, &error, &help));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(help.contains(QStringLiteral("--questions-check")));
}

}  // namespace
}  // namespace qx::load
