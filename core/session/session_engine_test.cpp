/*
 * Checks the session engine's scoring, ordering and timing with table-driven and scenario tests.
 * Each test builds an in-memory test with makeTest from outlines made by Q. It then drives a
 * TestSession with a ScriptedRandom, whose scripted values decide the shuffle swaps, and calls
 * start before selecting, answering, bypassing or ticking. The expected numbers cover the
 * evaluation of the four question types, the mark scale in both directions, choosing and cutting
 * subtests, association pairing, the answer log and the record built by resultRecordOf.
 */
#include "core/session/session_engine.h"

#include "tests/support/scripted_random.h"
#include "tests/support/test_database_builder.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using testing::QuestionOutline;
using testing::ScriptedRandom;

// A question record with the values a case needs.
QuestionOutline Q(int type, int count1, int count2, int points, int subtest,
                  std::vector<int> set = {}, std::vector<std::pair<int, int>> percent = {},
                  int threshold = 100) {
    // Threshold defaults to 100, so a case that omits it needs full correctness to be right.
    return {.type = type,
            .count1 = count1,
            .count2 = count2,
            .points = points,
            .subtest = subtest,
            .set = std::move(set),
            .percent = std::move(percent),
            .threshold = threshold};
}

// Every test gets the subject name Subject, which the session shows when no subtest is included.
// Outlines are appended in the order given, so question numbers start at 1 in that order.
TestDatabase makeTest(const std::vector<QuestionOutline>& questions) {
    TestDatabase db;
    db.header.subject = QStringLiteral("Subject");
    for (const QuestionOutline& q : questions) testing::appendQuestion(db, q);
    return db;
}

// For types 1 to 3 the cases expect right exactly when correctness reaches the threshold (66
// against 66 is right, 66 against 67 is not, 50 against 50 is right), with the full points then
// and 0 otherwise. Type 0 instead scales its points by correctness even when not right: 40 % of 3
// gives 1.2 and 50 % gives 1.5.
TEST(SessionEngine, EvaluationOfTheWorkedExamples) {
    struct Case {
        const char* name;
        QuestionOutline question;
        std::vector<int> picked;
        int correctness;
        bool right;
        double points;
    } cases[] = {
        {"type 1: {2,5} chosen 5,2,7", Q(1, 8, 0, 2, 0, {2, 5}, {}, 66), {5, 2, 7}, 66, true, 2},
        {"type 1: threshold above", Q(1, 8, 0, 2, 0, {2, 5}, {}, 67), {5, 2, 7}, 66, false, 0},
        {"type 2: order 3,1,4 chosen 2,3,1,5,4",
         Q(2, 5, 0, 1, 0, {3, 1, 4}),
         {2, 3, 1, 5, 4},
         40,
         false,
         0},
        {"type 2: all in order", Q(2, 5, 0, 1, 0, {3, 1, 4}), {3, 1, 4}, 100, true, 1},
        {"type 3: pairs (1,12),(2,11) chosen (1,12),(2,13)",
         Q(3, 2, 3, 1, 0, {1, 12, 2, 11}),
         {1, 12, 2, 13},
         50,
         false,
         0},
        {"type 3: the right pairs in any order",
         Q(3, 2, 3, 4, 0, {1, 12, 2, 11}),
         {2, 11, 1, 12},
         100,
         true,
         4},
        {"type 0: 40 % of 3 points", Q(0, 4, 0, 3, 0, {}, {{2, 40}}), {2}, 40, false, 1.2},
        {"type 0: right", Q(0, 4, 0, 3, 0, {}, {{2, 100}}), {2}, 100, true, 3},
        {"type 0: nothing chosen", Q(0, 4, 0, 3, 0, {}, {{2, 100}}), {}, 0, false, 0},
        {"type 1 without a right set", Q(1, 4, 0, 3, 0, {}), {1}, 0, false, 0},
        {"type 3 without a right set, nothing chosen", Q(3, 2, 2, 3, 0, {}), {}, 0, false, 0},
        // The Monitor's examples: the same rules.
        {"type 1: {2,5} chosen 2,5,7, threshold 100",
         Q(1, 8, 0, 2, 0, {2, 5}),
         {2, 5, 7},
         66,
         false,
         0},
        {"type 1: {2,5} chosen 5 alone, threshold 50",
         Q(1, 8, 0, 2, 0, {2, 5}, {}, 50),
         {5},
         50,
         true,
         2},
        {"type 2: order 3,1,4 chosen 2,3,1,5",
         Q(2, 5, 0, 1, 0, {3, 1, 4}),
         {2, 3, 1, 5},
         50,
         false,
         0},
        {"type 3: (1,12),(2,11) chosen (2,11),(1,13)",
         Q(3, 2, 3, 1, 0, {1, 12, 2, 11}),
         {2, 11, 1, 13},
         50,
         false,
         0},
        {"set 3,25,1 has length 1", Q(1, 4, 0, 1, 0, {3, 25, 1}), {3}, 100, true, 1},
        {"type 0: 50 % of 3 points", Q(0, 4, 0, 3, 0, {}, {{1, 50}}), {1}, 50, false, 1.5},
    };
    for (const Case& c : cases) {
        // Each case gets its own one-question test and fresh session, so no case can affect
        // another; the case name labels any failure.
        const TestDatabase db = makeTest({c.question});
        ScriptedRandom rng;
        TestSession s(db, rng);
        s.start();
        const auto e = s.evaluate(c.picked);
        EXPECT_EQ(e.correctness, c.correctness) << c.name;
        EXPECT_EQ(e.right, c.right) << c.name;
        EXPECT_DOUBLE_EQ(e.points, c.points) << c.name;
    }
}

