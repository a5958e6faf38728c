// Positioning mode over a real question page: selection by mouse, the reference of the
// alignments, keyboard moves, drags, both twins following, the association's columns,
// undo of the last layout command, the dialogs and what reaches the record.

#include "apps/quilvex-editor/positioning/positioning_mode.h"

#include "apps/quilvex-editor/positioning/layout_dialogs.h"
#include "apps/quilvex-editor/question/question_page.h"

#include "core/format/test_database.h"
#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "tests/support/test_database_builder.h"
#include "widgets/containers/container_rich_edit.h"
#include "widgets/containers/ole_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace qx::editor {
namespace {

using qx::testing::appendQuestion;
using qx::testing::placeSlot;
using qx::testing::putContainer;
using qx::testing::QuestionOutline;

// The main window as far as the page and the mode see it.
class FakeHost : public EditorHost {
public:
    explicit FakeHost(EditorState& state) : st(state) {}
    // Only question-level changes set questionModified; databaseModified is touched only for
    // database-level calls. The mode's (true, false) sets questionModified.
    void testDBModified(bool questionChange, bool databaseLevel) override {
        st.questionModified = questionChange && !databaseLevel;
        if (databaseLevel)
            st.databaseModified = questionChange;
    }
    bool saveTestDB() override { return true; }
    void updateRecordPosition() override {}
    void showContainerName(const QString&) override {}
    void databaseVanished() override {}
    QMessageBox::StandardButton ask(QMessageBox::Icon, const QString&, QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton) override {
        return QMessageBox::Yes;
    }
    // Collects every message, so a test can check readField's error text and how many messages
    // were shown.
    void tell(QMessageBox::Icon, const QString& text) override { told << text; }
    // Real texts from the built-in table, so messages match what the editor shows.
    QString text(TextId id) const override { return builtinText(strings::editorTable(), id); }

    EditorState& st;
    QStringList told;
};

QByteArray rtf(const char* text) {
    // The text goes in unescaped, so callers pass plain words without RTF control characters.
    return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ") + text + "\\par}";
}

class PositioningTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With fullAccess set the test can be edited; ReadOnlyTestsAreNotMoved clears it later to
        // block every layout command.
        state.databaseOpen = true;
        state.fullAccess = true;
        page = std::make_unique<QuestionPage>(state, host);
        // The width 796 puts the association's column boundary at 398.
        page->resize(796, 460);
        page->show();
        mode = std::make_unique<PositioningMode>(*page, state, host);
        // Without a dialogAnswer every dialog counts as cancelled, and none ever runs modally.
        mode->setDialogRunner(
            [this](QDialog& d) { return dialogAnswer ? dialogAnswer(d) : false; });
    }
    void TearDown() override {
        // The mode goes first, so its destructor deletes the layer while the page still exists.
        mode.reset();
        page.reset();
    }

    // A question with `count1` rich answers (and `count2` in the right column) shown.
    void showQuestion(int count1, int type = 0, int count2 = 0) {
        // Container 0 is the question, 1..count1 the first column, 11..10+count2 the second.
        QuestionOutline outline;
        outline.type = type;
        outline.count1 = count1;
        outline.count2 = count2;
        const int row = appendQuestion(state.db, outline);
        putContainer(state.db.questions, row, 0, rtf("Question"), true);
        for (int n = 1; n <= count1; ++n) putContainer(state.db.questions, row, n, rtf("A"), true);
        for (int n = 11; n <= 10 + count2; ++n)
            putContainer(state.db.questions, row, n, rtf("B"), true);
        // The record number is one past the appended row's index.
        state.currentRecord = row + 1;
        page->showQuestion();
        // Cleared after showing, so each test sees only the changes it makes itself.
        state.questionModified = false;
    }
    QWidget* rich(int n) const {
        // Each container has two twin widgets, found by object name; the tests compare their
        // geometries.
        return page->findChild<ContainerRichEdit*>(QStringLiteral("Edit2Field%1").arg(n));
    }
    QWidget* ole(int n) const {
        return page->findChild<OleView*>(QStringLiteral("Edit1Field%1").arg(n));
    }
    QRect bounds(int n) const { return page->containerRect(n); }
    QWidget* layer() const { return page->findChild<DesignLayer*>(QStringLiteral("DesignLayer")); }
    QAction* popupItem(const char* name) const {
        return mode->popup()->findChild<QAction*>(QLatin1String(name));
    }
    QPoint centre(int n) const { return bounds(n).center(); }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(layer(), Qt::Key(k), mods);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Two moves rather than one, so the layer handles an intermediate drag step before the
        // release.
        QTest::mousePress(layer(), Qt::LeftButton, mods, from);
        QTest::mouseMove(layer(), (from + to) / 2);
        QTest::mouseMove(layer(), to);
        QTest::mouseRelease(layer(), Qt::LeftButton, mods, to);
    }

    EditorState state;
    FakeHost host{state};
    std::unique_ptr<QuestionPage> page;
    std::unique_ptr<PositioningMode> mode;
    std::function<bool(QDialog&)> dialogAnswer;
};

