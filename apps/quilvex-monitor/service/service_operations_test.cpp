// The operations of a test session: the test's description, the start, the questions
// and their fields, answers, bypass, the end, the result and a restart.

#include "apps/quilvex-monitor/service/service_test_support.h"

#include <gtest/gtest.h>

namespace qx::monitor::testing {
namespace {

using remote::DispatchId;
using Args = std::vector<remote::Value>;

// The operation's own arguments as they came back (the session words dropped).
Args own(const remote::Reply& r) {
    // Drops the first four reply arguments, so index 0 here is reply argument 4. The tests that
    // read `arguments[4]` or `arguments[6]` directly are reading the first and third of these same
    // arguments. The reply must carry at least four arguments.
    return Args(r.arguments.begin() + 4, r.arguments.end());
}

// Each of the three arguments sent is -1, so any other value in the reply came from the service.
// After the last question all three come back 0.
Args questionType(Station& s) {
    return own(s.call(DispatchId::InfQuestionType, {integer(-1), integer(-1), integer(-1)}));
}
// The reply is the number of questions answered, then the total. For example, {0, 3} before the
// first answer and {1, 3} after it.
Args counter(Station& s) {
    return own(s.call(DispatchId::InfQuestionCounter, {integer(-1), integer(-1)}));
}

// Two of the three subtests are shown and one is not. The user fields are changed away from the
// fixture's defaults before the station connects.
TEST_F(ServiceTest, TheTestAndItsInputFieldsAsTheClientSeesThem) {
    test_.header.questionTiming = true;
    test_.header.subtestMode = 2;
    test_.header.subtests = {{true, QStringLiteral("Rivers"), 5},
                             {false, QStringLiteral("Hidden"), 5},
                             {true, QStringLiteral("Mountains"), 5}};
    fields_.middleName = false;
    fields_.userDef1 = true;
    fields_.userDef1Text = QStringLiteral("Group");
    fields_.userDef1Hint = QStringLiteral("Your group");
    fields_.userDef2Text = QStringLiteral("Seat");
    fields_.userDef2Hint = QStringLiteral("Your seat");
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);

    // The text and flag arguments sent are placeholders. The reply replaces them with the subject,
    // the names of the shown subtests joined by U+00B0 (the hidden one is left out), and a flag.
    const remote::Reply test = s->call(DispatchId::InfTest, {text("x"), text("x"), flag(false)});
    EXPECT_TRUE(authorized(test));
    EXPECT_EQ(own(test),
              (Args{text("Geography"), QString::fromUtf16(u"Rivers\u00B0Mountains"), flag(true)}));

    // Each row gives the field index sent and the full reply expected: the index echoed, the shown
    // flag, the caption and the hint. Field 8 comes back unshown yet still carries its caption and
    // hint. Field 9 comes back unshown and empty.
    const struct {
        int field;
        Args expected;
    } cases[] = {
        {0, {integer(0), flag(false), QString(), QString()}},
        {1, {integer(1), flag(true), QString(), QString()}},
        {3, {integer(3), flag(false), QString(), QString()}},
        {6, {integer(6), flag(true), QString(), QString()}},
        {7, {integer(7), flag(true), text("Group"), text("Your group")}},
        {8, {integer(8), flag(false), text("Seat"), text("Your seat")}},
        {9, {integer(9), flag(false), QString(), QString()}},
    };
    for (const auto& c : cases) {
        // `flag(true)` and "x" are sent for every field. So field 0 replying false shows the reply
        // is built by the service, not echoed.
        const remote::Reply r = s->call(DispatchId::InfInputFields,
                                        {integer(c.field), flag(true), text("x"), text("x")});
        EXPECT_TRUE(authorized(r));
        EXPECT_EQ(own(r), c.expected) << "field " << c.field;
    }
    // Without a choice of subtest the list is empty.
    s.reset();
    service_.reset();
    test_.header.subtestMode = 0;
    auto other = station("PC2");
    ASSERT_EQ(other->authorize(), 0);
    EXPECT_EQ(own(other->call(DispatchId::InfTest, {text("x"), text("x"), flag(true)})),
              (Args{text("Geography"), QString(), flag(true)}));
}

TEST_F(ServiceTest, AWholeTestFromStartToResultAndItsRecord) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    // The four values are last name, first name, an empty middle name and the address. Reply
    // argument 6 is the start's success flag.
    const remote::Reply started = s->start({"Lee", "Ann", "", "Main St"});
    EXPECT_TRUE(authorized(started));
    EXPECT_EQ(started.arguments[6], flag(true));

