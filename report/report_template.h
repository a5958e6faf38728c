#pragma once
// The layout of the printed report as data: five bands (title, page header, detail,
// page footer, summary), each with a height and a list of items in millimetres. An item
// is a label (fixed text), a data field (a result's value, or the date, the page
// number, the summary's figures), a filled box or a horizontal line. The report is
// drawn from a template (printed_report.h); the built-in one gives the report the
// system has always printed. Templates are kept as JSON files (docs/report.md): a file
// is outside input, so reading one checks everything and refuses what it cannot use
// with a message that says why; it never yields a layout that cannot be drawn.

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace qx::report {

enum class Band { Title, PageHeader, Detail, PageFooter, Summary };
inline constexpr int kBandCount = 5;

// The name of a band in a template file ("title", "pageHeader", ...).
QString bandKey(Band band);

struct TemplateItem {
    enum class Kind { Label, Field, Box, Line };
    Kind kind = Kind::Label;
    // From the band's top and the page's left margin. A line runs along the top edge.
    QRectF mm;
    QString text;   // a label's text
    QString field;  // a field's name: a results field, or one of the special fields
    QString family = QStringLiteral("Arial");
    double points = 10;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;                  // text, box fill, line
    int align = Qt::AlignLeft | Qt::AlignTop;  // Qt::Alignment of a text in its box
    bool visible = true;
    double lineWidthPt = 0.5;
    bool dotted = false;

    bool operator==(const TemplateItem&) const = default;
};

struct BandLayout {
    double heightMm = 0;
    std::vector<TemplateItem> items;
    bool operator==(const BandLayout&) const = default;
};

struct ReportTemplate {
    std::array<BandLayout, kBandCount> bands;

    BandLayout& band(Band b) { return bands[size_t(b)]; }
    const BandLayout& band(Band b) const { return bands[size_t(b)]; }
    bool operator==(const ReportTemplate&) const = default;
};

// The report as the system prints it without a template of the user's.
const ReportTemplate& defaultTemplate();

// The special fields: the date of printing, "Page n of m", the page's number, the
// number of pages, and the summary's three figures.
inline constexpr char kFieldDate[] = "#date";
inline constexpr char kFieldPageOf[] = "#pageOf";
inline constexpr char kFieldPage[] = "#page";
inline constexpr char kFieldPages[] = "#pages";
inline constexpr char kFieldPeopleTested[] = "#peopleTested";
inline constexpr char kFieldAveragePoints[] = "#averagePoints";
inline constexpr char kFieldAverageMark[] = "#averageMark";
QStringList specialFields();

// The file form. Version 1 is the only one; a file of a later version is refused.
inline constexpr int kTemplateVersion = 1;
inline constexpr char kTemplateFormat[] = "Quilvex report template";
// A template file larger than this is not one.
inline constexpr qint64 kTemplateMaxBytes = 1 << 20;

QByteArray templateToJson(const ReportTemplate& t);
// Throws Error(Format) for text that is not a template (textId ReportTemplateForeign),
// a template of a later version (ReportTemplateNewer, the version as the 2nd argument)
// or a damaged one (ReportTemplateDamaged, what is wrong as the 2nd argument); the 1st
// argument is `name`, the file the text came from.
ReportTemplate templateFromJson(const QByteArray& json, const QString& name = {});

// Throws Error(Io) when the file cannot be read or written (a failed write leaves the
// file as it was), and the errors of templateFromJson.
ReportTemplate readTemplateFile(const QString& path);
void writeTemplateFile(const QString& path, const ReportTemplate& t);

// Whether the bands fit on a page: the detail band at least 1 mm high, a page with
// title, page header, one detail and the page footer, and one with the page header,
// the summary and the page footer; "" when they fit, else what is wrong.
QString bandHeightsProblem(const ReportTemplate& t);

}  // namespace qx::report