TEST_F(PositioningTest, TheActionCoversThePageAndDisablesRunVerb) {
    showQuestion(3);
    QAction* runVerb = page->findChild<QAction*>(QStringLiteral("RunVerbAction"));
    // The layer exists from the start but stays hidden until the mode is on.
    EXPECT_FALSE(layer()->isVisible());
    mode->action()->trigger();
    EXPECT_TRUE(mode->isOn());
    EXPECT_TRUE(mode->action()->isChecked());
    EXPECT_TRUE(layer()->isVisible());
    EXPECT_EQ(layer()->geometry(), page->rect());
    EXPECT_FALSE(runVerb->isEnabled());
    mode->action()->trigger();
    EXPECT_FALSE(mode->isOn());
    EXPECT_FALSE(layer()->isVisible());

    // While the action cannot be used (a read-only test, a lock, a test being opened)
    // the page is free; the mode comes back with the action.
    mode->setOn(true);
    mode->setSelection({1});
    // Still on but unavailable: keys are refused and movePixel does nothing, because canLayout
    // needs the mode active.
    mode->setAvailable(false);
    EXPECT_TRUE(mode->isOn());
    EXPECT_FALSE(mode->action()->isEnabled());
    EXPECT_FALSE(layer()->isVisible());
    const QRect one = bounds(1);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    EXPECT_FALSE(mode->handleKey(&right));
    mode->movePixel(1, 0);
    EXPECT_EQ(bounds(1), one);
    mode->setAvailable(true);
    EXPECT_TRUE(layer()->isVisible());
    mode->movePixel(1, 0);
    // Making it available again restores the selection and the layout commands.
    EXPECT_EQ(bounds(1), one.translated(1, 0));
}