    // The first question, a simple answer with three answers.
    EXPECT_EQ(questionType(*s), (Args{integer(0), integer(3), integer(0)}));
    EXPECT_EQ(counter(*s), (Args{integer(0), integer(3)}));
    // 0.5 is the question time. Each answer later sends the time left, and the record keeps 0.5
    // minus that.
    EXPECT_EQ(own(s->call(DispatchId::InfQuestionTime, {real(-1)})), (Args{real(0.5)}));
    EXPECT_EQ(own(s->call(DispatchId::InfQuestionSubtest, {text("x")})), (Args{text("Geography")}));

    // Slot 2 is chosen with 0.45 left. The reply echoes the time, then false because this is not
    // the last question, then true.
    remote::Reply next = s->answer({2}, 0.45);
    EXPECT_EQ(own(next), (Args{real(0.45), flag(false), flag(true)}));
    EXPECT_EQ(counter(*s), (Args{integer(1), integer(3)}));
    EXPECT_EQ(questionType(*s), (Args{integer(1), integer(4), integer(0)}));
    // Two slots chosen together. They are recorded below as "1+3".
    next = s->answer({1, 3}, 0.40);
    EXPECT_EQ(own(next), (Args{real(0.40), flag(false), flag(true)}));
    EXPECT_EQ(questionType(*s), (Args{integer(3), integer(2), integer(2)}));
    // One pair of two: half right, not right at a threshold of 100.
    next = s->answer({12, 1}, 0.25);
    // The second flag turns true only on the answer to the last question.
    EXPECT_EQ(own(next), (Args{real(0.25), flag(true), flag(true)}));

    // Over: the question operations have nothing more to say.
    EXPECT_EQ(questionType(*s), (Args{integer(0), integer(0), integer(0)}));
    // All five out arguments are sent as -1. The reply holds points earned, maximum points, right
    // answers, questions and mark.
    const remote::Reply result =
        s->call(DispatchId::InfTestResult,
                {integer(-1), integer(-1), integer(-1), integer(-1), integer(-1)});
    EXPECT_TRUE(authorized(result));
    // 3 of 6 points is 50 %: mark 2 on the bounds 45, 60, 75, 90.
    EXPECT_EQ(own(result), (Args{integer(3), integer(6), integer(2), integer(3), integer(2)}));

    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);
    const ResultRecord& r = recorded[0];
    // The record is dated on the day the test ran, so this compares against today.
    EXPECT_EQ(r.testDate, QDate::currentDate());
    EXPECT_EQ(r.lastName, QStringLiteral("Lee"));
    EXPECT_EQ(r.firstName, QStringLiteral("Ann"));
    EXPECT_EQ(r.address, QStringLiteral("Main St"));
    EXPECT_EQ(r.userField1, std::nullopt);  // not shown
    EXPECT_EQ(r.maxPoints, 6);
    EXPECT_EQ(r.pointsEarned, 3);
    EXPECT_EQ(r.questionsNum, 3);
    EXPECT_EQ(r.rightAnswers, 2);
    EXPECT_EQ(r.mark, 2);
    EXPECT_EQ(r.testSubject, QStringLiteral("Geography"));
    ASSERT_EQ(r.answers.size(), 3u);
    const struct {
        int realNo;
        const char16_t* answer;
        int correctness;
        double time;
    } log[] = {{1, u"2", 100, 0.05}, {2, u"1+3", 100, 0.10}, {3, u"1\u20142", 50, 0.25}};
    // The pair answer is logged joined by U+2014 and scored 50, which is why only two of the three
    // count as right answers. Each time logged is 0.5 less the time left sent: 0.5 − 0.45 = 0.05,
    // 0.5 − 0.40 = 0.10 and 0.5 − 0.25 = 0.25.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.answers[i].realNo, log[i].realNo);
        EXPECT_EQ(r.answers[i].localNo, int(i) + 1);
        EXPECT_EQ(r.answers[i].answer, QString::fromUtf16(log[i].answer));
        EXPECT_EQ(r.answers[i].correctness, log[i].correctness);
        // The time used is the test's time less the time left the client sent.
        EXPECT_NEAR(r.answers[i].time, log[i].time, 1e-12);
    }
}

