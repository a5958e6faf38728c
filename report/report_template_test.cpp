// Report templates: the file form round trip, the files that are refused and why, and
// that the printed pages follow what a template says.

#include "report/report_template.h"

#include "core/base/error.h"
#include "core/format/results_database.h"
#include "report/printed_report.h"
#include "strings/ids/text_ids.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qx::report {
namespace {

// Builds count results whose last names are numbered from 1, with points equal to the index and
// marks cycling from 1 to 5, encoded with code page 1251.
ResultsDatabase results(int count) {
    const CodePage& cp = CodePage::get(1251);
    ResultsDatabase db;
    for (int i = 0; i < count; ++i) {
        ResultRecord r;
        r.testDate = QDate(2026, 3, 1);
        r.lastName = QStringLiteral("Petrov%1").arg(i + 1);
        r.firstName = QStringLiteral("Pupil");
        r.pointsEarned = i;
        r.maxPoints = 120;
        r.mark = 1 + i % 5;
        db.append(r, cp);
    }
    return db;
}

// Lists every row index in order, so a layout prints all results.
std::vector<int> all(const ResultsDatabase& db) {
    std::vector<int> rows;
    for (int r = 0; r < db.results.recordCount(); ++r) rows.push_back(r);
    return rows;
}

// A template with one of each change the layout editor makes.
ReportTemplate edited() {
    ReportTemplate t = defaultTemplate();
    // items[1] is the title label; items[0] is the navy box behind it.
    TemplateItem& title = t.band(Band::Title).items[1];
    // Shifted 12.5 mm and narrowed to 150 mm, the label's right edge lands at 162.5 mm, inside the
    // bound the reader enforces.
    title.mm.translate(12.5, 0);
    title.mm.setWidth(150);
    title.italic = true;
    title.color = QColor(0x12, 0x34, 0x56);
    t.band(Band::PageHeader).items[3].visible = false;  // "Middle Name"
    TemplateItem label;
    // Non-ASCII letters, double quotes and a line break, which the JSON must escape and read back
    // unchanged.
    label.text = QStringLiteral("Класс \"7Б\"\nвторая строка");
    label.mm = QRectF(150, 0.5, 40.25, 5);
    label.align = Qt::AlignRight | Qt::AlignBottom;
    t.band(Band::Summary).items.push_back(label);
    TemplateItem field;
    field.kind = TemplateItem::Kind::Field;
    // A name without '#' is taken as a results field, so the reader accepts it without a lookup.
    field.field = QStringLiteral("TestSubject");
    field.mm = QRectF(1, 1, 50, 4);
    field.family = QStringLiteral("DejaVu Serif");
    field.points = 8.5;
    t.band(Band::Title).items.push_back(field);
    // Higher than the default 6.879 mm, so fewer rows fit on a page.
    t.band(Band::Detail).heightMm = 8;
    return t;
}

// Round-trips the default in memory and the edited template through a file. The inequality shows
// the edits survive instead of coming back as the default.
TEST(ReportTemplateTest, SavedTemplatesLoadAsTheyWere) {
    EXPECT_EQ(templateFromJson(templateToJson(defaultTemplate())), defaultTemplate());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.qxrt"));
    const ReportTemplate t = edited();
    writeTemplateFile(path, t);
    EXPECT_EQ(readTemplateFile(path), t);
    EXPECT_NE(readTemplateFile(path), defaultTemplate());
}

struct Refused {
    const char* name;
    QByteArray text;
    TextId id;
    const char* detail;  // in the message of a damaged template
};

// Inserts json just after the opening brace of the named band's object, relying on the indented
// writer's spacing around the colon.
QByteArray withBand(const char* band, const char* json) {
    QByteArray t = templateToJson(defaultTemplate());
    const QByteArray key = QByteArray("\"") + band + "\": {";
    const qsizetype at = t.indexOf(key);
    return t.left(at + key.size()) + json + t.mid(at + key.size());
}

// Replaces only the first occurrence. An empty result marks a pattern the output no longer
// contains, which the loop's ASSERT_FALSE catches.
QByteArray replaced(const char* from, const char* to) {
    QByteArray t = templateToJson(defaultTemplate());
    const qsizetype at = t.indexOf(from);
    return at < 0 ? QByteArray() : t.replace(at, qsizetype(strlen(from)), to);
}

TEST(ReportTemplateTest, DamagedForeignAndNewerTemplatesAreRefusedWithTheirMessage) {
    using namespace ids::report;
    const QByteArray good = templateToJson(defaultTemplate());
    // The output's keys are sorted, so the first "width": 197.38 is the title box at left 0 and
    // the first "height": 6.879 is the detail band's. A width of 205 passes the page edge, and the
    // message must name the bound.
    const Refused cases[] = {
        {"not JSON", "MZ\x90\x00 a program", ReportTemplateForeign, ""},
        {"other JSON", R"({"name": "package", "version": 3})", ReportTemplateForeign, ""},
        {"a JSON list", "[1, 2, 3]", ReportTemplateForeign, ""},
        {"newer", replaced("\"version\": 1", "\"version\": 2"), ReportTemplateNewer, ""},
        {"cut short", good.left(good.size() / 2), ReportTemplateDamaged, "at character"},
        {"unknown entry", withBand("title", "\"shadow\": true, "), ReportTemplateDamaged,
         "unknown entry \"shadow\""},
        {"band missing", replaced("\"summary\"", "\"summery\""), ReportTemplateDamaged, "summery"},
        {"negative width", replaced("\"width\": 197.38", "\"width\": -4"), ReportTemplateDamaged,
         "\"width\" must be a number"},
        {"past the page's edge", replaced("\"width\": 197.38", "\"width\": 205"),
         ReportTemplateDamaged, "\"width\" must be a number from 0 to 203.65"},
        {"no such special field", replaced("\"#date\"", "\"#weather\""), ReportTemplateDamaged,
         "no field \"#weather\""},
        {"bad colour", replaced("\"#000080\"", "\"navy\""), ReportTemplateDamaged, "#rrggbb"},
        {"bands too high", replaced("\"height\": 6.879", "\"height\": 280"), ReportTemplateDamaged,
         "do not fit"},
        {"version as text", replaced("\"version\": 1", "\"version\": \"1\""), ReportTemplateDamaged,
         "\"version\""},
    };
    // Every case must throw a Format error with its text id, the given name as first argument, and
    // a message containing detail. An empty detail matches any message.
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.isEmpty());
        try {
            templateFromJson(c.text, QStringLiteral("t.qxrt"));
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Format);
            EXPECT_EQ(e.textId(), c.id) << e.message().toStdString();
            EXPECT_EQ(e.args().value(0), QStringLiteral("t.qxrt"));
            if (c.id == ReportTemplateNewer) {
                EXPECT_EQ(e.args().value(1), QStringLiteral("2"));
            }
            EXPECT_TRUE(e.message().contains(QLatin1String(c.detail))) << e.message().toStdString();
        }
    }
}

