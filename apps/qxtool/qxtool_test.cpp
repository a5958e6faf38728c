// End-to-end tests of the qxtool program: they run the built executable as scripts do
// and look at its exit status, its output and the files it writes.

#include "core/format/results_database.h"
#include "core/format/table_stream.h"
#include "core/format/test_database.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>

namespace {

// Fields of one qxtool run. `status` stays -1 unless the process ended normally. `out` is kept as
// raw bytes so that tests can compare exported JSON and escaped control bytes exactly. `err` is
// decoded from UTF-8 for message searches.
struct Outcome {
    int status = -1;
    QByteArray out;
    QString err;
};

// `inChild` runs in the started process before qxtool does (to limit it).
Outcome qxtool(const QStringList& args, const std::function<void()>& inChild = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Fixes the child's locale, so its system code page and its decoding of arguments do not
    // depend on the machine that runs the tests.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // code page 1252
    p.setProcessEnvironment(env);
    // Qt runs the modifier in the child after the fork and before qxtool starts, so a resource
    // limit set there binds only qxtool and never the test process.
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(QStringLiteral(QXTOOL_PATH), args);
    // On a timeout the expectation fails but the run goes on, and the status then falls to -1
    // through the check below.
    EXPECT_TRUE(p.waitForFinished(60000)) << "qxtool " << args.join(u' ').toStdString();
    Outcome r;
    // A crash or a kill by a signal gives -1, which matches no expected exit status, not even 0.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// On a parse failure the failure is recorded and an empty object is returned, so later lookups
// yield undefined values and fail their own checks instead of crashing the test.
QJsonObject parseObject(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// Each of the 256 byte values appears once, in order, so a blob that comes back equal proves no
// byte was changed by a text encoding on the way.
QByteArray allByteValues() {
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    return b;
}

// 1/3 rounded to the 64-bit mantissa of an x87 float: no double holds it.
const char kOneThirdX87[] = "x87:abaaaaaaaaaaaaaafd3f";
// Rich text with non-ASCII letters and CR LF line ends; the export must give it back unchanged.
const QString kRtf =
    QStringLiteral("{\\rtf1\\ansi\\deff0\\pard\\f0\\fs24 Is it \u00e9t\u00e9?\\par\r\n}\r\n");

// Two question records and a header. The first record fills the values plain JSON cannot carry
// (rich text, raw bytes, an x87 time) and sets a status. The second uses the "hh:mm:ss" time form
// and leaves its status at the default.
QByteArray probeTestJson() {
    QJsonObject first{
        {QStringLiteral("F0"), kRtf},
        {QStringLiteral("F1"),
         QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(allByteValues().toBase64())}}},
        {QStringLiteral("QTime"), QString::fromLatin1(kOneThirdX87)},
        {QStringLiteral("Points"), 3},
        {QStringLiteral("ACount"), 1 | 2 << 16},
        {QStringLiteral("QType"), 3},
        {QStringLiteral("F1Set"), 1},
        {QStringLiteral("F2Set"), 11},
        {QStringLiteral("F0Type"), true},
    };
    // Its 2 points plus the first record's 3 give the header total of 5 checked at the end of the
    // first test.
    QJsonObject second{{QStringLiteral("QTime"), QStringLiteral("00:01:30")},
                       {QStringLiteral("Points"), 2}};
    // The header's only subtest counts 2 questions, matching the two records.
    QJsonObject root{
        {QStringLiteral("format"), QStringLiteral("quilvex-test")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("codePage"), 1252},
        {QStringLiteral("header"),
         QJsonObject{{QStringLiteral("subject"), QStringLiteral("Probe \u2013 \u00dcmlaut")},
                     {QStringLiteral("testTime"), QStringLiteral("00:10:00")},
                     {QStringLiteral("subtests"),
                      QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Part A")},
                                             {QStringLiteral("count"), 2}}}}}},
        {QStringLiteral("records"),
         QJsonArray{QJsonObject{{QStringLiteral("status"), 2}, {QStringLiteral("values"), first}},
                    QJsonObject{{QStringLiteral("values"), second}}}},
    };
    return QJsonDocument(root).toJson();
}

