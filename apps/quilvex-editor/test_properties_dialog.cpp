/*
 * Builds a modal three-tab dialog for the open test's header: the subject and test time, a list of
 * subtests with a display mode, and the upper percent bounds of a five-mark scale. load() copies
 * state_.db.header into the widgets. The list commands and the To fields change only the widgets.
 * accept() writes back each value that differs, calling host_.testDBModified once per changed
 * value and the Links callbacks for the caption, the subtests and question timing. The free
 * functions keep the bounds rising and convert the test time between a day fraction and
 * "HH:mm:ss". filling_ marks list changes made by code so the itemChanged handler ignores them,
 * and subtestsChanged_ decides whether accept() rebuilds the subtests.
 */
#include "apps/quilvex-editor/test_properties_dialog.h"

#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/dialog_frame.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qx::editor {

namespace {

// 86400, used to turn the stored day fraction into whole seconds and back.
constexpr int kSecondsPerDay = 24 * 60 * 60;

}  // namespace

// The limit 95 + k leaves one step for each bound above: T1 at 96 forces T2 to 97, T3 to 98 and T4
// to 99, which still gives mark 5 a lower bound of 100.
int markToMaximum(int k) {
    return 95 + k;  // T1 96, T2 97, T3 98, T4 99
}

// Only mark 5's lower bound can reach 100, which happens when T4 is 99. The lower bounds of marks
// 2 to 4 stop at 99.
int markFromMaximum(int j) {
    return j == 5 ? 100 : 99;
}

// First it recomputes every lower bound F[2..5] from the To bound below it. Then, depending on k,
// it raises later To bounds to meet their lower bounds, lowers a lower bound to a To bound that
// fell under it, and sets earlier To bounds one below the next lower bound. The comparisons use
// the F values computed at the start of the call, so one call moves the chain by about one step,
// and coupleAfterEdit repeats it. Every write is clamped to 0 through the field's maximum.
void coupleBounds(MarkBounds& b, int k) {
    auto& T = b.to;
    auto& F = b.from;
    const auto setT = [&](int i, int v) { T[size_t(i)] = std::clamp(v, 0, markToMaximum(i)); };
    const auto setF = [&](int j, int v) { F[size_t(j)] = std::clamp(v, 0, markFromMaximum(j)); };
    for (int j = 2; j <= 5; ++j) {
        const int below = T[size_t(j - 1)];
        // A bound of 0 is not incremented: T1 = 45 gives F2 = 46, but T1 = 0 gives F2 = 0, so both
        // marks can start at 0.
        setF(j, below > 0 && below < 100 ? below + 1 : below);
    }
    // Later bounds are pushed up above the changed one ...
    if (k < 2 && F[2] >= T[2])
        setT(2, F[2]);
    if (k < 3 && F[3] >= T[3])
        setT(3, F[3]);
    if (k < 4 && F[4] >= T[4])
        setT(4, F[4]);
    // ... lower bounds follow an upper bound that went down ...
    if (k > 1 && T[2] < F[2])
        setF(2, T[2]);
    if (k > 2 && T[3] < F[3])
        setF(3, T[3]);
    if (k > 3 && T[4] < F[4])
        setF(4, T[4]);
    // ... and earlier bounds are pushed down below it.
    if (k > 1 && T[1] >= F[2])
        setT(1, F[2] - 1);
    if (k > 2 && T[2] >= F[3])
        setT(2, F[3] - 1);
    if (k >= 4 && T[3] >= F[4])
        setT(3, F[4] - 1);
}

// Row k of kOrder runs field k first, then its neighbours outward. Row 0 is empty, so k must be 1
// to 4. Example: T = {45, 60, 75, 40} with k = 4. Step 4 lowers T3 to 39, step 3 lowers T2 to 38,
// step 2 lowers T1 to 37, and step 1 leaves {37, 38, 39, 40} with F5 = 41.
void coupleAfterEdit(MarkBounds& b, int k) {
    static constexpr int kOrder[5][4] = {
        {}, {1, 2, 3, 4}, {2, 1, 3, 4}, {3, 2, 1, 4}, {4, 3, 2, 1}};
    for (int step : kOrder[k]) coupleBounds(b, step);
}

// Rounds to the nearest second and clamps into one day: 90/86400 gives 90 s, shown as "00:01:30".
// Fractions of 1 or more show as "23:59:59", and negative ones as "00:00:00".
QString testTimeText(double dayFraction) {
    int seconds = int(std::lround(dayFraction * kSecondsPerDay));
    seconds = std::clamp(seconds, 0, kSecondsPerDay - 1);
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
}

