/*
 * Writes chosen rows and columns of a results table either as an xlsx spreadsheet through
 * libxlsxwriter or as semicolon- or tab-separated UTF-8 text, with the target picked from the file
 * suffix. Each column's field type maps to a Kind (text, number or date) that decides how its
 * cells are written. The spreadsheet gets native number and date cells; delimited text gets
 * numbers as digits and dates in the locale's short date form. gridColumns chooses the grid's
 * fields in a fixed order, and exportPositions turns a range choice into 0-based positions among
 * the shown rows. Failures are thrown as Error values that name the path.
 */
#include "core/filter/results_export.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/filter/filter.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cmath>
#include <new>
#include <string>

namespace qx::filter {

namespace {

enum class Kind { Text, Number, Date };

// Integer and Float become Number and DateTime becomes Date. Every other value class is written as
// Text.
Kind kindOf(FieldType type) {
    switch (valueClassOf(type)) {
        case ValueClass::Integer:
        case ValueClass::Float:
            return Kind::Number;
        case ValueClass::DateTime:
            return Kind::Date;
        default:
            return Kind::Text;
    }
}

// Null gives empty text. Reals use up to 15 significant digits, so 15.5 prints as "15.5" without
// trailing zeros.
QString numberText(const Value& v) {
    if (v.isNull())
        return QString();
    if (v.isReal())
        return QString::number(double(v.toReal()), 'g', 15);
    return QString::number(v.toInt());
}

// Called only for non-null values in the spreadsheet path.
double numberOf(const Value& v) {
    return v.isReal() ? double(v.toReal()) : double(v.toInt());
}

// Serves delimited text: a null number and a null or invalid date give empty cells, and text goes
// through textOf, which gives "" for null.
QString cellText(const Value& v, Kind kind, const CodePage& cp, const QString& dateFormat) {
    switch (kind) {
        case Kind::Number:
            return numberText(v);
        case Kind::Date: {
            const QDate d = dateOf(v);
            return d.isValid() ? d.toString(dateFormat) : QString();
        }
        case Kind::Text:
            break;
    }
    return textOf(v, cp);
}

void writeSpreadsheet(const QString& path, const Table& table, const std::vector<int>& rows,
                      const std::vector<ExportColumn>& columns, const CodePage& cp) {
    // The path goes in the platform's file-name encoding, since the C library opens the file by
    // this name.
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook_options options{};
    // Rows go to the file as they are written: memory stays flat for any number of rows.
    options.constant_memory = LXW_TRUE;
    // A null workbook is reported as out of memory, naming the path.
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    if (!book)
        throw outOfMemory(QStringLiteral("start the spreadsheet \"%1\"").arg(path));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Test Results");
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    // Writing goes on after a failure, but only the first error is kept; it decides the message
    // thrown at the end.
    lxw_error fault = LXW_NO_ERROR;
    const auto check = [&fault](lxw_error e) {
        if (e != LXW_NO_ERROR && fault == LXW_NO_ERROR)
            fault = e;
    };
    std::vector<Kind> kinds;
    for (size_t c = 0; c < columns.size(); ++c) {
        // Each column's Kind is worked out once here, while its title is written to header row 0.
        kinds.push_back(kindOf(table.fields()[size_t(columns[c].field)].type));
        check(worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].title.toUtf8().constData(),
                                     nullptr));
    }
    // Data starts at row 1 under the header. `r` advances for every exported row, even one whose
    // cells are all null, so positions stay aligned.
    lxw_row_t r = 1;
    std::string utf8;
    for (int row : rows) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const Value& v = table.value(row, columns[c].field);
            // A null cell is left empty in every Kind.
            if (v.isNull())
                continue;
            switch (kinds[c]) {
                case Kind::Number:
                    check(worksheet_write_number(sheet, r, lxw_col_t(c), numberOf(v), nullptr));
                    break;
                case Kind::Date: {
                    const QDate d = dateOf(v);
                    if (!d.isValid())
                        break;
                    // Only year, month and day are set, so the time stays zero, and the cell
                    // displays as yyyy-mm-dd.
                    lxw_datetime when{};
                    when.year = d.year();
                    when.month = d.month();
                    when.day = d.day();
                    check(worksheet_write_datetime(sheet, r, lxw_col_t(c), &when, dateFormat));
                    break;
                }
                case Kind::Text: {
                    // Straight from the stored bytes to UTF-8 in one reused buffer.
                    const Value::TextView t = v.textView();
                    // Empty text is skipped like null, leaving a blank cell.
                    if (!t.data || t.size == 0)
                        break;
                    // Bytes already in UTF-8 are copied as they are. Otherwise the buffer is grown
                    // to 3 bytes per stored byte plus 16 before writeUtf8 fills it, then cut to
                    // the count it returns.
                    if (t.utf8Page) {
                        utf8.assign(t.data, size_t(t.size));
                    } else {
                        utf8.resize(size_t(3 * t.size + 16));
                        utf8.resize(size_t(cp.writeUtf8(t.data, t.size, utf8.data())));
                    }
                    check(worksheet_write_string(sheet, r, lxw_col_t(c), utf8.c_str(), nullptr));
                    break;
                }
            }
        }
        ++r;
    }
    // The workbook is always closed, even after a fault. Its own error counts only when no earlier
    // write failed.
    const lxw_error closed = workbook_close(book);
    if (fault == LXW_NO_ERROR)
        fault = closed;
    if (fault != LXW_NO_ERROR) {
        throw Error(Error::Kind::Io, QStringLiteral("Cannot write the spreadsheet \"%1\": %2")
                                         .arg(path, QString::fromUtf8(lxw_strerror(fault))));
    }
}

}  // namespace

