// The test properties dialog: the coupling of the mark bounds, the subtests list and
// what OK stores.

#include "apps/quilvex-editor/test_properties_dialog.h"

#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace qx::editor {
namespace {

// Counts testDBModified calls and records messages passed to tell. The dialog's calls with (true,
// true) set databaseModified to true and questionModified to false.
class RecordingHost : public EditorHost {
public:
    explicit RecordingHost(EditorState& state) : st(state) {}
    void testDBModified(bool questionChange, bool databaseLevel) override {
        ++modifiedCalls;
        st.questionModified = questionChange && !databaseLevel;
        if (databaseLevel)
            st.databaseModified = questionChange;
    }
    bool saveTestDB() override { return true; }
    void updateRecordPosition() override {}
    void showContainerName(const QString&) override {}
    void databaseVanished() override {}
    // Answers every question with its default button.
    QMessageBox::StandardButton ask(QMessageBox::Icon, const QString&, QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton d) override {
        return d;
    }
    void tell(QMessageBox::Icon, const QString& text) override { told << text; }
    // Texts come from the built-in editor table, which is where expected strings such as "Invalid
    // time format." and "Mark 1:" come from.
    QString text(TextId id) const override { return builtinText(strings::editorTable(), id); }

    EditorState& st;
    QStringList told;
    int modifiedCalls = 0;
};

// Only the upper bounds are set. The lower bounds stay 0 until coupleAfterEdit derives them.
MarkBounds boundsOf(int t1, int t2, int t3, int t4) {
    MarkBounds b;
    b.to = {0, t1, t2, t3, t4};
    return b;
}

// before and after hold T1..T4, field is the To field confirmed, and from5 is mark 5's expected
// lower bound.
struct CouplingCase {
    const char* what;
    std::array<int, 4> before;
    int field;
    std::array<int, 4> after;
    int from5;
};

class CouplingTest : public ::testing::TestWithParam<CouplingCase> {};

TEST_P(CouplingTest, KeepsTheBoundsRising) {
    const CouplingCase& c = GetParam();
    MarkBounds b = boundsOf(c.before[0], c.before[1], c.before[2], c.before[3]);
    coupleAfterEdit(b, c.field);
    EXPECT_EQ((std::array<int, 4>{b.to[1], b.to[2], b.to[3], b.to[4]}), c.after) << c.what;
    EXPECT_EQ(b.from[5], c.from5) << c.what;
    // Besides the expected values, every lower bound of marks 2 to 4 must not exceed its upper
    // bound.
    for (int j = 2; j <= 4; ++j) EXPECT_LE(b.from[size_t(j)], b.to[size_t(j)]) << c.what;
}

// Example, the first case: step 1 sets F2 = 61 and raises T2 from 50 to 61. The later steps change
// nothing, so F5 = 90 + 1 = 91.
INSTANTIATE_TEST_SUITE_P(
    Bounds, CouplingTest,
    ::testing::Values(
        CouplingCase{"T1 raised past T2 pushes T2 up", {60, 50, 75, 90}, 1, {60, 61, 75, 90}, 91},
        CouplingCase{"T4 lowered below all pulls everything down",
                     {45, 60, 75, 40},
                     4,
                     {37, 38, 39, 40},
                     41},
        CouplingCase{"rising bounds stay as they are", {45, 60, 75, 90}, 2, {45, 60, 75, 90}, 91},
        CouplingCase{
            "T2 at 0 pushes T1 below 0 no further", {10, 0, 75, 90}, 2, {0, 0, 75, 90}, 91},
        CouplingCase{"T3 raised to its maximum pushes T4 to 99",
                     {45, 60, 98, 90},
                     3,
                     {45, 60, 98, 99},
                     100}));

class PropertiesDialogTest : public ::testing::Test {
protected:
    PropertiesDialogTest() : host(state) {
        state.databaseOpen = true;
        state.db.header.subject = QStringLiteral("Algebra");
        // 90 seconds of a day, shown as "00:01:30".
        state.db.header.testTime = 90.0 / 86400;
        state.db.header.subtests = {{true, QStringLiteral("Part A"), 3},
                                    {false, QStringLiteral("Part B"), 0}};
        state.db.header.subtestMode = 1;
    }
    // The Links callbacks only count or record their calls so the tests can check what OK
    // triggered.
    TTestPropertiesDialog& open() {
        TTestPropertiesDialog::Links links;
        links.updateCaption = [this] { ++captionUpdates; };
        links.refillSubtests = [this] { ++refills; };
        links.setQuestionTimingEnabled = [this](bool on) { timingField = on; };
        dialog = std::make_unique<TTestPropertiesDialog>(state, host, links);
        dialog->load();
        return *dialog;
    }

