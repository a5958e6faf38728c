/*
 * Checks the export end to end on the two records built by twoResults. Delimited text is parsed
 * back with readBack and must give the same fifteen columns, a text file is compared byte for
 * byte, and unwritable paths must raise an Io error. The .xlsx is opened either by LibreOffice or
 * through Python's zipfile, and each of those tests is skipped when its tool is missing. The last
 * test runs exportPositions over a table of RangeCase rows against six shown records.
 */
#include "core/filter/results_export.h"

#include "core/base/error.h"
#include "core/filter/results_view.h"
#include "core/format/results_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qx::filter {
namespace {

// Two records chosen to hit each quoting rule. Record a carries a separator, double quotes and a
// CR LF inside its texts, a four-digit number that a Russian locale would group, and a Cyrillic
// text appended through code page 1251. Record b has only a name and a mark, so its date and other
// numbers are empty.
ResultsDatabase twoResults() {
    const CodePage& cp = CodePage::get(1251);
    ResultsDatabase db;
    ResultRecord a;
    a.testDate = QDate(2026, 3, 8);
    a.lastName = QStringLiteral("Smith;Jones");
    a.firstName = QStringLiteral("Anna \"Ann\"");
    a.address = QStringLiteral("line 1\r\nline 2");
    a.maxPoints = 20;
    a.pointsEarned = 17;
    a.questionsNum = 1200;
    a.rightAnswers = 9;
    a.mark = 4;
    a.testSubject = QStringLiteral("Физика");
    db.append(a, cp);
    ResultRecord b;
    b.lastName = QStringLiteral("O'Brien");
    b.mark = 2;
    db.append(b, cp);
    return db;
}

// Splits delimited text the way a spreadsheet reads it: quotes group, "" is a quote.
std::vector<QStringList> readBack(const QString& text, QChar sep) {
    // Starts with one open row, and each CR LF closes the current cell and opens the next row.
    // Text ending in CR LF therefore leaves an empty last row, which the check after the loop
    // drops. A cell is kept only when a separator or CR LF follows it, and a lone CR or LF stays
    // inside the cell.
    std::vector<QStringList> rows(1);
    QString cell;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            // Inside quotes a doubled quote stands for one quote character and the loop skips the
            // second of the pair; a single quote closes the group.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            // A quote outside a group opens one, even in the middle of a cell.
            inQuotes = true;
        } else if (c == sep) {
            rows.back() << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            rows.back() << cell;
            cell.clear();
            rows.emplace_back();
            ++i;
        } else {
            cell += c;
        }
    }
    if (rows.back().isEmpty())
        rows.pop_back();
    return rows;
}

TEST(ResultsExportTest, DelimitedTextReadsBackInTheSameColumns) {
    const ResultsDatabase db = twoResults();
    const auto columns = gridColumns(db.results.fields());
    ASSERT_EQ(columns.size(), 15u);
    // The Russian locale makes the expected date text day, month and year joined by dots. It would
    // also group 1200 with a space if numbers went through it, so the row checks that they do not.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    for (const QChar sep : {QChar(u';'), QChar(u'\t')}) {
        const QString text =
            delimitedText(db.results, {0, 1}, columns, sep, CodePage::get(1251), ru);
        const auto rows = readBack(text, sep);
        // One title line plus two records; an unquoted CR LF in the address would split record a
        // and give more rows.
        ASSERT_EQ(rows.size(), 3u) << text.toStdString();
        // Fifteen cells in every row shows that no separator inside a value was read as a column
        // break.
        for (const QStringList& row : rows) EXPECT_EQ(row.size(), 15);
        EXPECT_EQ(rows[0][0], QStringLiteral("TestDate"));
        EXPECT_EQ(rows[1][0], QStringLiteral("08.03.2026"));
        EXPECT_EQ(rows[1][1], QStringLiteral("Smith;Jones"));
        EXPECT_EQ(rows[1][2], QStringLiteral("Anna \"Ann\""));
        EXPECT_EQ(rows[1][4], QStringLiteral("line 1\r\nline 2"));
        EXPECT_EQ(rows[1][11], QStringLiteral("1200"));
        EXPECT_EQ(rows[1][14], QStringLiteral("Физика"));
        // Record b has no test date, and it exports as an empty cell.
        EXPECT_EQ(rows[2][0], QString());  // no date
        EXPECT_EQ(rows[2][1], QStringLiteral("O'Brien"));
        EXPECT_EQ(rows[2][13], QStringLiteral("2"));
    }
    // Quoting depends on the separator: a semicolon forces quotes only when it is the separator,
    // while a double quote always does and is doubled inside.
    EXPECT_EQ(delimitedValue(QStringLiteral("a;b"), u';'), QStringLiteral("\"a;b\""));
    EXPECT_EQ(delimitedValue(QStringLiteral("a;b"), u'\t'), QStringLiteral("a;b"));
    EXPECT_EQ(delimitedValue(QStringLiteral("say \"x\""), u'\t'),
              QStringLiteral("\"say \"\"x\"\"\""));
}