// A file one byte past the limit is refused as foreign by its size alone, and a missing file
// throws too.
TEST(ReportTemplateTest, FilesThatCannotBeTemplatesAreRefusedBeforeReading) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.qxrt"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(kTemplateMaxBytes + 1, ' '));
    f.close();
    try {
        readTemplateFile(big);
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_EQ(e.textId(), ids::report::ReportTemplateForeign);
    }
    EXPECT_THROW(readTemplateFile(dir.filePath(QStringLiteral("none.qxrt"))), Error);
    // A failed write keeps the file that was there.
    const QString kept = dir.filePath(QStringLiteral("kept.qxrt"));
    writeTemplateFile(kept, edited());
    // Writing into a directory that does not exist throws, and the file written earlier still
    // reads back unchanged.
    EXPECT_THROW(writeTemplateFile(dir.filePath(QStringLiteral("no/such/t.qxrt")), edited()),
                 Error);
    EXPECT_EQ(readTemplateFile(kept), edited());
}

// Returns the first text item with exactly this text, or null.
const Item* textItem(const std::vector<Item>& items, const QString& text) {
    for (const Item& i : items)
        if (i.kind == Item::Kind::Text && i.text == text)
            return &i;
    return nullptr;
}

// 70 results fill more than one page, so page counts and the last page can be compared.
TEST(ReportTemplateTest, PagesFollowTheTemplate) {
    const ResultsDatabase db = results(70);
    const CodePage& cp = CodePage::get(1251);
    const Layout standard(db.results, all(db), cp, QDate(2026, 3, 8));
    const QString title = QStringLiteral("Your Custom Report Example");
    const QString middle = QStringLiteral("Middle Name");
    ASSERT_NE(textItem(standard.page(0), title), nullptr);
    ASSERT_NE(textItem(standard.page(0), middle), nullptr);

    const Layout changed(edited(), db.results, all(db), cp, QDate(2026, 3, 8));
    // Moved 12.5 mm to the right, italic, in its colour.
    const std::vector<Item> before = standard.page(0);
    const std::vector<Item> after = changed.page(0);
    const Item* moved = textItem(after, title);
    ASSERT_NE(moved, nullptr);
    // Only the shift is compared, so the result does not depend on where the default places the
    // title.
    EXPECT_NEAR(moved->mm.left() - textItem(before, title)->mm.left(), 12.5, 1e-9);
    EXPECT_TRUE(moved->italic);
    EXPECT_EQ(moved->color, QColor(0x12, 0x34, 0x56));
    // Hidden: on no page.
    for (int p = 0; p < changed.pageCount(); ++p)
        EXPECT_EQ(textItem(changed.page(p), middle), nullptr);
    // Higher details: fewer on a page, so more pages.
    EXPECT_GT(changed.pageCount(), standard.pageCount());
    // The added label is in the summary; the summary's figures stay.
    const std::vector<Item> last = changed.page(changed.pageCount() - 1);
    EXPECT_NE(textItem(last, QStringLiteral("Класс \"7Б\"\nвторая строка")), nullptr);
    // "70" is the people-tested figure for 70 results.
    EXPECT_NE(textItem(last, QStringLiteral("70")), nullptr);

    // Outside the detail band a results field shows the page's first result.
    ReportTemplate t = defaultTemplate();
    // A LastName field is put in the page header. Page 1 is expected to show the 37th result, so
    // the default layout puts 36 rows on the first page.
    TemplateItem first;
    first.kind = TemplateItem::Kind::Field;
    first.field = QStringLiteral("LastName");
    first.mm = QRectF(0, 0, 40, 5);
    t.band(Band::PageHeader).items.push_back(first);
    const Layout withName(t, db.results, all(db), cp);
    EXPECT_EQ(textItem(withName.page(1), QStringLiteral("Petrov37")) != nullptr, true);
}