std::optional<double> parseTestTime(const QString& text) {
    // QTime rejects hours over 23 and minutes or seconds over 59, so "25:61:00" yields nullopt.
    // "01:00:00" yields 3600/86400.
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        return std::nullopt;
    return double(t.msecsSinceStartOfDay() / 1000) / kSecondsPerDay;
}

// Widgets are created with empty texts. applyTexts, called from load(), fills them, so the texts
// stay empty until load() runs.
TTestPropertiesDialog::TTestPropertiesDialog(EditorState& state, EditorHost& host, Links links,
                                             QWidget* parent)
    : QDialog(parent), state_(state), host_(host), links_(std::move(links)) {
    setObjectName(QStringLiteral("TTestPropertiesDialog"));
    setFixedDialogFlags(this, false);
    setModal(true);
    auto* top = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("PageControl"));
    top->addWidget(Tabs);

    // General
    auto* general = new QWidget(Tabs);
    general->setObjectName(QStringLiteral("GeneralTab"));
    auto* g = new QGridLayout(general);
    TestSubjectLabel = new QLabel(general);
    TestSubjectEdit = new QLineEdit(general);
    TestSubjectEdit->setObjectName(QStringLiteral("TestSubjectEdit"));
    TestSubjectEdit->setMaxLength(kMaxNameLength);
    TestSubjectLabel->setBuddy(TestSubjectEdit);
    TestTimeLabel = new QLabel(general);
    TestTimeEdit = new QLineEdit(general);
    TestTimeEdit->setObjectName(QStringLiteral("TestTimeEdit"));
    // The mask only requires digits, so values like "99:99:99" get through. accept() checks them
    // with parseTestTime.
    TestTimeEdit->setInputMask(QStringLiteral("99:99:99;_"));
    TestTimeEdit->setMaximumWidth(90);
    TestTimeLabel->setBuddy(TestTimeEdit);
    UseQuestionTimingCB = new QCheckBox(general);
    UseQuestionTimingCB->setObjectName(QStringLiteral("UseQuestionTimingCB"));
    ShuffleQuestionsCB = new QCheckBox(general);
    ShuffleQuestionsCB->setObjectName(QStringLiteral("ShuffleQuestionsCB"));
    g->addWidget(TestSubjectLabel, 0, 0, 1, 2);
    g->addWidget(TestSubjectEdit, 1, 0, 1, 2);
    g->addWidget(TestTimeLabel, 2, 0, 1, 2);
    g->addWidget(TestTimeEdit, 3, 0);
    g->addWidget(UseQuestionTimingCB, 4, 0, 1, 2);
    g->addWidget(ShuffleQuestionsCB, 5, 0, 1, 2);
    g->setRowStretch(6, 1);
    g->setColumnStretch(1, 1);
    Tabs->addTab(general, QString());
    // With question timing on, the whole-test time field is disabled. load() sets the same state
    // directly.
    connect(UseQuestionTimingCB, &QCheckBox::toggled, this,
            [this](bool on) { TestTimeEdit->setEnabled(!on); });

    // Subtests
    auto* subtests = new QWidget(Tabs);
    subtests->setObjectName(QStringLiteral("SubtestsTab"));
    auto* s = new QGridLayout(subtests);
    SubtestsHeader = new QLabel(subtests);
    SubtestsListView = new QTreeWidget(subtests);
    SubtestsListView->setObjectName(QStringLiteral("SubtestsListView"));
    SubtestsListView->setColumnCount(2);
    SubtestsListView->setRootIsDecorated(false);
    SubtestsListView->setSelectionMode(QAbstractItemView::SingleSelection);
    SubtestsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    SubtestsListView->header()->setStretchLastSection(false);
    SubtestsListView->setColumnWidth(0, 214);
    SubtestsListView->setColumnWidth(1, 63);
    SubtestsListView->setMinimumWidth(300);
    SubtestSubjectsEdit = new QLineEdit(subtests);
    SubtestSubjectsEdit->setObjectName(QStringLiteral("SubtestSubjectsEdit"));
    SubtestSubjectsEdit->setMaxLength(kMaxNameLength);
    SubtestQuestionCounterEdit = new QLineEdit(QStringLiteral("0"), subtests);
    SubtestQuestionCounterEdit->setObjectName(QStringLiteral("SubtestQuestionCounterEdit"));
    SubtestQuestionCounterEdit->setMaximumWidth(63);
    AddSubtestButton = new QPushButton(subtests);
    AddSubtestButton->setObjectName(QStringLiteral("AddSubtestButton"));
    RemoveSubtestButton = new QPushButton(subtests);
    RemoveSubtestButton->setObjectName(QStringLiteral("RemoveSubtestButton"));
    UpdateSubtestButton = new QPushButton(subtests);
    UpdateSubtestButton->setObjectName(QStringLiteral("UpdateSubtestButton"));
    OrderSubtestUpButton = new QToolButton(subtests);
    OrderSubtestUpButton->setObjectName(QStringLiteral("OrderSubtestUpButton"));
    OrderSubtestUpButton->setArrowType(Qt::UpArrow);
    OrderSubtestDownButton = new QToolButton(subtests);
    OrderSubtestDownButton->setObjectName(QStringLiteral("OrderSubtestDownButton"));
    OrderSubtestDownButton->setArrowType(Qt::DownArrow);
    auto* order = new QVBoxLayout;
    order->addWidget(OrderSubtestUpButton);
    order->addWidget(OrderSubtestDownButton);
    order->addStretch();
    s->addWidget(SubtestsHeader, 0, 0, 1, 4);
    s->addWidget(SubtestsListView, 1, 0, 1, 3);
    s->addLayout(order, 1, 3);
    s->addWidget(SubtestSubjectsEdit, 2, 0, 1, 2);
    s->addWidget(SubtestQuestionCounterEdit, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddSubtestButton);
    buttons->addWidget(RemoveSubtestButton);
    buttons->addWidget(UpdateSubtestButton);
    buttons->addStretch();
    s->addLayout(buttons, 3, 0, 1, 4);
    // The index of each name is the value stored as displayMode_ and then as the header's
    // subtestMode.
    static const char* const kModeNames[4] = {"DisplayAllOrderedRB", "DisplayAllRandomlyRB",
                                              "DisplayOneUserSelectedRB", "DisplayOneRandomlyRB"};
    for (int m = 0; m < 4; ++m) {
        auto* rb = new QRadioButton(subtests);
        rb->setObjectName(QLatin1String(kModeNames[m]));
        // clicked fires on user clicks and click(), not on setChecked, so load() and
        // subtestsListChanged() set displayMode_ themselves.
        connect(rb, &QRadioButton::clicked, this, [this, m] { displayMode_ = m; });
        s->addWidget(rb, 4 + m, 0, 1, 4);
        modeButtons_[size_t(m)] = rb;
    }
    Tabs->addTab(subtests, QString());
    connect(AddSubtestButton, &QPushButton::clicked, this, &TTestPropertiesDialog::addSubtest);
    connect(RemoveSubtestButton, &QPushButton::clicked, this,
            &TTestPropertiesDialog::removeSubtest);
    connect(UpdateSubtestButton, &QPushButton::clicked, this,
            &TTestPropertiesDialog::updateSubtest);
    connect(OrderSubtestUpButton, &QToolButton::clicked, this, [this] { moveSubtest(-1); });
    connect(OrderSubtestDownButton, &QToolButton::clicked, this, [this] { moveSubtest(1); });
    // Selecting a row copies its name and count into the two edit fields below the list.
    connect(SubtestsListView, &QTreeWidget::itemSelectionChanged, this,
            &TTestPropertiesDialog::selectionToFields);
    // Column 0 holds the check box, the only part of a row the user can change in place, so
    // toggling it marks the subtests as changed. Changes made by load, updateSubtest and
    // moveSubtest are filtered out through filling_.
    connect(SubtestsListView, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem*, int column) {
                if (!filling_ && column == 0)
                    subtestsListChanged();
            });

    // Scoring criteria
    auto* scoring = new QWidget(Tabs);
    scoring->setObjectName(QStringLiteral("ScoringCriteriaTab"));
    auto* c = new QGridLayout(scoring);
    ScoringHeader = new QLabel(scoring);
    FromHeader = new QLabel(scoring);
    ToHeader = new QLabel(scoring);
    c->addWidget(ScoringHeader, 0, 0, 1, 3);
    c->addWidget(FromHeader, 1, 1);
    c->addWidget(ToHeader, 1, 2);
    // Row 0 is mark 5 at the top and row 4 is mark 1. to_ and from_ are indexed by mark,
    // markLabels_ by row.
    for (int row = 0; row < 5; ++row) {
        const int mark = 5 - row;
        markLabels_[size_t(row)] = new QLabel(scoring);
        markLabels_[size_t(row)]->setObjectName(QStringLiteral("Mark%1Label").arg(mark));
        auto* from = new QSpinBox(scoring);
        from->setObjectName(QStringLiteral("Mark%1FromEdit").arg(mark));
        // From fields only display values derived by the coupling. They are never read back into
        // the header.
        from->setReadOnly(true);
        from->setButtonSymbols(QAbstractSpinBox::NoButtons);
        from->setRange(0, markFromMaximum(mark));
        from_[size_t(mark)] = from;
        auto* to = new QSpinBox(scoring);
        to->setObjectName(QStringLiteral("Mark%1ToEdit").arg(mark));
        // Mark 5's upper bound is fixed at 100 and is not in to_, so the coupling and accept()
        // never touch it.
        if (mark == 5) {
            to->setRange(100, 100);
            to->setReadOnly(true);
            to->setButtonSymbols(QAbstractSpinBox::NoButtons);
            Mark5ToEdit = to;
        } else {
            to->setRange(0, markToMaximum(mark));
            to_[size_t(mark)] = to;
            // Both the event filter (mouse press) and editingFinished run the coupling for this
            // mark.
            to->installEventFilter(this);
            connect(to, &QSpinBox::editingFinished, this, [this, mark] { confirmToField(mark); });
        }
        if (mark == 1) {
            // Mark 1's lower bound is fixed at 0; showBounds also writes 0 into it.
            from->setRange(0, 0);
        }
        c->addWidget(markLabels_[size_t(row)], 2 + row, 0);
        c->addWidget(from, 2 + row, 1);
        c->addWidget(to, 2 + row, 2);
    }
    GermanStyleScoringCB = new QCheckBox(scoring);
    GermanStyleScoringCB->setObjectName(QStringLiteral("GermanStyleScoringCB"));
    // The check box only changes the labels and tooltips. The fields keep their meaning and
    // values.
    connect(GermanStyleScoringCB, &QCheckBox::toggled, this, [this] { relabelRows(); });
    c->addWidget(GermanStyleScoringCB, 7, 0, 1, 3);
    c->setRowStretch(8, 1);
    c->setColumnStretch(3, 1);
    Tabs->addTab(scoring, QString());

    const OkCancel ok = makeOkCancel(this);
    OkBtn = ok.ok;
    CancelBtn = ok.cancel;
    top->addWidget(ok.box);
}

