#pragma once
// The two grids' models: the results table as shown (filtered and sorted, fifteen
// columns with their colours and titles, editable where the table may be changed) and
// the answer log of one result (read-only). Both read the loaded table directly; a cell
// is converted only when the view asks for it.

#include "core/base/codepage.h"
#include "core/filter/filter.h"
#include "core/filter/results_view.h"
#include "core/format/results_database.h"
#include "widgets/dialogs/text_source.h"

#include <QAbstractTableModel>
#include <QLocale>

#include <optional>
#include <vector>

namespace qx::report {

inline constexpr int kResultColumns = 15;

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultsModel(TextSource text, QObject* parent = nullptr);

    // The table shown (null: none); the model keeps a pointer, the caller keeps the table.
    void setTable(Table* table, const CodePage* cp);
    Table* table() const { return table_; }

    // Reads the shown rows again from the table (after the table changed, the filter or
    // the sort): a reset of the model.
    void refresh();

    void setFilter(std::optional<filter::Filter> f);
    const std::optional<filter::Filter>& filter() const { return filter_; }
    void setSort(const filter::Sort& sort);
    const filter::Sort& sort() const { return sort_; }
    // The table's field of a grid column (-1 when the table lacks it).
    int fieldOfColumn(int column) const;

    const std::vector<int>& shownRows() const { return rows_; }
    int recordOf(int shownRow) const { return rows_.at(size_t(shownRow)); }

    // Appends an empty record and shows it last; returns its shown row.
    int insertRecord();
    // Removes the record shown at `shownRow` from the table.
    void removeRecord(int shownRow);

    // The message of the last refused edit ("" when none).
    const QString& lastRefusal() const { return refusal_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Emitted after a cell was changed by an edit.
    Q_SIGNAL void edited();
    // Emitted when an edit is refused, with the message.
    Q_SIGNAL void editRefused(const QString& message);

private:
    TextSource text_;
    Table* table_ = nullptr;
    const CodePage* cp_ = nullptr;
    std::optional<filter::Filter> filter_;
    filter::Sort sort_;
    std::vector<int> rows_;
    std::vector<int> fields_;  // per column
    QString dateFormat_;
    QString refusal_;
};

class AnswersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AnswersModel(TextSource text, QObject* parent = nullptr);

    void setAnswers(std::vector<TQXAnswerData> answers);
    const std::vector<TQXAnswerData>& answers() const { return answers_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TextSource text_;
    std::vector<TQXAnswerData> answers_;
};

// A day fraction as h:mm:ss.
QString timeText(double dayFraction);

}  // namespace qx::report