// Each test gets its own temporary directory; every file a test writes or has qxtool write lies
// inside it and is removed with it.
class QxtoolTest : public ::testing::Test {
protected:
    // Stops the test at once if no temporary directory could be made, since every path below
    // depends on it.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& name) const { return dir_.filePath(name); }
    // Returns the full path so it can be passed straight to qxtool. A failed open is recorded, but
    // the path is still returned.
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Imports `json` into `name` and fails the test when that does not work.
    QString import(const QString& name, const QByteArray& json, const QStringList& extra = {}) {
        // Extra arguments, such as a password, follow the two positional ones.
        const Outcome r =
            qxtool(QStringList{QStringLiteral("import-json"),
                               write(name + QStringLiteral(".json"), json), path(name)} +
                   extra);
        // EXPECT rather than ASSERT, since the helper returns a value; the path is returned even
        // after a failed import, and later checks fail with their own messages.
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return path(name);
    }

    QTemporaryDir dir_;
};

// Test to JSON, JSON to test, test to JSON again. The two JSON texts and the two stored tables
// must be identical.
TEST_F(QxtoolTest, ExportImportExportIsExact) {
    const QString a = import(QStringLiteral("a.qxa"), probeTestJson());
    const Outcome first = qxtool({QStringLiteral("export-json"), a});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();

    // The exported form keeps what no plain JSON value could.
    const QJsonObject values = parseObject(first.out)[QStringLiteral("records")]
                                   .toArray()[0]
                                   .toObject()[QStringLiteral("values")]
                                   .toObject();
    EXPECT_EQ(values[QStringLiteral("F0")].toString(), kRtf);
    EXPECT_EQ(QByteArray::fromBase64(values[QStringLiteral("F1")]
                                         .toObject()[QStringLiteral("base64")]
                                         .toString()
                                         .toLatin1()),
              allByteValues());
    // The x87 time comes back as the same tagged text; it was not rounded through a double.
    EXPECT_EQ(values[QStringLiteral("QTime")].toString(), QLatin1String(kOneThirdX87));

    // The first export serves as the input of the second import.
    const QString b = import(QStringLiteral("b.qxa"), first.out);
    const Outcome second = qxtool({QStringLiteral("export-json"), b});
    ASSERT_EQ(second.status, 0) << second.err.toStdString();
    // Byte equality: nothing in the JSON drifts over a round trip, not key order, number form or
    // escapes.
    EXPECT_EQ(first.out, second.out);

    // The same record bytes: the stored table streams are identical, and they hold
    // the values the JSON asked for.
    const auto& cp = qx::CodePage::get(1252);
    // Both files were imported without --password, so they are loaded with an empty one.
    const qx::TestDatabase da = qx::TestDatabase::loadAsStored(a, QString(), cp);
    const qx::TestDatabase db = qx::TestDatabase::loadAsStored(b, QString(), cp);
    // Comparing the serialized table streams byte for byte is stronger than comparing values,
    // because it also covers encodings and field flags.
    EXPECT_EQ(qx::tableStreamBytes(da.questions, cp), qx::tableStreamBytes(db.questions, cp));
    EXPECT_EQ(da.header, db.header);
    // Exact equality with 1/3 in long double proves that the full 64-bit mantissa was stored.
    EXPECT_EQ(da.questions.value(0, qx::qfield::kQTime).toReal(), 1.0L / 3);
    EXPECT_EQ(da.questions.value(0, qx::qfield::container(1)).toBytes(), allByteValues());
    // "00:01:30" is 90 seconds, stored as a fraction of a day: 90 / 86400. It is computed in
    // double and then widened, matching how the importer rounds a text time.
    EXPECT_EQ(da.questions.value(1, qx::qfield::kQTime).toReal(), (long double)(90.0 / 86400));
    // Points 3 + 2 from the two records.
    EXPECT_EQ(da.header.totalPoints, 5);
    // "00:10:00" is 10 minutes out of the 1440 in a day.
    EXPECT_EQ(da.header.testTime, 10.0 / 1440);
}