void TTestPropertiesDialog::applyTexts() {
    setWindowTitle(text(ids::editor::TestPropertiesCaption));
    Tabs->setTabText(0, text(ids::editor::GeneralTab));
    Tabs->setTabText(1, text(ids::editor::SubtestsTab));
    Tabs->setTabText(2, text(ids::editor::ScoringCriteriaTab));
    TestSubjectLabel->setText(text(ids::editor::TestSubjectLabel));
    TestSubjectEdit->setToolTip(text(ids::editor::TestSubjectHint));
    TestTimeLabel->setText(text(ids::editor::TestTimeLabel));
    TestTimeEdit->setToolTip(text(ids::editor::TestTimeHint));
    UseQuestionTimingCB->setText(text(ids::editor::UseQuestionTiming));
    UseQuestionTimingCB->setToolTip(text(ids::editor::UseQuestionTimingHint));
    ShuffleQuestionsCB->setText(text(ids::editor::ShuffleQuestions));
    ShuffleQuestionsCB->setToolTip(text(ids::editor::ShuffleQuestionsHint));
    SubtestsHeader->setText(text(ids::editor::SubtestsInformation));
    SubtestsListView->setHeaderLabels(
        {text(ids::editor::SubtestSubjectColumn), text(ids::editor::SubtestDisplayColumn)});
    SubtestsListView->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for its heading in every language.
    SubtestsListView->setColumnWidth(
        1, std::max(63, SubtestsListView->header()->fontMetrics().horizontalAdvance(
                            text(ids::editor::SubtestDisplayColumn)) +
                            16));
    SubtestSubjectsEdit->setToolTip(text(ids::editor::SubtestNameHint));
    SubtestQuestionCounterEdit->setToolTip(text(ids::editor::SubtestCountHint));
    AddSubtestButton->setText(text(ids::editor::AddSubtest));
    AddSubtestButton->setToolTip(text(ids::editor::AddSubtestHint));
    RemoveSubtestButton->setText(text(ids::editor::RemoveSubtest));
    RemoveSubtestButton->setToolTip(text(ids::editor::RemoveSubtestHint));
    UpdateSubtestButton->setText(text(ids::editor::UpdateSubtest));
    UpdateSubtestButton->setToolTip(text(ids::editor::UpdateSubtestHint));
    OrderSubtestUpButton->setToolTip(text(ids::editor::OrderSubtestHint));
    OrderSubtestDownButton->setToolTip(text(ids::editor::OrderSubtestHint));
    // The rows follow the order of kModeNames: text, then tooltip.
    static constexpr TextId kModes[4][2] = {
        {ids::editor::DisplayAllOrdered, ids::editor::DisplayAllOrderedHint},
        {ids::editor::DisplayAllRandomly, ids::editor::DisplayAllRandomlyHint},
        {ids::editor::DisplayOneUserSelected, ids::editor::DisplayOneUserSelectedHint},
        {ids::editor::DisplayOneRandomly, ids::editor::DisplayOneRandomlyHint}};
    for (int m = 0; m < 4; ++m) {
        modeButtons_[size_t(m)]->setText(text(kModes[m][0]));
        modeButtons_[size_t(m)]->setToolTip(text(kModes[m][1]));
    }
    ScoringHeader->setText(text(ids::editor::ScoringHeader));
    FromHeader->setText(text(ids::editor::MarkFrom));
    ToHeader->setText(text(ids::editor::MarkTo));
    GermanStyleScoringCB->setText(text(ids::editor::GermanStyleScoring));
    OkBtn->setText(text(ids::shared::Ok));
    CancelBtn->setText(text(ids::shared::Cancel));
    // Needed even when the reversed-scale check box did not toggle, because the labels depend on
    // freshly loaded texts.
    relabelRows();
}

