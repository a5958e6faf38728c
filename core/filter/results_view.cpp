/*
 * Works out which table records are shown and in what order. shownRows filters the records and
 * then orders them by one field, parseSort reads a sort from text, and nextSort moves a column's
 * sort one step when its title is clicked. sortable, used only by parseSort, decides which field
 * types a sort may name.
 */
#include "core/filter/results_view.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qx::filter {

namespace {

// Integer, float and date-time fields sort by value, and text-class fields sort by collation
// except Blob and Graphic; any other class cannot be sorted.
bool sortable(FieldType type) {
    switch (valueClassOf(type)) {
        case ValueClass::Integer:
        case ValueClass::Float:
        case ValueClass::DateTime:
            return true;
        case ValueClass::Text:
            return type != FieldType::Blob && type != FieldType::Graphic;
        default:
            return false;
    }
}

}  // namespace

// Cycles Ascending, Descending, None on the same column; another column, or no current order,
// restarts at Ascending. For example, {3, Ascending} clicked on 3 gives {3, Descending}, and
// clicked on 5 gives {5, Ascending}.
Sort nextSort(const Sort& current, int field) {
    if (current.field != field || current.order == SortOrder::None)
        return Sort{field, SortOrder::Ascending};
    if (current.order == SortOrder::Ascending)
        return Sort{field, SortOrder::Descending};
    return Sort{field, SortOrder::None};
}

std::optional<Sort> parseSort(const QString& text, const std::vector<FieldDef>& fields,
                              QString* problem) {
    // Allows at most one comma: "Mark, DESC" gives Mark descending, while "Mark,desc,x" or
    // "Mark,down" is refused. The word is trimmed and compared without case, and compare() returns
    // nonzero when they differ, so the test fails only when the word is asc or desc.
    const QStringList parts = text.split(u',');
    const QString name = parts.value(0).trimmed();
    SortOrder order = SortOrder::Ascending;
    if (parts.size() > 2 ||
        (parts.size() == 2 &&
         parts[1].trimmed().compare(QLatin1String("desc"), Qt::CaseInsensitive) &&
         parts[1].trimmed().compare(QLatin1String("asc"), Qt::CaseInsensitive))) {
        if (problem)
            *problem = QStringLiteral("the sort is FIELD, FIELD,asc or FIELD,desc");
        return std::nullopt;
    }
    if (parts.size() == 2 &&
        parts[1].trimmed().compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0)
        order = SortOrder::Descending;
    // Names match without case and the first match wins; the result holds the field's index in
    // `fields`.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!sortable(fields[i].type)) {
            if (problem)
                *problem = QStringLiteral("the field %1 cannot be sorted").arg(fields[i].name);
            return std::nullopt;
        }
        return Sort{int(i), order};
    }
    if (problem)
        *problem = QStringLiteral("there is no field %1").arg(name);
    return std::nullopt;
}

std::vector<int> shownRows(const Table& table, const CodePage& cp, const Filter* filter,
                           const Sort& sort, const QLocale& locale) {
    std::vector<int> rows;
    rows.reserve(size_t(table.recordCount()));
    for (int r = 0; r < table.recordCount(); ++r) {
        // With no filter every record passes.
        if (!filter || filter->matches(table, r, cp))
            rows.push_back(r);
    }
    // A sort with no order, or with a field index outside the table, leaves the stored order.
    if (sort.order == SortOrder::None || sort.field < 0 || sort.field >= table.fieldCount())
        return rows;
    const int field = sort.field;
    const bool descending = sort.order == SortOrder::Descending;
    // shownRows does not consult sortable, so any text-class field, Blob and Graphic included, is
    // ordered by the text that textOf gives for it.
    if (valueClassOf(table.fields()[size_t(field)].type) == ValueClass::Text) {
        // One sort key per shown row, so that each comparison is a plain byte compare.
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Numeric mode compares runs of digits as numbers, so "item2" sorts before "item10".
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(rows.size());
        for (int r : rows) keys.push_back(collator.sortKey(textOf(table.value(r, field), cp)));
        // Sorting a permutation of positions keeps keys and rows paired, and stable_sort leaves
        // equal keys in stored order in both directions.
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = keys[size_t(a)].compare(keys[size_t(b)]);
            return descending ? c > 0 : c < 0;
        });
        std::vector<int> sorted;
        sorted.reserve(rows.size());
        for (int i : order) sorted.push_back(rows[size_t(i)]);
        return sorted;
    }
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(rows.size());
    for (int r : rows) {
        const Value& v = table.value(r, field);
        // Null values and NaN both become minus infinity, so missing values come first when
        // ascending and last when descending, and NaN cannot break the strict ordering the sort
        // needs.
        double key = v.isNull() ? -INFINITY : v.isReal() ? double(v.toReal()) : double(v.toInt());
        if (std::isnan(key))
            key = -INFINITY;
        keyed.emplace_back(key, r);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.first > b.first : a.first < b.first;
    });
    // keyed has one entry per shown row, so the sorted indexes overwrite rows in place.
    for (size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].second;
    return rows;
}

}  // namespace qx::filter
