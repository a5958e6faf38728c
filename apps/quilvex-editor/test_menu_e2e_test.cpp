// A teacher's whole way through the Editor, offscreen: a new test with questions of all
// four types, a picture and an embedded file, two subtests and the test properties;
// saved, opened again, and taken by the session engine the Test program uses, whose
// record must hold the right marks.

#include "apps/quilvex-editor/question/question_page.h"
#include "apps/quilvex-editor/test_menu.h"
#include "apps/quilvex-editor/test_properties_dialog.h"
#include "core/format/test_description.h"
#include "core/session/session_engine.h"
#include "core/settings/config.h"
#include "ole/ole_object.h"
#include "strings/string_tables.h"
#include "tests/support/temp_store.h"
#include "widgets/containers/container_rich_edit.h"
#include "widgets/containers/ole_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUrl>

namespace qx::editor {
namespace {

// Builds a test in the Editor window the way a teacher would, by triggering its named actions and
// filling its named widgets, then saves it, opens it again and has the Test program's session
// engine score it. SetUp gives each run a language table and a program folder inside the temporary
// store, and points the default test into that folder. startEditor builds a TTestMenu whose hooks
// answer every question with Yes, keep each question and message text in asked and told, and fill
// the properties dialog through properties. The page helpers find controls by object name plus a
// field number, and all of them work on w, so startEditor's result must be stored in w before any
// helper runs.
class EditorEndToEndTest : public TempStoreTest {
protected:
    void SetUp() override {
        TempStoreTest::SetUp();
        lang.setBuiltinTable(strings::editorTable());
        bin = dir_.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        config::writeDefaultDatabasePath(config::DefaultDatabase::Test,
                                         QDir(bin).filePath(QStringLiteral("QXDefault.qxa")));
    }

    std::unique_ptr<TTestMenu> startEditor(const QString& path = {}) {
        EditorHooks h;
        h.ask = [this](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons,
                       QMessageBox::StandardButton) {
            asked << text;
            return QMessageBox::Yes;
        };
        h.tell = [this](QMessageBox::Icon, const QString& text) { told << text; };
        h.runProperties = [this](TTestPropertiesDialog& d) {
            properties(d);
            return d.result() == QDialog::Accepted;
        };
        h.programFolder = bin;
        h.recoveryIntervalMs = 3600 * 1000;
        auto window = std::make_unique<TTestMenu>(lang, h, path);
        EXPECT_TRUE(window->prepare());
        window->openAtStart();
        return window;
    }

    // The controls of the page, as a teacher uses them.
    QAction* action(const QString& name) const { return w->findChild<QAction*>(name); }
    ContainerRichEdit* rich(int n) const {
        return w->findChild<ContainerRichEdit*>(QStringLiteral("Edit2Field%1").arg(n));
    }
    OleView* ole(int n) const {
        return w->findChild<OleView*>(QStringLiteral("Edit1Field%1").arg(n));
    }
    void select(int n) { action(QStringLiteral("WindowField%1Action").arg(n))->trigger(); }
    void type(int n, const QString& text) {
        select(n);
        if (rich(n)->isHidden())
            action(QStringLiteral("RTFContainerAction"))->trigger();
        rich(n)->setPlainText(text);
    }
    void pasteInto(int n, QMimeData* mime) {
        select(n);
        if (!rich(n)->isHidden())
            action(QStringLiteral("RTFContainerAction"))->trigger();
        QGuiApplication::clipboard()->setMimeData(mime);
        action(QStringLiteral("PasteOLEAction"))->trigger();
    }
    void check(int n) { w->findChild<QCheckBox*>(QStringLiteral("Answer%1SetCB").arg(n))->click(); }
    void subtest(int entry) {
        action(QStringLiteral("QuestionSubtestItem%1").arg(entry))->trigger();
    }

