// The question page with a fake main window: answer lists and placeholders, writing and
// reading records, the association's columns, units, and the commands on answers.

#include "apps/quilvex-editor/question/question_page.h"

#include "apps/quilvex-editor/question/office_object.h"

#include "core/base/codepage.h"
#include "core/l10n/localization.h"
#include "ole/ole_object.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "tests/support/ole_fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_database_builder.h"
#include "widgets/containers/container_rich_edit.h"
#include "widgets/containers/ole_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <deque>
#include <memory>

namespace qx::editor {
namespace {

using qx::testing::appendQuestion;
using qx::testing::placeSlot;
using qx::testing::putContainer;
using qx::testing::QuestionOutline;

// The main window as far as the page sees it: the flags by their table, answers to
// questions from a script (Yes when the script is empty), and a record of what was said.
class FakeHost : public EditorHost {
public:
    explicit FakeHost(EditorState& state) : st(state) {}

    // questionModified ends true only for a question-level change, and a database-level call
    // copies questionChange into databaseModified; for example (true, false) sets
    // questionModified, while (false, true), as a successful save sends, clears both flags.
    void testDBModified(bool questionChange, bool databaseLevel) override {
        st.questionModified = questionChange && !databaseLevel;
        if (databaseLevel)
            st.databaseModified = questionChange;
    }
    // Every attempt is counted, but only a successful save clears the flags through
    // testDBModified(false, true), so after a failed save the question still counts as edited.
    bool saveTestDB() override {
        ++saves;
        if (saveSucceeds)
            testDBModified(false, true);
        return saveSucceeds;
    }
    void updateRecordPosition() override { ++positionUpdates; }
    void showContainerName(const QString& name) override { containerName = name; }
    void databaseVanished() override { vanished = true; }
    QMessageBox::StandardButton ask(QMessageBox::Icon, const QString& text,
                                    QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton) override {
        // Each question's text is recorded, then the scripted answers are used in order; once the
        // script is empty every further question gets Yes, so a test that scripts nothing accepts
        // every prompt.
        asked << text;
        if (answers.empty())
            return QMessageBox::Yes;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(QMessageBox::Icon, const QString& text) override { told << text; }
    // Texts come from the built-in editor string table, so tests compare prompts and hints with
    // host.text(id) rather than with literal words.
    QString text(TextId id) const override { return builtinText(strings::editorTable(), id); }

    EditorState& st;
    std::deque<QMessageBox::StandardButton> answers;
    QStringList asked;
    QStringList told;
    QString containerName;
    int saves = 0;
    int positionUpdates = 0;
    bool saveSucceeds = true;
    bool vanished = false;
};

QByteArray rtf(const char* text) {
    // Wraps raw bytes in a minimal one-font RTF document; the text is inserted unescaped, so
    // callers can pass RTF groups such as {\\b bold}.
    return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ") + text + "\\par}";
}

class QuestionPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state is filled before the page is constructed from it and the host.
        state.databaseOpen = true;
        state.fullAccess = true;
        page = std::make_unique<QuestionPage>(state, host);
    }

    Table& table() { return state.db.questions; }
    ContainerRichEdit* rich(int n) const {
        // Containers are found by object name: Edit2Field<n> is the rich-text twin and
        // Edit1Field<n> the OLE twin of container n.
        return page->findChild<ContainerRichEdit*>(QStringLiteral("Edit2Field%1").arg(n));
    }
    OleView* ole(int n) const {
        return page->findChild<OleView*>(QStringLiteral("Edit1Field%1").arg(n));
    }
    QAction* action(const char* name) const {
        return page->findChild<QAction*>(QString::fromLatin1(name));
    }
    template <typename T>
    T* control(const char* name) const {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    // Shown: the twin of its kind is on the page.
    bool shown(int n) const { return !rich(n)->isHidden() || !ole(n)->isHidden(); }
    // Makes container n current, as a click or the Window menu does.
    void select(int n) {
        action(QStringLiteral("WindowField%1Action").arg(n).toLatin1())->trigger();
    }
    // Types text into container n, making it a rich-text container first.
    void type(int n, const QString& text) {
        select(n);
        // A hidden rich twin means the container is of the OLE kind, so the RTF action switches
        // its kind before the text is set.
        if (rich(n)->isHidden())
            action("RTFContainerAction")->trigger();
        rich(n)->setPlainText(text);
    }
    // The record of the current question, written.
    const Value& field(int f) const { return state.db.questions.value(state.currentRecord - 1, f); }
    void post() {
        // Flags the question as edited with the same call markQuestionChanged makes, then posts
        // without saving to a file; a refused post fails the calling test.
        host.testDBModified(true, false);
        ASSERT_TRUE(page->postQuestion(false));
    }

    // A record with `outline` and rich answers "A1".. in containers 0..count1 and 11..
    int addQuestion(const QuestionOutline& outline) {
        // Numbering: container 0 holds the question, 1..count1 the first column and 11..10+count2
        // the second; each answer reads A plus its container number, so the second column reads
        // A11, A12 and so on.
        const int row = appendQuestion(state.db, outline);
        putContainer(table(), row, 0, rtf("Question"), true);
        for (int n = 1; n <= outline.count1; ++n)
            putContainer(table(), row, n, rtf(QByteArray("A") + QByteArray::number(n)), true);
        for (int n = 11; n <= 10 + outline.count2; ++n)
            putContainer(table(), row, n, rtf(QByteArray("A") + QByteArray::number(n)), true);
        return row;
    }

    EditorState state;
    FakeHost host{state};
    std::unique_ptr<QuestionPage> page;
};

TEST_F(QuestionPageTest, ANewTestsFirstQuestionHasTheDesignLayoutAndStoresItInUnits) {
    // On an empty table the first showQuestion appends a record with the design layout: the
    // question, answer 1 and nothing further shown.
    page->showQuestion();
    ASSERT_EQ(table().recordCount(), 1);
    EXPECT_EQ(ole(0)->geometry(), QRect(6, 5, 786, 52));
    EXPECT_EQ(ole(1)->geometry(), QRect(29, 64, 340, 32));
    EXPECT_TRUE(shown(0));
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(2));

