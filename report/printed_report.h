#pragma once
// The printed report of the results: a banded layout in millimetres on A4 (title,
// page header, one detail line per result, page footer with "Page n of m", and a
// summary of the results shown), laid out once into pages and drawn page by page with
// QPainter on any device: the preview, a printer, a PDF file. What the bands hold and
// how high they are comes from a template (report_template.h). Qt Gui only, so that
// qxtool writes the same PDF as the Report's window.

#include "core/base/codepage.h"
#include "core/format/table.h"
#include "report/report_template.h"

#include <QColor>
#include <QDate>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace qx::report {

// Page set-up: A4, all four margins 6.35 mm.
inline constexpr double kPageWidthMm = 210.0;
inline constexpr double kPageHeightMm = 297.0;
inline constexpr double kMarginMm = 6.35;

// One thing drawn on a page, in millimetres from the page's top left corner.
struct Item {
    enum class Kind { Text, Fill, Line, DottedLine } kind = Kind::Text;
    QRectF mm;  // Text: the box; Fill: the area; lines: from top left to top right
    QString text;
    QString family = QStringLiteral("Arial");
    double points = 10;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    int align = 0;             // Qt::Alignment of a text in its box
    double lineWidthPt = 0.5;  // lines
};

// The item a template's `t` draws as, `offsetMm` from the page's top left, showing `text`
// when it is a label or a field (a field's text depends on who draws: the value on the
// page, the field's name in the layout editor).
Item itemOf(const TemplateItem& t, QPointF offsetMm, const QString& text);

// The summary: how many results have a mark, and the averages over the results shown.
struct Summary {
    int peopleTested = 0;
    double averagePoints = 0;
    double averageMark = 0;
};

class Layout {
public:
    // Lays the `rows` of `table` (in that order) out into pages by `layout`; `today` is
    // the date of the page footer. A template whose bands do not fit on a page
    // (bandHeightsProblem) cannot be laid out: the default one is used instead.
    Layout(const ReportTemplate& layout, const Table& table, std::vector<int> rows,
           const CodePage& cp, const QDate& today = QDate::currentDate());
    // The same with the default template.
    Layout(const Table& table, std::vector<int> rows, const CodePage& cp,
           const QDate& today = QDate::currentDate());

    int pageCount() const { return int(pages_.size()); }
    const Summary& summary() const { return summary_; }
    // The items of page `index` (from 0), made when asked for.
    std::vector<Item> page(int index) const;

private:
    struct PageRows {
        int first = 0;  // index into rows_
        int count = 0;
        bool summary = false;
    };
    // The text of item `i` on page `index` whose first result is `row` (-1: none).
    QString fieldText(const TemplateItem& i, int index, int row) const;

    ReportTemplate template_;
    const Table& table_;
    std::vector<int> rows_;
    const CodePage& cp_;
    QDate today_;
    std::vector<PageRows> pages_;
    Summary summary_;
};

// The summary's figures as the report prints them: "People tested:", "Average points
// earned:" (two decimals), "Average mark:" (a whole number with grouping).
QString averagePointsText(double value);
QString averageMarkText(double value);

// Draws `items` with `pxPerMm` device pixels to the millimetre, the page's top left at
// the painter's origin.
void drawItems(QPainter& painter, const std::vector<Item>& items, double pxPerMm);

// Prints pages `from` to `to` (from 0, inclusive) on `device`, which must be set to A4
// without margins of its own; a page after the first starts with newPage().
// `keepGoing`, asked before each page, stops it when it says false. Returns false when
// the painter could not start on the device.
bool printPages(QPagedPaintDevice& device, const Layout& layout, int from, int to,
                const std::function<bool()>& keepGoing = {});

// Writes the whole report to the PDF file `path`, replacing it atomically
// (writeFileAtomically). Throws Error(Io) when the file cannot be written; an existing
// file then stays as it was. Needs a QGuiApplication (fonts).
void writePdf(const QString& path, const Table& table, const std::vector<int>& rows,
              const CodePage& cp, const ReportTemplate& layout = defaultTemplate());

}  // namespace qx::report
