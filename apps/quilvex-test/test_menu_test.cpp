// The test window driven as a testee drives it: keys and clicks on a small test held
// in memory, with the session's draws fixed and the timers shortened.
//
// Set QX_TEST_WINDOW_SHOTS=<folder> to keep pictures of the window at 1024x768 and
// 1920x1080 (a rich-text question with a picture, an association with its frames).

#include "apps/quilvex-test/test_menu.h"

#include "apps/quilvex-test/picture_viewer.h"
#include "apps/quilvex-test/segment_display.h"
#include "apps/quilvex-test/stop_signals.h"
#include "apps/quilvex-test/test_menu_parts.h"

#include "core/l10n/localization.h"
#include "ole/ole_writer.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "tests/support/ole_fixtures.h"
#include "tests/support/scripted_random.h"
#include "tests/support/test_database_builder.h"
#include "widgets/containers/container_geometry.h"
#include "widgets/containers/ole_view.h"
#include "widgets/containers/rich_text_view.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <memory>

namespace qx::test {
namespace {

using qx::testing::RecordingOpener;
using qx::testing::ScriptedRandom;

QByteArray rtf(const QByteArray& body) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
           "{\\colortbl ;\\red0\\green0\\blue128;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs28 " +
           body + "\\par\r\n}\r\n";
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small chart, for pictures in questions and OLE answers.
QImage chart(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const int w = size.width(), h = size.height();
    p.fillRect(w / 12, h * 5 / 8, w / 6, h * 5 / 16, QColor(200, 40, 40));
    p.fillRect(w * 4 / 12, h * 3 / 8, w / 6, h * 9 / 16, QColor(40, 160, 40));
    p.fillRect(w * 7 / 12, h / 8, w / 6, h * 13 / 16, QColor(40, 60, 200));
    p.setPen(Qt::black);
    p.drawLine(w / 24, h - 3, w - w / 24, h - 3);
    return image;
}

QByteArray rtfWithPicture(const QByteArray& text, const QImage& image) {
    const QByteArray goal = "\\picwgoal" + QByteArray::number(image.width() * 15) + "\\pichgoal" +
                            QByteArray::number(image.height() * 15);
    return rtf(text + "\\par {\\pict\\pngblip\\picw" + QByteArray::number(image.width()) +
               "\\pich" + QByteArray::number(image.height()) + goal + " " + pngOf(image).toHex() +
               "}");
}

QByteArray packageWithPicture(const char* name) {
    return makePackageBlob(QString::fromLatin1(name), "document bytes", chart(QSize(120, 80)));
}

// One container of a question record: slot n's blob and kind, the place's bounds,
// the verb.
struct Field {
    QByteArray blob;
    bool richText = true;
    ContainerBounds bounds;
    int runVerb = 0;
};

// A question and what its containers hold.
struct Question : qx::testing::QuestionOutline {
    std::vector<std::pair<int, Field>> fields;  // slot -> field
};

TestDatabase makeTest(const std::vector<Question>& questions, double testTime = 600 * kSecond) {
    TestDatabase db;
    db.header.subject = QStringLiteral("Geography");
    db.header.testTime = testTime;
    Table& t = db.questions;
    for (const Question& q : questions) {
        const int r = qx::testing::appendQuestion(db, q);
        for (const auto& [slot, f] : q.fields) {
            qx::testing::putContainer(t, r, slot, f.blob, f.richText);
            t.setValue(r, qfield::runVerb(slot), Value::integer(f.runVerb));
            qx::testing::placeSlot(t, r, slot, f.bounds.left, f.bounds.top, f.bounds.width,
                                   f.bounds.height);
        }
    }
    return db;
}

Field text(const char* words, ContainerBounds bounds) {
    return {rtf(words), true, bounds, 0};
}

// Answers 1..n as rich text in a column at the left, one under the other.
std::vector<std::pair<int, Field>> columnOfAnswers(int first, int n, int64_t left) {
    std::vector<std::pair<int, Field>> fields;
    for (int i = 0; i < n; ++i) {
        const QByteArray words = "Answer " + QByteArray::number(first + i);
        fields.push_back(
            {first + i, {rtf(words), true, {left, 20000 + 12000 * i, 40000, 9000}, 0}});
    }
    return fields;
}

Question simpleQuestion(const char* words) {
    Question q;
    q.type = 0;
    q.count1 = 4;
    q.fields = columnOfAnswers(1, 4, 3000);
    q.fields.push_back({0, text(words, {1000, 1000, 98000, 15000})});
    q.percent = {{2, 100}};
    return q;
}

Question association() {
    Question q;
    q.type = 3;
    q.count1 = 3;
    q.count2 = 3;
    q.fields = columnOfAnswers(1, 3, 3000);
    const auto right = columnOfAnswers(11, 3, 55000);
    q.fields.insert(q.fields.end(), right.begin(), right.end());
    q.fields.push_back(
        {0, text("Match each country with its capital.", {1000, 1000, 98000, 15000})});
    q.set = {1, 12, 2, 11, 3, 13};
    return q;
}

// A test window running a session on `db`. Timers: the tick never fires by itself
// unless asked, the input block ends at once unless asked.
struct Exam {
    explicit Exam(TestDatabase test, std::deque<int> draws = {}, int tickMs = 3600000,
                  int blockMs = 1)
        : db(std::move(test)),
          rng(std::move(draws)),
          session(db, rng),
          finished(&window, &TTestMenu::sessionFinished) {
        window.setTimerIntervals(tickMs, blockMs);
        window.setDocumentOpener(&opener);
        window.setMessageSink([this](MessageKind, const QString& caption, const QString& text) {
            messages << caption + QStringLiteral("|") + text;
        });
        window.setHelpOpener([this](const QString& topic) { help << topic; });
        window.setQuestionSink([this](const QString& text) {
            questions << text;
            return sure;
        });
        window.resize(1024, 768);
        // As the program does it: run, then show (the containers are placed again
        // once the window has its size).
        session.start();
        window.run(&session, &db);
        window.show();
    }
    // Waits for the input block to end.
    bool open() {
        return QTest::qWaitFor([this] { return !window.inputBlocked(); }, 2000);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&window, key, mods);
    }
    void click(int slot, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* view = window.visibleContainer(slot);
        ASSERT_NE(view, nullptr) << "slot " << slot;
        if (auto* rich = qobject_cast<RichTextView*>(view))
            view = rich->viewport();
        QTest::mouseClick(view, button, Qt::NoModifier, QPoint(5, 5));
    }
    QString answerText() const { return window.answerLabel()->text(); }
    QByteArray questionBlob() const { return window.richContainer(0)->blob(); }
    // The panel as drawn, frames and all.
    QImage panel() const {
        return window.testPanel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    bool framed(const QImage& image, int slot) const {
        const QRect g = window.visibleContainer(slot)->geometry();
        const QRgb green = TTestMenu::frameColor().rgb();
        // Both pixels of the frame's width on the left, and the line above.
        return image.pixel(g.left() - 1, g.center().y()) == green &&
               image.pixel(g.left() - 2, g.center().y()) == green &&
               image.pixel(g.center().x(), g.top() - 1) == green &&
               image.pixel(g.right() + 2, g.center().y()) == green &&
               image.pixel(g.left() - 3, g.center().y()) != green;
    }

    TestDatabase db;
    ScriptedRandom rng;
    TestSession session;
    TTestMenu window;
    RecordingOpener opener;
    QSignalSpy finished;
    QStringList messages;
    QStringList help;
    QStringList questions;
    bool sure = true;  // the answer to the window's questions
};

TEST(TestMenu, KeysDuringTheInputBlockAreLostAndWorkAfterIt) {
    Exam run(makeTest({simpleQuestion("Which is four?")}), {}, 3600000, 1000);
    EXPECT_TRUE(run.window.inputBlocked());
    EXPECT_EQ(run.window.questionNoLabel()->text(), QStringLiteral("Question 1 of 1"));
    EXPECT_EQ(run.window.testSubjectLabel()->text(), QStringLiteral("Geography"));
    EXPECT_EQ(run.window.timeLeft()->color(), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(run.window.richContainer(2)->viewport()->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(run.window.richContainer(0)->viewport()->cursor().shape(), Qt::ArrowCursor);

    run.key(Qt::Key_B);
    run.click(3);
    run.key(Qt::Key_F1);  // help is never blocked
    EXPECT_TRUE(run.session.selection().empty());
    EXPECT_EQ(run.answerText(), QString());
    EXPECT_FALSE(run.window.buttonNext()->isEnabled());
    EXPECT_EQ(run.help, QStringList{QStringLiteral("/quilvex-test/QXT_TestingProcess.htm")});

    ASSERT_TRUE(run.open());
    EXPECT_EQ(run.window.richContainer(2)->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(run.window.richContainer(0)->viewport()->cursor().shape(), Qt::ArrowCursor);
    run.key(Qt::Key_B);
    EXPECT_EQ(run.answerText(), QStringLiteral("Answer: 2"));
    EXPECT_TRUE(run.window.buttonNext()->isEnabled());
    EXPECT_EQ(run.window.windowTitle(), QStringLiteral("Geography (Question 1 of 1) - Answer: 2"));
    EXPECT_TRUE(run.framed(run.panel(), 2));

    run.click(3);
    const QImage after = run.panel();
    EXPECT_EQ(run.answerText(), QStringLiteral("Answer: 3"));
    EXPECT_TRUE(run.framed(after, 3));
    EXPECT_FALSE(run.framed(after, 2));

    // A letter key of a non-Latin layout selects by the key's place (X11 key code 38
    // is where A is).
    QKeyEvent cyrillic(QEvent::KeyPress, 0x0424 /* Ф */, Qt::NoModifier, 38, 0, 0,
                       QStringLiteral("ф"));
    QCoreApplication::sendEvent(&run.window, &cyrillic);
    EXPECT_EQ(run.answerText(), QStringLiteral("Answer: 1"));
}

TEST(TestMenu, AssociationPairsShowTheSameWhicheverSideComesFirst) {
    const QString expected = QStringLiteral("Association: 1\u20142");
    for (const auto& keys : {std::pair{Qt::Key_A, Qt::Key_L}, std::pair{Qt::Key_L, Qt::Key_A}}) {
        Exam run(makeTest({association()}));
        ASSERT_TRUE(run.open());
        run.key(keys.first);
        EXPECT_EQ(run.answerText(), QStringLiteral("Association: "));  // no pair yet
        run.key(keys.second);
        EXPECT_EQ(run.answerText(), expected);
        EXPECT_EQ(run.window.answerLabel()->toolTip(),
                  QStringLiteral("Selected answer\n") + expected);
        const QImage image = run.panel();
        EXPECT_TRUE(run.framed(image, 1));
        EXPECT_TRUE(run.framed(image, 12));
        EXPECT_FALSE(run.framed(image, 11));
        EXPECT_FALSE(run.framed(image, 2));

        // Choosing one side of a pair again takes the whole pair away.
        run.click(12);
        EXPECT_EQ(run.answerText(), QStringLiteral("Association: "));
        EXPECT_FALSE(run.framed(run.panel(), 1));
        EXPECT_FALSE(run.window.buttonNext()->isEnabled());
    }
}

// A testee sees what was chosen: an ordering numbers its answers in the order chosen,
// an association numbers both sides of each pair alike, a set says that several
// answers may be right. The keys and the stored answers are those of before.
TEST(TestMenu, ChosenAnswersShowTheirPlaceOrTheirPair) {
    Question order;
    order.type = 2;
    order.count1 = 4;
    order.fields = columnOfAnswers(1, 4, 3000);
    order.fields.push_back({0, text("Order by length.", {1000, 1000, 98000, 15000})});
    order.set = {3, 1, 2, 4};
    Question set;
    set.type = 1;
    set.count1 = 4;
    set.fields = columnOfAnswers(1, 4, 3000);
    set.fields.push_back({0, text("Which are rivers?", {1000, 1000, 98000, 15000})});
    set.set = {1, 3};
    Exam run(makeTest({order, association(), set, simpleQuestion("One")}));
    const auto badge = [&](int slot) {
        QLabel* b = run.window.choiceBadge(slot);
        return b ? b->text() : QStringLiteral("none");
    };

    ASSERT_TRUE(run.open());
    EXPECT_EQ(run.answerText(), QString());
    EXPECT_EQ(run.window.windowTitle(), QStringLiteral("Geography (Question 1 of 4)"));
    run.key(Qt::Key_C);
    run.key(Qt::Key_A);
    EXPECT_EQ(badge(3), QStringLiteral("1"));
    EXPECT_EQ(badge(1), QStringLiteral("2"));
    EXPECT_EQ(badge(2), QStringLiteral("none"));
    // The number stands beside the frame, hiding nothing of the answer.
    const QRect third = run.window.visibleContainer(3)->geometry();
    const QRect number = run.window.choiceBadge(3)->geometry();
    EXPECT_EQ(number.right(), third.left() - 3);
    EXPECT_EQ(number.top(), third.top() - 2);
    run.key(Qt::Key_B);
    run.key(Qt::Key_D);
    EXPECT_EQ(badge(4), QStringLiteral("4"));
    run.key(Qt::Key_Return);

    ASSERT_TRUE(run.open());
    EXPECT_EQ(badge(3), QStringLiteral("none"));  // nothing carried over
    run.key(Qt::Key_L);
    EXPECT_EQ(badge(12), QStringLiteral("1"));  // half a pair
    run.key(Qt::Key_A);
    run.key(Qt::Key_B);
    run.key(Qt::Key_K);
    EXPECT_EQ(badge(12), QStringLiteral("1"));
    EXPECT_EQ(badge(1), QStringLiteral("1"));
    EXPECT_EQ(badge(2), QStringLiteral("2"));
    EXPECT_EQ(badge(11), QStringLiteral("2"));
    run.key(Qt::Key_C);
    run.key(Qt::Key_M);
    EXPECT_EQ(badge(13), QStringLiteral("3"));
    run.key(Qt::Key_Return);

    ASSERT_TRUE(run.open());
    EXPECT_EQ(run.answerText(), QStringLiteral("Choose all that apply"));
    run.key(Qt::Key_A);
    EXPECT_EQ(run.answerText(), QStringLiteral("Set: 1"));
    EXPECT_EQ(badge(1), QStringLiteral("none"));  // a set has no order
    run.key(Qt::Key_C);
    run.key(Qt::Key_Return);

    ASSERT_TRUE(run.open());
    run.key(Qt::Key_A);
    run.key(Qt::Key_B);  // one answer: B replaces A, one frame
    EXPECT_TRUE(run.framed(run.panel(), 2));
    EXPECT_FALSE(run.framed(run.panel(), 1));
    run.key(Qt::Key_Return);

    ASSERT_EQ(run.session.answerLog().size(), 4u);
    for (const auto& a : run.session.answerLog()) EXPECT_EQ(a.correctness, 100);
}

TEST(TestMenu, ContainersStandAtTheirPlaceWhateverAnswerIsShownThere) {
    Question q;
    q.type = 1;
    q.count1 = 3;
    q.shuffle = true;
    q.fields = {{0, text("Which are rivers?", {1000, 1000, 98000, 15000})},
                {1, text("Danube", {3000, 20000, 30000, 9000})},
                {2, text("Alps", {3000, 32000, 30000, 9000})},
                {3, {packageWithPicture("three.txt"), false, {40000, 50000, 50000, 40000}, 1}},
                // Not in use (count1 is 3): never shown, whatever it holds.
                {4, text("Rhine", {3000, 56000, 30000, 9000})}};
    q.set = {1, 3};
    // First pass swaps both pairs (1,2 then 2,3), the second the first pair again:
    // slots 1, 2, 3 show answers 3, 2, 1.
    Exam run(makeTest({q}), {1, 1, 1, 0});
    ASSERT_EQ(run.session.answerMap()[1], 3);
    ASSERT_EQ(run.session.answerMap()[3], 1);

    const auto& fields = q.fields;
    const auto placed = [&](int slot) {
        return testSlotRect(fields[size_t(slot)].second.bounds, run.window.testPanel()->size());
    };
    // Slot 1 holds the OLE answer 3 in slot 1's bounds; slot 3 the rich answer 1.
    ASSERT_EQ(run.window.visibleContainer(1), run.window.oleContainer(1));
    EXPECT_EQ(run.window.oleContainer(1)->blob(), fields[3].second.blob);
    EXPECT_FALSE(run.window.richContainer(1)->isVisible());
    EXPECT_EQ(run.window.visibleContainer(1)->geometry(), placed(1));
    ASSERT_EQ(run.window.visibleContainer(3), run.window.richContainer(3));
    EXPECT_EQ(run.window.richContainer(3)->blob(), fields[1].second.blob);
    EXPECT_EQ(run.window.visibleContainer(3)->geometry(), placed(3));
    EXPECT_EQ(run.window.visibleContainer(0)->geometry(), placed(0));
    EXPECT_EQ(run.window.visibleContainer(4), nullptr);
    EXPECT_FALSE(run.window.richContainer(4)->isVisible());
    EXPECT_FALSE(run.window.oleContainer(4)->isVisible());

    // The hints follow the answer shown: the OLE answer with a verb says so.
    EXPECT_EQ(run.window.oleContainer(1)->toolTip(),
              QStringLiteral(
                  "Answer\nRight-click to activate this answer\nLeft-click to select this answer"));
    EXPECT_EQ(run.window.richContainer(3)->toolTip(),
              QStringLiteral("Answer\nLeft-click to select this answer"));

    // Resizing places every slot again from its bounds.
    run.window.resize(1600, 1000);
    EXPECT_EQ(run.window.visibleContainer(1)->geometry(), placed(1));
    EXPECT_EQ(run.window.visibleContainer(3)->geometry(), placed(3));
    EXPECT_GT(placed(3).width(), testSlotRect(fields[1].second.bounds, QSize(1024, 600)).width());

    ASSERT_TRUE(run.open());
    run.key(Qt::Key_C);
    run.key(Qt::Key_A);
    EXPECT_EQ(run.answerText(), QStringLiteral("Set: 3+1"));
    run.key(Qt::Key_D);  // slot 4 is not in use
    EXPECT_EQ(run.answerText(), QStringLiteral("Set: 3+1"));
}

TEST(TestMenu, EnterAnswersCtrlEnterBypassesUntilOneIsLeft) {
    Exam run(
        makeTest({simpleQuestion("First"), simpleQuestion("Second"), simpleQuestion("Third")}));
    const auto blobOf = [&](int record) {
        return run.db.questions.value(record, qfield::container(0)).toBytes();
    };
    ASSERT_TRUE(run.open());
    EXPECT_TRUE(run.window.buttonBypass()->isEnabled());
    run.key(Qt::Key_Return);  // nothing chosen: Answer is not available
    EXPECT_EQ(run.questionBlob(), blobOf(0));

    run.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(run.questionBlob(), blobOf(1));
    EXPECT_EQ(run.window.questionNoLabel()->text(), QStringLiteral("Question 1 of 3"));
    EXPECT_TRUE(run.window.inputBlocked());
    ASSERT_TRUE(run.open());

    run.key(Qt::Key_B);
    run.key(Qt::Key_Enter);  // the keypad's Enter too
    EXPECT_EQ(run.questionBlob(), blobOf(2));
    EXPECT_EQ(run.window.questionNoLabel()->text(), QStringLiteral("Question 2 of 3"));
    EXPECT_EQ(run.answerText(), QString());
    ASSERT_EQ(run.session.answerLog().size(), 1u);
    EXPECT_EQ(run.session.answerLog()[0].answer, QStringLiteral("2"));
    ASSERT_TRUE(run.open());

    run.key(Qt::Key_A);
    run.window.buttonNext()->click();
    EXPECT_EQ(run.questionBlob(), blobOf(0));  // the bypassed question comes back
    EXPECT_EQ(run.window.questionNoLabel()->text(), QStringLiteral("Question 3 of 3"));
    EXPECT_FALSE(run.window.buttonBypass()->isEnabled());
    ASSERT_TRUE(run.open());
    run.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(run.questionBlob(), blobOf(0));
    EXPECT_EQ(run.finished.count(), 0);

    run.key(Qt::Key_B);
    run.key(Qt::Key_Return);
    EXPECT_EQ(run.finished.count(), 1);
    EXPECT_TRUE(run.session.finished());
    EXPECT_FALSE(run.window.running());
    EXPECT_EQ(run.window.questionNoLabel()->text(), QStringLiteral("Test is over"));
    EXPECT_FALSE(run.window.buttonNext()->isEnabled());
    EXPECT_EQ(run.session.result().rightAnswers, 2);
    run.key(Qt::Key_A);  // nothing runs any more
    EXPECT_EQ(run.finished.count(), 1);
}

TEST(TestMenu, TimeDisplayShowsHoursAndMinutesThenTheLastMinuteInMaroon) {
    const QColor green(0x00, 0x80, 0x00), maroon(0x80, 0x00, 0x00);
    // The small label beside the digits says which units they are in.
    struct Case {
        double seconds;
        const char* shown;
        QColor color;
        const char* units;
    } cases[] = {{2 * 3600 + 5 * 60 + 59, "02:05", green, "h:min"},
                 {60, "00:01", green, "h:min"},
                 {59.6, "00:01", green, "h:min"},  // rounds to a whole minute
                 {59, "00:59", maroon, "min:s"},
                 {7, "00:07", maroon, "min:s"}};
    for (const Case& c : cases) {
        Exam run(makeTest({simpleQuestion("Q")}, c.seconds * kSecond));
        EXPECT_EQ(run.window.timeLeft()->text(), QString::fromLatin1(c.shown)) << c.seconds;
        EXPECT_EQ(run.window.timeLeft()->color(), c.color) << c.seconds;
        QLabel* units = run.window.timeUnitLabel();
        EXPECT_EQ(units->text(), QString::fromLatin1(c.units)) << c.seconds;
        EXPECT_TRUE(units->isVisible()) << c.seconds;
        // Beside the digits, not over them or over the question number.
        EXPECT_GT(units->geometry().left(), run.window.timeLeft()->geometry().right());
        EXPECT_LT(units->geometry().right(), run.window.questionNoLabel()->geometry().left());
    }

    // Every text the display is given, with its colour: each tick that changes it,
    // none that does not.
    Exam run(makeTest({simpleQuestion("Q"), simpleQuestion("R")}, 61 * kSecond), {}, 2);
    EXPECT_EQ(run.window.timeLeft()->text(), QStringLiteral("00:01"));
    QStringList shown;
    QObject::connect(run.window.timeLeft(), &TSegmentDisplay::textChanged, [&](const QString& t) {
        shown << t + (run.window.timeLeft()->color() == maroon ? QStringLiteral(" maroon")
                                                               : QString());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.finished.count() == 1; }, 10000));
    QStringList expected;
    for (int s = 59; s >= 0; --s)
        expected << QStringLiteral("00:%1 maroon").arg(s, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(shown, expected);
    // The testee is told why the test ended before the result takes over.
    EXPECT_EQ(run.messages,
              QStringList{QStringLiteral("Quilvex System: Test|Time is up: the test is over.")});
    EXPECT_EQ(run.window.questionNoLabel()->text(), QStringLiteral("Test is over"));
    EXPECT_TRUE(run.session.answerLog().empty());
    EXPECT_FALSE(run.window.running());
}

TEST(TestMenu, QuestionTimingAnswersWhenTheQuestionsTimeRunsOut) {
    Question first = simpleQuestion("Quick");
    first.time = 2 * kSecond;
    Question second = simpleQuestion("Slow");
    second.time = 300 * kSecond;
    TestDatabase db = makeTest({first, second});
    db.header.questionTiming = true;
    Exam run(std::move(db), {}, 5);
    EXPECT_FALSE(run.window.buttonBypass()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.window.questionNoLabel()->text() == QStringLiteral("Question 2 of 2"); },
        3000));
    ASSERT_EQ(run.session.answerLog().size(), 1u);
    EXPECT_EQ(run.session.answerLog()[0].answer, QString());
    EXPECT_EQ(run.session.answerLog()[0].correctness, 0);
    // The next question's own time, in green again.
    EXPECT_EQ(run.window.timeLeft()->text(), QStringLiteral("00:05"));
    EXPECT_EQ(run.window.timeLeft()->color(), QColor(0x00, 0x80, 0x00));
    EXPECT_TRUE(run.window.running());
}

TEST(TestMenu, ClosingTheWindowMidSessionFinishesIt) {
    Exam run(makeTest({simpleQuestion("One"), simpleQuestion("Two")}));
    ASSERT_TRUE(run.open());
    run.key(Qt::Key_B);
    run.key(Qt::Key_Return);
    ASSERT_TRUE(run.open());
    run.key(Qt::Key_A);
    // A close by mistake asks first; No goes on with the test as it was.
    run.sure = false;
    EXPECT_FALSE(run.window.close());
    EXPECT_EQ(run.questions, QStringList{QStringLiteral(
                                 "End the test now? The answers given so far will be recorded.")});
    EXPECT_TRUE(run.window.isVisible());
    EXPECT_TRUE(run.window.running());
    EXPECT_EQ(run.finished.count(), 0);
    run.sure = true;
    EXPECT_TRUE(run.window.close());
    EXPECT_EQ(run.questions.size(), 2);
    EXPECT_EQ(run.finished.count(), 1);
    EXPECT_TRUE(run.session.finished());
    EXPECT_FALSE(run.window.running());
    EXPECT_FALSE(run.window.inputBlocked());
    // The answers given so far count; the open selection does not.
    EXPECT_EQ(run.session.answerLog().size(), 1u);
    EXPECT_EQ(run.session.result().rightAnswers, 1);
    EXPECT_EQ(run.window.questionNoLabel()->text(), QStringLiteral("Test is over"));

    // Not running: the window just closes.
    run.window.show();
    EXPECT_TRUE(run.window.close());
    EXPECT_EQ(run.finished.count(), 1);
    EXPECT_EQ(run.questions.size(), 2);
}

// A stop signal (logout, shutdown) closes the window with nobody to answer: the test
// ends without the question and its answers are recorded.
TEST(TestMenu, AStopSignalEndsTheTestWithoutAsking) {
    Exam run(makeTest({simpleQuestion("One"), simpleQuestion("Two")}));
    ASSERT_TRUE(run.open());
    run.key(Qt::Key_B);
    run.key(Qt::Key_Return);
    run.sure = false;  // a question would keep the test going
    qApp->setProperty(kStoppingProperty, true);
    const bool closed = run.window.close();
    qApp->setProperty(kStoppingProperty, QVariant());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(run.questions.isEmpty());
    EXPECT_EQ(run.finished.count(), 1);
    EXPECT_TRUE(run.session.finished());
    EXPECT_EQ(run.session.answerLog().size(), 1u);
}

TEST(TestMenu, FullScreenChromeButtonsCloseAndMinimize) {
    Exam run(makeTest({simpleQuestion("One")}));
    EXPECT_FALSE(run.window.windowCloseButton()->isVisible());
    run.window.setFullScreenChrome(true);
    EXPECT_TRUE(run.window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(run.window.isVisible());
    ASSERT_TRUE(run.window.windowCloseButton()->isVisible());
    // The top bar leaves room for the two buttons at its right.
    EXPECT_LT(run.window.testSubjectLabel()->geometry().right(),
              run.window.windowMinimizeButton()->geometry().left());
    run.window.windowCloseButton()->click();
    EXPECT_EQ(run.finished.count(), 1);
    EXPECT_FALSE(run.window.isVisible());
}

TEST(TestMenu, RightClickRunsTheVerbOfAnOleAnswerThatHasOne) {
    Question q = simpleQuestion("Which chart shows growth?");
    q.fields = {{0, {packageWithPicture("question.txt"), false, {1000, 1000, 60000, 15000}, 1}},
                {1, {packageWithPicture("one.txt"), false, {3000, 20000, 30000, 20000}, 0}},
                {2, {packageWithPicture("two.txt"), false, {40000, 20000, 30000, 20000}, 2}},
                {3, text("Neither", {3000, 50000, 30000, 9000})}};
    q.count1 = 3;
    Exam run(makeTest({q}));
    // The OLE question runs its verb once it is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.opener.opened.size() == 1; }, 2000));
    EXPECT_TRUE(run.opener.opened[0].endsWith(QStringLiteral("question.txt")));
    EXPECT_EQ(run.window.oleContainer(0)->toolTip(),
              QStringLiteral("Question\nRight-click to activate this question"));
    ASSERT_TRUE(run.open());
    run.opener.opened.clear();

    run.click(1, Qt::RightButton);  // verb number 0: nothing to run
    run.click(3, Qt::RightButton);  // rich text
    EXPECT_TRUE(run.opener.opened.isEmpty());
    EXPECT_TRUE(run.session.selection().empty());
    run.click(1);  // a left click still selects it
    EXPECT_EQ(run.answerText(), QStringLiteral("Answer: 1"));

    run.click(2, Qt::RightButton);
    run.key(Qt::Key_B, Qt::ControlModifier);
    run.key(Qt::Key_Space, Qt::ControlModifier);  // the question
    ASSERT_EQ(run.opener.opened.size(), 3);
    EXPECT_TRUE(run.opener.opened[0].endsWith(QStringLiteral("two.txt")));
    EXPECT_TRUE(run.opener.opened[1].endsWith(QStringLiteral("two.txt")));
    EXPECT_TRUE(run.opener.opened[2].endsWith(QStringLiteral("question.txt")));
    EXPECT_EQ(run.answerText(), QStringLiteral("Answer: 1"));  // activating is not choosing
    EXPECT_TRUE(run.messages.isEmpty());

    // No application to open it: the testee is told why.
    run.opener.answer = false;
    run.key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(run.messages.size(), 1);
    EXPECT_TRUE(run.messages[0].startsWith(QStringLiteral("Quilvex System: Test|")));
}

TEST(TestMenu, TopBarAndButtonsFollowTheWindowWidth) {
    Exam run(makeTest({simpleQuestion("One")}));
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080), QSize(1280, 1024)}) {
        run.window.resize(size);
        const QRect bar = run.window.timeLeft()->parentWidget()->contentsRect();
        const int w = bar.width();
        const QRect number = run.window.questionNoLabel()->geometry();
        const QRect answer = run.window.answerLabel()->geometry();
        const QRect subject = run.window.testSubjectLabel()->geometry();
        EXPECT_EQ(number.width(), (w - 52) / 5) << w;
        EXPECT_EQ(answer.left(), number.left() + number.width() + 1) << w;
        EXPECT_EQ(answer.width(), qRound((w - 52) / 2.7)) << w;
        EXPECT_EQ(subject.left(), answer.left() + answer.width() + 1) << w;
        EXPECT_EQ(subject.left() + subject.width(), bar.left() + w - 2) << w;
        EXPECT_GT(number.left(), run.window.timeLeft()->geometry().right());

        const QRect bottom = run.window.buttonNext()->parentWidget()->contentsRect();
        const int b = bottom.width();
        const QRect next = run.window.buttonNext()->geometry();
        const QRect bypass = run.window.buttonBypass()->geometry();
        EXPECT_EQ(next.width(), (b - 2) / 2) << b;
        EXPECT_EQ(bypass.left(), next.left() + next.width() + 1) << b;
        EXPECT_EQ(bypass.left() + bypass.width(), bottom.left() + b - 1) << b;
    }
}

// The cells' segments, sampled at their middles, light exactly as the digit needs.
TEST(SegmentDisplay, DrawsEachDigitWithItsSegments) {
    TSegmentDisplay display;
    display.resize(400, 90);
    display.setText(QStringLiteral("0123456789"));
    EXPECT_EQ(display.text(), QStringLiteral("0123456789"));
    display.setColor(QColor(0x80, 0x00, 0x00));
    const QImage image = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 10; ++i) {
        const QRectF c = display.cellRect(i);
        ASSERT_GT(c.height(), 20);
        const double t = TSegmentDisplay::kThickness * c.height() / 2;
        const QPointF middles[7] = {{c.center().x(), c.top() + t},
                                    {c.right() - t, c.top() + c.height() * 0.27},
                                    {c.right() - t, c.top() + c.height() * 0.73},
                                    {c.center().x(), c.bottom() - t},
                                    {c.left() + t, c.top() + c.height() * 0.73},
                                    {c.left() + t, c.top() + c.height() * 0.27},
                                    {c.center().x(), c.center().y()}};
        const uint8_t want = TSegmentDisplay::segmentsOf(QChar(u'0' + i));
        for (int s = 0; s < 7; ++s) {
            const QRgb px = image.pixel(middles[s].toPoint());
            const bool lit = qRed(px) > 0x60 && qGreen(px) < 0x40;
            EXPECT_EQ(lit, bool(want >> s & 1)) << "digit " << i << " segment " << s;
        }
    }
    EXPECT_EQ(TSegmentDisplay::segmentsOf(u'8'), 0x7F);
    EXPECT_EQ(TSegmentDisplay::segmentsOf(u'1'), 0x06);
    EXPECT_EQ(TSegmentDisplay::segmentsOf(u':'), 0);