TEST_F(ServiceTest, PointsEarnedRoundHalvesToTheEvenNeighbour) {
    // Answer 1 is worth 50 % of the question's points. Halves round to the even neighbour: 5 gives
    // 2.5, rounded to 2; 7 gives 3.5, rounded to 4; 3 gives 1.5, rounded to 2.
    for (const auto& [points, rounded] : {std::pair{5, 2}, std::pair{7, 4}, std::pair{3, 2}}) {
        QuestionOutline q;
        q.count1 = 2;
        q.points = points;
        q.percent = {{1, 50}};
        // Each case gets its own one-question test. The service is reset so the new station reads
        // that test, not the previous one.
        test_ = makeTest({q});
        service_.reset();
        auto s = station("PC1");
        ASSERT_EQ(s->authorize(), 0);
        s->start();
        s->answer({1});
        const remote::Reply r =
            s->call(DispatchId::InfTestResult,
                    {integer(0), integer(0), integer(0), integer(0), integer(0)});
        // Reply argument 4 is the first of the result's own arguments, the points earned.
        EXPECT_EQ(r.arguments[4], integer(rounded)) << points << " points at 50 %";
    }
}

TEST_F(ServiceTest, AStartIsRefusedOutOfRangeOutOfStateOrWithNothingEntered) {
    // With the two user fields shown too, all eight are shown.
    fields_.userDef1 = fields_.userDef2 = true;
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    // A refused start still replies authorized and echoes the success flag it was sent. So the
    // refusal can only be seen in the counter staying where it was.
    const auto refused = [&](const QStringList& values, int subtest, const char* why) {
        const remote::Reply r = s->call(DispatchId::StartTest,
                                        {remote::joinList(values), integer(subtest), flag(true)});
        EXPECT_TRUE(authorized(r)) << why;
        EXPECT_EQ(r.arguments[6], flag(true)) << why << ": bSuccessful as sent";
    };
    const QStringList eightEmpty = {"", "", "", "", "", "", "", ""};
    // The test has a single subtest and subtests count from 1, so 0 and 2 are both out of range.
    refused({"Lee"}, 0, "subtest 0");
    refused({"Lee"}, 2, "subtest 2 of 1");
    // An empty list is refused just like eight empty values when every field is shown.
    refused(eightEmpty, 1, "all eight shown and empty");
    refused({}, 1, "no values at all");
    EXPECT_EQ(counter(*s), (Args{integer(0), integer(0)})) << "still in state 0";

    // Only this start takes effect. Its first answer is the one point the result reports below.
    ASSERT_EQ(s->start({"Lee"}).arguments[6], flag(true));
    s->answer({2});
    refused({"Lee"}, 1, "state 1");
    EXPECT_EQ(counter(*s), (Args{integer(1), integer(3)})) << "the running test goes on";
    s->finish();
    refused({"Lee"}, 1, "state 2");
    // A start refused in state 2 leaves the finished test's result in place. Its points are still
    // 1.
    EXPECT_EQ(own(s->call(DispatchId::InfTestResult,
                          {integer(0), integer(0), integer(0), integer(0), integer(0)}))[0],
              integer(1));
}

TEST_F(ServiceTest, OnlyShownFieldsAreKeptAndAHiddenFieldLetsAnEmptyFormStart) {
    // The hidden last name is stored as an empty string, while the hidden teacher is stored as no
    // value. The two record fields are of different kinds.
    fields_.lastName = false;
    fields_.teacher = false;
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    ASSERT_EQ(
        s->start({"Lee", "Ann", "M", "Main St", "School", "Mr Brown", "G1", "S2"}).arguments[6],
        flag(true));
    s->finish();
    auto empty = station("PC2");
    ASSERT_EQ(empty->authorize(), 0);
    // All eight values are empty. This start still succeeds with the last name hidden, unlike the
    // all-shown case in the previous test.
    ASSERT_EQ(empty->start({"", "", "", "", "", "", "", ""}).arguments[6], flag(true));
    empty->finish();

    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].lastName, QString());
    EXPECT_EQ(recorded[0].firstName, QStringLiteral("Ann"));
    EXPECT_EQ(recorded[0].address, QStringLiteral("Main St"));
    EXPECT_EQ(recorded[0].eduEstablishment, QStringLiteral("School"));
    EXPECT_EQ(recorded[0].teacher, std::nullopt);
    EXPECT_EQ(recorded[0].userField1, std::nullopt);
    // The record keeps the test's question count even when the test was finished with no answers
    // given.
    EXPECT_EQ(recorded[0].questionsNum, 3);
    EXPECT_TRUE(recorded[0].answers.empty());
}