    type(0, QStringLiteral("What is 2 + 2?"));
    type(1, QStringLiteral("4"));
    post();
    // 29 px of 796 are 3643 units; 64 px of 460 are 13913.
    EXPECT_EQ(field(qfield::sizeL(1)).toInt(), 3643);
    EXPECT_EQ(field(qfield::sizeT(1)).toInt(), 13913);
    // 754 units of the 796 px width are 6.0 px, the question's left edge above.
    EXPECT_EQ(field(qfield::sizeL(0)).toInt(), 754);
    EXPECT_TRUE(field(qfield::sizeL(3)).isNull());  // hidden containers keep no bounds
    // Showing again reads the units back: 3643 × 796 / 100000 is 29.0 px.
    page->showQuestion();
    EXPECT_EQ(rich(1)->geometry().left(), 29);
}

TEST_F(QuestionPageTest, PlaceholdersGrowWithContentAndShrinkWhenTheLastAnswerIsEmptied) {
    page->showQuestion();
    type(0, QStringLiteral("Q"));
    type(1, QStringLiteral("one"));
    EXPECT_TRUE(shown(2)) << "giving the placeholder content makes the next one";
    EXPECT_FALSE(shown(3));
    // Below answer 1 (top 64, height 32) by the default gap, 1333 units of 460 px.
    EXPECT_EQ(rich(2)->geometry().top(), 64 + 32 + 6);
    EXPECT_FALSE(rich(2)->isHidden()) << "a new answer takes the kind of the one before";

    type(2, QStringLiteral("two"));
    EXPECT_TRUE(shown(3));
    EXPECT_TRUE(page->isQuestionComplete());

    rich(2)->clear();  // emptying the last answer makes it the placeholder again
    EXPECT_TRUE(shown(2));
    EXPECT_FALSE(shown(3));
    post();
    // After answer 2 was emptied only answer 1 has content, so the stored count is 1; the
    // placeholder is not counted.
    EXPECT_EQ(field(qfield::kACount).toInt(), 1);
}

TEST_F(QuestionPageTest, ShowingARecordShowsTheAnswersInUseAndOnePlaceholder) {
    struct Case {
        int count1;
        int placeholder;  // 0: none
    } cases[] = {{3, 4}, {19, 20}, {20, 0}};
    // A few answers get the next container as placeholder, 19 answers get container 20, and with
    // 20 the containers 1..20 are all in use, so no placeholder appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count1);
        // Each case starts from a fresh database so that record 1 is the question of this case.
        state.db = TestDatabase();
        QuestionOutline outline;
        outline.count1 = c.count1;
        const int row = addQuestion(outline);
        qx::testing::placeSlotsInTwoColumns(table(), row);
        state.currentRecord = 1;
        page->showQuestion();
        for (int n = 1; n <= 20; ++n) {
            const bool expected = n <= c.count1 || n == c.placeholder;
            EXPECT_EQ(shown(n), expected) << "container " << n;
        }
    }
}

TEST_F(QuestionPageTest, AnswersCountsOfAnAssociationArePackedInACount) {
    QuestionOutline outline;
    outline.type = 3;
    outline.count1 = 2;
    outline.count2 = 3;
    addQuestion(outline);
    // In an association the left answers sit in 1..2 and the right in 11..13, and each column
    // shows its own placeholder, 3 and 14.
    page->showQuestion();
    EXPECT_TRUE(shown(3)) << "the left column's placeholder";
    EXPECT_TRUE(shown(14)) << "the right column's placeholder";
    EXPECT_FALSE(shown(15));
    post();
    // 196610 equals 3 × 65536 + 2, so the expected count holds both counts of the outline, 3 and
    // 2.
    EXPECT_EQ(field(qfield::kACount).toInt(), 196610);
}

