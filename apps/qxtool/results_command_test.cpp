// qxtool results with the Report's filter, order, export and printed report, run in
// the test's process.
#include "apps/qxtool/cli.h"

#include "core/format/results_database.h"
#include "report/report_template.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qxtool {
namespace {

// The run's exit status and its stdout and stderr, decoded from UTF-8.
struct Outcome {
    int status = 0;
    QString out, err;
};

// Runs the command line inside the test process, with buffers standing in for stdout and stderr.
// "--code-page 1251" makes the system code page match the one the fixture writes with.
Outcome run(const QStringList& args) {
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Outcome r;
    r.status = runCommandLine(
        QStringList{QStringLiteral("--code-page"), QStringLiteral("1251")} + args, out, err);
    r.out = QString::fromUtf8(out.data());
    r.err = QString::fromUtf8(err.data());
    return r;
}

class ResultsCommandTest : public ::testing::Test {
protected:
    // Three results with marks 5, 3 and 4 and dates out of stored order. The last names hold an
    // apostrophe and a semicolon, to exercise filter quoting and CSV quoting.
    void SetUp() override {
        file_ = dir_.filePath(QStringLiteral("r.qxr"));
        const qx::CodePage& cp = qx::CodePage::get(1251);
        qx::ResultsDatabase db;
        const auto add = [&](const char* last, int mark, QDate date) {
            qx::ResultRecord r;
            r.lastName = QString::fromUtf8(last);
            r.firstName = QStringLiteral("A");
            r.mark = mark;
            r.testDate = date;
            r.testSubject = QStringLiteral("Physics");
            db.append(r, cp);
        };
        add("Smith", 5, QDate(2026, 3, 8));
        add("O'Brien", 3, QDate(2026, 3, 7));
        add("Jones;Brown", 4, QDate(2026, 3, 9));
        // Saved encrypted with "pw", which `results()` always passes.
        db.save(file_, QStringLiteral("pw"), cp);
    }
    QStringList results(const QStringList& more) const {
        return QStringList{QStringLiteral("results"), file_, QStringLiteral("--password"),
                           QStringLiteral("pw")} +
               more;
    }
    QTemporaryDir dir_;
    QString file_;
};

TEST_F(ResultsCommandTest, FilterAndSortChooseTheListing) {
    // "[Mark] >= 4" keeps stored results 1 and 3. A descending sort on the last name puts S before
    // J, so stored result 1 comes first.
    const Outcome r = run(results({QStringLiteral("--filter"), QStringLiteral("[Mark] >= 4"),
                                   QStringLiteral("--sort"), QStringLiteral("LastName,desc")}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Smith (stored 1) before Jones;Brown (stored 3); O'Brien left out.
    const qsizetype smith = r.out.indexOf(QLatin1String("Result 1\n"));
    const qsizetype jones = r.out.indexOf(QLatin1String("Result 3\n"));
    EXPECT_GE(smith, 0);
    EXPECT_GT(jones, smith);
    EXPECT_FALSE(r.out.contains(QLatin1String("O'Brien")));

    // A doubled apostrophe inside a quoted string stands for one apostrophe.
    const Outcome quote =
        run(results({QStringLiteral("--filter"), QStringLiteral("[LastName] = 'O''Brien'")}));
    EXPECT_EQ(quote.status, 0);
    EXPECT_TRUE(quote.out.contains(QLatin1String("O'Brien")));
    EXPECT_FALSE(quote.out.contains(QLatin1String("Smith")));

    const Outcome none = run(results({QStringLiteral("--filter"), QStringLiteral("[Mark] > 5")}));
    EXPECT_EQ(none.status, 0);
    // An empty match gets its own message, different from the one for an empty database.
    EXPECT_EQ(none.out, QStringLiteral("No results match the filter.\n"));
}

TEST_F(ResultsCommandTest, BadFilterOrSortExitsWithThePosition) {
    // The lone apostrophe closes the string after "O", so reading fails at position 17, the "B".
    const Outcome r =
        run(results({QStringLiteral("--filter"), QStringLiteral("[LastName] = 'O'Brien'")}));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QLatin1String("at position 17"))) << r.err.toStdString();
    // The caret line is two spaces of indent plus position - 1 = 16 spaces: 18 spaces, then "^"
    // under the "B".
    EXPECT_TRUE(r.err.contains(QLatin1String("\n                  ^"))) << r.err.toStdString();

    const Outcome sort = run(results({QStringLiteral("--sort"), QStringLiteral("Marks")}));
    EXPECT_EQ(sort.status, 2);
    EXPECT_TRUE(sort.err.contains(QLatin1String("no field Marks")));

    // A .doc path names no export format, which is a usage error (2).
    const Outcome ext =
        run(results({QStringLiteral("--export"), dir_.filePath(QStringLiteral("a.doc"))}));
    EXPECT_EQ(ext.status, 2);
}

TEST_F(ResultsCommandTest, ExportsFollowTheFilterAndOrder) {
    const QString csv = dir_.filePath(QStringLiteral("out.csv"));
    // Ascending by mark: Jones;Brown (4) before Smith (5); O'Brien (3) is filtered out.
    const Outcome r = run(results({QStringLiteral("--filter"), QStringLiteral("[Mark] >= 4"),
                                   QStringLiteral("--sort"), QStringLiteral("Mark"),
                                   QStringLiteral("--export"), csv}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // With an export file nothing is listed on stdout.
    EXPECT_TRUE(r.out.isEmpty());
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The CSV begins with a UTF-8 byte order mark.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);  // titles, two results, the empty rest after the last CR LF
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Date;Last Name;First Name;")));
    // A value holding the ";" separator is quoted.
    EXPECT_TRUE(lines[1].contains(QLatin1String(";\"Jones;Brown\";A;"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QLatin1String(";Smith;A;")));

    const QString tsv = dir_.filePath(QStringLiteral("out.tsv"));
    ASSERT_EQ(run(results({QStringLiteral("--export"), tsv})).status, 0);
    QFile t(tsv);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    // With tab as the separator, the same value needs no quotes.
    EXPECT_TRUE(t.readAll().contains("\tJones;Brown\t"));

    const QString xlsx = dir_.filePath(QStringLiteral("out.xlsx"));
    ASSERT_EQ(run(results({QStringLiteral("--export"), xlsx})).status, 0);
    QFile x(xlsx);
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    // An .xlsx file is a zip archive, which begins with "PK".
    EXPECT_TRUE(x.read(2) == "PK");

    // A directory that does not exist is a write failure: exit 1, naming the file.
    const Outcome bad = run(
        results({QStringLiteral("--export"), dir_.filePath(QStringLiteral("no/such/out.csv"))}));
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QLatin1String("out.csv")));
}

TEST_F(ResultsCommandTest, PdfHoldsTheFilteredSummary) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: the PDF is not read back";
    const QString pdf = dir_.filePath(QStringLiteral("out.pdf"));
    const Outcome r = run(results(
        {QStringLiteral("--filter"), QStringLiteral("[Mark] >= 4"), QStringLiteral("--pdf"), pdf}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QProcess p;
    // -layout keeps each label on the same line as its value, so the regular expressions below can
    // match across the gap.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QLatin1String("Smith")));
    EXPECT_FALSE(text.contains(QLatin1String("O'Brien")));
    // Two people pass the filter. Their marks 5 and 4 average 4.5; the pattern matches any value
    // that starts with 4.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("People tested:\\s+2"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Average mark:\\s+4"))))
        << text.toStdString();
}

// The listing and the dump of a file large enough to be written out in several parts,
// with Cyrillic names, an empty log and a damaged one, compared by their SHA-256 with
// what the commands printed when they built the whole text in memory.
class LargeOutputTest : public ::testing::Test {
protected:
    // 150 results. The teacher is set on odd indexes only, dates run on day by day, and index i
    // gets i % 6 answers, so each multiple of 6 has an empty log.
    void SetUp() override {
        const qx::CodePage& cp = qx::CodePage::get(1251);
        qx::ResultsDatabase db;
        for (int i = 0; i < 150; ++i) {
            qx::ResultRecord r;
            r.lastName = QString::fromUtf8("Иванов-%1").arg(i);
            r.firstName = QStringLiteral("Pat");
            r.teacher = i % 2 ? std::optional<QString>(QStringLiteral("T")) : std::nullopt;
            r.testDate = QDate(2026, 1, 1).addDays(i);
            r.maxPoints = 10;
            r.pointsEarned = i % 11;
            r.questionsNum = 5;
            r.rightAnswers = i % 6;
            r.mark = 1 + i % 5;
            r.testSubject = QString::fromUtf8("Физика");
            for (int a = 1; a <= i % 6; ++a) {
                // Answer a of a result: real number a + 10, local number a, a * 7 seconds,
                // correctness a * 20, type 5.
                r.answers.push_back({a + 10, a, a * 7.0 / 86400, QString::fromUtf8("1\u20142"),
                                     a * 20, 5, QString::fromUtf8("Механика")});
            }
            db.append(r, cp);
        }
        good_ = dir_.filePath(QStringLiteral("good.qxr"));
        // Saved without a password.
        db.save(good_, QString(), cp);
        // Index 7, reported as record 8, gets bytes that are no answer log, and the database is
        // saved again as a second file.
        db.results.setValue(7, 17, qx::Value::bytes(QByteArray("not a log")));
        damaged_ = dir_.filePath(QStringLiteral("damaged.qxr"));
        db.save(damaged_, QString(), cp);
    }

    struct Printed {
        int status = 0;
        qsizetype size = 0;
        QByteArray sha256;
        QString err;
    };
    // Keeps only the size and hash of stdout, so large outputs can be compared against fixed
    // values.
    static Printed print(const QStringList& args) {
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        Printed p;
        p.status = runCommandLine(
            QStringList{QStringLiteral("--code-page"), QStringLiteral("1251")} + args, out, err);
        p.size = out.data().size();
        p.sha256 = QCryptographicHash::hash(out.data(), QCryptographicHash::Sha256).toHex();
        p.err = QString::fromUtf8(err.data());
        return p;
    }

    QTemporaryDir dir_;
    QString good_, damaged_;
};

TEST_F(LargeOutputTest, PrintsWhatItPrintedWhenBuiltWhole) {
    struct Case {
        const char* name;
        QStringList args;
        int status;
        qsizetype size;
        const char* sha256;
        const char* err;  // what the error says, if any
    };
    const QString json = QStringLiteral("--json");
    // A damaged log still lets the listing print almost everything, then exit 1. The dump prints
    // nothing at all, as its size of 0 shows.
    const Case cases[] = {
        {"results",
         {QStringLiteral("results"), good_},
         0,
         75694,
         "7948eb1fb2cb67fc2b7221ce9767a8b36115fb3f1d31d3fe0cf8e6e4a4bb0f20",
         ""},
        {"results, filtered and sorted",
         {QStringLiteral("results"), good_, QStringLiteral("--filter"),
          QStringLiteral("[Mark] >= 3"), QStringLiteral("--sort"),
          QStringLiteral("PointsEarned,desc")},
         0,
         45416,
         "93fbfd582403dfa765774c38dd73756e71594c5bf2a961b5c6f8ab98b7ff1da7",
         ""},
        {"results with a damaged log",
         {QStringLiteral("results"), damaged_},
         1,
         75603,
         "99da25804f33b0b2780c03caa89102362f4fa8838a09bf6385c53690b9c2db5e",
         "1 answer log(s) cannot be read"},
        {"dump",
         {QStringLiteral("dump"), good_, json},
         0,
         385937,
         "a7b143abcee5fbf73213d961859987d168acb80f58c4a1c456649067a3831548",
         ""},
        {"dump with blobs",
         {QStringLiteral("dump"), good_, json, QStringLiteral("--blobs")},
         0,
         464087,
         "f7341e37ccdd3f633a908ffd8b4e3449ef66ba51dd5896e0861518b4e23f7688",
         ""},
        // Nothing at all rather than half a dump.
        {"dump with a damaged log",
         {QStringLiteral("dump"), damaged_, json},
         1,
         0,
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "answer log of record 8: Invalid stream format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed p = print(c.args);
        EXPECT_EQ(p.status, c.status) << p.err.toStdString();
        EXPECT_EQ(p.size, c.size);
        EXPECT_EQ(p.sha256, QByteArray(c.sha256));
        // Stderr is empty exactly when no message is expected; for an empty expected message the
        // next check holds trivially.
        EXPECT_EQ(p.err.isEmpty(), !*c.err);
        EXPECT_TRUE(p.err.contains(QLatin1String(c.err))) << p.err.toStdString();
    }
}

TEST_F(ResultsCommandTest, PdfFollowsTheTemplateGivenAndABadOneWritesNothing) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: the PDF is not read back";
    // The title's text hidden, the subject shown in its place.
    qx::report::ReportTemplate layout = qx::report::defaultTemplate();
    // The Title band's second item is hidden, and a subject field is added in its place.
    layout.band(qx::report::Band::Title).items[1].visible = false;
    qx::report::TemplateItem subject;
    subject.kind = qx::report::TemplateItem::Kind::Field;
    subject.field = QStringLiteral("TestSubject");
    // Position and size in millimetres: 2 mm from the top left, 80 mm by 6 mm.
    subject.mm = QRectF(2, 2, 80, 6);
    layout.band(qx::report::Band::Title).items.push_back(subject);
    const QString tpl = dir_.filePath(QStringLiteral("layout.qxrt"));
    qx::report::writeTemplateFile(tpl, layout);
    const QString pdf = dir_.filePath(QStringLiteral("out.pdf"));
    const Outcome r =
        run(results({QStringLiteral("--pdf"), pdf, QStringLiteral("--template"), tpl}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QProcess p;
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The default template's title text must be gone.
    EXPECT_FALSE(text.contains(QLatin1String("Your Custom Report Example")));
    EXPECT_TRUE(text.contains(QLatin1String("Physics")));

    // A damaged template: a message naming it, exit 1, no PDF.
    QFile damaged(dir_.filePath(QStringLiteral("damaged.qxrt")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The first 200 bytes of the template's JSON: a cut, unreadable file.
    damaged.write(qx::report::templateToJson(layout).left(200));
    damaged.close();
    const QString other = dir_.filePath(QStringLiteral("other.pdf"));
    const Outcome bad = run(results(
        {QStringLiteral("--pdf"), other, QStringLiteral("--template"), damaged.fileName()}));
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QLatin1String("damaged.qxrt"))) << bad.err.toStdString();
    // The template is read before any output, so its failure leaves no PDF behind.
    EXPECT_FALSE(QFile::exists(other));
    // Without --pdf a template has nothing to lay out.
    EXPECT_EQ(run(results({QStringLiteral("--template"), tpl})).status, 2);
}

}  // namespace
}  // namespace qxtool
