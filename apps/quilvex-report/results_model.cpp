/*
 * Presents a results `Table` and a list of answers to Qt item views. `setTable` maps each fixed
 * grid column to a table field by name and must be called before use. A non-null table needs a
 * non-null code page, since `refresh` and the text paths dereference `cp_`. `rows_` maps each
 * shown row to a record index, filtered and sorted by `filter::shownRows`. `insertRecord`,
 * `removeRecord` and `setData` keep that mapping and the table in step without a full reset. Text
 * edits are checked against the code page and refused with a message, and `ColumnSpec` supplies
 * every column's colours, fonts and editability. `AnswersModel` shows answer data in seven fixed,
 * read-only columns.
 */
#include "apps/quilvex-report/results_model.h"

#include "core/filter/results_export.h"
#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"

#include <QColor>
#include <QFont>

#include <cmath>

namespace qx::report {

namespace {

// Colours are given as 0x00BBGGRR numbers, as the layout was designed.
QColor bgr(unsigned v) {
    // For example, 0x123456 gives red 0x56, green 0x34 and blue 0x12.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kNavy(0, 0, 128);

struct ColumnSpec {
    TextId title;
    unsigned cellColour;
    bool readOnly;
    bool boldCell;
    QColor titleColour;  // invalid: the header's own
    bool boldTitle;
};

// `c` must lie in 0..kResultColumns-1. `headerData` checks this, while `data` and `flags` take the
// column from a valid index.
const ColumnSpec& column(int c) {
    using namespace ids::report;
    // Row c must describe the same column as entry c of `filter::gridFieldNames()`, because
    // `setTable` maps column c by that name. Rows 9–12 are read-only.
    static const ColumnSpec specs[kResultColumns] = {
        {Date, 0xCCFFFF, false, false, QColor(), false},
        {LastName, 0xE8FFFF, false, true, kGreen, true},
        {FirstName, 0xE8FFFF, false, false, kGreen, false},
        {MiddleName, 0xE8FFFF, false, false, kGreen, false},
        {Address, 0xE8FFFF, false, false, QColor(), false},
        {EduEstablishment, 0xE8FFFF, false, false, QColor(), false},
        {Teacher, 0xE8FFFF, false, false, QColor(), false},
        {UserField1, 0xE2E2E2, false, false, QColor(), false},
        {UserField2, 0xE2E2E2, false, false, QColor(), false},
        {MaxPoints, 0xCAFFCA, true, false, kRed, true},
        {PointsEarned, 0xCAFFCA, true, false, kRed, true},
        {QuestionsNum, 0xDFFFDF, true, false, kRed, false},
        {RightAnswers, 0xDFFFDF, true, false, kRed, false},
        {Mark, 0xEAEAFF, false, false, kRed, true},
        {TestSubject, 0xFFE8E8, false, false, kNavy, true},
    };
    return specs[c];
}

// The characters of `text` that the code page has no byte for, each once.
QString missingCharacters(const QString& text, const CodePage& cp) {
    QString missing;
    // Working in UCS-4 keeps a character outside the basic plane whole instead of testing its
    // surrogate halves.
    for (const char32_t ch : text.toUcs4()) {
        if (cp.byteOf(ch) < 0) {
            const QString s = QString::fromUcs4(&ch, 1);
            if (!missing.contains(s))
                missing += s;
        }
    }
    return missing;
}

}  // namespace

QString timeText(double dayFraction) {
    // Rounding to the nearest second happens before splitting the time up. For example, 0.0625
    // gives 5400 s, shown as "1:30:00". Hours are neither padded nor wrapped at 24.
    const qint64 seconds = qint64(std::llround(dayFraction * 86400.0));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The date format is taken once, from the default locale at construction.
ResultsModel::ResultsModel(TextSource text, QObject* parent)
    : QAbstractTableModel(parent),
      text_(std::move(text)),
      dateFormat_(filter::shortDateFormat(QLocale())) {}

void ResultsModel::setTable(Table* table, const CodePage* cp) {
    table_ = table;
    cp_ = cp;
    // Every column starts unmapped at -1, so with no table, every column stays empty and
    // read-only.
    fields_.assign(kResultColumns, -1);
    if (table_) {
        const auto& names = filter::gridFieldNames();
        for (int c = 0; c < kResultColumns; ++c)
            fields_[size_t(c)] = table_->fieldIndex(names[size_t(c)]);
    }
    refresh();
}

void ResultsModel::refresh() {
    beginResetModel();
    // Passes the filter as a pointer, or null when none is set, and resets the view around the new
    // row list.
    rows_ = table_ ? filter::shownRows(*table_, *cp_, filter_ ? &*filter_ : nullptr, sort_)
                   : std::vector<int>{};
    endResetModel();
}

void ResultsModel::setFilter(std::optional<filter::Filter> f) {
    filter_ = std::move(f);
    refresh();
}

void ResultsModel::setSort(const filter::Sort& sort) {
    sort_ = sort;
    refresh();
}

int ResultsModel::fieldOfColumn(int column) const {
    return column >= 0 && column < int(fields_.size()) ? fields_[size_t(column)] : -1;
}

// The new record is shown last whatever the filter or sort, until the next `refresh`. `table_`
// must be set.
int ResultsModel::insertRecord() {
    const int shown = int(rows_.size());
    beginInsertRows({}, shown, shown);
    rows_.push_back(table_->appendRecord());
    endInsertRows();
    return shown;
}

// Record indices above the erased one shift down so that `rows_` still names the same records. For
// example, {4,1,7} with shown row 0 removed becomes {1,6}.
void ResultsModel::removeRecord(int shownRow) {
    const int record = rows_.at(size_t(shownRow));
    beginRemoveRows({}, shownRow, shownRow);
    table_->records().erase(table_->records().begin() + record);
    rows_.erase(rows_.begin() + shownRow);
    for (int& r : rows_) {
        if (r > record)
            --r;
    }
    endRemoveRows();
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    // The columns are the grid's, with or without a table: a header that lost its columns
    // would lose the user's layout of them with it.
    return parent.isValid() ? 0 : kResultColumns;
}

// Style roles are answered before the field lookup, so unmapped columns still get their colours.
QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !table_)
        return {};
    const int c = index.column();
    const ColumnSpec& look = column(c);
    switch (role) {
        case Qt::BackgroundRole:
            return bgr(look.cellColour);
        case Qt::ForegroundRole:
            return QColor(Qt::black);
        case Qt::FontRole:
            if (look.boldCell) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::TextAlignmentRole:
            // Columns 9–13, MaxPoints through Mark, are right-aligned.
            return c >= 9 && c <= 13 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                     : int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::DisplayRole:
        case Qt::EditRole:
            break;
        default:
            return {};
    }
    const int f = fields_[size_t(c)];
    if (f < 0)
        return {};
    const Value& v = table_->value(rows_[size_t(index.row())], f);
    switch (valueClassOf(table_->fields()[size_t(f)].type)) {
        case ValueClass::DateTime: {
            const QDate d = filter::dateOf(v);
            // An invalid date is shown as empty.
            return d.isValid() ? d.toString(dateFormat_) : QString();
        }
        case ValueClass::Integer:
            // Editing gets a plain int, so the view's editor works with a number, while display
            // leaves null blank.
            if (role == Qt::EditRole)
                return int(v.toInt());
            return v.isNull() ? QString() : QString::number(v.toInt());
        case ValueClass::Float:
            return v.isNull() ? QString() : QString::number(double(v.toReal()));
        default:
            return filter::textOf(v, *cp_);
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        // Rows are numbered from 1.
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= kResultColumns)
        return {};
    const ColumnSpec& look = column(section);
    switch (role) {
        case Qt::DisplayRole:
            return text_(look.title);
        case Qt::ForegroundRole:
            // An invalid colour returns an empty variant, so the header keeps its own.
            return look.titleColour.isValid() ? QVariant(look.titleColour) : QVariant();
        case Qt::FontRole:
            if (look.boldTitle) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        default:
            return {};
    }
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!column(index.column()).readOnly && fields_[size_t(index.column())] >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Going through `flags` makes read-only and unmapped columns reject edits as well.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // `refusal_` holds only the latest edit's refusal message and is empty after a success.
    refusal_.clear();
    const int f = fields_[size_t(index.column())];
    const int record = rows_[size_t(index.row())];
    const FieldDef& def = table_->fields()[size_t(f)];
    const auto refuse = [this](const QString& message) {
        refusal_ = message;
        emit editRefused(message);
        return false;
    };
    switch (valueClassOf(def.type)) {
        case ValueClass::DateTime: {
            const QString text = value.toString().trimmed();
            // Empty text stores null rather than refusing.
            if (text.isEmpty()) {
                table_->setValue(record, f, Value());
                break;
            }
            const QDate d = filter::parseDate(text, QLocale());
            if (!d.isValid())
                return refuse(formatText(text_(ids::report::InvalidDate), {text}));
            // Dates are stored as a real day number.
            table_->setValue(record, f, Value::real(toDayNumber(d)));
            break;
        }
        case ValueClass::Integer:
            // This relies on `QVariant::toInt`, which yields 0 for text that is not a number.
            table_->setValue(record, f, Value::integer(value.toInt()));
            break;
        default: {
            const QString text = value.toString();
            // The check runs before conversion, so text is never stored with characters the code
            // page would lose.
            const QString missing = missingCharacters(text, *cp_);
            if (!missing.isEmpty()) {
                return refuse(formatText(text_(ids::report::CharactersNotInCodePage), {missing}));
            }
            table_->setText(record, f, cp_->fromUnicode(text));
            break;
        }
    }
    // Both signals are emitted only when a value was actually stored.
    emit dataChanged(index, index);
    emit edited();
    return true;
}

AnswersModel::AnswersModel(TextSource text, QObject* parent)
    : QAbstractTableModel(parent), text_(std::move(text)) {}

void AnswersModel::setAnswers(std::vector<TQXAnswerData> answers) {
    beginResetModel();
    answers_ = std::move(answers);
    endResetModel();
}

int AnswersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(answers_.size());
}