TEST_F(QxtoolTest, ResultsWithAnswerLog) {
    const QByteArray json = R"({"format": "quilvex-results", "codePage": 1252, "records": [
        {"status": 2, "values": {"TestDate": "2024-05-13", "LastName": "Smith", "FirstName": "Anna",
         "MaxPoints": 6, "PointsEarned": 4, "QuestionsNum": 2, "RightAnswers": 1, "Mark": 3,
         "TestSubject": "Demo", "TestData": {"answers": [
           {"AnswerRealNo": 2, "AnswerLocalNo": 1, "AnswerTime": "00:00:12", "Answer": "1+3",
            "AnswerCorrectness": 100, "AnswerType": 1, "AnswerSubtest": "Part A"},
           {"AnswerRealNo": 1, "AnswerLocalNo": 2, "AnswerTime": "00:01:05",
            "Answer": "1\u20142,2\u20141", "AnswerCorrectness": 50, "AnswerType": 3,
            "AnswerSubtest": "Part B"}]}}}]})";
    // The results database is written encrypted, so every command below must pass the same
    // password.
    const QString file =
        import(QStringLiteral("r.qxr"), json, {QStringLiteral("--password"), QStringLiteral("pw")});

    const Outcome listing = qxtool(
        {QStringLiteral("results"), file, QStringLiteral("--password"), QStringLiteral("pw")});
    ASSERT_EQ(listing.status, 0) << listing.err.toStdString();
    const QString text = QString::fromUtf8(listing.out);
    // Date, name as "last, first", earned "of" maximum points, the mark label and the subject all
    // appear in the listing.
    for (const char* expected : {"2024-05-13", "Smith, Anna", "4 of 6", "Mark:", "Demo"}) {
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n"
                                                            << text.toStdString();
    }
    // An answer row shows the local number before the real one, then the time, the answer, the
    // correctness with "%" and the subtest. The columns are padded with spaces of any width.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("1 +2 +00:00:12 +1\\+3 +100 % +Part A"))))
        << text.toStdString();
    // The em dashes in the answer survive into the UTF-8 listing.
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("2 +1 +00:01:05 +1\u20142,2\u20141 +50 % +Part B"))))
        << text.toStdString();

    // The raw dump shows stored fields by index, not the listing's layout.
    const Outcome dump = qxtool({QStringLiteral("dump"), file, QStringLiteral("--json"),
                                 QStringLiteral("--password"), QStringLiteral("pw")});
    ASSERT_EQ(dump.status, 0) << dump.err.toStdString();
    const QJsonObject root = parseObject(dump.out);
    EXPECT_EQ(root[QStringLiteral("kind")].toString(), QLatin1String("results"));
    // A results database has no header block, unlike a test database.
    EXPECT_FALSE(root.contains(QLatin1String("header")));
    EXPECT_EQ(root[QStringLiteral("tableVersion")].toInt(), 230);
    // All 18 stored fields are listed, including those the JSON left out.
    EXPECT_EQ(root[QStringLiteral("fields")].toArray().size(), 18);
    const QJsonArray values =
        root[QStringLiteral("records")].toArray()[0].toObject()[QStringLiteral("values")].toArray();
    ASSERT_EQ(values.size(), 18);
    // Dates are stored as days since 1899-12-30; 2024-05-13 is day 45425.
    EXPECT_EQ(values[0].toInteger(), QDate(1899, 12, 30).daysTo(QDate(2024, 5, 13)));
    EXPECT_TRUE(values[4].isNull());  // Address, not given
    // Field 12 holds 4, the only value of 4 in the JSON: the earned points.
    EXPECT_EQ(values[12].toInt(), 4);

    // Field 17 is the answer log. The dump shows it as an object with its size, a SHA-256 of its
    // bytes and the answers decoded as a table of their own.
    const QJsonObject testData = values[17].toObject();
    // Reads the log's raw bytes through the library, to check the dump's size and hash against
    // them.
    const QByteArray log =
        qx::ResultsDatabase::load(file, QStringLiteral("pw"), qx::CodePage::get(1252))
            .results.value(0, 17)
            .toBytes();
    EXPECT_EQ(testData[QStringLiteral("size")].toInteger(), log.size());
    EXPECT_EQ(
        testData[QStringLiteral("sha256")].toString(),
        QString::fromLatin1(QCryptographicHash::hash(log, QCryptographicHash::Sha256).toHex()));
    const QJsonObject answers = testData[QStringLiteral("answers")].toObject();
    EXPECT_EQ(answers[QStringLiteral("fields")]
                  .toArray()[3]
                  .toObject()[QStringLiteral("name")]
                  .toString(),
              QLatin1String("Answer"));
    const QJsonArray second = answers[QStringLiteral("records")]
                                  .toArray()[1]
                                  .toObject()[QStringLiteral("values")]
                                  .toArray();
    // The second answer in field order: real number 1, local number 2, 65 seconds as a fraction of
    // a day, the answer text, correctness 50, type 3, subtest.
    const QJsonArray expected{
        1, 2, 65.0 / 86400, QStringLiteral("1\u20142,2\u20141"), 50, 3, QStringLiteral("Part B")};
    EXPECT_EQ(second, expected);
}

