/*
 * Tests the report layout and its PDF output on generated results databases. They check page
 * counts and summary figures for all rows, a filtered subset and no rows at all, and the rounding
 * of the printed averages. They read a written PDF back through pdftotext when it is installed.
 * They also check that an unwritable path throws Error, and that a simulated full disk keeps the
 * old file and leaves no extra file.
 */
#include "report/printed_report.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/results_database.h"
#include "tests/support/failing_files.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace qx::report {
namespace {

// 120 results: marks 1..5 in turn (average 3), points 0..119 (average 59.5).
ResultsDatabase results(int count) {
    // Code page 1251 is used to store the Cyrillic surnames.
    const CodePage& cp = CodePage::get(1251);
    ResultsDatabase db;
    for (int i = 0; i < count; ++i) {
        ResultRecord r;
        // Test dates cycle over 20 days starting from one fixed day.
        r.testDate = QDate(2026, 3, 1).addDays(i % 20);
        r.lastName = QStringLiteral("Иванов%1").arg(i + 1);
        r.firstName = QStringLiteral("Pupil");
        r.pointsEarned = i;
        r.maxPoints = 120;
        // With 120 rows each mark 1..5 appears 24 times, and the points run 0..119.
        r.mark = 1 + i % 5;
        db.append(r, cp);
    }
    return db;
}

std::vector<int> all(const ResultsDatabase& db) {
    std::vector<int> rows;
    for (int r = 0; r < db.results.recordCount(); ++r) rows.push_back(r);
    return rows;
}

TEST(PrintedReportTest, PagesAndSummaryFollowTheRowsShown) {
    const ResultsDatabase db = results(120);
    // A fixed `today` keeps the footer date the same on every run.
    const Layout layout(db.results, all(db), CodePage::get(1251), QDate(2026, 3, 8));
    // 36 details under the title, 38 on the other pages, the summary after the last.
    EXPECT_EQ(layout.pageCount(), 4);
    EXPECT_EQ(layout.summary().peopleTested, 120);
    EXPECT_DOUBLE_EQ(layout.summary().averagePoints, 59.5);
    EXPECT_DOUBLE_EQ(layout.summary().averageMark, 3.0);

    // A filter that leaves the marks 5: only those are counted and averaged.
    std::vector<int> fives;
    // Rows 4, 9, ..., 119 are the 24 with i % 5 == 4, that is mark 5. Their points average (4 +
    // 119) / 2 = 61.5.
    for (int r = 4; r < 120; r += 5) fives.push_back(r);
    const Layout filtered(db.results, fives, CodePage::get(1251));
    // 24 details fit under the title together with the summary.
    EXPECT_EQ(filtered.pageCount(), 1);
    EXPECT_EQ(filtered.summary().peopleTested, 24);
    EXPECT_DOUBLE_EQ(filtered.summary().averageMark, 5.0);
    EXPECT_DOUBLE_EQ(filtered.summary().averagePoints, 61.5);

    // No results: title, header, footer and a summary with a count of 0.
    const ResultsDatabase none;
    // An empty row list still makes one page, with a count of "0" in the summary.
    const Layout empty(none.results, {}, CodePage::get(1251));
    EXPECT_EQ(empty.pageCount(), 1);
    bool count0 = false;
    for (const Item& i : empty.page(0))
        count0 = count0 || (i.kind == Item::Kind::Text && i.text == QLatin1String("0"));
    EXPECT_TRUE(count0);
    // These check that halves round to even and that points keep two decimals.
    EXPECT_EQ(averageMarkText(3.5), QStringLiteral("4"));
    EXPECT_EQ(averageMarkText(2.5), QStringLiteral("2"));
    EXPECT_EQ(averagePointsText(59.5), QStringLiteral("59.50"));
}

TEST(PrintedReportTest, PdfOf120ResultsReadsBack) {
    // The read-back needs the external pdftotext tool, so the test is skipped without it.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: the PDF is not read back";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const ResultsDatabase db = results(120);
    writePdf(pdf, db.results, all(db), CodePage::get(1251));
    QProcess p;
    // -layout keeps each label and its value on one text line, and "-" sends the text to standard
    // output.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so 4 form feeds means 4 pages.
    EXPECT_EQ(text.count(u'\f'), 4) << "pages";
    EXPECT_TRUE(text.contains(QLatin1String("Page 4 of 4")));
    EXPECT_TRUE(text.contains(QLatin1String("Your Custom Report Example")));
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов120")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("People tested:\\s+120"))));
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("Average points earned:\\s+59\\.50"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Average mark:\\s+3"))));
    // The summary is on the last page.
    EXPECT_TRUE(text.section(u'\f', 3, 3).contains(QLatin1String("People tested:")));
}

TEST(PrintedReportTest, UnwritablePdfIsAnIoError) {
    const ResultsDatabase db = results(2);
    // The folder does not exist, so the write must throw rather than fail silently.
    EXPECT_THROW(
        writePdf(QStringLiteral("/no/such/folder/r.pdf"), db.results, all(db), CodePage::get(1251)),
        Error);
}

TEST(PrintedReportTest, AFullDiskKeepsTheOldPdfAndLeavesNoPartOfTheNewOne) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // The old content that the failed write must leave untouched.
    writeFileAtomically(pdf, "the old report");
    const ResultsDatabase db = results(2);
    {
        qx::testing::FailingFiles failing;
        // Writes to report.pdf are made to fail with ENOSPC while `failing` is alive.
        failing.failWrites(QStringLiteral("report.pdf"), ENOSPC, 100);
        try {
            writePdf(pdf, db.results, all(db), CodePage::get(1251));
            // Reaching this line means writePdf did not throw.
            ADD_FAILURE() << "written on a full disk";
        } catch (const Error& e) {
            EXPECT_TRUE(e.isDiskFull()) << e.message().toStdString();
        }
    }
    EXPECT_EQ(readWholeFile(pdf), QByteArray("the old report"));
    // Hidden files are listed too, so a leftover temporary file from the failed write would show
    // up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("report.pdf")});
    // Once `failing` is gone, the same write succeeds and replaces the file with a real PDF.
    writePdf(pdf, db.results, all(db), CodePage::get(1251));
    EXPECT_TRUE(readWholeFile(pdf).startsWith("%PDF"));
}

}  // namespace
}  // namespace qx::report
