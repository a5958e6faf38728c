/*
 * Builds a modal dialog with fifteen condition rows, each a field label, an operator box and a
 * value editor (line edits for the first ten rows, spin boxes for the last five), plus an
 * expression memo and the buttons that act on it. Add turns every row whose operator is set into
 * one parenthesised group, joined by the chosen And/Or word. It appends that group to the memo
 * with the same word and then clears the rows. Any edit of the memo enables Apply; apply() hands
 * the trimmed text to the ApplyFilter callback and disables Apply only when the callback accepts
 * it, and OK applies pending text first. All captions come from the TextSource and are set again
 * on each run().
 */
#include "apps/quilvex-report/filter_dialog.h"

#include "core/filter/filter.h"
#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace qx::report {

namespace {

// One row's caption, the field name that add() writes in brackets into the expression (also the
// stem of the row's widget object names), and the spin box's upper bound, which only rows from
// kFirstNumberRow on use.
struct RowSpec {
    TextId label;
    const char* field;
    int maximum;  // number rows
};

// Indexed by row, so this order is the dialog's row order: the first entry must stay the date row
// (kDateRow) and the entries from kFirstNumberRow on must be the numeric fields, since the
// constructor picks the editor kind by index alone.
const RowSpec kRowSpecs[TFilterDialogMenu::kRows] = {
    {ids::report::FilterDate, "TestDate", 0},
    {ids::report::FilterSubject, "TestSubject", 0},
    {ids::report::FilterLastName, "LastName", 0},
    {ids::report::FilterFirstName, "FirstName", 0},
    {ids::report::FilterMiddleName, "MiddleName", 0},
    {ids::report::FilterAddress, "Address", 0},
    {ids::report::FilterEduEstablishment, "EduEstablishment", 0},
    {ids::report::FilterTeacher, "Teacher", 0},
    {ids::report::FilterUserField1, "UserField1", 0},
    {ids::report::FilterUserField2, "UserField2", 0},
    {ids::report::FilterQuestions, "QuestionsNum", 65535},
    {ids::report::FilterRightAnswers, "RightAnswers", 65535},
    {ids::report::FilterMaxPoints, "MaxPoints", 65535},
    {ids::report::FilterPointsEarned, "PointsEarned", 65535},
    {ids::report::FilterMark, "Mark", 5},
};

// Index 0 is the empty choice meaning the row adds no condition; add() and updateAdd() test
// currentIndex() > 0, and the chosen operator text is copied verbatim into the expression.
const char* const kOperators[] = {"", "=", "<>", ">", ">=", "<", "<="};

}  // namespace