TEST_F(QxtoolTest, OutOfMemoryIsNeitherDamageNorAWrongPassword) {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the child could not start within a 1 GiB address space.
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
    // A database far larger than the address space qxtool may take: a sparse file with
    // a good header, costing no disk.
    const QString big = write(QStringLiteral("big.qxa"), QByteArray("QXA\x02", 4));
    {
        QFile f(big);
        // 1.5 GiB: within what a database may be, beyond what qxtool may take here.
        ASSERT_TRUE(f.resize(qint64(3) << 29));
    }
    // Caps the child at 1 GiB of address space, below the 1.5 GiB file, so reading the file must
    // run out of memory.
    const auto limited = [] {
        // The soft and hard limits are equal, so qxtool cannot raise its own limit.
        const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
        setrlimit(RLIMIT_AS, &limit);
    };
    const QString pw = QStringLiteral("--password");
    // One command without a password and one with a password, so the memory error is seen before
    // and after any key check.
    for (const QStringList& args :
         {QStringList{QStringLiteral("info"), big},
          QStringList{QStringLiteral("dump"), big, QStringLiteral("--json"), pw,
                      QStringLiteral("x")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Outcome r = qxtool(args, limited);
        // Running out of memory must give exit 1 and a message naming the file, without blaming
        // the password or the file's format.
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("Not enough memory"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(big)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("password"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("not a Quilvex database")))
            << r.err.toStdString();
    }
}

// Exit statuses as this table fixes them: 0 for success, 2 for usage, 3 for a refused password, 4
// for a missing file, 1 for other failures. Each error message begins with "qxtool: " and names
// what went wrong.
TEST_F(QxtoolTest, ExitStatusAndMessages) {
    const QString file = import(QStringLiteral("p.qxa"), probeTestJson(),
                                {QStringLiteral("--password"), QStringLiteral("s3cret")});
    const QByteArray bytes = read(QStringLiteral("p.qxa"));
    ASSERT_GT(bytes.size(), 400);  // damage below must lie past the key-checked prefix
    // Cut 8 bytes short of the end.
    const QString truncated = write(QStringLiteral("truncated.qxa"), bytes.left(bytes.size() - 8));
    QByteArray flipped = bytes;
    // One bit flipped 12 bytes from the end, inside the data rather than in the prefix the
    // password is checked against.
    flipped[flipped.size() - 12] = char(flipped[flipped.size() - 12] ^ 0x20);
    const QString damaged = write(QStringLiteral("flipped.qxa"), flipped);
    // Writes a one-record test JSON whose values object is the given text, for import error cases.
    const auto importOf = [&](const char* name, const char* values) {
        return write(
            QLatin1String(name),
            QByteArray(R"({"format": "quilvex-test", "records": [{"values": )") + values + "}]}");
    };
    const QString pw = QStringLiteral("--password");
    const QString rtf = write(QStringLiteral("q.rtf"), kRtf.toUtf8());
    const QString notRtf =
        write(QStringLiteral("notes.rtf"), QByteArray("plain words, no rich text"));
    // Only a path: the container cases fail before any PNG would be written.
    const QString png = path(QStringLiteral("slot0.png"));

    struct Case {
        const char* name;
        QStringList args;
        int status;
        // For status 0 the check looks in stdout, since help and success messages go there.
        const char* message;  // in stderr, or in stdout for status 0
    };
    const Case cases[] = {
        {"help", {QStringLiteral("--help")}, 0, "Usage: qxtool"},
        {"command help", {QStringLiteral("dump"), QStringLiteral("--help")}, 0, "--blobs"},
        {"password ok",
         {QStringLiteral("check-password"), file, pw, QStringLiteral("s3cret")},
         0,
         "password OK"},
        {"no command", {}, 2, "no command"},
        {"unknown option",
         {QStringLiteral("info"), file, QStringLiteral("--frobnicate")},
         2,
         "--frobnicate"},
        {"missing argument", {QStringLiteral("info")}, 2, "info takes 1 argument"},
        {"wrong password",
         {QStringLiteral("info"), file, pw, QStringLiteral("hunter2-typo")},
         3,
         "password"},
        {"password refused",
         {QStringLiteral("check-password"), file, pw, QStringLiteral("hunter2-typo")},
         3,
         "password"},
        {"missing file", {QStringLiteral("info"), path(QStringLiteral("none.qxa"))}, 4, "none.qxa"},
        {"truncated",
         {QStringLiteral("dump"), truncated, QStringLiteral("--json"), pw,
          QStringLiteral("s3cret")},
         1,
         "truncated.qxa"},
        {"byte flipped",
         {QStringLiteral("info"), damaged, pw, QStringLiteral("s3cret")},
         1,
         "flipped.qxa"},
        {"unknown field",
         {QStringLiteral("import-json"), importOf("f.json", R"({"Pointz": 1})"),
          path(QStringLiteral("x.qxa"))},
         1,
         "record 1: unknown field \"Pointz\""},
        {"wrong type",
         {QStringLiteral("import-json"), importOf("t.json", R"({"Points": "3"})"),
          path(QStringLiteral("x.qxa"))},
         1,
         "record 1, field Points: expected an integer, found a string"},
        {"bad time",
         {QStringLiteral("import-json"), importOf("m.json", R"({"QTime": "1:5"})"),
          path(QStringLiteral("x.qxa"))},
         1,
         "record 1, field QTime: \"1:5\" is not a time"},
        {"rtf as html", {QStringLiteral("rtf2html"), rtf}, 0, "Is it"},
        {"not rtf", {QStringLiteral("rtf2html"), notRtf}, 1, "notes.rtf"},
        {"rtf missing",
         {QStringLiteral("rtf2html"), path(QStringLiteral("none.rtf"))},
         4,
         "none.rtf"},
        {"container without bounds",
         {QStringLiteral("container"), file, QStringLiteral("1"), QStringLiteral("--slot"),
          QStringLiteral("0"), QStringLiteral("--png"), png, pw, QStringLiteral("s3cret")},
         1,
         "has no size"},
        {"container record out of range",
         {QStringLiteral("container"), file, QStringLiteral("99"), QStringLiteral("--slot"),
          QStringLiteral("0"), QStringLiteral("--png"), png, pw, QStringLiteral("s3cret")},
         1,
         "there is no record 99"},
        {"missing blob file",
         {QStringLiteral("import-json"), importOf("b.json", R"({"F0": {"file": "gone.rtf"}})"),
          path(QStringLiteral("x.qxa"))},
         4,
         "record 1, field F0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = qxtool(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        if (c.status == 0) {
            EXPECT_TRUE(r.out.contains(c.message)) << r.out.toStdString();
            continue;
        }
        // Each failure message, of any status, starts with the program name.
        EXPECT_TRUE(r.err.startsWith(QLatin1String("qxtool: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // Both wrong passwords begin with "hunter2", so no message may echo either of them.
        EXPECT_FALSE(r.err.contains(QLatin1String("hunter2"))) << "a password was echoed";
        // A failing command leaves stdout empty, so a script never reads half an output.
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Three failed imports and the missing-blob import all named x.qxa as their target; none of
    // them may leave it behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.qxa"))));  // failed imports write nothing
}

TEST_F(QxtoolTest, PasswordsComeFromAFileTheStandardInputOrTheEnvironment) {
    const QString file = import(QStringLiteral("s.qxa"), probeTestJson(),
                                {QStringLiteral("--password"), QStringLiteral("s3cret")});
    // The good password file ends in a newline and still passes, so a trailing newline is not
    // taken as part of the password.
    const QString good = write(QStringLiteral("good.pw"), "s3cret\n");
    const QString bad = write(QStringLiteral("bad.pw"), "hunter2-typo\n");
    const QString check = QStringLiteral("check-password");
    EXPECT_EQ(qxtool({check, file, QStringLiteral("--password-file"), good}).status, 0);
    EXPECT_EQ(qxtool({check, file, QStringLiteral("--password-file"), bad}).status, 3);
    // /dev/zero as a password file must fail with 1 rather than read endless zeros.
    EXPECT_EQ(qxtool({QStringLiteral("info"), file, QStringLiteral("--password-file"),
                      QStringLiteral("/dev/zero")})
                  .status,
              1);
    // Two password sources at once is a usage error (2), whichever of them is right.
    const Outcome twoWays = qxtool({check, file, QStringLiteral("--password-file"), good,
                                    QStringLiteral("--password"), QStringLiteral("x")});
    EXPECT_EQ(twoWays.status, 2);
    EXPECT_TRUE(twoWays.err.contains(QStringLiteral("one way only"))) << twoWays.err.toStdString();

    QProcess fromStdin;
    fromStdin.start(QStringLiteral(QXTOOL_PATH),
                    {QStringLiteral("info"), file, QStringLiteral("--password-stdin")});
    fromStdin.write("s3cret\n");
    // Closing the write channel gives qxtool the end of its input after the password line.
    fromStdin.closeWriteChannel();
    ASSERT_TRUE(fromStdin.waitForFinished(30000));
    EXPECT_EQ(fromStdin.exitCode(), 0) << fromStdin.readAllStandardError().toStdString();

    QProcess fromEnvironment;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILVEX_PASSWORD"), QStringLiteral("s3cret"));
    fromEnvironment.setProcessEnvironment(env);
    // No password option is given; the password comes only from the environment variable set
    // above.
    fromEnvironment.start(QStringLiteral(QXTOOL_PATH), {QStringLiteral("info"), file});
    ASSERT_TRUE(fromEnvironment.waitForFinished(30000));
    EXPECT_EQ(fromEnvironment.exitCode(), 0)
        << fromEnvironment.readAllStandardError().toStdString();
}

TEST_F(QxtoolTest, DevicesAreRefusedAndControlCharactersShownEscaped) {
    // A device is no database: refused at once, not read to the end of memory.
    const Outcome device = qxtool({QStringLiteral("info"), QStringLiteral("/dev/zero")});
    // Refused with exit 1 and a message naming the device.
    EXPECT_EQ(device.status, 1);
    EXPECT_TRUE(device.err.contains(QStringLiteral("/dev/zero"))) << device.err.toStdString();
    // The results command refuses the device too.
    EXPECT_EQ(qxtool({QStringLiteral("results"), QStringLiteral("/dev/zero")}).status, 1);
    // A file larger than any database is refused by its size, before anything is read.
    const QString huge = write(QStringLiteral("huge.qxr"), QByteArray("QXA\x02", 4));
    {
        QFile f(huge);
        // 3 GiB, twice the 1.5 GiB file the memory test treats as a size a database may have.
        ASSERT_TRUE(f.resize(qint64(3) << 30));  // sparse: costs no disk
    }
    const Outcome tooLarge = qxtool({QStringLiteral("results"), huge});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_TRUE(tooLarge.err.contains(QStringLiteral("too large"))) << tooLarge.err.toStdString();

    // A last name with an ESC sequence ending in BEL, and a subject with a newline followed by
    // text that looks like the next block's title.
    const QByteArray json = R"({"format": "quilvex-results", "codePage": 1252, "records": [
        {"status": 2, "values": {"TestDate": "2024-05-13", "LastName": "Evil\u001b]0;owned\u0007",
         "FirstName": "Anna", "MaxPoints": 1, "PointsEarned": 1, "QuestionsNum": 1,
         "RightAnswers": 1, "Mark": 5, "TestSubject": "Demo\nResult 2"}}]})";
    const QString file = import(QStringLiteral("e.qxr"), json);
    const Outcome listing = qxtool({QStringLiteral("results"), file});
    ASSERT_EQ(listing.status, 0) << listing.err.toStdString();
    // No raw control byte reaches stdout, where a terminal would act on it.
    EXPECT_FALSE(listing.out.contains('\x1b'));
    EXPECT_FALSE(listing.out.contains('\x07'));
    // Control bytes are shown as \x escapes with two uppercase hex digits.
    EXPECT_TRUE(listing.out.contains("Evil\\x1B]0;owned\\x07")) << listing.out.toStdString();
    EXPECT_TRUE(listing.out.contains("Demo\\x0AResult 2")) << listing.out.toStdString();
    // An escaped newline cannot start a line that poses as a second result block.
    EXPECT_FALSE(listing.out.contains("\nResult 2")) << listing.out.toStdString();
}

}  // namespace