// With the reversed scale, row r is labelled r + 1, so the top row, holding mark 5's fields, reads
// "1". Otherwise each row shows its own mark. Tooltips use the same shown number.
void TTestPropertiesDialog::relabelRows() {
    const bool reversed = GermanStyleScoringCB->isChecked();
    for (int row = 0; row < 5; ++row) {
        const int fieldMark = 5 - row;
        const QString shown = QString::number(reversed ? row + 1 : fieldMark);
        markLabels_[size_t(row)]->setText(formatText(text(ids::editor::MarkRow), {shown}));
        from_[size_t(fieldMark)]->setToolTip(formatText(text(ids::editor::MarkFromHint), {shown}));
        QSpinBox* to = fieldMark == 5 ? Mark5ToEdit : to_[size_t(fieldMark)];
        to->setToolTip(formatText(text(ids::editor::MarkToHint), {shown}));
    }
}

// Rows are enabled, selectable and checkable but not editable. A negative at appends the row,
// otherwise it is inserted at that index.
QTreeWidgetItem* TTestPropertiesDialog::addRow(const Subtest& s, int at) {
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, s.included ? Qt::Checked : Qt::Unchecked);
    item->setText(0, s.name);
    item->setText(1, QString::number(s.displayCount));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    if (at < 0)
        SubtestsListView->addTopLevelItem(item);
    else
        SubtestsListView->insertTopLevelItem(at, item);
    return item;
}