    // The colon's dots sit in its narrow cell.
    display.setText(QStringLiteral("12:34"));
    const QImage clock = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRectF colon = display.cellRect(2);
    EXPECT_LT(colon.width(), display.cellRect(1).width() / 1.5);
    const QRgb upperDot =
        clock.pixel(QPointF(colon.center().x(), colon.top() + 0.32 * colon.height()).toPoint());
    const QRgb between = clock.pixel(colon.center().toPoint());
    EXPECT_GT(qRed(upperDot), 0x60);
    EXPECT_GT(qGreen(between), 0xC0);  // the glass between the dots
}

// A picture its container shows smaller than it is (a rich-text picture cut off, an OLE
// picture scaled down) carries a button that opens it enlarged; "+" opens the first
// and Left/Right go through the others. Esc closes; nothing is chosen by any of it.
TEST(TestMenu, PicturesShownTooSmallOpenEnlargedByClickAndKey) {
    Question pictures;
    pictures.type = 0;
    pictures.count1 = 3;
    pictures.fields = {
        {0,
         {rtfWithPicture("Look at the chart.", chart(QSize(400, 260))),
          true,
          {1000, 1000, 30000, 15000},
          0}},
        {1, text("Austria", {3000, 40000, 30000, 8000})},
        // The same picture twice: squeezed into a small place, and in a large one.
        {2, {packageWithPicture("small.txt"), false, {3000, 60000, 5000, 5000}, 0}},
        {3, {packageWithPicture("large.txt"), false, {55000, 40000, 40000, 40000}, 0}}};
    Exam run(makeTest({pictures, simpleQuestion("Next")}));
    const auto viewed = [&]() -> QByteArray {
        QWidget* view = run.window.pictureViewer()->view();
        if (auto* document = qobject_cast<TDocumentPicture*>(view))
            return document->blob();
        return qobject_cast<OleView*>(view)->blob();
    };

    EXPECT_NE(run.window.enlargeButton(0), nullptr);
    EXPECT_NE(run.window.enlargeButton(2), nullptr);
    EXPECT_EQ(run.window.enlargeButton(1), nullptr);  // no picture
    EXPECT_EQ(run.window.enlargeButton(3), nullptr);  // room enough
    // On the container, in its bottom right corner.
    const QRect small = run.window.visibleContainer(2)->geometry();
    EXPECT_TRUE(small.contains(run.window.enlargeButton(2)->geometry()));

    // A click, even during the input block: nothing is chosen.
    EXPECT_TRUE(run.window.inputBlocked() || run.open());
    QTest::mouseClick(run.window.enlargeButton(2), Qt::LeftButton);
    TPictureViewer* viewer = run.window.pictureViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Answer 2"));
    EXPECT_EQ(viewer->count(), 2);
    EXPECT_EQ(viewed(), run.window.oleContainer(2)->blob());
    EXPECT_GT(viewer->view()->width(), small.width());
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_TRUE(run.session.selection().empty());

    // The key: the first picture (the question), then the others.
    ASSERT_TRUE(run.open());
    run.key(Qt::Key_Plus);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Question"));
    EXPECT_EQ(viewed(), run.questionBlob());
    EXPECT_GT(viewer->view()->width(), run.window.visibleContainer(0)->width());
    // All of the picture is drawn, enlarged: its third bar, which the container cuts off.
    const QImage shown = viewer->view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int blue = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) blue += shown.pixel(x, y) == qRgb(40, 60, 200);
    EXPECT_GT(blue, 400 / 6 * 260 * 13 / 16);  // at least the bar's size at scale 1
    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_EQ(viewer->current(), 1);
    QTest::keyClick(viewer, Qt::Key_Right);  // the last stays
    EXPECT_EQ(viewer->current(), 1);
    QTest::keyClick(viewer, Qt::Key_Left);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Question"));
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_TRUE(run.session.selection().empty());
    EXPECT_EQ(run.answerText(), QString());

    // The next question closes it; a question without such pictures has no buttons,
    // and the key opens nothing.
    run.key(Qt::Key_B);
    run.key(Qt::Key_Equal);  // "+" without Shift
    EXPECT_TRUE(viewer->isVisible());
    run.window.buttonNext()->click();
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(run.window.questionNoLabel()->text(), QStringLiteral("Question 2 of 2"));
    for (int slot = 0; slot < kSlotCount; ++slot)
        EXPECT_EQ(run.window.enlargeButton(slot), nullptr);
    ASSERT_TRUE(run.open());
    run.key(Qt::Key_Plus);
    EXPECT_FALSE(viewer->isVisible());
}