TEST_F(PositioningTest, ClickShiftClickAndRubberBandBuildTheOrderedSelection) {
    showQuestion(3);  // question, answers 1..3 and the placeholder 4 in a column
    mode->setOn(true);
    QTest::mouseClick(layer(), Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(mode->selection(), std::vector<int>({2}));
    QTest::mouseClick(layer(), Qt::LeftButton, Qt::ShiftModifier, centre(0));
    QTest::mouseClick(layer(), Qt::LeftButton, Qt::ShiftModifier, centre(3));
    // Shift+click appends in click order, so 2 stays the reference.
    EXPECT_EQ(mode->selection(), std::vector<int>({2, 0, 3})) << "Shift+click appends";
    QTest::mouseClick(layer(), Qt::LeftButton, Qt::ShiftModifier, centre(2));
    EXPECT_EQ(mode->selection(), std::vector<int>({0, 3})) << "the next one is the reference";

    // A band from the empty right half across answers 2 and 3 replaces the selection.
    const QPoint empty(600, bounds(2).top() + 5);
    ASSERT_FALSE(bounds(1).contains(empty));
    drag(empty, QPoint(100, bounds(3).top() + 5));
    EXPECT_EQ(mode->selection(), std::vector<int>({2, 3}));
    // With Shift a band adds; a plain click on the empty page clears.
    const QPoint between(600, bounds(1).top() - 3);  // under the question, above answer 1
    ASSERT_EQ(qobject_cast<DesignLayer*>(layer())->itemAt(between), -1);
    // A Shift band starting between the question and answer 1 appends answer 1 to the current
    // list.
    drag(between, QPoint(300, bounds(1).top() + 2), Qt::ShiftModifier);
    EXPECT_EQ(mode->selection(), std::vector<int>({2, 3, 1}));
    QTest::mouseClick(layer(), Qt::LeftButton, {}, QPoint(700, 440));
    EXPECT_TRUE(mode->selection().empty());

    // Hidden containers cannot be selected.
    mode->setSelection({1, 9});
    EXPECT_EQ(mode->selection(), std::vector<int>({1}));
    EXPECT_FALSE(state.questionModified) << "selecting changes no bounds";
}

TEST_F(PositioningTest, AlignmentsTakeTheFirstSelectedAsReferenceAndMoveBothTwins) {
    showQuestion(3);
    mode->setOn(true);
    // Answer 2, first in the selection, is the reference: its centre is 100 + 200/2 = 200, so
    // answer 1, 50 wide, moves to left 175.
    page->setContainerRect(1, QRect(40, 100, 50, 20));
    page->setContainerRect(2, QRect(100, 200, 200, 30));
    mode->setSelection({2, 1});
    popupItem("HCenterAlignMI")->trigger();
    EXPECT_EQ(bounds(1), QRect(175, 100, 50, 20));
    EXPECT_EQ(bounds(2), QRect(100, 200, 200, 30)) << "the reference stays";
    EXPECT_EQ(rich(1)->geometry(), ole(1)->geometry()) << "the hidden twin follows";
    EXPECT_TRUE(state.questionModified);

    // Answer 2's bottom edge is at 230, so answer 1, 20 high, gets top 210.
    popupItem("VBottomAlignMI")->trigger();
    EXPECT_EQ(bounds(1), QRect(175, 210, 50, 20));
    EXPECT_EQ(ole(1)->geometry(), QRect(175, 210, 50, 20));

    // Too few controls: nothing happens and nothing is marked.
    state.questionModified = false;
    // With a single container the alignment leaves the bounds alone and nothing is marked.
    mode->setSelection({1});
    popupItem("HLeftSideAlignMI")->trigger();
    EXPECT_EQ(bounds(1), QRect(175, 210, 50, 20));
    EXPECT_FALSE(state.questionModified);
}

TEST_F(PositioningTest, ArrowKeysMoveAndSizeOnlyInPositioningModeWithASelection) {
    showQuestion(2);
    const QRect start = bounds(1);
    mode->setSelection({1});
    QKeyEvent outside(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(mode->handleKey(&outside)) << "outside positioning mode";
    EXPECT_EQ(bounds(1), start);

    mode->setOn(true);
    // The mode starts with an empty selection, so this key moves nothing.
    key(Qt::Key_Left);
    EXPECT_EQ(bounds(1), start) << "switching on starts with no selection";
    mode->setSelection({1, 2});
    const QRect start2 = bounds(2);
    // Left and Up twice move both containers by (-1, -2); Shift+Right adds a pixel of width and
    // Shift+Up takes one of height, for answer 1 only.
    key(Qt::Key_Left);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(bounds(1),
              QRect(start.left() - 1, start.top() - 2, start.width() + 1, start.height() - 1));
    EXPECT_EQ(bounds(2).topLeft(), start2.topLeft() - QPoint(1, 2));
    EXPECT_EQ(ole(2)->geometry(), bounds(2));
    EXPECT_TRUE(state.questionModified);

    // The run of key presses is one step for Ctrl+Z.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bounds(1), start);
    EXPECT_EQ(bounds(2), start2);
    EXPECT_EQ(ole(1)->geometry(), start);

    // The popup's one-pixel items do the same.
    popupItem("OnePixelDownMI")->trigger();
    EXPECT_EQ(bounds(1).top(), start.top() + 1);

    // A container under the layer that kept the focus gives its arrows to the layout.
    QTest::keyClick(rich(1), Qt::Key_Up);
    QTest::keyClick(rich(1), Qt::Key_Left);
    EXPECT_EQ(bounds(1).topLeft(), start.topLeft() - QPoint(1, 0));
    QTest::keyClick(rich(1), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bounds(1), start) << "the popup's pixel and the keys were one run";
}

TEST_F(PositioningTest, DraggingMovesTheSelectionAndAHandleResizesOneContainer) {
    showQuestion(3);
    mode->setOn(true);
    const QRect one = bounds(1);
    const QRect two = bounds(2);
    mode->setSelection({1, 2});
    // Dragging the selected answer 2 moves both selected containers by (30, 7).
    drag(centre(2), centre(2) + QPoint(30, 7));
    EXPECT_EQ(bounds(1), one.translated(30, 7));
    EXPECT_EQ(bounds(2), two.translated(30, 7));
    EXPECT_EQ(ole(2)->geometry(), bounds(2));
    EXPECT_TRUE(state.questionModified);

    // Clicking a container that is not selected selects it alone and drags it.
    drag(centre(3), centre(3) + QPoint(-5, 0));
    EXPECT_EQ(mode->selection(), std::vector<int>({3}));

    // The bottom-right handle of the only selected container.
    mode->setSelection({2});
    const QRect b = bounds(2);
    // One past QRect::right and bottom, where the bottom-right handle is.
    const QPoint corner(b.left() + b.width(), b.top() + b.height());
    drag(corner, corner + QPoint(20, 10));
    EXPECT_EQ(bounds(2), QRect(b.topLeft(), b.size() + QSize(20, 10)));
    EXPECT_EQ(ole(2)->geometry(), bounds(2));
    // The left handle cannot turn the container inside out.
    const QPoint leftMiddle(b.left(), b.top() + (b.height() + 10) / 2);
    // The left edge is dragged far past the right one; the width stops at 1, just left of the
    // right edge.
    drag(leftMiddle, leftMiddle + QPoint(1000, 0));
    EXPECT_EQ(bounds(2).width(), 1);
    EXPECT_EQ(bounds(2).left() + 1, b.left() + b.width() + 20);

    // Ctrl+Z takes back only the last drag.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bounds(2), QRect(b.topLeft(), b.size() + QSize(20, 10)));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bounds(2), QRect(b.topLeft(), b.size() + QSize(20, 10))) << "one step only";
}

TEST_F(PositioningTest, AnAssociationAnswerStaysOnItsColumn) {
    showQuestion(2, 3, 2);  // answers 1, 2 left; 11, 12 right; placeholders 3 and 13
    mode->setOn(true);
    // The page is 796 wide, so the columns meet at 398.
    const int half = 796 / 2;
    const QRect right = bounds(12);
    ASSERT_GE(right.left(), half);
    mode->setSelection({12});
    drag(centre(12), centre(12) - QPoint(300, 0));
    EXPECT_EQ(bounds(12).left(), half) << "the right column ends at the middle";
    EXPECT_EQ(ole(12)->geometry(), bounds(12));

    // Aligning a left answer to a right one keeps it on the left half.
    mode->setSelection({12, 1});
    popupItem("HLeftSideAlignMI")->trigger();
    EXPECT_EQ(bounds(1).left() + bounds(1).width(), half);

    // Growing past half the width stops at half.
    mode->setSelection({2});
    // Three moves to the right still leave answer 2 inside the left half.
    for (int i = 0; i < 3; ++i) key(Qt::Key_Right);
    EXPECT_LE(bounds(2).left() + bounds(2).width(), half);
}

TEST_F(PositioningTest, UndoRestoresTheBoundsBeforeTheLastCommandOnly) {
    showQuestion(3);
    mode->setOn(true);
    const QRect one = bounds(1);
    page->setContainerRect(2, QRect(300, 300, 80, 20));
    mode->setSelection({2, 1});
    popupItem("HLeftSideAlignMI")->trigger();
    const QRect aligned = bounds(1);
    // Two commands in a row; only the last one can be undone.
    popupItem("VTopSideAlignMI")->trigger();
    EXPECT_EQ(bounds(1).topLeft(), QPoint(300, 300));
    state.questionModified = false;
    EXPECT_TRUE(mode->undoLastLayout());
    EXPECT_EQ(bounds(1), aligned);
    EXPECT_EQ(ole(1)->geometry(), aligned);
    EXPECT_TRUE(state.questionModified) << "undoing changes the bounds again";
    EXPECT_FALSE(mode->undoLastLayout()) << "only the last command";
    // The first alignment stays in place.
    EXPECT_NE(bounds(1), one);

    // Another question: the step belongs to the old one.
    popupItem("HRightSideAlignMI")->trigger();
    // Showing a question clears the undo step but keeps the mode on.
    showQuestion(3);
    EXPECT_TRUE(mode->isOn()) << "showing a question keeps positioning mode";
    EXPECT_FALSE(mode->undoLastLayout());
}

TEST_F(PositioningTest, TheDialogsApplyTheirChoicesInOrder) {
    showQuestion(3);
    mode->setOn(true);
    page->setContainerRect(1, QRect(10, 100, 100, 20));
    page->setContainerRect(2, QRect(30, 150, 100, 20));
    page->setContainerRect(3, QRect(99, 300, 341, 33));
    mode->setSelection({1, 2, 3});

    dialogAnswer = [](QDialog& d) {
        auto& align = dynamic_cast<TControlsAlignMenu&>(d);
        EXPECT_EQ(align.horizontal(), AlignChoice::NoChange) << "opens on No change";
        // Spacing horizontally, then aligning tops to answer 1's top at 100.
        align.choose(true, AlignChoice::SpaceEqually);
        align.choose(false, AlignChoice::Start);
        return true;
    };
    popupItem("ControlsAlignMI")->trigger();
    EXPECT_EQ(bounds(3).topLeft(), QPoint(50, 100));
    EXPECT_EQ(bounds(2).topLeft(), QPoint(30, 100));
    // One dialog is one step.
    EXPECT_TRUE(mode->undoLastLayout());
    EXPECT_EQ(bounds(3).topLeft(), QPoint(99, 300));

    mode->setSelection({3});
    dialogAnswer = [](QDialog& d) {
        auto& scale = dynamic_cast<TControlsScaleMenu&>(d);
        EXPECT_EQ(scale.factorEdit()->text(), QStringLiteral("100"));
        scale.factorEdit()->setText(QStringLiteral("150"));
        return true;
    };
    popupItem("ControlsScaleMI")->trigger();
    // 150 percent of 341x33 gives 512x50.
    EXPECT_EQ(bounds(3), QRect(99, 300, 512, 50));

    mode->setSelection({1, 3});
    dialogAnswer = [](QDialog& d) {
        auto& size = dynamic_cast<TControlsSizeMenu&>(d);
        EXPECT_FALSE(size.widthEdit()->isEnabled());
        // GrowToLargest takes the widest of the two, 512; Exact sets the height to 44.
        size.choose(true, SizeChoice::GrowToLargest);
        size.choose(false, SizeChoice::Exact);
        EXPECT_TRUE(size.heightEdit()->isEnabled());
        size.heightEdit()->setText(QStringLiteral("44"));
        return true;
    };
    popupItem("ControlsSizeMI")->trigger();
    EXPECT_EQ(bounds(1).size(), QSize(512, 44));
    EXPECT_EQ(bounds(3).size(), QSize(512, 44));

    // A width that is no number stops the command before the height.
    dialogAnswer = [](QDialog& d) {
        auto& size = dynamic_cast<TControlsSizeMenu&>(d);
        size.choose(true, SizeChoice::Exact);
        size.widthEdit()->setText(QStringLiteral("12a"));
        size.choose(false, SizeChoice::Exact);
        size.heightEdit()->setText(QStringLiteral("9"));
        return true;
    };
    state.questionModified = false;
    // The width fails, so the height is never read: one message, no bounds changed, nothing
    // marked.
    popupItem("ControlsSizeMI")->trigger();
    EXPECT_EQ(bounds(1).size(), QSize(512, 44));
    ASSERT_EQ(host.told.size(), 1);
    EXPECT_EQ(host.told[0], QStringLiteral("'12a' is not a valid integer value"));
    EXPECT_FALSE(state.questionModified);

    // Cancel changes nothing; outside positioning mode no dialog opens.
    int opened = 0;
    dialogAnswer = [&opened](QDialog&) {
        ++opened;
        return false;
    };
    // A cancelled dialog changes nothing; with the mode off, scaleDialog returns before running a
    // dialog, so the runner is called only once.
    popupItem("ControlsScaleMI")->trigger();
    EXPECT_EQ(bounds(1).size(), QSize(512, 44));
    mode->setOn(false);
    mode->scaleDialog();
    EXPECT_EQ(opened, 1);
}

TEST_F(PositioningTest, EachDialogOpensItsOwnHelpTopic) {
    showQuestion(2);
    mode->setOn(true);
    mode->setSelection({1});
    QStringList topics;
    mode->setHelpOpener([&topics](const QString& topic) { topics << topic; });
    dialogAnswer = [](QDialog& d) {
        // Help only calls the opener with the dialog's topic; returning false applies nothing.
        d.findChild<QPushButton*>(QStringLiteral("HelpBtn"))->click();
        return false;
    };
    popupItem("ControlsAlignMI")->trigger();
    popupItem("ControlsSizeMI")->trigger();
    popupItem("ControlsScaleMI")->trigger();
    EXPECT_EQ(topics, QStringList({QStringLiteral("/editor/QXE_Dialog_Align.htm"),
                                   QStringLiteral("/editor/QXE_Dialog_Size.htm"),
                                   QStringLiteral("/editor/QXE_Dialog_Scale.htm")}));
}

TEST_F(PositioningTest, LeavingTheModeKeepsTheBoundsAndPostingStoresThem) {
    showQuestion(2);
    mode->setOn(true);
    mode->setSelection({1});
    drag(centre(1), centre(1) + QPoint(40, 30));
    const QRect moved = bounds(1);
    // Switching off keeps the moved bounds and the modified mark.
    mode->setOn(false);
    EXPECT_EQ(bounds(1), moved);
    EXPECT_TRUE(state.questionModified);

    // Posting and showing again reads the same bounds back from the record.
    ASSERT_TRUE(page->postQuestion(false));
    page->showQuestion();
    EXPECT_EQ(bounds(1), moved) << "read back from the record's units";
}

TEST_F(PositioningTest, ReadOnlyTestsAreNotMoved) {
    showQuestion(2);
    mode->setOn(true);
    mode->setSelection({1, 2});
    // Access is taken away after selecting, so alignment, key and drag are all refused.
    state.fullAccess = false;
    const QRect two = bounds(2);
    popupItem("HLeftSideAlignMI")->trigger();
    key(Qt::Key_Down);
    drag(centre(2), centre(2) + QPoint(9, 9));
    EXPECT_EQ(bounds(2), two);
    EXPECT_FALSE(state.questionModified);
}

TEST_F(PositioningTest, ThePlacementLeftOfARightColumnAnswerKeepsToItsHalf) {
    page->resize(1024, 600);
    showQuestion(2, 3, 2);
    // Chooses container 12 for the placement fields; with the page 1024 wide its column starts at
    // 512, so a left of 100 comes back as 512 in the spin box as well.
    page->findChild<QAction*>(QStringLiteral("WindowField12Action"))->trigger();
    auto* left = page->findChild<QSpinBox*>(QStringLiteral("ContainerLeftEdit"));
    left->setValue(100);
    EXPECT_EQ(left->value(), 512);
    EXPECT_EQ(bounds(12).left(), 512);
    EXPECT_EQ(ole(12)->geometry(), rich(12)->geometry());
}

}  // namespace
}  // namespace qx::editor