TEST_F(QuestionPageTest, SwitchingToAssociationAndBackKeepsTheAnswersInTheirContainers) {
    QuestionOutline outline;
    outline.count1 = 13;
    const int row = addQuestion(outline);
    qx::testing::placeSlotsInTwoColumns(table(), row);
    page->showQuestion();

    // Thirteen answers overflow a column of ten: the association keeps 1..10 as the left column
    // and counts 11..13 as the right, with A12 still in container 12.
    action("ATAssociationAction")->trigger();
    EXPECT_TRUE(state.questionModified);
    post();
    EXPECT_EQ(field(qfield::kQType).toInt(), 3);
    EXPECT_EQ(answerCount1(field(qfield::kACount).toInt()), 10);
    EXPECT_EQ(answerCount2(field(qfield::kACount).toInt()), 3);
    EXPECT_EQ(rich(12)->toPlainText(), QStringLiteral("A12"));
    // Each column stays on its half of the page.
    for (int n = 1; n <= 14; ++n) {
        const QRect r = rich(n)->geometry();
        if (n <= 10)
            EXPECT_LE(r.right() + 1, 796 / 2) << n;
        else
            EXPECT_GE(r.left(), 796 / 2) << n;
    }

    // Back to a simple answer the counts join again into 13, and container 14 becomes the
    // placeholder.
    action("ATSimpleAnswerAction")->trigger();
    post();
    EXPECT_EQ(field(qfield::kQType).toInt(), 0);
    EXPECT_EQ(field(qfield::kACount).toInt(), 13);
    EXPECT_EQ(rich(13)->toPlainText(), QStringLiteral("A13"));
    EXPECT_TRUE(shown(14));
}

TEST_F(QuestionPageTest, LeavingAnAssociationMovesTheRightColumnUnderTheLeft) {
    QuestionOutline outline;
    outline.type = 3;
    outline.count1 = 4;
    outline.count2 = 2;
    const int row = addQuestion(outline);
    qx::testing::placeSlotsInTwoColumns(table(), row);
    page->showQuestion();
    // The right column's bounds are kept to compare after the move.
    const QRect bounds11 = rich(11)->geometry();
    const QRect bounds12 = rich(12)->geometry();

    // Leaving the association appends the right column after the left: with four left answers, 11
    // and 12 move into 5 and 6 with their bounds, and 7 becomes the placeholder.
    action("ATAnswerSetAction")->trigger();
    EXPECT_EQ(rich(5)->toPlainText(), QStringLiteral("A11"));
    EXPECT_EQ(rich(6)->toPlainText(), QStringLiteral("A12"));
    EXPECT_EQ(rich(5)->geometry(), bounds11);
    EXPECT_EQ(rich(6)->geometry(), bounds12);
    EXPECT_FALSE(shown(11));
    EXPECT_FALSE(shown(12));
    EXPECT_TRUE(shown(7));
    post();
    EXPECT_EQ(field(qfield::kACount).toInt(), 6);
    // The moved answers' old containers are not written into the rebuilt record.
    EXPECT_TRUE(field(qfield::container(11)).isNull());
}

TEST_F(QuestionPageTest, BoundsRoundTripThroughUnits) {
    QuestionOutline outline;
    outline.count1 = 1;
    const int row = addQuestion(outline);
    placeSlot(table(), row, 0, 754, 1087, 98744, 11304);
    // Worked example: width 42714 units of 796 px is 340.0 px and height 6957 units of 460 px is
    // 32.0 px, so posting writes the same units back.
    placeSlot(table(), row, 1, 3643, 13913, 42714, 6957);
    page->showQuestion();
    EXPECT_EQ(rich(1)->geometry(), QRect(29, 64, 340, 32));
    post();
    EXPECT_EQ(field(qfield::sizeL(1)).toInt(), 3643);
    EXPECT_EQ(field(qfield::sizeW(1)).toInt(), 42714);
}

TEST_F(QuestionPageTest, AnUnfinishedQuestionAsksBeforeItIsLeft) {
    QuestionOutline outline;
    outline.count1 = 2;
    addQuestion(outline);
    state.currentRecord = 2;
    page->showQuestion();  // appends an empty second question
    // currentRecord 2 past the single record makes showQuestion append an empty second question,
    // which counts as unfinished.
    ASSERT_EQ(table().recordCount(), 2);
    const QString question = host.text(ids::editor::UnfinishedQuestion);

    // Cancel keeps the page on the question: postQuestion reports failure and nothing is removed.
    host.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(page->postQuestion(false));
    EXPECT_EQ(host.asked.value(0), question);
    EXPECT_EQ(table().recordCount(), 2);

    // No writes the unfinished question as it is, so the record count stays 2.
    host.answers = {QMessageBox::No};
    host.testDBModified(true, false);
    EXPECT_TRUE(page->postQuestion(false));
    EXPECT_EQ(table().recordCount(), 2) << "No keeps and writes the question";
    EXPECT_FALSE(state.questionDeleted);

    // Yes deletes the unfinished record and moves currentRecord back to the remaining one.
    host.answers = {QMessageBox::Yes};
    EXPECT_TRUE(page->postQuestion(false));
    EXPECT_EQ(table().recordCount(), 1);
    EXPECT_TRUE(state.questionDeleted);
    EXPECT_EQ(state.currentRecord, 1);
}

TEST_F(QuestionPageTest, AFailedSaveIsNoSuccess) {
    QuestionOutline outline;
    outline.count1 = 1;
    addQuestion(outline);
    page->showQuestion();
    // The host's save fails, so the flags set just before are not cleared.
    host.saveSucceeds = false;
    host.testDBModified(true, false);
    // Posting with saveToFile calls saveTestDB once and passes its failure on.
    EXPECT_FALSE(page->postQuestion(true));
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(state.questionModified) << "the edits are still to be saved";
}