// The title joins the subject, the question number and the choice, with a separator
// only between parts that are there.
TEST(TestMenu, TheTitleHasNoSeparatorBeforeOrAfterNothing) {
    const struct {
        const char* subject;
        bool choose;
        const char* title;
    } cases[] = {{"Geography", false, "Geography (Question 1 of 1)"},
                 {"Geography", true, "Geography (Question 1 of 1) - Answer: 2"},
                 {"", false, "Question 1 of 1"},
                 {"", true, "Question 1 of 1 - Answer: 2"}};
    for (const auto& c : cases) {
        TestDatabase db = makeTest({simpleQuestion("Which is four?")});
        db.header.subject = QString::fromLatin1(c.subject);
        Exam run(std::move(db));
        ASSERT_TRUE(run.open());
        if (c.choose)
            run.key(Qt::Key_B);
        EXPECT_EQ(run.window.windowTitle(), QString::fromLatin1(c.title)) << c.title;
    }
}

// In a narrow window (the registration window's 630 pixels on a 1024x768 screen) or a
// longer language, the question number and the choice are shown whole: they take room
// from the subject, which is also in the window's title.
TEST(TestMenu, TheNumberAndTheChoiceAreShownWholeInANarrowWindow) {
    Question set;
    set.type = 1;
    set.count1 = 4;
    set.fields = columnOfAnswers(1, 4, 3000);
    set.fields.push_back({0, text("Which are rivers?", {1000, 1000, 98000, 15000})});
    set.set = {1, 3};
    std::vector<Question> questions(12, set);
    Exam run(makeTest(questions));
    run.window.setTexts([](TextId id) {
        if (id == ids::test::QuestionOf)
            return QStringLiteral("Вопрос %d из %d");
        if (id == ids::test::ChooseAllThatApply)
            return QStringLiteral("Выберите все подходящие ответы");
        return builtinText(strings::testTable(), id);
    });
    ASSERT_TRUE(run.open());
    const auto whole = [](const QLabel* item) { return itemTextWidth(item) <= item->width(); };
    for (int width : {614, 700, 1024}) {
        run.window.resize(width, 600);
        QLabel* number = run.window.questionNoLabel();
        QLabel* choice = run.window.answerLabel();
        EXPECT_EQ(number->text(), QStringLiteral("Вопрос 1 из 12"));
        EXPECT_TRUE(whole(number)) << width;
        EXPECT_TRUE(whole(choice)) << width << " " << choice->text().toStdString();
        // The subject keeps some room, right of the others.
        const QRect subject = run.window.testSubjectLabel()->geometry();
        EXPECT_EQ(subject.left(), choice->geometry().right() + 2) << width;
        EXPECT_GE(subject.width(), width / 8) << width;
    }
    // A choice made, likewise.
    run.window.resize(614, 600);
    for (Qt::Key k : {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D}) run.key(k);
    EXPECT_EQ(run.answerText(), QStringLiteral("Set: 1+2+3+4"));
    EXPECT_TRUE(whole(run.window.answerLabel()));
}

