#pragma once
// The results as the Report shows them: which records of the table pass the filter,
// and in which order. The browser's grid, the export and the printed report all read
// the table through the same list of rows, so they agree on what is shown.

#include "core/base/codepage.h"
#include "core/filter/filter.h"
#include "core/format/table.h"

#include <QString>

#include <optional>
#include <vector>

namespace qx::filter {

enum class SortOrder { None, Ascending, Descending };

struct Sort {
    int field = -1;  // none
    SortOrder order = SortOrder::None;
};

// The next direction when the title of column `field` is clicked: another column starts
// ascending; the sorted one goes on ascending, descending, none, ascending.
Sort nextSort(const Sort& current, int field);

// Reads "FIELD" or "FIELD,desc" / "FIELD,asc" (as qxtool takes it) for `fields`;
// nullopt with `problem` when the field is unknown or cannot be sorted.
std::optional<Sort> parseSort(const QString& text, const std::vector<FieldDef>& fields,
                              QString* problem);

// The indexes of the records of `table` that pass `filter` (all without one), in the
// order of `sort`: texts in the collation of `locale` (case-insensitive), numbers and
// dates by value (a missing date first), equal values in their stored order; with no
// sort, the stored order.
std::vector<int> shownRows(const Table& table, const CodePage& cp, const Filter* filter,
                           const Sort& sort, const QLocale& locale = QLocale());

}  // namespace qx::filter