int AnswersModel::columnCount(const QModelIndex& parent) const {
    // The seven columns match the `data` switch and the `headerData` titles.
    return parent.isValid() ? 0 : 7;
}

QVariant AnswersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::BackgroundRole)
        return bgr(0xE8FFFF);
    if (role == Qt::ForegroundRole)
        return QColor(Qt::black);
    if (role != Qt::DisplayRole)
        return {};
    const TQXAnswerData& a = answers_[size_t(index.row())];
    switch (index.column()) {
        case 0:
            return a.realNo;
        case 1:
            return a.localNo;
        case 2:
            return timeText(a.time);
        case 3:
            return a.answer;
        case 4:
            return a.correctness;
        case 5: {
            using namespace ids::report;
            const TextId names[] = {SimpleAnswer, AnswerSet, OrderedAnswerSet, Association};
            // Only types 0–3 have names; any other value shows empty.
            return a.type >= 0 && a.type < 4 ? text_(names[a.type]) : QString();
        }
        case 6:
            return a.subtest;
        default:
            return {};
    }
}

QVariant AnswersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    using namespace ids::report;
    const TextId titles[] = {AnsNo,          AnsLocalNo, AnsTime,   Answer,
                             AnsCorrectness, AnsType,    AnsSubtest};
    return section >= 0 && section < 7 ? text_(titles[section]) : QVariant();
}

}  // namespace qx::report
