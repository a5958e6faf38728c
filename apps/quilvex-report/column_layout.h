#pragma once
// How a grid's columns are shown: their order, widths and which are hidden, kept for the
// user between runs. The text form names each column by its field, so that it stays
// right when the program's columns change, and an administrator can read it:
//   "LastName:140,FirstName:90,-UserField1:80,TestDate:72"
// the columns in the order shown, each "Name:width" in pixels, a hidden one with "-"
// before its name.

#include <QString>
#include <QStringList>

class QHeaderView;

namespace qx::report {

// The field names of the results grid's and the answer grid's columns, in model order.
const QStringList& resultColumnNames();
const QStringList& answerColumnNames();

// The layout of `header`, whose logical column i is named `names[i]`.
QString columnLayoutText(const QHeaderView& header, const QStringList& names);

// Shows `header`'s columns as `text` says. Names it does not know are skipped; columns it
// does not name keep their order after the named ones; at least one column stays shown.
// False, with nothing changed, when the text does not read as a layout (or is empty).
bool applyColumnLayout(QHeaderView& header, const QStringList& names, const QString& text);

}  // namespace qx::report
