#pragma once
// Export of the shown results: a spreadsheet (.xlsx, written with libxlsxwriter) or
// delimited text. Text files are UTF-8 with a byte-order mark, lines end with CR LF,
// the first line holds the column titles; a value that holds the separator, a quote
// or a line break is put in double quotes with its quotes doubled, so that reading the
// file back gives the same columns (docs/report.md).

#include "core/base/codepage.h"
#include "core/format/table.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace qx::filter {

enum class ExportTarget {
    Spreadsheet,  // .xlsx, sheet "Test Results"
    Semicolon,    // ";" between values (the "comma delimited" text of the Report)
    Tab,          // one tab between values
};

// .xlsx, .csv and .tsv by the path's extension (any case); nullopt for another one.
std::optional<ExportTarget> targetFromPath(const QString& path);

struct ExportColumn {
    int field = -1;  // in the table
    QString title;   // row 1 / the first line
};

// The fifteen columns of the results grid, in its order, with the given titles (by
// field name; a name missing from `titles` is its own title). Fields the table lacks
// are left out.
std::vector<ExportColumn> gridColumns(const std::vector<FieldDef>& fields,
                                      const std::vector<QString>& titles = {});
// The field names of the grid's columns, in order.
const std::vector<QString>& gridFieldNames();

// One value as the text file holds it, quoted when it must be.
QString delimitedValue(const QString& value, QChar separator);

// The text of a delimited export (without the byte-order mark). Dates are written in
// shortDateFormat(locale), numbers in decimal digits, texts as stored.
QString delimitedText(const Table& table, const std::vector<int>& rows,
                      const std::vector<ExportColumn>& columns, QChar separator, const CodePage& cp,
                      const QLocale& locale);

// Writes `rows` of `table` (in that order) to `path`. Throws Error(Io) naming the file
// when it cannot be written; a text file is replaced whole or not at all.
void exportResults(const QString& path, ExportTarget target, const Table& table,
                   const std::vector<int>& rows, const std::vector<ExportColumn>& columns,
                   const CodePage& cp, const QLocale& locale = QLocale());

// The range of the export dialog, over `shown` records counted from 1.
enum class RangeKind { All, Selected, Records };
struct RangeChoice {
    RangeKind kind = RangeKind::All;
    std::vector<int> selected;  // Selected: positions in the shown list (0-based), in order
    int from = 1, to = 1;       // Records
};
// Which field of the range is out of bounds.
enum class RangeFault { None, From, To };
// The positions (0-based) of the shown list to export, or nullopt with `fault` set when
// the record numbers are out of range. When `to` is less than `from`, `from` becomes
// `to`: one record.
std::optional<std::vector<int>> exportPositions(const RangeChoice& choice, int shown,
                                                RangeFault* fault);

}  // namespace qx::filter