TEST_F(QuestionPageTest, PostingRebuildsTheRecordSoRemovedAnswersLeaveNoTrace) {
    QuestionOutline outline;
    outline.count1 = 3;
    outline.percent = {{3, 100}};
    const int row = addQuestion(outline);
    // Leftovers of an older version of the question.
    table().setValue(row, qfield::perc(7), Value::integer(55));
    table().setValue(row, qfield::runVerb(9), Value::integer(2));
    table().setValue(row, qfield::set(4), Value::integer(12));
    page->showQuestion();

    select(3);
    action("DeleteOLEAction")->trigger();  // the last answer: its text goes
    // Deleting the last answer's object asks first; the script is empty, so the host answers Yes.
    EXPECT_EQ(host.asked.value(0), host.text(ids::editor::DeleteObject));
    post();
    EXPECT_EQ(field(qfield::kACount).toInt(), 2);
    EXPECT_TRUE(field(qfield::perc(3)).isNull());
    EXPECT_TRUE(field(qfield::container(3)).isNull());
    EXPECT_TRUE(field(qfield::perc(7)).isNull());
    EXPECT_TRUE(field(qfield::runVerb(9)).isNull());
    EXPECT_TRUE(field(qfield::set(4)).isNull());
    EXPECT_FALSE(field(qfield::container(2)).isNull());
}

TEST_F(QuestionPageTest, RemovingAnAnswerMovesContentsButNotPercents) {
    QuestionOutline outline;
    outline.count1 = 4;
    outline.percent = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
    addQuestion(outline);
    page->showQuestion();
    // The raw bytes of answer 3 in the record, to check they reach container 2 unchanged.
    const QByteArray third = table().value(0, qfield::container(3)).toBytes();

    select(2);
    // Removing answer 2 shifts contents 3 and 4 up by one, but percents stay with container
    // numbers: 2 and 3 keep 20 and 30, and perc(4) is dropped with the shorter list.
    action("DeleteOLEAction")->trigger();
    EXPECT_EQ(rich(2)->toPlainText(), QStringLiteral("A3"));
    EXPECT_EQ(rich(3)->toPlainText(), QStringLiteral("A4"));
    EXPECT_TRUE(shown(4)) << "the new placeholder";
    EXPECT_FALSE(shown(5));
    post();
    EXPECT_EQ(field(qfield::kACount).toInt(), 3);
    EXPECT_EQ(field(qfield::container(2)).toBytes(), third) << "moved, not rewritten";
    EXPECT_EQ(field(qfield::perc(2)).toInt(), 20);
    EXPECT_EQ(field(qfield::perc(3)).toInt(), 30);
    EXPECT_TRUE(field(qfield::perc(4)).isNull());
}

TEST_F(QuestionPageTest, PositionAsPreviousTakesThePreviousQuestionsBounds) {
    QuestionOutline outline;
    outline.count1 = 2;
    const int first = addQuestion(outline);
    placeSlot(table(), first, 0, 1000, 1000, 50000, 10000);
    placeSlot(table(), first, 1, 5000, 30000, 30000, 8000);
    placeSlot(table(), first, 2, 5000, 45000, 30000, 8000);
    const int second = addQuestion(outline);
    // The second question starts from the two-column layout, which differs from the first
    // question's slots.
    qx::testing::placeSlotsInTwoColumns(table(), second);

    page->showQuestion();
    const QRect before = rich(1)->geometry();
    action("EditPositionAsPreviousAction")->trigger();  // the first question: nothing
    EXPECT_EQ(rich(1)->geometry(), before);
    EXPECT_FALSE(state.questionModified);

    state.currentRecord = 2;
    page->showQuestion();
    // Worked example of the copy: left 5000 units of 796 px is 39.8, rounded to 40; top 30000 of
    // 460 is 138; width 30000 of 796 is 238.8, so 239; height 8000 of 460 is 36.8, so 37.
    action("EditPositionAsPreviousAction")->trigger();
    EXPECT_TRUE(state.questionModified);
    EXPECT_EQ(rich(1)->geometry(), QRect(40, 138, 239, 37));
    EXPECT_EQ(ole(1)->geometry(), rich(1)->geometry()) << "both twins";
    post();
    // Posting converts back: 40 px of 796 is 5025.1 units, stored as 5025 rather than the 5000
    // that was copied.
    EXPECT_EQ(field(qfield::sizeL(1)).toInt(), 5025);
}