TFilterDialogMenu::TFilterDialogMenu(TextSource text, ApplyFilter apply, QWidget* parent)
    : QDialog(parent), text_(std::move(text)), applyFilter_(std::move(apply)) {
    setObjectName(QStringLiteral("TFilterDialogMenu"));
    // Messages go to a message box unless setMessageSink replaces this sink.
    sink_ = messageBoxSink(this);

    auto* rows = new QGridLayout;
    for (int r = 0; r < kRows; ++r) {
        const QString field = QLatin1String(kRowSpecs[r].field);
        labels_[size_t(r)] = new QLabel(this);
        labels_[size_t(r)]->setObjectName(field + QStringLiteral("Label"));
        auto* op = new QComboBox(this);
        op->setObjectName(field + QStringLiteral("Op"));
        for (const char* o : kOperators) op->addItem(QLatin1String(o));
        ops_[size_t(r)] = op;
        // Each operator change re-checks every row, so Add is enabled exactly while at least one
        // row has a non-empty operator.
        connect(op, &QComboBox::currentIndexChanged, this, [this] { updateAdd(); });
        rows->addWidget(labels_[size_t(r)], r, 0);
        rows->addWidget(op, r, 1);
        if (r < kFirstNumberRow) {
            auto* edit = new QLineEdit(this);
            edit->setObjectName(field + QStringLiteral("Edit"));
            // A typed date needs few characters; other text values are capped at 512.
            edit->setMaxLength(r == kDateRow ? 32 : 512);
            texts_[size_t(r)] = edit;
            labels_[size_t(r)]->setBuddy(edit);
            if (r == kDateRow) {
                // The placeholder shows the locale's short date format, the same format the
                // calendar writes and add() parses.
                edit->setPlaceholderText(filter::shortDateFormat(QLocale()));
                CalendarBtn = new QToolButton(this);
                CalendarBtn->setObjectName(QStringLiteral("CalendarBtn"));
                CalendarBtn->setText(QStringLiteral("..."));
                // InstantPopup opens the calendar menu on a plain press of the button.
                CalendarBtn->setPopupMode(QToolButton::InstantPopup);
                auto* menu = new QMenu(CalendarBtn);
                auto* calendar = new QCalendarWidget(menu);
                auto* action = new QWidgetAction(menu);
                action->setDefaultWidget(calendar);
                menu->addAction(action);
                CalendarBtn->setMenu(menu);
                // Picking a day writes it in the short date format and closes the menu, so one
                // click fills the field.
                connect(calendar, &QCalendarWidget::clicked, this, [this, edit, menu](QDate d) {
                    edit->setText(d.toString(filter::shortDateFormat(QLocale())));
                    menu->close();
                });
                auto* box = new QHBoxLayout;
                box->setContentsMargins(0, 0, 0, 0);
                box->addWidget(edit, 1);
                box->addWidget(CalendarBtn);
                rows->addLayout(box, r, 2);
            } else {
                rows->addWidget(edit, r, 2);
            }
        } else {
            auto* spin = new QSpinBox(this);
            spin->setObjectName(field + QStringLiteral("Edit"));
            // Spin boxes run from 0 to the row's maximum, e.g. 65535 for the count and point rows
            // and 5 for Mark.
            spin->setRange(0, kRowSpecs[r].maximum);
            spin->setGroupSeparatorShown(true);
            numbers_[size_t(r)] = spin;
            labels_[size_t(r)]->setBuddy(spin);
            rows->addWidget(spin, r, 2);
        }
    }
    rows->setColumnStretch(2, 1);

    ExprGroup = new QGroupBox(this);
    ExprGroup->setObjectName(QStringLiteral("ExprGroup"));
    ExprMemo = new QPlainTextEdit(ExprGroup);
    ExprMemo->setObjectName(QStringLiteral("ExprMemo"));
    ExprMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Key presses for the memo pass through eventFilter() first, where Enter is swallowed.
    ExprMemo->installEventFilter(this);
    auto* exprLayout = new QVBoxLayout(ExprGroup);
    exprLayout->addWidget(ExprMemo);

    RelationsGroup = new QGroupBox(this);
    RelationsGroup->setObjectName(QStringLiteral("RelationsGroup"));
    AndRadio = new QRadioButton(RelationsGroup);
    AndRadio->setObjectName(QStringLiteral("AndRadio"));
    // And is the default joining word, used both inside a group and between groups.
    AndRadio->setChecked(true);
    OrRadio = new QRadioButton(RelationsGroup);
    OrRadio->setObjectName(QStringLiteral("OrRadio"));
    auto* relLayout = new QHBoxLayout(RelationsGroup);
    relLayout->addWidget(AndRadio);
    relLayout->addWidget(OrRadio);

    const auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        // With auto-default off, focus alone never makes a button the default; only OkBtn is set
        // default below, so Enter in a row's field presses OK.
        b->setAutoDefault(false);
        return b;
    };
    AddBtn = button("AddBtn");
    // Stays disabled until an operator is chosen (see updateAdd).
    AddBtn->setEnabled(false);
    ClearAllBtn = button("ClearAllBtn");
    OkBtn = button("OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = button("CancelBtn");
    ApplyBtn = button("ApplyBtn");
    // Apply starts disabled and is enabled by any memo change, including the ones add() and
    // apply() make.
    ApplyBtn->setEnabled(false);
    connect(AddBtn, &QPushButton::clicked, this, &TFilterDialogMenu::add);
    connect(ClearAllBtn, &QPushButton::clicked, this, &TFilterDialogMenu::clearAll);
    connect(ApplyBtn, &QPushButton::clicked, this, &TFilterDialogMenu::apply);
    connect(OkBtn, &QPushButton::clicked, this, &TFilterDialogMenu::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TFilterDialogMenu::reject);
    connect(ExprMemo, &QPlainTextEdit::textChanged, this, [this] { ApplyBtn->setEnabled(true); });

    auto* side = new QVBoxLayout;
    side->addWidget(RelationsGroup);
    side->addWidget(AddBtn);
    side->addWidget(ClearAllBtn);
    side->addStretch();
    side->addWidget(OkBtn);
    side->addWidget(CancelBtn);
    side->addWidget(ApplyBtn);

    auto* top = new QHBoxLayout;
    top->addLayout(rows, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ExprGroup);
    // Texts are set once every widget exists, since setTexts() touches all of them, and before
    // sizeHint() is read so the height fits the real captions.
    setTexts();
    resize(560, sizeHint().height());
}

// Reads every caption and tooltip from text_ again, so calling it after the text source changes
// retranslates the dialog in place.
void TFilterDialogMenu::setTexts() {
    using namespace ids::report;
    setWindowTitle(text_(FilterSetup));
    for (int r = 0; r < kRows; ++r) {
        labels_[size_t(r)]->setText(text_(kRowSpecs[r].label));
        ops_[size_t(r)]->setToolTip(text_(RelationOperator));
        QWidget* value = r < kFirstNumberRow ? static_cast<QWidget*>(texts_[size_t(r)])
                                             : static_cast<QWidget*>(numbers_[size_t(r)]);
        value->setToolTip(text_(FieldCondition));
    }
    OkBtn->setText(text_(ids::shared::Ok));
    CancelBtn->setText(text_(ids::shared::Cancel));
    ApplyBtn->setText(text_(ids::shared::Apply));
    AddBtn->setText(text_(Add));
    AddBtn->setToolTip(text_(AddHint));
    ClearAllBtn->setText(text_(ClearAll));
    ClearAllBtn->setToolTip(text_(ClearAllHint));
    ExprGroup->setTitle(text_(FilterExpression));
    RelationsGroup->setTitle(text_(Relations));
    AndRadio->setText(text_(RelationAnd));
    AndRadio->setToolTip(text_(RelationAndHint));
    OrRadio->setText(text_(RelationOr));
    OrRadio->setToolTip(text_(RelationOrHint));
}