TEST_F(ServiceTest, QuestionFieldsDescribeTheSlotTheirContentAndTheirPlace) {
    // Only question 0 has its answers shuffled. The scripted draw of 1 decides the order.
    test_.questions.setValue(0, qfield::kQShuffleA, Value::boolean(true));
    random_.script = {1};  // the first draw swaps the answers in slots 1 and 2
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    const auto field = [&](int slot) {
        const remote::Reply r =
            s->call(DispatchId::InfQuestionField,
                    {integer(slot), flag(true), integer(-1), text("x"), integer(-1), integer(-1),
                     integer(-1), integer(-1), integer(-1)});
        EXPECT_TRUE(authorized(r));
        return own(r);
    };
    const remote::Value null = remote::Null{};
    const remote::Value no = false;
    const auto bytes = [](const char* b) { return remote::Value(QByteArray(b)); };
    // A shuffled slot keeps its own place (left, top, width, height) but takes the content and
    // verb of the answer it shows.
    struct Case {
        int slot;
        Args expected;  // slot, shown, type, field, left, top, width, height, verb
    } first[] = {
        // The question: rich text.
        {0,
         {integer(0), flag(true), integer(1), bytes("q1 f0"), integer(0), integer(1), integer(50),
          integer(20), integer(0)}},
        // Slot 1 shows answer 2 (its verb) in slot 1's place.
        {1,
         {integer(1), flag(true), integer(0), bytes("q1 f2"), integer(100), integer(11),
          integer(51), integer(21), integer(2)}},
        {2,
         {integer(2), flag(true), integer(0), bytes("q1 f1"), integer(200), integer(21),
          integer(52), integer(22), integer(1)}},
        // An empty container: described, but nothing to show.
        {3,
         {integer(3), no, integer(0), null, integer(300), integer(31), integer(53), integer(23),
          integer(3)}},
        // Slots the question does not have: everything cleared.
        {5,
         {integer(5), no, integer(0), null, integer(0), integer(0), integer(0), integer(0),
          integer(0)}},
        {11,
         {integer(11), no, integer(0), null, integer(0), integer(0), integer(0), integer(0),
          integer(0)}},
        {-1,
         {integer(-1), no, integer(0), null, integer(0), integer(0), integer(0), integer(0),
          integer(0)}},
        {21,
         {integer(21), no, integer(0), null, integer(0), integer(0), integer(0), integer(0),
          integer(0)}},
    };
    // Slots 5, 11, -1 and 21 are not in the question, so every value but the echoed slot comes
    // back cleared.
    for (const Case& c : first)
        EXPECT_EQ(field(c.slot), c.expected) << "question 1, slot " << c.slot;
    // Two answers move the test on to the third question, the association.
    s->answer({2});
    s->answer({1, 3});
    // The association's right column.
    EXPECT_EQ(field(12), (Args{integer(12), flag(true), integer(0), bytes("q3 f12"), integer(1200),
                               integer(121), integer(62), integer(32), integer(12)}));
    // Slot 13 is past the association's right column, so it comes back unshown.
    EXPECT_EQ(field(13)[1], no);
}

TEST_F(ServiceTest, AtMostTwentyAnswersWaitForOneQuestion) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    // The same slot 1 is added twenty times while no question is answered yet. Each add reports
    // success.
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(s->call(DispatchId::InfQuestionAnswerAdd, {integer(1), QString(), flag(false)})
                      .arguments[6],
                  flag(true))
            << "answer " << i;
    }
    const remote::Reply twentyFirst =
        s->call(DispatchId::InfQuestionAnswerAdd, {integer(2), QString(), flag(true)});
    // The twenty-first add stays authorized but reports false even though true was sent, so it is
    // not kept.
    EXPECT_TRUE(authorized(twentyFirst));
    EXPECT_EQ(twentyFirst.arguments[6], flag(false));
    // Only the low 8 bits of a slot count: 258 is slot 2, the right answer.
    s->call(DispatchId::QuestionNext, {real(0.4), flag(false), flag(false)});
    s->finish();
    // The pending answers are applied together and recorded as "1". The refused slot 2 is not
    // among them.
    EXPECT_EQ(results().at(0).answers.at(0).answer, QStringLiteral("1"));

    auto t = station("PC2");
    ASSERT_EQ(t->authorize(), 0);
    t->start();
    // 258 is 256 + 2, so its low 8 bits select slot 2.
    t->answer({258});
    t->finish();
    EXPECT_EQ(results().at(1).rightAnswers, 1);
}