TEST(ReportTemplateTest, BandsThatDoNotFitAPageFallBackToTheDefault) {
    // A template made in memory with a detail band higher than a page would never
    // finish paging; the layout takes the default instead.
    ReportTemplate t = defaultTemplate();
    // Both values are refused: 400 mm overflows the page and 0 is under the 1 mm floor. The
    // template keeps 0, and the expected 4 pages for 120 results match the default layout.
    t.band(Band::Detail).heightMm = 400;
    EXPECT_FALSE(bandHeightsProblem(t).isEmpty());
    t.band(Band::Detail).heightMm = 0;
    EXPECT_FALSE(bandHeightsProblem(t).isEmpty());
    const ResultsDatabase db = results(120);
    const Layout layout(t, db.results, all(db), CodePage::get(1251));
    EXPECT_EQ(layout.pageCount(), 4);
}

TEST(ReportTemplateTest, PdfShowsWhatTheTemplateShows) {
    // Skipped when the text extractor is absent, since the PDF's text cannot then be read back.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: the PDF is not read back";
    const ResultsDatabase db = results(3);
    ReportTemplate t = defaultTemplate();
    t.band(Band::Title).items[1].visible = false;  // "Your Custom Report Example"
    TemplateItem label;
    // A new title label whose text the default lacks, so finding it shows the template reached the
    // PDF.
    label.text = QStringLiteral("Staff room copy");
    label.mm = QRectF(100, 2, 60, 6);
    t.band(Band::Title).items.push_back(label);
    QTemporaryDir dir;
    // Writes the PDF for a template, runs the extractor with "-" to get the text on standard
    // output, and waits up to 60 seconds.
    const auto text = [&](const ReportTemplate& layout) {
        const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
        writePdf(pdf, db.results, all(db), CodePage::get(1251), layout);
        QProcess p;
        p.start(pdftotext, {pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString standard = text(defaultTemplate());
    EXPECT_TRUE(standard.contains(QLatin1String("Your Custom Report Example")));
    EXPECT_FALSE(standard.contains(QLatin1String("Staff room copy")));
    const QString changed = text(t);
    EXPECT_FALSE(changed.contains(QLatin1String("Your Custom Report Example")));
    EXPECT_TRUE(changed.contains(QLatin1String("Staff room copy")));
    // A detail row still prints, so the template change did not drop the results.
    EXPECT_TRUE(changed.contains(QLatin1String("Petrov3")));
}

}  // namespace
}  // namespace qx::report