void TTestPropertiesDialog::load() {
    // Set for the whole fill so the itemChanged handler ignores the rows added below.
    filling_ = true;
    applyTexts();
    const TestHeader& h = state_.db.header;
    TestSubjectEdit->setText(h.subject);
    TestTimeEdit->setText(testTimeText(h.testTime));
    ShuffleQuestionsCB->setChecked(h.shuffleQuestions);
    UseQuestionTimingCB->setChecked(h.questionTiming);
    TestTimeEdit->setEnabled(!h.questionTiming);
    SubtestsListView->clear();
    for (const Subtest& s : h.subtests) addRow(s);
    // Any stored mode outside 1..3, such as -1, is shown as mode 0. accept() then stores 0 because
    // it differs.
    displayMode_ = h.subtestMode >= 1 && h.subtestMode <= 3 ? h.subtestMode : 0;
    modeButtons_[size_t(displayMode_)]->setChecked(true);
    MarkBounds b;
    // Only the four upper bounds are stored. The lower bounds start at 0 and are derived by the
    // coupling.
    for (int k = 1; k <= 4; ++k) b.to[size_t(k)] = h.bounds[size_t(k - 1)];
    GermanStyleScoringCB->setChecked(h.reversedScale);
    relabelRows();
    // This is the same sequence as coupleAfterEdit(b, 4). Stored bounds that are not rising are
    // shown already coupled, and OK then stores the coupled values.
    for (int k : {4, 3, 2, 1}) coupleBounds(b, k);
    showBounds(b);
    Tabs->setCurrentIndex(0);
    filling_ = false;
    // Enables the mode buttons only when rows exist, forcing mode 0 when there are none. It also
    // sets subtestsChanged_, which the next line clears so that only opening the dialog does not
    // rewrite the subtests.
    subtestsListChanged();
    subtestsChanged_ = false;
}