TEST(ResultsExportTest, TextFileHasByteOrderMarkAndCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    const ResultsDatabase db = twoResults();
    // A single column taken by field index, so the file holds just the title line and one value.
    std::vector<ExportColumn> columns = {{16, QStringLiteral("Subject")}};
    exportResults(path, *targetFromPath(path), db.results, {0}, columns, CodePage::get(1251));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The Cyrillic value comes out as UTF-8 even though the table's code page is 1251, and the
    // last line also ends in CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBFSubject\r\n") +
                               QStringLiteral("Физика").toUtf8() + QByteArray("\r\n"));
}

// The extension is matched without case, and any extension other than the three gives nullopt.
TEST(ResultsExportTest, TargetsByExtension) {
    EXPECT_EQ(targetFromPath(QStringLiteral("a/b.XLSX")), ExportTarget::Spreadsheet);
    EXPECT_EQ(targetFromPath(QStringLiteral("b.csv")), ExportTarget::Semicolon);
    EXPECT_EQ(targetFromPath(QStringLiteral("b.tsv")), ExportTarget::Tab);
    EXPECT_FALSE(targetFromPath(QStringLiteral("b.txt")));
}

TEST(ResultsExportTest, UnwritableTargetIsAnIoError) {
    const ResultsDatabase db = twoResults();
    const auto columns = gridColumns(db.results.fields());
    // Both targets point into a folder that does not exist under the temporary directory, so the
    // text path and the spreadsheet path must each fail.
    for (const char* name : {"no/such/folder/out.csv", "no/such/folder/out.xlsx"}) {
        const QString path = QDir::temp().filePath(QString::fromUtf8(name));
        try {
            exportResults(path, *targetFromPath(path), db.results, {0, 1}, columns,
                          CodePage::get(1251));
            // Reached only when exportResults returned without throwing.
            ADD_FAILURE() << name;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Io);
            // The message must name the full path that was passed in.
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    }
}

// The spreadsheet through LibreOffice's own reader: typed values, not texts.
TEST(ResultsExportTest, SpreadsheetReadsBackWithTypedValues) {
    // Needs soffice to be found as an executable; without it the test is skipped, not failed.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the .xlsx is not read back";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    const ResultsDatabase db = twoResults();
    exportResults(path, ExportTarget::Spreadsheet, db.results, {0, 1},
                  gridColumns(db.results.fields()), CodePage::get(1251));
    QProcess p;
    // Converts the .xlsx into out.csv in the same temporary directory; the result is decoded as
    // UTF-8 and parsed with a comma as separator.
    p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), dir.path(), path});
    // Waits up to two minutes for the conversion to finish.
    ASSERT_TRUE(p.waitForFinished(120000));
    QFile csv(dir.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // readBack ends a row only at CR LF, so each LF is turned into CR LF before parsing.
    const auto rows = readBack(
        QString::fromUtf8(csv.readAll()).replace(QStringLiteral("\n"), QStringLiteral("\r\n")),
        u',');
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], QStringLiteral("LastName"));
    // The date comes back in ISO form rather than in a locale's text, which shows the cell held a
    // date value and not a string.
    EXPECT_EQ(rows[1][0], QStringLiteral("2026-03-08"));
    EXPECT_EQ(rows[1][1], QStringLiteral("Smith;Jones"));
    EXPECT_EQ(rows[1][11], QStringLiteral("1200"));
    EXPECT_EQ(rows[1][14], QStringLiteral("Физика"));
    EXPECT_EQ(rows[2][13], QStringLiteral("2"));
}