// The memo is not cleared here, so the expression survives between openings; only the captions are
// refreshed.
int TFilterDialogMenu::run() {
    setTexts();
    return exec();
}

QString TFilterDialogMenu::separator() const {
    return AndRadio->isChecked() ? QStringLiteral(" and ") : QStringLiteral(" or ");
}

// Enables Add when any row's operator index is above 0, the empty choice.
void TFilterDialogMenu::updateAdd() {
    bool any = false;
    for (QComboBox* op : ops_) any = any || op->currentIndex() > 0;
    AddBtn->setEnabled(any);
}

// Puts every row back to no operator and an empty or zero value, leaving the memo as it is.
// Setting index 0 fires currentIndexChanged, so Add ends up disabled.
void TFilterDialogMenu::resetRows() {
    for (int r = 0; r < kRows; ++r) {
        ops_[size_t(r)]->setCurrentIndex(0);
        if (r < kFirstNumberRow)
            texts_[size_t(r)]->clear();
        else
            numbers_[size_t(r)]->setValue(0);
    }
}

// Builds one condition per row with an operator, in row order. E.g. PointsEarned '>' 10 and Mark
// '>=' 4 with And gives '([PointsEarned] > 10 and [Mark] >= 4)'; if the memo already holds text, '
// and ' plus this group is appended to it.
void TFilterDialogMenu::add() {
    const QString sep = separator();
    QStringList conditions;
    for (int r = 0; r < kRows; ++r) {
        QComboBox* op = ops_[size_t(r)];
        if (op->currentIndex() <= 0)
            continue;
        const QString head =
            u'[' + QLatin1String(kRowSpecs[r].field) + QStringLiteral("] ") + op->currentText();
        if (r == kDateRow) {
            const QString typed = texts_[size_t(r)]->text();
            bool hasDigits = false;
            for (const QChar c : typed) hasDigits = hasDigits || c.isDigit();
            if (!hasDigits)
                continue;  // blanks and separators only: no date
            // A date that does not parse in the current locale stops the whole Add: an error
            // quotes the trimmed text, focus goes to the date field, and the rows are not reset,
            // so nothing typed is lost.
            if (!filter::parseDate(typed, QLocale()).isValid()) {
                sink_(MessageKind::Error, windowTitle(),
                      formatText(text_(ids::report::InvalidDate), {typed.trimmed()}));
                texts_[size_t(r)]->setFocus();
                return;
            }
            conditions << head + u' ' + filter::quoted(typed.trimmed());
        } else if (r < kFirstNumberRow) {
            // A quote in the value is written twice, so that the text stays one constant.
            conditions << head + u' ' + filter::quoted(texts_[size_t(r)]->text());
        } else {
            // Numbers go in as plain digits; QString::number ignores the locale's group separators
            // shown in the spin box.
            conditions << head + u' ' + QString::number(numbers_[size_t(r)]->value());
        }
    }
    const QString group = u'(' + conditions.join(sep) + u')';
    // When every set row was skipped (only a digit-less date row), the join leaves '()', which is
    // not appended; the rows are still reset.
    if (group != QLatin1String("()")) {
        const QString current = ExprMemo->toPlainText();
        ExprMemo->setPlainText(current.isEmpty() ? group : current + sep + group);
    }
    resetRows();
}

bool TFilterDialogMenu::apply() {
    // Trailing whitespace is cut before applying, e.g. '([Mark] = 5)  ' becomes '([Mark] = 5)'.
    QString text = ExprMemo->toPlainText();
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    // Rewriting the memo fires textChanged and enables Apply, which is why Apply is disabled only
    // after this, once the callback accepts.
    if (text != ExprMemo->toPlainText())
        ExprMemo->setPlainText(text);
    if (!applyFilter_(text))
        return false;  // stays enabled: the text still waits to be applied
    ApplyBtn->setEnabled(false);
    return true;
}

void TFilterDialogMenu::clearAll() {
    // An empty text turns filtering off; its result is not checked, and the memo and rows are
    // cleared either way.
    applyFilter_(QString());
    ExprMemo->clear();
    resetRows();
}

void TFilterDialogMenu::accept() {
    // OK with a pending expression applies it first; if the callback rejects it the dialog stays
    // open with the text in place.
    if (ApplyBtn->isEnabled() && !apply())
        return;
    resetRows();
    QDialog::accept();
}

void TFilterDialogMenu::reject() {
    // Cancel resets the rows but keeps the memo, including any text not yet applied.
    resetRows();
    QDialog::reject();
}

bool TFilterDialogMenu::eventFilter(QObject* watched, QEvent* event) {
    // Returning true drops Return and Enter before the memo sees them, so no line break is
    // inserted and the dialog's default OK button is not pressed by them either.
    if (watched == ExprMemo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;  // the expression is one line of thought; Enter breaks none
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qx::report