TEST_F(QuestionPageTest, ObjectsMoveUpByteForByteAndTheVerbBoxSetsTheContainersVerb) {
    QuestionOutline outline;
    outline.count1 = 3;
    const int row = addQuestion(outline);
    const QByteArray second = qx::testing::packageBlob("b.txt", "second");
    putContainer(table(), row, 2, second, false);  // answer 3 stays text
    page->showQuestion();

    select(2);
    // Item 0 is the DoNotStart entry; later items are the object's verbs with their & accelerator
    // markers removed.
    auto* verbs = control<QComboBox>("InteractivityVerbsComboBox");
    ASSERT_GE(verbs->count(), 2);
    EXPECT_EQ(verbs->itemText(0), host.text(ids::editor::DoNotStart));
    EXPECT_FALSE(verbs->itemText(1).contains(u'&'));
    // Emitting the signal directly stands for a user's choice; it gives container 2 verb 1.
    verbs->activated(1);
    EXPECT_TRUE(state.questionModified);

    select(1);
    // The verb box is emptied for a rich-text container.
    EXPECT_EQ(verbs->count(), 0) << "a text container has no verbs";
    // Deleting answer 1 moves the OLE blob of container 2 into container 1 byte for byte and the
    // text of 3 into 2, while the runVerb value stays on container number 2.
    action("DeleteOLEAction")->trigger();
    EXPECT_EQ(ole(1)->blob(), second);
    EXPECT_FALSE(ole(1)->isHidden());
    EXPECT_EQ(rich(2)->toPlainText(), QStringLiteral("A3"));
    EXPECT_TRUE(ole(2)->isHidden());
    post();
    // type(n) false marks an OLE container and true a rich-text one.
    EXPECT_FALSE(field(qfield::type(1)).toBool());
    EXPECT_EQ(field(qfield::container(1)).toBytes(), second);
    EXPECT_TRUE(field(qfield::type(2)).toBool());
    EXPECT_EQ(field(qfield::runVerb(2)).toInt(), 1) << "the verb stays with the number";
    EXPECT_EQ(field(qfield::kACount).toInt(), 2);
}

TEST_F(QuestionPageTest, TheKindSwitchKeepsTheHiddenTwinAndPostsOnlyTheVisibleKind) {
    QuestionOutline outline;
    outline.count1 = 1;
    const int row = addQuestion(outline);
    const QByteArray object = qx::testing::packageBlob("notes.txt", "hello");
    putContainer(table(), row, 0, object, false);
    page->showQuestion();
    ASSERT_FALSE(ole(0)->isHidden());

    select(0);
    // The kind switch shows the rich twin and hides the OLE twin, which keeps its object.
    action("RTFContainerAction")->trigger();
    EXPECT_FALSE(rich(0)->isHidden());
    EXPECT_TRUE(ole(0)->isHidden());
    rich(0)->setPlainText(QStringLiteral("Now text"));
    post();
    // Only the visible kind's content is written, so the record now holds RTF instead of the
    // object.
    EXPECT_TRUE(field(qfield::type(0)).toBool());
    EXPECT_NE(field(qfield::container(0)).toBytes(), object);

    // Switching back shows the kept object again, and posting stores its original bytes.
    action("RTFContainerAction")->trigger();
    EXPECT_EQ(ole(0)->blob(), object) << "the object is still there";
    post();
    EXPECT_EQ(field(qfield::container(0)).toBytes(), object);
}

TEST_F(QuestionPageTest, BadBlobsShowAsTheyCanAndAreKeptByteForByte) {
    QuestionOutline outline;
    outline.count1 = 2;
    const int row = addQuestion(outline);
    const QByteArray notRtf("plain words, no RTF here");
    // The size is given explicitly so the embedded zero bytes stay in the array; a plain C string
    // would end at the first one.
    const QByteArray damagedObject("BDOC\x01\0\0\0\xff\xff\0\0garbage", 20);
    putContainer(table(), row, 1, notRtf, true);
    putContainer(table(), row, 2, damagedObject, false);
    page->showQuestion();
    // Bytes that are not RTF are shown as plain Latin-1 text.
    EXPECT_EQ(rich(1)->toPlainText(), QString::fromLatin1(notRtf));
    EXPECT_TRUE(ole(2)->isDamaged());
    post();
    // Showing and posting rewrite neither blob: both come back byte for byte.
    EXPECT_EQ(field(qfield::container(1)).toBytes(), notRtf);
    EXPECT_EQ(field(qfield::container(2)).toBytes(), damagedObject);
}

TEST_F(QuestionPageTest, ObjectsGoThroughTheClipboardUnchangedAndUnreadableContentIsRefused) {
    QuestionOutline outline;
    outline.count1 = 1;
    const int row = addQuestion(outline);
    const QByteArray object = qx::testing::packageBlob("plan.pdf", "%PDF-1.4 ...");
    putContainer(table(), row, 1, object, false);
    page->showQuestion();

    select(1);
    action("CopyOLEAction")->trigger();
    select(2);  // the placeholder, an OLE container like answer 1
    ASSERT_TRUE(rich(2)->isHidden());
    action("PasteOLEAction")->trigger();
    EXPECT_EQ(ole(2)->blob(), object);
    EXPECT_TRUE(shown(3)) << "a pasted object makes the placeholder an answer";

    select(3);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    auto* foreign = new QMimeData;
    foreign->setData(QStringLiteral("application/x-unknown"), "??");
    QGuiApplication::clipboard()->setMimeData(foreign);
    // Content in no readable format is refused with the PasteRefused message, and the container
    // stays empty.
    action("PasteOLEAction")->trigger();
    EXPECT_TRUE(ole(3)->isEmpty());
    EXPECT_EQ(host.told.value(0), host.text(ids::editor::PasteRefused));

    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    // A plain image is accepted and wrapped as a package object that shows the picture.
    action("PasteOLEAction")->trigger();
    ASSERT_FALSE(ole(3)->isEmpty());
    ASSERT_TRUE(ole(3)->object().has_value());
    EXPECT_TRUE(ole(3)->object()->isPackage());
    EXPECT_TRUE(ole(3)->showsPicture());
}