    EditorState state;
    RecordingHost host;
    std::unique_ptr<TTestPropertiesDialog> dialog;
    int captionUpdates = 0;
    int refills = 0;
    std::optional<bool> timingField;
};

TEST_F(PropertiesDialogTest, OpeningShowsTheTestAndChangesNothing) {
    TTestPropertiesDialog& d = open();
    EXPECT_EQ(d.subjectEdit()->text(), QStringLiteral("Algebra"));
    EXPECT_EQ(d.testTimeEdit()->text(), QStringLiteral("00:01:30"));
    ASSERT_EQ(d.subtestsList()->topLevelItemCount(), 2);
    EXPECT_EQ(d.subtestsList()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(d.subtestsList()->topLevelItem(0)->text(1), QStringLiteral("3"));
    EXPECT_TRUE(d.modeButton(1)->isChecked());
    // 91 means T4 is 90 after load's coupling.
    EXPECT_EQ(d.fromField(5)->value(), 91);
    EXPECT_FALSE(d.subtestsChanged());
    // Nothing differs, so no modified call is made and the dialog still closes as accepted.
    d.accept();
    EXPECT_EQ(host.modifiedCalls, 0);
    EXPECT_FALSE(state.databaseModified);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(PropertiesDialogTest, OkStoresEveryChangedValueAndMarksTheTest) {
    TTestPropertiesDialog& d = open();
    d.subjectEdit()->setText(QStringLiteral("Geometry"));
    d.testTimeEdit()->setText(QStringLiteral("01:00:00"));
    d.useQuestionTiming()->setChecked(true);
    EXPECT_FALSE(d.testTimeEdit()->isEnabled());
    // setValue alone does not couple. confirmToField runs the coupling that leaving the field
    // would, giving {37, 38, 39, 40}.
    d.toField(4)->setValue(40);
    d.confirmToField(4);
    d.reversedScale()->setChecked(true);
    EXPECT_EQ(d.markLabel(0)->text(), QStringLiteral("Mark 1:"));
    d.modeButton(3)->click();
    d.subtestNameEdit()->setText(QString());
    d.subtestCountEdit()->setText(QStringLiteral("0"));
    d.addSubtest();  // an empty name and a count of 0 are allowed
    d.accept();
    const TestHeader& h = state.db.header;
    EXPECT_EQ(h.subject, QStringLiteral("Geometry"));
    EXPECT_EQ(testTimeText(h.testTime), QStringLiteral("01:00:00"));
    EXPECT_TRUE(h.questionTiming);
    EXPECT_EQ(timingField, std::optional<bool>(true));
    EXPECT_EQ(h.bounds, (std::array<uint8_t, 4>{37, 38, 39, 40}));
    EXPECT_TRUE(h.reversedScale);
    EXPECT_EQ(h.subtestMode, 3);
    ASSERT_EQ(h.subtests.size(), 3u);
    EXPECT_EQ(h.subtests[2], (Subtest{true, QString(), 0}));
    EXPECT_EQ(refills, 1);
    // The caption is updated once, because the subject changed. The subtests are refilled once,
    // because a row was added.
    EXPECT_EQ(captionUpdates, 1);
    EXPECT_TRUE(state.databaseModified);
    EXPECT_FALSE(state.questionModified);
}

TEST_F(PropertiesDialogTest, AnInvalidTimeKeepsTheDialogOpen) {
    TTestPropertiesDialog& d = open();
    d.subjectEdit()->setText(QStringLiteral("Geometry"));
    // The mask accepts the digits, but QTime rejects 25 hours and 61 minutes.
    d.testTimeEdit()->setText(QStringLiteral("25:61:00"));
    d.accept();
    EXPECT_EQ(host.told, QStringList{QStringLiteral("Invalid time format.")});
    EXPECT_NE(d.result(), QDialog::Accepted);
    // What came before the time is stored, as the author typed it.
    EXPECT_EQ(state.db.header.subject, QStringLiteral("Geometry"));
    // The time keeps its stored value, while the subject before it was already written.
    EXPECT_EQ(state.db.header.testTime, 90.0 / 86400);
}

TEST_F(PropertiesDialogTest, OkDoesNothingWithoutFullAccessOrWhilePosting) {
    for (const auto& setUp : std::vector<std::function<void(EditorState&)>>{
             [](EditorState& s) { s.fullAccess = false; },
             [](EditorState& s) { s.posting = true; }}) {
        // Each iteration starts from a fresh state whose subject is empty, so an unchanged empty
        // subject proves nothing was stored.
        state = EditorState();
        state.databaseOpen = true;
        setUp(state);
        TTestPropertiesDialog& d = open();
        d.subjectEdit()->setText(QStringLiteral("Changed"));
        d.accept();
        EXPECT_TRUE(state.db.header.subject.isEmpty());
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
}

TEST_F(PropertiesDialogTest, SubtestListCommands) {
    TTestPropertiesDialog& d = open();
    QTreeWidget* list = d.subtestsList();
    // A count that is no number or negative adds nothing.
    for (const char* bad : {"x", "-1", ""}) {
        d.subtestCountEdit()->setText(QLatin1String(bad));
        d.addSubtest();
        EXPECT_EQ(list->topLevelItemCount(), 2) << bad;
    }
    // Failed adds return before subtestsListChanged, so the flag stays false.
    EXPECT_FALSE(d.subtestsChanged());
    // Selecting copies the row into the fields; Update writes them back.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(d.subtestNameEdit()->text(), QStringLiteral("Part B"));
    d.subtestNameEdit()->setText(QStringLiteral("Part C"));
    d.subtestCountEdit()->setText(QStringLiteral("7"));
    d.updateSubtest();
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Part C"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("7"));
    EXPECT_TRUE(d.subtestsChanged());
    // Moving keeps the name, count and check, and the moved row stays selected.
    d.moveSubtest(-1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Part C"));
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    // Moving up from row 0 is ignored.
    d.moveSubtest(-1);  // already first
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Part C"));
    // Removing the last rows selects mode 0 and disables the modes.
    d.removeSubtest();
    list->setCurrentItem(list->topLevelItem(0));
    d.removeSubtest();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(d.modeButton(0)->isChecked());
    for (int m = 0; m < 4; ++m) EXPECT_FALSE(d.modeButton(m)->isEnabled());
    d.accept();
    EXPECT_TRUE(state.db.header.subtests.empty());
    EXPECT_EQ(state.db.header.subtestMode, 0);
}

// A mode of -1 is shown as 0 and differs from the stored value, so OK stores 0 and marks the
// database modified.
TEST_F(PropertiesDialogTest, ATestFromTheFirstStartGetsModeZero) {
    state.db.header.subtests.clear();
    state.db.header.subtestMode = -1;
    TTestPropertiesDialog& d = open();
    EXPECT_TRUE(d.modeButton(0)->isChecked());
    d.accept();
    EXPECT_EQ(state.db.header.subtestMode, 0);
    EXPECT_TRUE(state.databaseModified);
}

}  // namespace
}  // namespace qx::editor