MarkBounds TTestPropertiesDialog::boundsOfFields() const {
    MarkBounds b;
    for (int k = 1; k <= 4; ++k) b.to[size_t(k)] = to_[size_t(k)]->value();
    for (int j = 1; j <= 5; ++j) b.from[size_t(j)] = from_[size_t(j)]->value();
    return b;
}

// The To fields' signals are blocked while their values are set. From fields are written as given,
// with mark 1 always 0.
void TTestPropertiesDialog::showBounds(const MarkBounds& b) {
    for (int k = 1; k <= 4; ++k) {
        QSignalBlocker block(to_[size_t(k)]);
        to_[size_t(k)]->setValue(b.to[size_t(k)]);
    }
    from_[1]->setValue(0);
    for (int j = 2; j <= 5; ++j) from_[size_t(j)]->setValue(b.from[size_t(j)]);
}

void TTestPropertiesDialog::confirmToField(int k) {
    // The current field values are taken as the starting point, so From values left by an earlier
    // coupling are recomputed, not trusted.
    MarkBounds b = boundsOfFields();
    coupleAfterEdit(b, k);
    showBounds(b);
}

bool TTestPropertiesDialog::eventFilter(QObject* watched, QEvent* event) {
    // A click into a To field couples the bounds as leaving or confirming it does.
    if (event->type() == QEvent::MouseButtonPress) {
        for (int k = 1; k <= 4; ++k) {
            if (watched == to_[size_t(k)])
                confirmToField(k);
        }
    }
    // The base result is returned, so the press still reaches the spin box after the coupling ran.
    return QDialog::eventFilter(watched, event);
}

std::optional<int> TTestPropertiesDialog::countField() {
    bool ok = false;
    // A trimmed decimal integer is required. Empty text, "x" and "-1" all fail, putting focus back
    // on the field and returning nullopt.
    const int n = SubtestQuestionCounterEdit->text().trimmed().toInt(&ok, 10);
    if (!ok || n < 0) {
        SubtestQuestionCounterEdit->setFocus();
        return std::nullopt;
    }
    return n;
}

// Any list change marks the subtests for rebuilding on OK. An empty list forces mode 0 and
// disables all four mode buttons.
void TTestPropertiesDialog::subtestsListChanged() {
    subtestsChanged_ = true;
    const bool any = SubtestsListView->topLevelItemCount() > 0;
    if (!any) {
        displayMode_ = 0;
        modeButtons_[0]->setChecked(true);
    }
    for (QRadioButton* rb : modeButtons_) rb->setEnabled(any);
}

void TTestPropertiesDialog::addSubtest() {
    const std::optional<int> n = countField();
    if (!n)
        return;
    // New rows start checked. An empty name and a count of 0 are accepted.
    addRow(Subtest{true, SubtestSubjectsEdit->text(), *n});
    SubtestsListView->setFocus();
    subtestsListChanged();
}

void TTestPropertiesDialog::removeSubtest() {
    QTreeWidgetItem* item = SubtestsListView->currentItem();
    // Works only on a current row that is also selected. Otherwise nothing happens.
    if (!item || !item->isSelected())
        return;
    // Deleting the item removes it from the tree.
    delete item;
    SubtestsListView->setFocus();
    subtestsListChanged();
}

void TTestPropertiesDialog::updateSubtest() {
    QTreeWidgetItem* item = SubtestsListView->currentItem();
    if (!item || !item->isSelected())
        return;
    const std::optional<int> n = countField();
    if (!n)
        return;
    filling_ = true;
    item->setText(0, SubtestSubjectsEdit->text());
    item->setText(1, QString::number(*n));
    filling_ = false;
    SubtestsListView->setFocus();
    subtestsListChanged();
}