TEST_F(ServiceTest, NextWithoutAnAnswerChangesNothing) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    // With nothing pending, every argument is echoed as sent and the counter stays at {0, 3}.
    const remote::Reply r = s->call(DispatchId::QuestionNext, {real(0.3), flag(true), flag(true)});
    EXPECT_TRUE(authorized(r));
    EXPECT_EQ(own(r), (Args{real(0.3), flag(true), flag(true)}));
    const remote::Reply other =
        s->call(DispatchId::QuestionNext, {real(0.3), flag(false), flag(false)});
    EXPECT_EQ(own(other), (Args{real(0.3), flag(false), flag(false)}));
    EXPECT_EQ(counter(*s), (Args{integer(0), integer(3)}));
}

// A question whose own time ran out with nothing chosen: the client sends slot 0 alone,
// and the question counts as answered with nothing (wrong), whatever its type, and the
// test goes on to its end.
TEST_F(ServiceTest, SlotZeroAloneAnswersWithNothingAndTheTestGoesOn) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    // Each question gets slot 0 alone. The reply's time is 0 and the last-question flag is true
    // only on the third.
    for (int answered = 0; answered < 3; ++answered) {
        EXPECT_EQ(counter(*s), (Args{integer(answered), integer(3)}));
        const remote::Reply r = s->answer({remote::kNoAnswerSlot});
        EXPECT_TRUE(authorized(r));
        EXPECT_EQ(own(r), (Args{real(0), flag(answered == 2), flag(true)}))
            << "question " << answered + 1;
    }
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].rightAnswers, 0);
    EXPECT_EQ(recorded[0].pointsEarned, 0);
    ASSERT_EQ(recorded[0].answers.size(), 3u);
    // The recorded answers are empty and score 0 whatever the question's type.
    for (const TQXAnswerData& a : recorded[0].answers) {
        EXPECT_EQ(a.answer, QString()) << "type " << int(a.type);
        EXPECT_EQ(a.correctness, 0) << "type " << int(a.type);
    }
}

TEST_F(ServiceTest, BypassNeedsTwoUnansweredQuestionsAndClearsThePendingAnswers) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    // A slot is left pending on the first question before the bypass.
    s->call(DispatchId::InfQuestionAnswerAdd, {integer(1), QString(), flag(false)});
    const remote::Reply bypass = s->call(DispatchId::QuestionBypass, {flag(false)});
    EXPECT_TRUE(authorized(bypass));
    // The bypass succeeds with three questions unanswered. The type now shown is the second
    // question's.
    EXPECT_EQ(bypass.arguments[4], flag(true));
    EXPECT_EQ(questionType(*s)[0], integer(1)) << "on the answer set now";
    // The slot added for the bypassed question is not applied to the answer set: with
    // nothing pending, QXQuestionNext does nothing.
    EXPECT_EQ(own(s->answer({})), (Args{real(0), flag(false), flag(false)}));
    EXPECT_EQ(counter(*s), (Args{integer(0), integer(3)}));
    // The bypassed first question is now last, so answers are recorded in answer order.
    // `answers[0]` below is this 50 % answer to the second question.
    s->answer({1});  // one of two: half right
    EXPECT_EQ(counter(*s), (Args{integer(1), integer(3)}));
    s->answer({1, 12, 2, 11});  // the association, right
    // Only the first question is left.
    EXPECT_EQ(s->call(DispatchId::QuestionBypass, {flag(true)}).arguments[4], flag(false));
    EXPECT_EQ(questionType(*s)[0], integer(0));
    // The bypassed question is answered last, so its reply carries the last-question flag.
    EXPECT_EQ(own(s->answer({2})), (Args{real(0), flag(true), flag(true)}));
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].rightAnswers, 2);
    EXPECT_EQ(recorded[0].answers[0].answer, QStringLiteral("1"));
    EXPECT_EQ(recorded[0].answers[0].correctness, 50);
}

