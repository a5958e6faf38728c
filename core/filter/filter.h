#pragma once
// The filter language of the results: conditions on fields in square brackets, joined
// with and, or, not and parentheses, read into an expression tree that is then tested
// against each record of a table. The grammar is in docs/report.md:
//
//   [LastName] = 'O''Brien' and ([Mark] >= 4 or [TestDate] < '2026-03-08')
//   [Teacher] is null   not [FirstName] like 'An%'
//
// A filter is bound to the fields of the table it is read for: field names and the
// types of the constants are checked when it is read, so testing a record cannot fail.

#include "core/base/codepage.h"
#include "core/format/table.h"

#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qx::filter {

struct Options {
    // Text comparisons and like ignore the case of letters.
    bool caseInsensitive = false;
    // Dates in quotes are read in ISO form (2026-03-08) and in this locale's short form
    // (with a four-digit year, see shortDateFormat).
    QLocale locale;
};

// Why a text is not a filter: `position` is the 1-based character where the fault
// starts (one past the end when the text ends too soon).
struct Problem {
    int position = 0;
    QString message;
};

struct Node;

class Filter {
public:
    // Reads `text` for a table with `fields`. An empty text (or blanks only) is no
    // filter: nullopt with an empty problem. Otherwise nullopt with `problem` filled
    // when the text is not a filter.
    static std::optional<Filter> parse(const QString& text, const std::vector<FieldDef>& fields,
                                       Problem* problem, const Options& options = {});

    // Whether record `row` of `table` (the table the filter was read for) matches.
    bool matches(const Table& table, int row, const CodePage& cp) const;

    const QString& text() const { return text_; }

private:
    Filter() = default;
    std::shared_ptr<const Node> root_;
    QString text_;
    bool caseInsensitive_ = false;
};

// The locale's short date format with a four-digit year ("dd.MM.yyyy", "M/d/yyyy"):
// the form dates take in the filter dialog, in text exports and in the printed report.
QString shortDateFormat(const QLocale& locale);
// A date in ISO form or in shortDateFormat(locale); an invalid date when it is neither.
QDate parseDate(const QString& text, const QLocale& locale);

// A text value of a record as Unicode ("" for null).
QString textOf(const Value& value, const CodePage& cp);
// The date of a stored day number; invalid for null.
QDate dateOf(const Value& value);

// Whether a filter text switches filtering off: empty, blanks only, or "()" (the empty
// group the filter dialog may leave).
bool meansNoFilter(const QString& text);

// Writes `text` as a quoted constant of the language: 'O''Brien'.
QString quoted(const QString& text);

}  // namespace qx::filter