// Pictures of the window for a person to look at; the checks only make sure the
// pictures show what they are meant to.
TEST(TestMenu, PicturesOfTheWindow) {
    Question picture;
    picture.type = 0;
    picture.count1 = 3;
    picture.fields = {
        {0,
         {rtfWithPicture(
              "\\b Which country has the tallest bars?\\b0  The chart shows the exports of three "
              "countries in 2001.",
              chart(QSize(240, 150))),
          true,
          {1000, 1000, 60000, 45000},
          0}},
        {1, text("\\cf1 Austria\\cf0", {3000, 52000, 40000, 8000})},
        {2, text("\\cf1 Belgium\\cf0", {3000, 63000, 40000, 8000})},
        {3, {packageWithPicture("chart.txt"), false, {55000, 52000, 30000, 30000}, 1}}};
    Question match = association();
    match.shuffle = false;

    Exam run(makeTest({picture, match}, 754 * kSecond));
    run.window.setBackgroundColor(QColor(0xEC, 0xEE, 0xF2));
    ASSERT_TRUE(run.open());
    run.key(Qt::Key_B);
    const QString folder = qEnvironmentVariable("QX_TEST_WINDOW_SHOTS");
    const auto shoot = [&](const QString& name) {
        for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
            run.window.resize(size);
            QCoreApplication::processEvents();
            const QImage image = run.window.grab().toImage();
            EXPECT_EQ(image.size(), size * image.devicePixelRatio());
            if (!folder.isEmpty()) {
                image.save(QDir(folder).filePath(
                    QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
            }
        }
    };
    // The picture in the question's text is drawn: blue from the chart's third bar.
    const QImage question =
        run.window.richContainer(0)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bool blue = false;
    for (int y = 0; y < question.height() && !blue; y += 2)
        for (int x = 0; x < question.width() && !blue; x += 2)
            blue = question.pixel(x, y) == qRgb(40, 60, 200);
    EXPECT_TRUE(blue);
    shoot(QStringLiteral("picture"));

    run.key(Qt::Key_Return);
    ASSERT_TRUE(run.open());
    run.key(Qt::Key_A);
    run.key(Qt::Key_L);
    run.key(Qt::Key_M);
    run.key(Qt::Key_B);
    EXPECT_EQ(run.answerText(), QStringLiteral("Association: 1\u20142; 2\u20143"));
    shoot(QStringLiteral("association"));
    EXPECT_TRUE(run.framed(run.panel(), 13));

    // Full-screen mode: the window's own buttons at the top right.
    run.window.setFullScreenChrome(true);
    shoot(QStringLiteral("fullscreen"));
    EXPECT_TRUE(run.window.windowCloseButton()->isVisible());
}

}  // namespace
}  // namespace qx::test