TEST_F(ServiceTest, FinishWorksInStateOneOnlyAndAlsoForASessionNoLongerAdmitted) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    // A finish is only accepted in state 1. The reply gives false before a start and again after a
    // finish.
    remote::Reply r = s->call(DispatchId::TestFinish, {flag(true)});
    EXPECT_TRUE(authorized(r));
    EXPECT_EQ(r.arguments[4], flag(false)) << "state 0";
    s->start();
    r = s->finish();
    EXPECT_EQ(r.arguments[4], flag(true)) << "state 1";
    EXPECT_EQ(s->finish().arguments[4], flag(false)) << "state 2";
    EXPECT_EQ(results().size(), 1u);

    // A queued client's finish still writes its result and does not end its session.
    s->call(DispatchId::TestRestart, {flag(false)});
    s->start();
    // The queue entry is for the station's user name, which takes the session out of admission.
    service().lists().add(OperatorLists::Which::Queue, EntryKind::UserName, QStringLiteral("ann"));
    r = s->finish();
    // The reply is no longer authorized, yet the finish succeeds, a result is written and the
    // session's row stays, marked Tested.
    EXPECT_FALSE(authorized(r));
    EXPECT_EQ(r.arguments[4], flag(true));
    EXPECT_EQ(results().size(), 2u);
    ASSERT_EQ(service().rows().size(), 1u);
    EXPECT_EQ(service().rows()[0].state, SessionState::Tested);

    // A session whose connection was lost finishes through another connection.
    service().lists().removeAll(OperatorLists::Which::Queue);
    s->call(DispatchId::TestRestart, {flag(false)});
    s->start();
    // The new station has the same computer, user and address, plus the session words copied from
    // the old one. The old station is dropped before the finish, and the finish still finds the
    // running session.
    Station later(service(), s->computer, s->user, s->ip);
    later.words = s->words;
    s.reset();
    EXPECT_EQ(later.finish().arguments[4], flag(true));
    EXPECT_EQ(results().size(), 3u);
}

TEST_F(ServiceTest, RestartOnlyAfterATestAndTheResultIsGoneUntilTheNextEnds) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    const auto restart = [&](bool sent) {
        return s->call(DispatchId::TestRestart, {flag(sent)}).arguments[4];
    };
    // Before a test and during one, a restart changes nothing and echoes the flag sent.
    EXPECT_EQ(restart(true), flag(true)) << "state 0: as sent";
    EXPECT_EQ(restart(false), flag(false)) << "state 0: as sent";
    s->start();
    EXPECT_EQ(restart(false), flag(false)) << "state 1: as sent";
    EXPECT_EQ(counter(*s), (Args{integer(0), integer(3)})) << "state 1 goes on";
    s->answer({2});
    s->answer({1, 3});
    s->answer({1, 12, 2, 11});
    // After the three answers the test is over. The restart succeeds and clears the result, so the
    // values sent as 9 all come back 0.
    EXPECT_EQ(restart(false), flag(true)) << "state 2";
    EXPECT_EQ(own(s->call(DispatchId::InfTestResult,
                          {integer(9), integer(9), integer(9), integer(9), integer(9)})),
              (Args{integer(0), integer(0), integer(0), integer(0), integer(0)}));
    ASSERT_EQ(s->start({"Kim"}).arguments[6], flag(true));
    s->finish();
    // This second test was finished with no answers: 0 of 6 points, 3 questions, mark 1.
    EXPECT_EQ(own(s->call(DispatchId::InfTestResult,
                          {integer(9), integer(9), integer(9), integer(9), integer(9)})),
              (Args{integer(0), integer(6), integer(0), integer(3), integer(1)}));
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 2u);
    // The first record keeps mark 5 from its three right answers, even though the restart cleared
    // the result.
    EXPECT_EQ(recorded[0].mark, 5);
    EXPECT_EQ(recorded[1].lastName, QStringLiteral("Kim"));
}

TEST_F(ServiceTest, ADisconnectionDuringATestRecordsItsResult) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    s->answer({2});
    // A disconnection in state 1 records the result of the answers given so far and removes the
    // session's row.
    s->call(DispatchId::Disconnection, {});
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].rightAnswers, 1);
    EXPECT_EQ(recorded[0].answers.size(), 1u);
    EXPECT_TRUE(service().rows().empty());
}

}  // namespace
}  // namespace qx::monitor::testing