TEST_F(QuestionPageTest, RichTextGoesThroughTheClipboardAsRtfAndUnreadableContentIsRefused) {
    QuestionOutline outline;
    outline.count1 = 2;
    const int row = addQuestion(outline);
    putContainer(table(), row, 1, rtf("plain {\\b bold} end"), true);
    page->showQuestion();

    select(1);
    rich(1)->selectAll();
    ASSERT_TRUE(action("CopyOLEAction")->isEnabled());
    action("CopyOLEAction")->trigger();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied->hasFormat(QStringLiteral("text/rtf")))
        << copied->formats().join(u',').toStdString();
    // The copy is offered as text/rtf and its bytes are an RTF document.
    EXPECT_TRUE(copied->data(QStringLiteral("text/rtf")).startsWith("{\\rtf1"));

    select(3);  // the placeholder takes the pasted text and becomes an answer
    action("PasteOLEAction")->trigger();
    EXPECT_EQ(rich(3)->toPlainText(), QStringLiteral("plain bold end"));
    QTextCursor cursor(rich(3)->document());
    // charFormat() gives the format of the character before the cursor: position 8 follows "plain
    // bo", inside the bold word.
    cursor.setPosition(8);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(shown(4));

    auto* foreign = new QMimeData;
    foreign->setData(QStringLiteral("application/x-unknown"), "??");
    QGuiApplication::clipboard()->setMimeData(foreign);
    action("PasteOLEAction")->trigger();
    EXPECT_EQ(host.told.value(0), host.text(ids::editor::PasteRefused));
    // The refused paste leaves the text already there untouched.
    EXPECT_EQ(rich(3)->toPlainText(), QStringLiteral("plain bold end"));
}

TEST_F(QuestionPageTest, AnEmbeddedOfficeDocumentSavedOutsideComesBackIntoItsContainer) {
    qx::testing::RecordingOpener opener;
    // The recording opener stores each path the page asks to open instead of starting an
    // application.
    page->setDocumentOpener(&opener);
    QuestionOutline outline;
    outline.count1 = 1;
    const int row = addQuestion(outline);
    const QByteArray object =
        makeOfficeObjectBlob(OfficeKind::Document, emptyOfficePackage(OfficeKind::Document));
    putContainer(table(), row, 1, object, false);
    page->showQuestion();

    select(1);
    // The first verb extracts the document to a .docx file and opens it through the opener.
    action("FirstVerbAction")->trigger();
    ASSERT_EQ(opener.opened.size(), 1);
    const QString path = opener.opened[0];
    EXPECT_TRUE(path.endsWith(QStringLiteral(".docx")));

    // The application saves the document: written anew and renamed over the old file.
    const QByteArray edited = emptyOfficePackage(OfficeKind::Spreadsheet);  // other bytes
    {
        // Saved the way many applications save: a new file is written, the original removed and
        // the new one renamed into place, so the watched file itself is replaced.
        QFile file(path + QStringLiteral(".tmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(edited);
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".tmp"), path));
    // Runs the event loop for up to 5 s until the change reaches the container's blob.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ole(1)->blob() != object; }, 5000));
    const OleObject taken = OleObject::parse(ole(1)->blob());
    // The class stays Word.Document.12 although the new bytes are a spreadsheet package: only the
    // document bytes are replaced.
    EXPECT_EQ(taken.progId(), QStringLiteral("Word.Document.12"));
    EXPECT_EQ(taken.document().bytes, edited);
    EXPECT_TRUE(state.questionModified);
    post();
    EXPECT_EQ(field(qfield::container(1)).toBytes(), ole(1)->blob());
}