// The suffix is compared lower-cased, so "Report.XLSX" means Spreadsheet. "csv" means semicolons,
// "tsv" tabs, and anything else nullopt.
std::optional<ExportTarget> targetFromPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return ExportTarget::Spreadsheet;
    if (suffix == QLatin1String("csv"))
        return ExportTarget::Semicolon;
    if (suffix == QLatin1String("tsv"))
        return ExportTarget::Tab;
    return std::nullopt;
}

// Built once on first call. The order of the names is the column order of the grid export.
const std::vector<QString>& gridFieldNames() {
    static const std::vector<QString> names = {
        QStringLiteral("TestDate"),     QStringLiteral("LastName"),
        QStringLiteral("FirstName"),    QStringLiteral("MiddleName"),
        QStringLiteral("Address"),      QStringLiteral("EduEstablishment"),
        QStringLiteral("Teacher"),      QStringLiteral("UserField1"),
        QStringLiteral("UserField2"),   QStringLiteral("MaxPoints"),
        QStringLiteral("PointsEarned"), QStringLiteral("QuestionsNum"),
        QStringLiteral("RightAnswers"), QStringLiteral("Mark"),
        QStringLiteral("TestSubject"),
    };
    return names;
}

// For each grid name in turn, the first field whose name matches in any case becomes a column.
// Names with no field are skipped. titles[i] belongs to names[i], not to the output position, and
// a missing title falls back to the field name.
std::vector<ExportColumn> gridColumns(const std::vector<FieldDef>& fields,
                                      const std::vector<QString>& titles) {
    std::vector<ExportColumn> out;
    const auto& names = gridFieldNames();
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].name.compare(names[i], Qt::CaseInsensitive) == 0) {
                out.push_back(ExportColumn{int(f), i < titles.size() ? titles[i] : names[i]});
                break;
            }
        }
    }
    return out;
}

// A value is quoted only when it holds the separator, a double quote, CR or LF. Quotes inside are
// doubled, so a"b becomes "a""b".
QString delimitedValue(const QString& value, QChar separator) {
    if (!value.contains(separator) && !value.contains(u'"') && !value.contains(u'\n') &&
        !value.contains(u'\r'))
        return value;
    QString out = value;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

// A header line of titles comes first, then one line per row, each ended with CRLF. Dates use
// shortDateFormat(locale), the same form a filter reads.
QString delimitedText(const Table& table, const std::vector<int>& rows,
                      const std::vector<ExportColumn>& columns, QChar separator, const CodePage& cp,
                      const QLocale& locale) {
    const QString dateFormat = shortDateFormat(locale);
    std::vector<Kind> kinds;
    QString out;
    for (size_t c = 0; c < columns.size(); ++c) {
        kinds.push_back(kindOf(table.fields()[size_t(columns[c].field)].type));
        if (c > 0)
            out += separator;
        out += delimitedValue(columns[c].title, separator);
    }
    out += QStringLiteral("\r\n");
    for (int row : rows) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                out += separator;
            out += delimitedValue(
                cellText(table.value(row, columns[c].field), kinds[c], cp, dateFormat), separator);
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

void exportResults(const QString& path, ExportTarget target, const Table& table,
                   const std::vector<int>& rows, const std::vector<ExportColumn>& columns,
                   const CodePage& cp, const QLocale& locale) {
    if (target == ExportTarget::Spreadsheet) {
        writeSpreadsheet(path, table, rows, columns, cp);
        return;
    }
    try {
        const QChar separator = target == ExportTarget::Tab ? QChar(u'\t') : QChar(u';');
        // The text gets a UTF-8 byte-order mark before it.
        QByteArray bytes("\xEF\xBB\xBF");
        bytes += delimitedText(table, rows, columns, separator, cp, locale).toUtf8();
        writeFileAtomically(path, bytes);
    } catch (const Error& e) {
        // Errors from building or writing the text are thrown again with the path added. An
        // allocation failure becomes outOfMemory.
        throw Error(e.kind(), QStringLiteral("Cannot write \"%1\": %2").arg(path, e.message()));
    } catch (const std::bad_alloc&) {
        throw outOfMemory(QStringLiteral("export to \"%1\"").arg(path));
    }
}

// All gives 0 to shown-1. Selected keeps in-range positions in the given order, duplicates
// included. Records reads 1-based from/to as an inclusive range. When `to` is below `from`, `from`
// becomes `to`, so from 5 and to 3 give only {2}. An out-of-range end sets From or To and gives
// nullopt, and with shown 0 Records always faults From.
std::optional<std::vector<int>> exportPositions(const RangeChoice& choice, int shown,
                                                RangeFault* fault) {
    if (fault)
        *fault = RangeFault::None;
    std::vector<int> out;
    switch (choice.kind) {
        case RangeKind::All:
            for (int i = 0; i < shown; ++i) out.push_back(i);
            return out;
        case RangeKind::Selected:
            for (int i : choice.selected) {
                if (i >= 0 && i < shown)
                    out.push_back(i);
            }
            return out;
        case RangeKind::Records:
            break;
    }
    int from = choice.from;
    const int to = choice.to;
    if (to < from)
        from = to;
    if (from < 1 || from > shown) {
        if (fault)
            *fault = RangeFault::From;
        return std::nullopt;
    }
    if (to < 1 || to > shown) {
        if (fault)
            *fault = RangeFault::To;
        return std::nullopt;
    }
    for (int i = from; i <= to; ++i) out.push_back(i - 1);
    return out;
}

}  // namespace qx::filter