TEST(SessionEngine, MarksOnBothScales) {
    // With bounds 45, 60, 75 and 90 on the normal scale, reaching 45, 60 or 75 gives 2, 3 or 4
    // (44.9 gives 1), but 90 itself stays 4 and only 90.5 gives 5. The reversed scale runs the
    // other way: 0 gives 5, 45 gives 4, 90 gives 2 and 95 gives 1.
    const std::array<uint8_t, 4> b{45, 60, 75, 90};
    struct Case {
        double percent;
        bool reversed;
        int mark;
    } cases[] = {{90, false, 4}, {90.5, false, 5}, {45, false, 2}, {44.9, false, 1}, {75, false, 4},
                 {60, false, 3}, {95, true, 1},    {0, true, 5},   {45, true, 4},    {90, true, 2}};
    for (const Case& c : cases) EXPECT_EQ(markFor(c.percent, b, c.reversed), c.mark) << c.percent;
}

TEST(SessionEngine, QuestionOrderBySubtestsAndDisplayCounts) {
    std::vector<QuestionOutline> qs;
    // Four questions in subtest 0, five in 1 and six in 2, numbered 1–4, 5–9 and 10–15, one point
    // each.
    for (int i = 0; i < 4; ++i) qs.push_back(Q(0, 2, 0, 1, 0));
    for (int i = 0; i < 5; ++i) qs.push_back(Q(0, 2, 0, 1, 1));
    for (int i = 0; i < 6; ++i) qs.push_back(Q(0, 2, 0, 1, 2));
    TestDatabase db = makeTest(qs);
    // With counts 2, 5 and 10, A is cut to two of its four, B keeps all five, and C keeps its six
    // because it holds fewer than ten: 2 + 5 + 6 = 13 questions and 13 points.
    db.header.subtests = {{true, QStringLiteral("A"), 2},
                          {true, QStringLiteral("B"), 5},
                          {true, QStringLiteral("C"), 10}};
    ScriptedRandom rng({1, 1, 1});  // the first group's first pass swaps its first three pairs
    TestSession s(db, rng);
    s.start();
    ASSERT_EQ(s.questionCount(), 13);
    EXPECT_EQ(s.totalPoints(), 13);
    // A's two kept questions are 2 and 3 after the scripted swaps; B and C follow in stored order.
    EXPECT_EQ(std::vector<int>(s.order().begin(), s.order().begin() + 2), (std::vector<int>{2, 3}));
    EXPECT_EQ(std::vector<int>(s.order().begin() + 2, s.order().end()),
              (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The name shown is that of A, the first subtest, not the subject.
    EXPECT_EQ(s.subjectShown(), QStringLiteral("A"));

    // Excluded entries are never asked; a stored mode like -1 takes the first included subtest.
    db.header.subtests[0].included = false;
    db.header.subtestMode = -1;
    TestSession one(db, rng);
    one.start(1);
    EXPECT_EQ(one.questionCount(), 5);
    EXPECT_EQ(one.subjectShown(), QStringLiteral("B"));
    // The Monitor serves such a mode like mode 2: the chosen subtest, with no name.
    TestSession remote(db, rng, {.unknownModeServesChosenUnnamed = true});
    // The same stored mode with chosen index 1 now gives six questions, the size of C, and an
    // empty name instead of B's.
    remote.start(1);
    EXPECT_EQ(remote.questionCount(), 6);
    EXPECT_EQ(remote.subjectShown(), QString());

    // No included entry: one subtest named after the subject, every question.
    for (auto& e : db.header.subtests) e.included = false;
    // With mode 0 and every entry excluded, no subtest count cuts anything, so all 15 questions
    // are asked.
    db.header.subtestMode = 0;
    TestSession all(db, rng);
    all.start();
    EXPECT_EQ(all.questionCount(), 15);
    EXPECT_EQ(all.subjectShown(), QStringLiteral("Subject"));
}

TEST(SessionEngine, ASubtestWithMoreQuestionsThanItsCountIsShuffledAndCut) {
    // A: 3 questions, count 2; B: 2 questions, count 5; shuffle off.
    TestDatabase db = makeTest(
        {Q(0, 2, 0, 1, 0), Q(0, 2, 0, 1, 0), Q(0, 2, 0, 1, 0), Q(0, 2, 0, 1, 1), Q(0, 2, 0, 1, 1)});
    db.header.subtests = {{true, QStringLiteral("A"), 2}, {true, QStringLiteral("B"), 5}};
    ScriptedRandom rng({1, 0});  // the first pass over A swaps (1, 2) only
    TestSession s(db, rng);
    s.start();
    // A keeps 2 and 1 after the swap and its third question is cut. B has only two questions,
    // fewer than its count of 5, so both stay as 4 and 5.
    EXPECT_EQ(s.order(), (std::vector<int>{2, 1, 4, 5}));
}

TEST(SessionEngine, SelectionRulesOfAnAssociation) {
    // One association with lefts 1–3 and rights numbered 11–13; the right set pairs 1 with 12.
    const TestDatabase db = makeTest({Q(3, 3, 3, 1, 0, {1, 12})});
    ScriptedRandom rng;
    TestSession s(db, rng);
    s.start();
    EXPECT_FALSE(s.select(4));   // beyond count1
    EXPECT_FALSE(s.select(14));  // beyond 10 + count2
    s.select(12);                // opens a pair on the right
    s.select(13);                // same side: replaces the open entry
    s.select(1);                 // completes it, left first
    EXPECT_EQ(s.selection(), (std::vector<int>{1, 13}));
    s.select(2);
    s.select(11);
    // Rights are shown minus 10, so pair (1,13) reads 1—3 and (2,11) reads 2—1. The display
    // separates pairs with a semicolon and a space, the answer text with a comma only.
    EXPECT_EQ(s.displayText(), QStringLiteral("1\u20143; 2\u20141"));
    EXPECT_EQ(s.answerText(s.selection()), QStringLiteral("1\u20143,2\u20141"));
    s.select(13);  // removing one removes its partner
    EXPECT_EQ(s.selection(), (std::vector<int>{2, 11}));
}

TEST(SessionEngine, AnsweringBypassingAndTheResult) {
    // Three questions worth 3, 2 and 5 points, 10 in all.
    TestDatabase db = makeTest({Q(0, 2, 0, 3, 0, {}, {{1, 100}}), Q(1, 3, 0, 2, 0, {1, 3}),
                                Q(0, 2, 0, 5, 0, {}, {{2, 50}})});
    db.header.testTime = 600 * kSecond;
    ScriptedRandom rng;
    TestSession s(db, rng);
    s.start();
    ASSERT_TRUE(s.canBypass());
    s.bypass();  // question 1 comes back after the others
    EXPECT_EQ(s.position(), 2);
    s.select(1);
    s.select(3);
    // Thirty ticks do not exhaust the 600 seconds; each tick adds one second to the time logged
    // below.
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(s.tick());
    EXPECT_TRUE(s.answer().right);
    EXPECT_EQ(s.position(), 3);
    s.select(2);
    s.answer();  // 2.5 points
    EXPECT_EQ(s.position(), 1);
    EXPECT_FALSE(s.canBypass());  // only one question left
    s.select(1);
    s.answer();
    ASSERT_TRUE(s.finished());
    // Earned points are 2 + 2.5 + 3 = 7.5 of 10, with two answers right, since the 50 % answer is
    // not.
    const auto r = s.result();
    EXPECT_EQ(r.totalPoints, 10);
    EXPECT_EQ(r.rightAnswers, 2);
    EXPECT_DOUBLE_EQ(r.pointsEarned, 7.5);
    EXPECT_EQ(r.pointsRounded, 8);  // ties to even
    EXPECT_EQ(r.mark, 4);           // 75 % reaches T3 of the default bounds
    ASSERT_EQ(s.answerLog().size(), 3u);
    // The log follows answering order: question 2 comes first, and the bypassed question, answered
    // last, is the third entry.
    EXPECT_EQ(s.answerLog()[0].realNo, 2);
    EXPECT_EQ(s.answerLog()[0].answer, QStringLiteral("1+3"));
    EXPECT_NEAR(s.answerLog()[0].time, 30 * kSecond, 1e-9);  // time since the start
    EXPECT_EQ(s.answerLog()[2].localNo, 1);

    // The whole test's time running out finishes it with what was answered.
    TestSession timed(db, rng);
    timed.start();
    // With two seconds left, the first tick leaves one and the second ends the test.
    timed.setRemainingTime(2 * kSecond);
    EXPECT_FALSE(timed.tick());
    EXPECT_TRUE(timed.tick());
    EXPECT_TRUE(timed.finished());
    EXPECT_TRUE(timed.answerLog().empty());
    // With nothing answered the mark is 1.
    EXPECT_EQ(timed.result().mark, 1);

    // A test stored without a time never runs out; the log still has the time used.
    TestDatabase open = db;
    open.header.testTime = 0;
    TestSession untimed(open, rng);
    untimed.start();
    EXPECT_FALSE(untimed.timeLimited());
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(untimed.tick());
    untimed.select(1);
    untimed.answer();
    // Even without a limit, the logged time counts the 100 ticked seconds.
    EXPECT_NEAR(untimed.answerLog()[0].time, 100 * kSecond, 1e-9);
}

TEST(SessionEngine, SessionsWithoutQuestionsOrPoints) {
    TestDatabase db = makeTest({Q(0, 2, 0, 0, 1)});
    db.header.subtests = {{true, QStringLiteral("Empty"), 5}, {true, QStringLiteral("Full"), 5}};
    db.header.subtestMode = 2;
    ScriptedRandom rng;
    TestSession s(db, rng);
    s.start(0);  // the chosen subtest has no questions
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(s.questionCount(), 0);
    // Calling start again reuses the same session for the other subtest.
    s.start(1);  // one question worth 0 points
    s.select(1);
    s.answer();
    EXPECT_EQ(s.result().percent, 0);  // no division by zero
}

TEST(SessionEngine, ResultRecordOfAFinishedSession) {
    // 13.5 points recorded as 14 and 12.5 as 12; hidden fields stay null; bypassed then
    // timed-out questions are counted but not logged.
    struct Case {
        int percentOfTen;  // F1Perc of a 10-point simple answer
        int base;          // points of a second question answered right
        int recorded;
    } cases[] = {{35, 10, 14}, {25, 10, 12}};
    for (const Case& c : cases) {
        TestDatabase db = makeTest(
            {Q(0, 2, 0, 10, 0, {}, {{1, c.percentOfTen}}), Q(0, 2, 0, c.base, 0, {}, {{1, 100}})});
        db.header.testTime = 100 * kSecond;
        ScriptedRandom rng;
        TestSession s(db, rng);
        s.start();
        s.select(1);
        s.answer();
        s.select(1);
        s.answer();
        TesteeDetails t;
        t.lastName = QStringLiteral("Durand");
        t.address = QStringLiteral("typed but hidden");
        // The address is typed but not shown, so the record leaves it null; the teacher is kept as
        // typed.
        t.addressShown = false;
        t.teacher = QStringLiteral("M. Roy");
        const ResultRecord r = resultRecordOf(s, t, QStringLiteral("Physics"), QDate(2026, 12, 16));
        EXPECT_EQ(r.pointsEarned, c.recorded) << c.percentOfTen;
        EXPECT_FALSE(r.address);
        EXPECT_EQ(r.teacher, QStringLiteral("M. Roy"));
        EXPECT_EQ(r.answers.size(), 2u);
    }
    TestDatabase db = makeTest({Q(0, 2, 0, 1, 0), Q(0, 2, 0, 1, 0), Q(0, 2, 0, 1, 0)});
    db.header.testTime = 5 * kSecond;
    ScriptedRandom rng;
    TestSession s(db, rng);
    s.start();
    s.bypass();
    s.select(1);
    s.answer();
    // Ticks until the 5 seconds run out; the bypassed first question and the unanswered third are
    // then never logged.
    while (!s.tick()) {
    }
    const ResultRecord r = resultRecordOf(s, {}, QStringLiteral("S"), QDate(2026, 1, 1));
    EXPECT_EQ(r.questionsNum, 3);
    EXPECT_EQ(r.answers.size(), 1u);
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

TEST(SessionEngine, AnsweringWithSlotsSentByARemoteClient) {
    TestDatabase db =
        makeTest({Q(3, 2, 2, 2, 0, {1, 12, 2, 11}), Q(1, 4, 0, 1, 0, {2, 4}), Q(0, 3, 0, 1, 0)});
    db.header.testTime = 600 * kSecond;
    ScriptedRandom rng;
    // Bypass skips the question-timing check here; answerWith scores and logs a whole answer from
    // the slots a remote client sends.
    TestSession s(db, rng, {.bypassChecksQuestionTiming = false});
    s.start();
    // Pairs as sent, right slot first, are still pairs; the log writes the left one first.
    s.setRemainingTime(590 * kSecond);
    EXPECT_TRUE(s.answerWith({12, 1, 11, 2}).right);
    s.setRemainingTime(580 * kSecond);
    // Right set {2, 4}: the picks 4 and 3 contain one of its two, and the test expects correctness
    // 50.
    const TestSession::Evaluation set = s.answerWith({4, 3});
    EXPECT_EQ(set.correctness, 50);
    ASSERT_EQ(s.answerLog().size(), 2u);
    EXPECT_EQ(s.answerLog()[0].answer, QStringLiteral("1\u20142,2\u20141"));
    EXPECT_NEAR(s.answerLog()[0].time, 10 * kSecond, 1e-12);
    EXPECT_EQ(s.answerLog()[1].answer, QStringLiteral("4+3"));
    EXPECT_NEAR(s.answerLog()[1].time, 20 * kSecond, 1e-12);
}

}  // namespace
}  // namespace qx