void TTestPropertiesDialog::moveSubtest(int delta) {
    QTreeWidgetItem* item = SubtestsListView->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = SubtestsListView->indexOfTopLevelItem(item);
    const int to = row + delta;
    // Moving past either end is ignored.
    if (to < 0 || to >= SubtestsListView->topLevelItemCount())
        return;
    // The row's values are captured before the item is deleted. A count that is not a number would
    // become 0.
    Subtest s{item->checkState(0) == Qt::Checked, item->text(0), item->text(1).toInt()};
    filling_ = true;
    delete SubtestsListView->takeTopLevelItem(row);
    QTreeWidgetItem* moved = addRow(s, to);
    filling_ = false;
    // The recreated row is made current and selected again, so repeated moves keep acting on it.
    SubtestsListView->setCurrentItem(moved);
    moved->setSelected(true);
    SubtestsListView->setFocus();
    subtestsListChanged();
}

void TTestPropertiesDialog::selectionToFields() {
    QTreeWidgetItem* item = SubtestsListView->currentItem();
    if (!item || !item->isSelected())
        return;
    SubtestSubjectsEdit->setText(item->text(0));
    SubtestQuestionCounterEdit->setText(item->text(1));
}

void TTestPropertiesDialog::accept() {
    // In any of these states OK returns without storing or closing, so result() stays unchanged.
    if (!state_.fullAccess || state_.posting || state_.loading)
        return;
    TestHeader& h = state_.db.header;
    // Each differing value calls this on its own, so the host can be told several times for one
    // OK.
    const auto changed = [this] { host_.testDBModified(true, true); };
    // The subject is stored before the time is checked, so an invalid time leaves an already
    // stored subject behind.
    if (TestSubjectEdit->text() != h.subject) {
        h.subject = TestSubjectEdit->text();
        changed();
        if (links_.updateCaption)
            links_.updateCaption();
    }
    const std::optional<double> time = parseTestTime(TestTimeEdit->text());
    if (!time) {
        host_.tell(QMessageBox::Critical, text(ids::editor::InvalidTimeFormat));
        Tabs->setCurrentIndex(0);
        TestTimeEdit->setFocus();
        return;
    }
    // Compared in whole seconds, as the field shows it: opening and confirming an
    // unchanged test changes nothing.
    if (testTimeText(*time) != testTimeText(h.testTime)) {
        h.testTime = *time;
        changed();
    }
    if (ShuffleQuestionsCB->isChecked() != h.shuffleQuestions) {
        h.shuffleQuestions = ShuffleQuestionsCB->isChecked();
        changed();
    }
    if (UseQuestionTimingCB->isChecked() != h.questionTiming) {
        h.questionTiming = UseQuestionTimingCB->isChecked();
        // Each Links callback is called only if it was set.
        if (links_.setQuestionTimingEnabled)
            links_.setQuestionTimingEnabled(h.questionTiming);
        changed();
    }
    for (int k = 1; k <= 4; ++k) {
        // The values fit in uint8_t because each To field is limited to at most 99.
        const auto v = uint8_t(to_[size_t(k)]->value());
        if (h.bounds[size_t(k - 1)] != v) {
            h.bounds[size_t(k - 1)] = v;
            changed();
        }
    }
    if (GermanStyleScoringCB->isChecked() != h.reversedScale) {
        h.reversedScale = GermanStyleScoringCB->isChecked();
        changed();
    }
    if (displayMode_ != h.subtestMode) {
        h.subtestMode = displayMode_;
        changed();
    }
    // The whole list is rebuilt from the rows only when subtestsChanged_ is set. A count that is
    // not a number becomes 0.
    if (subtestsChanged_) {
        std::vector<Subtest> entries;
        for (int i = 0; i < SubtestsListView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = SubtestsListView->topLevelItem(i);
            entries.push_back(Subtest{item->checkState(0) == Qt::Checked, item->text(0),
                                      item->text(1).toInt(nullptr, 10)});
        }
        h.subtests = std::move(entries);
        if (links_.refillSubtests)
            links_.refillSubtests();
        changed();
    }
    // Reached only after every check passed, and closes the dialog as accepted.
    QDialog::accept();
}

}  // namespace qx::editor
