/*
 * Lays the rows of a results table out into A4 pages of positioned items and draws those items
 * with QPainter on any paged device. The Layout constructor does all the counting once: it
 * computes the summary figures and splits the rows into PageRows. page() then builds one page's
 * Item list on demand from the template's bands, and fieldText fills in field texts. drawItems
 * scales millimetres to device pixels, printPages walks a range of pages, and writePdf renders
 * into memory before replacing the file. A Layout keeps references to the table and code page, so
 * both must outlive it.
 */
#include "report/printed_report.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/filter/filter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include <cmath>

namespace qx::report {

namespace {

// The lowest usable point of the page: 297 - 6.35 = 290.65 mm.
double pageBottom() {
    return kPageHeightMm - kMarginMm;
}

// A value of a results field as the report prints it: numbers plainly, dates in the
// locale's short form, texts as they are.
QString valueText(const Table& table, int row, int field, const CodePage& cp) {
    const Value& v = table.value(row, field);
    if (v.isNull())
        return QString();
    // A null value was already turned into an empty text, so only real values reach this choice by
    // the field type's value class.
    switch (valueClassOf(table.fields()[size_t(field)].type)) {
        case ValueClass::Integer:
            return QString::number(v.toInt());
        case ValueClass::Float:
            // Up to 15 significant digits in the shorter of fixed or exponent form, so 2.5 prints
            // "2.5" and not "2.500000".
            return QString::number(double(v.toReal()), 'g', 15);
        case ValueClass::Boolean:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case ValueClass::DateTime: {
            const QDate d = filter::dateOf(v);
            // A value that gives no valid date prints as empty.
            return d.isValid() ? d.toString(filter::shortDateFormat(QLocale())) : QString();
        }
        case ValueClass::Text:
            return filter::textOf(v, cp);
        case ValueClass::Unsupported:
            break;  // a blob has nothing to print
    }
    return QString();
}

}  // namespace

QString averagePointsText(double value) {
    // The C locale always uses '.' as the decimal point, and two fixed decimals give 59.5 ->
    // "59.50".
    return QLocale::c().toString(value, 'f', 2);
}

QString averageMarkText(double value) {
    QLocale c = QLocale::c();
    // QLocale::c() omits group separators by default; the default options turn them back on, so
    // 1234 -> "1,234".
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    // nearbyint in the default rounding mode rounds halves to even: 3.5 -> "4" and 2.5 -> "2".
    return c.toString(qint64(std::nearbyint(value)));
}

// Copies the template item's colour and its rectangle moved by `offsetMm`, then only the
// properties that matter for its kind. A box becomes a fill, a line keeps its width and dotted
// style, and labels and fields both become text with their font and alignment.
Item itemOf(const TemplateItem& t, QPointF offsetMm, const QString& text) {
    Item i;
    i.mm = t.mm.translated(offsetMm);
    i.color = t.color;
    switch (t.kind) {
        case TemplateItem::Kind::Box:
            i.kind = Item::Kind::Fill;
            break;
        case TemplateItem::Kind::Line:
            i.kind = t.dotted ? Item::Kind::DottedLine : Item::Kind::Line;
            i.lineWidthPt = t.lineWidthPt;
            break;
        case TemplateItem::Kind::Label:
        case TemplateItem::Kind::Field:
            i.kind = Item::Kind::Text;
            i.text = text;
            i.family = t.family;
            i.points = t.points;
            i.bold = t.bold;
            i.italic = t.italic;
            i.align = t.align;
            break;
    }
    return i;
}

Layout::Layout(const Table& table, std::vector<int> rows, const CodePage& cp, const QDate& today)
    : Layout(defaultTemplate(), table, std::move(rows), cp, today) {}

// The template is checked first: an empty problem text from bandHeightsProblem keeps it, anything
// else swaps in defaultTemplate. All later height sums rely on the bands fitting a page.
Layout::Layout(const ReportTemplate& layout, const Table& table, std::vector<int> rows,
               const CodePage& cp, const QDate& today)
    : template_(bandHeightsProblem(layout).isEmpty() ? layout : defaultTemplate()),
      table_(table),
      rows_(std::move(rows)),
      cp_(cp),
      today_(today) {
    // The summary counts the marks (a result without one is not counted) and averages
    // over the same results.
    const int mark = table.fieldIndex(QStringLiteral("Mark"));
    // A missing column gives index -1 and is skipped. Points are averaged over the results that
    // have points, and marks over those that have a mark.
    const int pointsField = table.fieldIndex(QStringLiteral("PointsEarned"));
    double points = 0, marks = 0;
    int withPoints = 0;
    for (int r : rows_) {
        if (mark >= 0 && !table_.value(r, mark).isNull()) {
            ++summary_.peopleTested;
            marks += double(table_.value(r, mark).toInt());
        }
        if (pointsField >= 0 && !table_.value(r, pointsField).isNull()) {
            ++withPoints;
            points += double(table_.value(r, pointsField).toInt());
        }
    }
    // With nothing counted the averages are 0, not a division by zero. Example: marks 1..5 over
    // 120 rows sum to 360, so 360 / 120 = 3.
    summary_.averagePoints = withPoints ? points / withPoints : 0;
    summary_.averageMark = summary_.peopleTested ? marks / summary_.peopleTested : 0;

    // Details fill each page down to the footer; the summary follows the last one, on
    // a page of its own when it does not fit under it. The band heights fit a page
    // (checked above), so every page after the first takes a detail or the summary.
    const double titleHeight = template_.band(Band::Title).heightMm;
    const double headerHeight = template_.band(Band::PageHeader).heightMm;
    const double detailHeight = template_.band(Band::Detail).heightMm;
    const double summaryHeight = template_.band(Band::Summary).heightMm;
    // Details and the summary must end above the footer, which sits at 290.65 mm minus its own
    // height.
    const double bottom = pageBottom() - template_.band(Band::PageFooter).heightMm;
    int next = 0;
    const int total = int(rows_.size());
    bool first = true;
    while (true) {
        // Only the first page gives room to the title; every page gives room to the header.
        double y = kMarginMm + (first ? titleHeight : 0) + headerHeight;
        PageRows p;
        p.first = next;
        // The small tolerance lets a band that fits exactly still count when the summed heights
        // carry a rounding error.
        while (next < total && y + detailHeight <= bottom + 1e-9) {
            y += detailHeight;
            ++next;
            ++p.count;
        }
        // The summary goes on a page only after the last row is placed there and it still fits.
        // Otherwise the loop adds another page, which then holds no details, only the summary.
        // With no rows the first page already takes the summary when it fits.
        if (next == total && y + summaryHeight <= bottom + 1e-9)
            p.summary = true;
        pages_.push_back(p);
        first = false;
        if (p.summary)
            break;
    }
}

// The built-in names are tested first, so a table column with one of those names is never shown.
// "Page %1 of %2" needs pages_ to be complete, which the constructor ensures.
QString Layout::fieldText(const TemplateItem& i, int index, int row) const {
    const QString& f = i.field;
    if (f == QLatin1String(kFieldDate))
        return today_.toString(filter::shortDateFormat(QLocale()));
    if (f == QLatin1String(kFieldPageOf))
        return QStringLiteral("Page %1 of %2").arg(index + 1).arg(pageCount());
    if (f == QLatin1String(kFieldPage))
        return QString::number(index + 1);
    if (f == QLatin1String(kFieldPages))
        return QString::number(pageCount());
    if (f == QLatin1String(kFieldPeopleTested))
        return QString::number(summary_.peopleTested);
    if (f == QLatin1String(kFieldAveragePoints))
        return averagePointsText(summary_.averagePoints);
    if (f == QLatin1String(kFieldAverageMark))
        return averageMarkText(summary_.averageMark);
    const int field = table_.fieldIndex(f);
    // An unknown column or a page without a result (row -1) gives an empty text.
    return field < 0 || row < 0 ? QString() : valueText(table_, row, field, cp_);
}

std::vector<Item> Layout::page(int index) const {
    std::vector<Item> items;
    // at() throws std::out_of_range for an index outside 0..pageCount()-1.
    const PageRows& p = pages_.at(size_t(index));
    // Outside the detail band a results field shows the page's first result.
    const int firstRow = p.count > 0 ? rows_[size_t(p.first)] : -1;
    // Appends each visible item of band `b` with the band's top at `top` and its left at the left
    // margin; hidden items are skipped.
    const auto band = [&](Band b, double top, int row) {
        for (const TemplateItem& t : template_.band(b).items) {
            if (!t.visible)
                continue;
            // Labels show their own text, fields a computed one, and boxes and lines none.
            const QString text = t.kind == TemplateItem::Kind::Label   ? t.text
                                 : t.kind == TemplateItem::Kind::Field ? fieldText(t, index, row)
                                                                       : QString();
            const Item i = itemOf(t, QPointF(kMarginMm, top), text);
            items.push_back(i);
        }
    };
    double y = kMarginMm;
    // Bands stack downward from the top margin in a fixed order: title, header, details, summary.
    if (index == 0) {
        band(Band::Title, y, firstRow);
        y += template_.band(Band::Title).heightMm;
    }
    band(Band::PageHeader, y, firstRow);
    y += template_.band(Band::PageHeader).heightMm;
    for (int k = 0; k < p.count; ++k) {
        band(Band::Detail, y, rows_[size_t(p.first + k)]);
        y += template_.band(Band::Detail).heightMm;
    }
    if (p.summary)
        band(Band::Summary, y, firstRow);
    // The footer is pinned to the bottom of the page whatever the page holds above it.
    band(Band::PageFooter, pageBottom() - template_.band(Band::PageFooter).heightMm, firstRow);
    return items;
}

void drawItems(QPainter& painter, const std::vector<Item>& items, double pxPerMm) {
    const auto px = [pxPerMm](const QRectF& r) {
        return QRectF(r.left() * pxPerMm, r.top() * pxPerMm, r.width() * pxPerMm,
                      r.height() * pxPerMm);
    };
    for (const Item& i : items) {
        switch (i.kind) {
            case Item::Kind::Fill:
                painter.fillRect(px(i.mm), i.color);
                break;
            case Item::Kind::Line:
            case Item::Kind::DottedLine: {
                QPen pen(i.color);
                // Points go to millimetres (x 25.4 / 72) and then to pixels, with at least 1 px.
                // At 600 dpi a 0.5 pt line gives 0.5 x 0.3528 x 23.62 ≈ 4.2 px.
                pen.setWidthF(std::max(1.0, i.lineWidthPt * 25.4 / 72.0 * pxPerMm));
                pen.setStyle(i.kind == Item::Kind::DottedLine ? Qt::DotLine : Qt::SolidLine);
                painter.setPen(pen);
                const QRectF r = px(i.mm);
                // A line item is drawn along the top edge of its rectangle only.
                painter.drawLine(r.topLeft(), r.topRight());
                break;
            }
            case Item::Kind::Text: {
                QFont font(i.family);
                // The font size is set in device pixels so text scales with the device's
                // resolution: 10 pt at 600 dpi gives 83 px.
                font.setPixelSize(std::max(1, int(std::lround(i.points * 25.4 / 72.0 * pxPerMm))));
                font.setBold(i.bold);
                font.setItalic(i.italic);
                painter.setFont(font);
                painter.setPen(i.color);
                // TextSingleLine keeps a text on one line even when it holds line breaks.
                painter.drawText(px(i.mm), i.align | Qt::TextSingleLine, i.text);
                break;
            }
        }
    }
}

bool printPages(QPagedPaintDevice& device, const Layout& layout, int from, int to,
                const std::function<bool()>& keepGoing) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The device's own margins are zero: the layout places everything from the paper's
    // edge.
    const double pxPerMm = device.logicalDpiX() / 25.4;
    // The range is clipped to the existing pages, so from=-3 and to=99 print every page.
    for (int i = std::max(0, from); i <= std::min(to, layout.pageCount() - 1); ++i) {
        if (keepGoing && !keepGoing())
            break;
        // newPage() comes before each printed page except the first of the range.
        if (i > std::max(0, from))
            device.newPage();
        drawItems(painter, layout.page(i), pxPerMm);
    }
    // When keepGoing stops the loop the painter is still ended, and the result is end()'s.
    return painter.end();
}

void writePdf(const QString& path, const Table& table, const std::vector<int>& rows,
              const CodePage& cp, const ReportTemplate& layoutTemplate) {
    // Without a `today` argument, the footer date is QDate::currentDate().
    const Layout layout(layoutTemplate, table, rows, cp);
    // Made in memory and then written as any file is replaced, so that a failure (a full
    // disk) leaves no half file and an existing one as it was.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    bool ok = false;
    {
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // This resolution sets the logical DPI that printPages turns into pixels per millimetre.
        writer.setResolution(600);
        writer.setTitle(QStringLiteral("Report"));
        writer.setCreator(QStringLiteral("Quilvex System"));
        // The writer lives in its own scope, so it is destroyed before the buffer's bytes are
        // checked and written.
        ok = printPages(writer, layout, 0, layout.pageCount() - 1);
    }
    // A failed painter or an empty buffer is reported as an I/O error, and nothing is written to
    // `path`.
    if (!ok || pdf.data().isEmpty())
        throw Error(Error::Kind::Io, QStringLiteral("Cannot write the PDF file \"%1\"").arg(path));
    writeFileAtomically(path, pdf.data());
}

}  // namespace qx::report