// Without LibreOffice: the worksheet's XML (through Python's zipfile) holds the date and
// the numbers as numeric cells and the texts as strings.
TEST(ResultsExportTest, SpreadsheetCellsAreTyped) {
    // Python opens the archive and writes the workbook XML, then the first worksheet's XML, to
    // standard output as one text.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: the .xlsx is not opened";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    const ResultsDatabase db = twoResults();
    exportResults(path, ExportTarget::Spreadsheet, db.results, {0, 1},
                  gridColumns(db.results.fields()), CodePage::get(1251));
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                    "sys.stdout.write(z.read('xl/workbook.xml').decode()); "
                                    "sys.stdout.write(z.read('xl/worksheets/sheet1.xml')"
                                    ".decode())"),
                     path});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(xml.contains(QLatin1String("name=\"Test Results\""))) << xml.toStdString();
    // A date cell stores a day count from the spreadsheet epoch, and the expected number is
    // computed here with QDate::daysTo.
    const qint64 serial = QDate(1899, 12, 30).daysTo(QDate(2026, 3, 8));
    // Row 2 is the first record because row 1 holds the titles; A2 must carry a style index and
    // the day count as its value.
    EXPECT_TRUE(xml.contains(
        QRegularExpression(QStringLiteral("<c r=\"A2\" s=\"\\d+\"><v>%1</v>").arg(serial))))
        << xml.toStdString();
    // Column L is the twelfth column, questionsNum here, and must be a plain numeric cell with no
    // type attribute.
    EXPECT_TRUE(xml.contains(QLatin1String("<c r=\"L2\"><v>1200</v>"))) << xml.toStdString();
    // B2 holds the last name as a string cell, either inline or shared.
    EXPECT_TRUE(
        xml.contains(QRegularExpression(QStringLiteral("<c r=\"B2\" t=\"(inlineStr|s)\">"))))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("Физика"))) << xml.toStdString();
    // N3 is record b's mark, and it is numeric as well.
    EXPECT_TRUE(xml.contains(QLatin1String("<c r=\"N3\"><v>2</v>"))) << xml.toStdString();
}

// One row of the range table: the choice passed in, and the positions and fault that
// exportPositions must give back over six shown records.
struct RangeCase {
    RangeKind kind;
    std::vector<int> selected;
    int from, to;
    std::optional<std::vector<int>> positions;
    RangeFault fault;
};

TEST(ResultsExportTest, Ranges) {
    // Records are counted from 1 and returned from 0, so 2..4 gives 1, 2, 3. In 5..3 `to` is below
    // `from`, so `from` becomes 3 and only position 2 is returned. An empty selection gives an
    // empty list rather than nullopt, and a selection keeps its own order.
    const RangeCase cases[] = {
        {RangeKind::All, {}, 1, 1, std::vector<int>{0, 1, 2, 3, 4, 5}, RangeFault::None},
        {RangeKind::Selected, {4, 1}, 1, 1, std::vector<int>{4, 1}, RangeFault::None},
        {RangeKind::Selected, {}, 1, 1, std::vector<int>{}, RangeFault::None},
        {RangeKind::Records, {}, 2, 4, std::vector<int>{1, 2, 3}, RangeFault::None},
        {RangeKind::Records, {}, 5, 3, std::vector<int>{2}, RangeFault::None},
        {RangeKind::Records, {}, 0, 2, std::nullopt, RangeFault::From},
        {RangeKind::Records, {}, 7, 9, std::nullopt, RangeFault::From},
        {RangeKind::Records, {}, 2, 7, std::nullopt, RangeFault::To},
    };
    for (const RangeCase& c : cases) {
        RangeChoice choice;
        choice.kind = c.kind;
        choice.selected = c.selected;
        choice.from = c.from;
        choice.to = c.to;
        // Left uninitialised, so comparing it also checks that exportPositions sets None on
        // success.
        RangeFault fault;
        // Six records are shown, so a `from` of 7 or a `to` of 7 lies past the end.
        EXPECT_EQ(exportPositions(choice, 6, &fault), c.positions) << c.from << ".." << c.to;
        EXPECT_EQ(fault, c.fault) << c.from << ".." << c.to;
    }
}

}  // namespace
}  // namespace qx::filter