    // Part A: the simple answer and the set; Part B: the order and the association.
    static void properties(TTestPropertiesDialog& d) {
        d.subjectEdit()->setText(QStringLiteral("Everything at once"));
        d.testTimeEdit()->setText(QStringLiteral("00:20:00"));
        d.shuffleQuestions()->setChecked(false);
        for (const char* name : {"Part A", "Part B"}) {
            d.subtestNameEdit()->setText(QLatin1String(name));
            d.subtestCountEdit()->setText(QStringLiteral("2"));
            d.addSubtest();
        }
        d.modeButton(0)->click();
        d.toField(4)->setValue(85);
        d.confirmToField(4);
        d.accept();
    }

    TLangManager lang;
    QString bin;
    std::unique_ptr<TTestMenu> w;
    QStringList asked;
    QStringList told;
};

// The slot on which the session shows answer `answer` of its current question.
int slotOf(const TestSession& s, int answer) {
    // The search starts at slot 1, so slot 0 is never a match; -1 means no slot shows that answer.
    for (int slot = 1; slot < kSlotCount; ++slot) {
        if (s.answerMap()[size_t(slot)] == answer)
            return slot;
    }
    return -1;
}

TEST_F(EditorEndToEndTest, ATestMadeInTheEditorIsScoredByTheTestProgram) {
    w = startEditor();
    ASSERT_TRUE(w->state().databaseOpen);
    const QString path = QDir(dir_.path()).filePath(QStringLiteral("exam"));
    // The .qxa extension is added when missing, so "exam" becomes "exam.qxa", as the next check
    // expects.
    w->createNew(path);
    ASSERT_EQ(w->state().databasePath, path + QStringLiteral(".qxa"));
    // Runs the properties hook, which sets the subject, the time, two subtests and the fourth
    // bound.
    w->properties();
    ASSERT_EQ(w->state().db.header.subtests.size(), 2u);

    // 1: a simple answer, the right one second, an embedded file as the third.
    type(0, QStringLiteral("How much is 2 + 2?"));
    type(1, QStringLiteral("3"));
    // The right answer is the second one, typed into field 2 and marked as correct below.
    type(2, QStringLiteral("4"));
    const QString notes = QDir(dir_.path()).filePath(QStringLiteral("notes.txt"));
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Some notes about numbers.\n");
    f.close();
    auto* file = new QMimeData;
    file->setUrls({QUrl::fromLocalFile(notes)});
    // A file URL on the clipboard is pasted as an embedded package, not as a picture.
    pasteInto(3, file);
    ASSERT_TRUE(ole(3)->object().has_value());
    EXPECT_TRUE(ole(3)->object()->isPackage());
    select(2);
    action(QStringLiteral("CorrectAnswerAction"))->trigger();
    // Puts question 1 into the first subtest, Part A.
    subtest(0);
    ASSERT_TRUE(action(QStringLiteral("NextQuestionAction")) == nullptr ||
                w->findAction(QStringLiteral("NextQuestionAction"))->isEnabled());
    w->nextQuestion();
    // nextQuestion posted the first question and moved past it, so a new question is started on
    // record 2.
    ASSERT_EQ(w->state().currentRecord, 2);

    // 2: a set {1, 3} of four, a picture as the fourth answer.
    action(QStringLiteral("ATAnswerSetAction"))->trigger();
    type(0, QStringLiteral("Which numbers are odd?"));
    type(1, QStringLiteral("1"));
    type(2, QStringLiteral("2"));
    type(3, QStringLiteral("3"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    auto* image = new QMimeData;
    image->setImageData(picture);
    pasteInto(4, image);
    ASSERT_TRUE(ole(4)->showsPicture());
    // Answers 1 and 3 form the right set; answer 2 and the picture stay unchecked.
    check(1);
    check(3);
    subtest(0);
    w->nextQuestion();

    // 3: an ordered set 2, 1, 3.
    action(QStringLiteral("ATAnswerOrderAction"))->trigger();
    type(0, QStringLiteral("Put in order, the smallest first"));
    type(1, QStringLiteral("five"));
    type(2, QStringLiteral("one"));
    type(3, QStringLiteral("ten"));
    // The answers are clicked in their right order, 2, 1, 3, because the order is what this
    // question type records.
    for (int n : {2, 1, 3}) check(n);
    subtest(1);
    w->nextQuestion();

    // 4: an association Paris-France, Rome-Italy.
    action(QStringLiteral("ATAssociationAction"))->trigger();
    type(0, QStringLiteral("Match each city with its country"));
    type(1, QStringLiteral("Paris"));
    type(2, QStringLiteral("Rome"));
    // Fields 11 and 12 hold the right-hand sides of the pairs; 1 goes with 11, and 2 with 12.
    type(11, QStringLiteral("France"));
    type(12, QStringLiteral("Italy"));
    for (int n : {1, 11, 2, 12}) check(n);
    subtest(1);
    // Cleared so that only messages from the save itself can fail the next check.
    told.clear();
    w->save();
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(w->state().databaseModified);
    const QString saved = w->state().databasePath;
    const std::optional<TestDescription> description =
        readTestDescription(descriptionPathFor(saved));
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->subject, QStringLiteral("Everything at once"));
    // The question count is stored as text, so the check compares with "4".
    EXPECT_EQ(description->questions, QStringLiteral("4"));
    // Nothing is left unsaved, so closing asks no question and succeeds.
    ASSERT_TRUE(w->close());
    w.reset();

    // Opened again, the test is as it was made.
    w = startEditor(saved);
    ASSERT_TRUE(w->state().databaseOpen);
    EXPECT_EQ(w->state().recordCount(), 4);
    EXPECT_EQ(w->state().db.header.subject, QStringLiteral("Everything at once"));
    // The fourth bound, set through toField(4), is stored at index 3.
    EXPECT_EQ(w->state().db.header.bounds[3], 85);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quilvex System: Editor - Everything at once"));
    const TestDatabase db = TestDatabase::load(saved, {});
    // The four questions were made in type order, so each row's type number equals its row: 0 to
    // 3.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(db.questions.value(row, qfield::kQType).toInt(), row) << row;

    // The Test program's engine takes it: every answer right gives the best mark.
    ClockSeededRandom random;
    // Shuffling was turned off, yet each question's record number is still read from the session
    // rather than assumed.
    TestSession session(db, random);
    session.start(0);
    ASSERT_EQ(session.questionCount(), 4);
    // The right answers by record, as answer numbers; slotOf turns each into the slot where the
    // session shows it.
    const std::vector<std::vector<int>> right = {{2}, {1, 3}, {2, 1, 3}, {1, 11, 2, 12}};
    while (!session.finished()) {
        const int record = session.current().record;
        ASSERT_GE(record, 1);
        // Records are numbered from 1, so record 1 uses right[0].
        for (int answer : right[size_t(record - 1)])
            ASSERT_TRUE(session.select(slotOf(session, answer))) << record << " " << answer;
        session.answer();
    }
    TesteeDetails testee;
    testee.lastName = QStringLiteral("Doe");
    testee.firstName = QStringLiteral("Jane");
    const ResultRecord r = resultRecordOf(session, testee, db.header.subject, QDate(2026, 12, 17));
    EXPECT_EQ(r.questionsNum, 4);
    EXPECT_EQ(r.rightAnswers, 4);
    EXPECT_EQ(r.maxPoints, 4);
    EXPECT_EQ(r.pointsEarned, 4);
    // Four points out of four must give mark 5, the best mark.
    EXPECT_EQ(r.mark, 5);
    EXPECT_EQ(r.testSubject, QStringLiteral("Everything at once"));
    EXPECT_EQ(r.answers.size(), 4u);
}

}  // namespace
}  // namespace qx::editor