TEST_F(QuestionPageTest, LibreOfficeDrawsTheSavedDocumentAsTheObjectsPicture) {
    // A stand-in for LibreOffice's headless conversion: it writes a known picture where
    // --outdir says, named after the document.
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    QImage drawn(40, 30, QImage::Format_RGB32);
    drawn.fill(Qt::blue);
    const QString png = tools.filePath(QStringLiteral("drawn.png"));
    ASSERT_TRUE(drawn.save(png));
    const QString script = tools.filePath(QStringLiteral("soffice"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script takes the value after --outdir and the last argument as the document, and
        // copies the picture named by QX_DRAWN_PNG to the out directory as the document's name
        // with .png instead of its extension.
        file.write(
            "#!/bin/sh\n"
            "out=; last=\n"
            "while [ $# -gt 0 ]; do\n"
            "  if [ \"$1\" = --outdir ]; then shift; out=$1; fi\n"
            "  last=$1; shift\n"
            "done\n"
            "name=$(basename \"$last\"); mkdir -p \"$out\"\n"
            "cp \"$QX_DRAWN_PNG\" \"$out/${name%.*}.png\"\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The directory with the fake soffice comes first in PATH, so it is found before any installed
    // one.
    qx::testing::ScopedEnv path("PATH", tools.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    qx::testing::ScopedEnv picture("QX_DRAWN_PNG", png.toLocal8Bit());

    qx::testing::RecordingOpener opener;
    page->setDocumentOpener(&opener);
    QuestionOutline outline;
    outline.count1 = 1;
    addQuestion(outline);
    page->showQuestion();
    select(2);  // the placeholder, made an OLE container
    // The placeholder was rich text like answer 1; the switch makes it an OLE container before the
    // spreadsheet object is created.
    action("RTFContainerAction")->trigger();
    ASSERT_TRUE(rich(2)->isHidden());
    action("CreateMSExcelOLEAction")->trigger();
    ASSERT_EQ(opener.opened.size(), 1) << host.told.join(u'\n').toStdString();
    EXPECT_TRUE(shown(3)) << "the new object made the placeholder an answer";
    // An empty new document gets no drawn picture and keeps the placeholder picture of its class.
    EXPECT_FALSE(ole(2)->showsPicture()) << "an empty document keeps the class placeholder";

    const QString document = opener.opened[0];
    // The workbook as the application saved it (what matters is that it is one).
    const QByteArray saved = qx::testing::zipFile(
        {{"[Content_Types].xml",
          "<Types><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
         {"xl/workbook.xml", "<workbook/>"}});
    {
        QFile file(document);
        // Writing the document in place is the change to be noticed; the picture is drawn from the
        // saved workbook, so the wait allows up to 10 s.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(saved);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ole(2)->showsPicture(); }, 10000));
    const OleObject object = OleObject::parse(ole(2)->blob());
    EXPECT_EQ(object.progId(), QStringLiteral("Excel.Sheet.12"));
    EXPECT_EQ(object.document().bytes, saved);
    ASSERT_TRUE(object.presentation().has_value());
    // The drawn PNG ends up as the object's DIB presentation.
    EXPECT_EQ(object.presentation()->format, OlePictureFormat::Dib);
}

TEST_F(QuestionPageTest, CombinationBoxesFollowTheTypeRules) {
    QuestionOutline outline;
    outline.type = 1;
    outline.count1 = 4;
    addQuestion(outline);
    page->showQuestion();
    auto box = [this](int n) {
        return control<QCheckBox>(QStringLiteral("Answer%1SetCB").arg(n).toLatin1());
    };
    auto* text = control<QLineEdit>("CombinationsEdit");
    // Boxes are clicked in the order 3, 1, 4, and the list keeps that order.
    for (int n : {3, 1, 4}) box(n)->click();
    EXPECT_EQ(text->text(), QStringLiteral("3,1,4"));

    action("ATAnswerOrderAction")->trigger();  // set to order keeps the list
    EXPECT_EQ(text->text(), QStringLiteral("3,1,4"));
    post();
    // set(k) stores the k-th list entry: 3 goes to set(1), 4 to set(3), and set(4) stays empty.
    EXPECT_EQ(field(qfield::set(1)).toInt(), 3);
    EXPECT_EQ(field(qfield::set(3)).toInt(), 4);
    EXPECT_TRUE(field(qfield::set(4)).isNull());

    action("ATSimpleAnswerAction")->trigger();  // to simple answer clears it
    EXPECT_EQ(text->text(), QString());
    EXPECT_FALSE(box(3)->isChecked());
    EXPECT_FALSE(box(3)->isEnabled());
}

TEST_F(QuestionPageTest, AnAssociationPairsOneAnswerOfEachColumn) {
    QuestionOutline outline;
    outline.type = 3;
    outline.count1 = 3;
    outline.count2 = 2;
    addQuestion(outline);
    page->showQuestion();
    auto box = [this](int n) {
        return control<QCheckBox>(QStringLiteral("Answer%1SetCB").arg(n).toLatin1());
    };
    auto* text = control<QLineEdit>("CombinationsEdit");
    // A pair joins a left and a right container; the text names the right one by its place in its
    // column, so container 12 reads as 2.
    box(12)->click();
    box(2)->click();
    EXPECT_EQ(text->text(), QStringLiteral("2-2"));
    box(1)->click();
    box(3)->click();  // the same column as the waiting 1: refused
    EXPECT_FALSE(box(3)->isChecked());
    box(11)->click();
    EXPECT_EQ(text->text(), QStringLiteral("2-2,1-1"));
    box(12)->click();  // unchecking one member dissolves the pair
    EXPECT_FALSE(box(2)->isChecked());
    EXPECT_EQ(text->text(), QStringLiteral("1-1"));
    post();
    // The remaining pair 1-1 is stored as container numbers, left 1 then right 11.
    EXPECT_EQ(field(qfield::set(1)).toInt(), 1);
    EXPECT_EQ(field(qfield::set(2)).toInt(), 11);
}

TEST_F(QuestionPageTest, TextDroppedIntoAContainerWithoutTheFocusCountsAsAnEdit) {
    QuestionOutline outline;
    outline.count1 = 2;
    addQuestion(outline);
    page->showQuestion();
    ASSERT_FALSE(state.questionModified);
    rich(3)->insertPlainText(QStringLiteral("dropped"));  // the placeholder, not current
    // The drop counts as an edit without the focus, and the placeholder that got text becomes
    // answer 3 with a new placeholder 4.
    EXPECT_TRUE(state.questionModified);
    EXPECT_TRUE(shown(4));
    ASSERT_TRUE(page->postQuestion(false));
    EXPECT_EQ(answerCount1(field(qfield::kACount).toInt()), 3);
}

TEST_F(QuestionPageTest, AnAnswersHintSaysWhetherItIsPartOfTheSet) {
    QuestionOutline outline;
    outline.type = 1;
    outline.count1 = 3;
    outline.set = {3};
    addQuestion(outline);
    page->showQuestion();
    auto hintOf = [this](int n) {
        QEvent enter(QEvent::Enter);
        // The hint is written when the pointer enters the container, so an Enter event is sent
        // before the tool tip is read.
        QCoreApplication::sendEvent(rich(n), &enter);
        return rich(n)->toolTip();
    };
    const QString partOfSet = host.text(ids::editor::HintAnswer) +
                              host.text(ids::editor::HintPartOf) + host.text(ids::editor::HintSet);
    EXPECT_TRUE(hintOf(3).contains(partOfSet)) << hintOf(3).toStdString();
    // The hint starts with the answer's title and, after CR LF, its size.
    EXPECT_TRUE(hintOf(3).startsWith(QStringLiteral("Answer 3\r\nSize: ")));
    EXPECT_FALSE(hintOf(2).contains(partOfSet));
    // The status tip holds only the title.
    EXPECT_EQ(rich(3)->statusTip(), QStringLiteral("Answer 3"));
}

TEST_F(QuestionPageTest, CorrectAnswerAndPercentFieldSetTheAnswersCorrectness) {
    QuestionOutline outline;
    outline.count1 = 2;
    addQuestion(outline);
    page->showQuestion();
    auto* percent = control<QLineEdit>("BallPercentMaskEdit");
    select(0);
    // Container 0 is the question, so the percent field and the correct-answer command are
    // disabled there.
    EXPECT_FALSE(percent->isEnabled());
    EXPECT_FALSE(action("CorrectAnswerAction")->isEnabled());

    select(2);
    // Correct answer sets answer 2 to 100 percent.
    action("CorrectAnswerAction")->trigger();
    EXPECT_EQ(percent->text(), QStringLiteral("100"));
    select(1);
    // A percent typed in the field goes to the current container, here answer 1.
    percent->setText(QStringLiteral("25"));
    post();
    EXPECT_EQ(field(qfield::perc(1)).toInt(), 25);
    EXPECT_EQ(field(qfield::perc(2)).toInt(), 100);
}

TEST_F(QuestionPageTest, DuplicateAppendsTheShownQuestionAsTheLast) {
    QuestionOutline outline;
    outline.count1 = 2;
    outline.points = 7;
    addQuestion(outline);
    addQuestion(QuestionOutline{});
    page->showQuestion();
    // Duplicating appends a copy of the shown question as the last record and makes it current.
    action("DublicateQuestionAction")->trigger();
    ASSERT_EQ(table().recordCount(), 3);
    EXPECT_EQ(state.currentRecord, 3);
    EXPECT_EQ(table().value(2, qfield::kPoints).toInt(), 7);
    EXPECT_EQ(table().value(2, qfield::container(1)).toBytes(),
              table().value(0, qfield::container(1)).toBytes());
    EXPECT_EQ(rich(2)->toPlainText(), QStringLiteral("A2"));
}

TEST_F(QuestionPageTest, DeletingQuestionsAsksAndKeepsOneRecord) {
    QuestionOutline outline;
    outline.count1 = 1;
    addQuestion(outline);
    addQuestion(outline);
    page->showQuestion();

    host.answers = {QMessageBox::No};
    // No declines the deletion.
    action("DeleteCurrRecordAction")->trigger();
    EXPECT_EQ(table().recordCount(), 2);

    // With the script empty the host answers Yes, and removing the current question marks the
    // database changed.
    action("DeleteCurrRecordAction")->trigger();
    EXPECT_EQ(table().recordCount(), 1);
    EXPECT_TRUE(state.databaseModified);

    host.answers = {QMessageBox::Yes, QMessageBox::No};
    // Delete all asks twice; a No to the second question keeps the remaining record and its
    // content.
    action("DeleteAllRecordsAction")->trigger();
    EXPECT_EQ(table().recordCount(), 1);
    EXPECT_FALSE(table().value(0, qfield::container(0)).isNull());

    host.answers = {QMessageBox::Yes, QMessageBox::Yes};
    // Two Yes answers clear the table down to one empty record.
    action("DeleteAllRecordsAction")->trigger();
    ASSERT_EQ(table().recordCount(), 1);
    EXPECT_TRUE(table().value(0, qfield::container(0)).isNull());
}

TEST_F(QuestionPageTest, ANewQuestionInheritsKindsLayoutAndSettings) {
    QuestionOutline outline;
    outline.count1 = 2;
    outline.subtest = 1;
    outline.shuffle = true;
    addQuestion(outline);
    state.db.header.subtests = {Subtest{true, QStringLiteral("One"), 0},
                                Subtest{true, QStringLiteral("Two"), 0}};
    page->refillSubtests();
    // Showing record 1 and then record 2, past the end, appends a question that copies the kinds,
    // shuffle and subtest of the one before.
    page->showQuestion();
    state.currentRecord = 2;
    page->showQuestion();
    ASSERT_EQ(table().recordCount(), 2);
    EXPECT_TRUE(field(qfield::type(1)).toBool());
    EXPECT_TRUE(field(qfield::kQShuffleA).toBool());
    EXPECT_EQ(field(qfield::kQSubTest).toInt(), 1);
    EXPECT_EQ(control<QComboBox>("SubtestsComboBox")->currentIndex(), 1);
    // Appending the record changes the database itself.
    EXPECT_TRUE(state.databaseModified);
    EXPECT_FALSE(rich(1)->isHidden()) << "answer 1 is a text container like before";
}

}  // namespace
}  // namespace qx::editor
