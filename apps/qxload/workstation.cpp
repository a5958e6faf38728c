/*
 * Simulates one test-taking workstation against the server as a state machine that advances one
 * phase per step(). advance() walks from connecting and authorizing, through reading the eight
 * input fields and starting a test. For each question it reads type, time, counter, subtest and
 * every field, adds answers and moves on. It then reads the result and either restarts for another
 * test or disconnects. An exchange observer files the latency and sizes of every call, and each
 * finished test is kept for the results check. Connections dropped on purpose every reconnectEvery
 * calls, or broken while a session is open, are resumed by reconnect(), and resumeAt() picks the
 * phase to continue from.
 */
#include "apps/qxload/workstation.h"

#include "core/base/error.h"
#include "core/session/session_engine.h"
#include "remote/identity.h"

#include <algorithm>
#include <numeric>
#include <thread>

namespace qx::load {

using remote::Value;

namespace {

// Plausible values for the shown fields that do not carry the token.
const char* const kFieldValues[8] = {"Loadtester",     "Lena",          "L.",
                                     "1 Load Street",  "Load School",   "Mr Load",
                                     "user field one", "user field two"};

// The test's own maximum is 20 pending answers per question.
constexpr int kMaxPending = 20;

}  // namespace

// Computer load-0001, test 1 and run run7 give load-0001/1/run7; the results check finds records
// by this string and its /runId ending.
QString Workstation::tokenFor(const QString& computer, int test, const QString& runId) {
    return QStringLiteral("%1/%2/%3").arg(computer).arg(test).arg(runId);
}

// computer_ is the prefix plus the index padded to four digits, so load and 1 give load-0001. The
// generator's seed mixes the run seed with the index, so each workstation draws its own sequence,
// repeatable for a given seed.
Workstation::Workstation(const WorkstationSettings& settings, int index)
    : settings_(settings),
      computer_(QStringLiteral("%1-%2").arg(settings.prefix).arg(index, 4, 10, QLatin1Char('0'))),
      user_(QStringLiteral("user-%1").arg(index, 4, 10, QLatin1Char('0'))),
      ip_(QStringLiteral("127.0.0.1")),
      rng_(settings.seed * 7919u + uint32_t(index)) {}

// Runs one phase or one reconnection attempt and reports whether work remains; once Done it does
// nothing and returns false. A failure ends the workstation with failure_ naming the computer.
bool Workstation::step() {
    if (phase_ == Phase::Done)
        return false;
    try {
        if (reconnecting_) {
            reconnect(broken_);
        } else {
            advance();
            // Only a session that is open and not ending can be dropped and resumed.
            const bool inSession = phase_ > Phase::Authorize && phase_ < Phase::Disconnect;
            // A planned drop after reconnectEvery calls since the last connect. Clearing broken_
            // makes reconnect skip the back-off, and the resume deadline allows resumeWait plus 30
            // seconds.
            if (inSession && settings_.reconnectEvery > 0 &&
                ++callsSinceConnect_ >= settings_.reconnectEvery) {
                client_.close();
                reconnecting_ = true;
                broken_.clear();
                reconnectUntil_ = std::chrono::steady_clock::now() + settings_.resumeWait +
                                  std::chrono::seconds(30);
            }
        }
    } catch (const remote::ClientError& e) {
        // Status and Malformed mean the server did reply, so reconnecting would not change the
        // outcome; any other reason counts as a broken connection.
        const bool broke = e.reason() != remote::ClientError::Reason::Status &&
                           e.reason() != remote::ClientError::Reason::Malformed;
        // Before authorization there is no session to resume, so such breaks end the workstation;
        // resuming also needs resumeWait above zero.
        if (broke && settings_.resumeWait.count() > 0 && phase_ != Phase::Connect &&
            phase_ != Phase::CreateObject && phase_ != Phase::Authorize) {
            client_.close();
            // The deadline and back-off are set only at the first failure, or at a planned drop.
            // Later failed attempts keep them, so retries stop at that deadline.
            if (!reconnecting_) {
                reconnecting_ = true;
                reconnectUntil_ = std::chrono::steady_clock::now() + settings_.resumeWait;
                backoff_ = std::chrono::milliseconds(0);
            }
            broken_ = e.message();
            // Still before the deadline, so step() tries reconnect() again on its next call.
            if (std::chrono::steady_clock::now() < reconnectUntil_)
                return true;
        }
        failure_ = QStringLiteral("%1: %2").arg(computer_, e.message());
        client_.close();
        phase_ = Phase::Done;
    } catch (const Error& e) {
        failure_ = QStringLiteral("%1: %2").arg(computer_, e.message());
        client_.close();
        phase_ = Phase::Done;
    }
    return phase_ != Phase::Done;
}

// Opens a fresh connection, asks the server to resume session_, then settles which phase follows.
void Workstation::reconnect(const QString& broken) {
    if (!broken.isEmpty()) {
        // Broken: wait a little longer at every attempt, as a Test program would.
        if (backoff_.count() > 0)
            std::this_thread::sleep_for(backoff_);
        // After a break the first attempt waits nothing and later ones wait 50, 100, 200, 400 and
        // 800 ms, then 1000 ms each.
        backoff_ = std::min(std::max(backoff_ * 2, std::chrono::milliseconds(50)),
                            std::chrono::milliseconds(1000));
    }
    client_.connectTo(settings_.host, settings_.port, settings_.timeout);
    client_.createObject();
    remote::QuilvexClient::ResumeState where;
    const int32_t result = qx_.sessionResume(
        computer_, user_, ip_, remote::clientWords(computer_, ip_, user_), session_, where);
    // Reset only once the resume call has returned, so a throw above leaves the reconnect pending
    // for the next step.
    reconnecting_ = false;
    broken_.clear();
    backoff_ = std::chrono::milliseconds(0);
    callsSinceConnect_ = 0;
    ++resumes_;
    if (result == remote::kResumeNothing && phase_ == Phase::Disconnect) {
        client_.close();  // the disconnection went through before the connection broke
        phase_ = Phase::Done;
        return;
    }
    if (result == remote::kResumeNothing &&
        (phase_ == Phase::InfTest || phase_ == Phase::InputFields || phase_ == Phase::Start ||
         phase_ == Phase::Restart)) {
        // A session between two tests does not outlive a restart of the Monitor (a
        // finished one does, so a restart that left nothing had gone through).
        if (phase_ == Phase::Restart)
            ++testNo_;
        phase_ = Phase::Authorize;
        return;
    }
    // Anything but a resumed session fails the workstation, including nothing resumed while inside
    // a question or the result.
    require(result == remote::kResumeResumed,
            QStringLiteral("QXSessionResume answered %1 (%2)")
                .arg(result)
                .arg(broken.isEmpty() ? QStringLiteral("dropped on purpose") : broken));
    // where gives the server's session state and how many questions it has taken answers for.
    resumeAt(where.state, where.questionNo);
}

// Where the workstation goes on after a resume: the phase it was in, unless the call
// that broke was carried out before its reply was lost.
void Workstation::resumeAt(int32_t state, int32_t answered) {
    // was keeps the phase the workstation was in when the connection went, for the checks and for
    // the error message.
    const Phase was = phase_;
    const auto unexpected = [&] {
        return QStringLiteral("resumed in state %1 with %2 answered, while at step %3 with %4")
            .arg(state)
            .arg(answered)
            .arg(int(was))
            .arg(answered_);
    };
    switch (state) {
        case remote::kSessionRegistered:
            // Registered means a test may be started. After a lost Restart reply the restart took
            // place; otherwise the workstation was still before its start and repeats its phase.
            if (was == Phase::Restart) {
                ++testNo_;  // the restart went through
                phase_ = Phase::Start;
            } else {
                require(was == Phase::InfTest || was == Phase::InputFields || was == Phase::Start,
                        unexpected());
            }
            return;
        case remote::kSessionTesting: {
            if (was == Phase::Start) {  // the start went through
                answered_ = 0;
                questionCount_ = -1;
                testTimeLeft_ = -1;
                phase_ = Phase::Type;
                return;
            }
            const bool inQuestion = was >= Phase::Type && was <= Phase::Next;
            require(inQuestion, unexpected());
            // Example: at Next with 4 answered, a server counting 5 took the answer, so the
            // workstation goes on to the sixth question's Type.
            if (answered == answered_ + 1 && was == Phase::Next) {
                ++answered_;  // the answer was taken; its reply was lost
                phase_ = Phase::Type;
                return;
            }
            require(answered == answered_, unexpected());
            // In question phases before AnswerAdd nothing was added yet, so the phase simply runs
            // again.
            if (was == Phase::AnswerAdd || was == Phase::Next) {
                // Whatever of the answer reached the Monitor goes; it is sent again whole.
                bool cleared = false;
                authorized(qx_.questionAnswersClear(session_, cleared), "QXQuestionAnswersClear");
                require(cleared, QStringLiteral("QXQuestionAnswersClear cleared nothing"));
                answerIndex_ = 0;
                phase_ = Phase::AnswerAdd;
            }
            return;
        }
        case remote::kSessionTested:
            if (was == Phase::Next) {
                ++answered_;  // the last answer ended the test; its reply was lost
                require(answered_ == questionCount_, unexpected());
                phase_ = Phase::Result;
            } else {
                // Otherwise the result was being read, or a restart had not gone through; either
                // phase runs again.
                require(was == Phase::Result || was == Phase::Restart, unexpected());
            }
            return;
        default:
            require(false, unexpected());
    }
}

// Throws a Format error prefixed with the test number and the 1-based question in progress, for
// example question 5 while answered_ is 4. step() turns it into failure_.
void Workstation::require(bool condition, const QString& what) const {
    if (!condition) {
        throw Error(
            Error::Kind::Format,
            QStringLiteral("test %1, question %2: %3").arg(testNo_).arg(answered_ + 1).arg(what));
    }
}

// Turns the bAuthorized flag that each session call returns into a require.
void Workstation::authorized(bool yes, const char* operation) const {
    require(yes, QStringLiteral("%1 answered bAuthorized false").arg(QLatin1String(operation)));
}

// Inclusive on both ends, drawn from this workstation's own generator.
int Workstation::draw(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng_);
}

// 1..k valid slots for the current question: one for a simple answer, a set in any
// order, an arrangement, or pairs (left, right) for an association.
void Workstation::chooseAnswers() {
    answers_.clear();
    answerIndex_ = 0;
    // A negative count1_ is clamped to 0, which leads to the single fallback slot.
    std::vector<int32_t> left(size_t(std::max(count1_, 0)));
    std::iota(left.begin(), left.end(), 1);
    std::shuffle(left.begin(), left.end(), rng_);
    if (left.empty()) {
        answers_.push_back(1);  // a question without answers still takes one to move on
        return;
    }
    // Association answers: right slots start at 11. With 3 left and 3 right, pairs is drawn from 1
    // to 3, and 2 pairs give answers_ such as 2, 13, 1, 11.
    if (type_ == 3 && count2_ > 0) {
        std::vector<int32_t> right(static_cast<size_t>(count2_));
        std::iota(right.begin(), right.end(), 11);
        std::shuffle(right.begin(), right.end(), rng_);
        const int pairs = draw(1, std::min({int(left.size()), int(right.size()), kMaxPending / 2}));
        for (int i = 0; i < pairs; ++i) {
            answers_.push_back(left[size_t(i)]);
            answers_.push_back(right[size_t(i)]);
        }
        return;
    }
    // A simple answer takes one slot. A set or arrangement takes the first 1 to min(count1, 20)
    // shuffled slots, in their shuffled order.
    const int k = type_ == 0 ? 1 : draw(1, std::min(int(left.size()), kMaxPending));
    answers_.assign(left.begin(), left.begin() + k);
}

// Makes the call for the current phase and then moves on. The phase changes only after the call
// returns, so after a throw it still names the failed call, which resumeAt relies on.
void Workstation::advance() {
    const remote::Words& s = session_;
    switch (phase_) {
        case Phase::Connect:
            client_.connectTo(settings_.host, settings_.port, settings_.timeout);
            client_.setReplyTimeout(settings_.timeout);
            // Files every exchange: its latency, its sizes, the think time spent before it, and
            // whether it belongs to starting the first test.
            client_.setExchangeObserver([this](const remote::Client::Exchange& e) {
                // The phase still names the call being answered.
                const bool starting =
                    testNo_ == 1 && (phase_ == Phase::Authorize || phase_ == Phase::InfTest ||
                                     phase_ == Phase::InputFields || phase_ == Phase::Start);
                latencies_.push_back(int64_t(e.elapsed.count()));
                if (starting)
                    startLatencies_.push_back(int64_t(e.elapsed.count()));
                exchanges_.push_back(
                    {uint32_t(e.requestBytes), uint32_t(e.replyBytes), thoughtMs_, starting});
                // Think time belongs to the exchange right after it and is then cleared.
                thoughtMs_ = 0;
            });
            phase_ = Phase::CreateObject;
            return;
        case Phase::CreateObject:
            client_.createObject();
            phase_ = Phase::Authorize;
            return;
        case Phase::Authorize: {
            const int32_t result = qx_.authorization(
                computer_, user_, ip_, remote::clientWords(computer_, ip_, user_), session_);
            // A session still open for this computer and user is a usage error, which step() ends
            // the workstation with rather than retrying.
            if (result == remote::kAuthorizationAlreadyConnected) {
                throw Error(Error::Kind::Usage,
                            QStringLiteral(
                                "QXAuthorization answered 1: a session of %1 and %2 is still open "
                                "(an earlier run that did not disconnect?); restart the Monitor or "
                                "choose another --prefix")
                                .arg(computer_, user_));
            }
            require(result == remote::kAuthorizationOpened,
                    QStringLiteral("QXAuthorization answered %1").arg(result));
            phase_ = Phase::InfTest;
            return;
        }
        case Phase::InfTest: {
            QString testsList;
            // questionTiming_ decides in Next whether time counts per question or for the whole
            // test.
            authorized(qx_.infTest(s, subject_, testsList, questionTiming_), "QXInfTest");
            subtests_ = int(remote::splitList(testsList).size());
            fieldNo_ = 1;
            phase_ = Phase::InputFields;
            return;
        }
        case Phase::InputFields: {
            bool show = false;
            QString label, hint;
            authorized(qx_.infInputFields(s, fieldNo_, show, label, hint), "QXInfInputFields");
            // The first field shown becomes the token field (0-based); later shown fields get
            // filler values.
            shown_[size_t(fieldNo_ - 1)] = show;
            if (show && tokenField_ < 0)
                tokenField_ = fieldNo_ - 1;
            // One field per step, fields 1 to 8, then the test starts.
            if (++fieldNo_ > 8)
                phase_ = Phase::Start;
            return;
        }
        case Phase::Start: {
            QStringList values;
            for (int i = 0; i < 8; ++i) {
                values << (!shown_[size_t(i)] ? QString()
                           : i == tokenField_ ? tokenFor(computer_, testNo_, settings_.runId)
                                              : QLatin1String(kFieldValues[i]));
            }
            // Subtests are numbered from 1; with none listed, 1 is used.
            const int32_t subtest = subtests_ > 0 ? draw(1, subtests_) : 1;
            bool started = false;
            authorized(qx_.startTest(s, remote::joinList(values), subtest, started), "QXStartTest");
            require(started, QStringLiteral("QXStartTest did not start subtest %1").arg(subtest));
            answered_ = 0;
            questionCount_ = -1;
            // -1 marks values not known yet: the question count comes from the first Counter, the
            // remaining test time from the first Next.
            testTimeLeft_ = -1;
            phase_ = Phase::Type;
            return;
        }
        case Phase::Type: {
            type_ = count1_ = count2_ = 0;
            authorized(qx_.infQuestionType(s, type_, count1_, count2_), "QXInfQuestionType");
            if (settings_.questionsCheck) {
                // Checked only with --questions-check: type 0 to 3, up to 20 left and 10 right
                // answers, and at most 10 left for an association.
                require(type_ >= 0 && type_ <= 3 && count1_ >= 0 && count1_ <= 20 && count2_ >= 0 &&
                            count2_ <= 10 && (type_ != 3 || count1_ <= 10),
                        QStringLiteral("QXInfQuestionType gave type %1 with %2 and %3 answers")
                            .arg(type_)
                            .arg(count1_)
                            .arg(count2_));
            }
            // Slot 0 is the question itself. For 3 left and 3 right the slots are 0, 1, 2, 3, 11,
            // 12, 13, each read in its own step.
            slots_ = {0};
            for (int32_t i = 1; i <= count1_; ++i) slots_.push_back(i);
            for (int32_t i = 11; i <= 10 + count2_; ++i) slots_.push_back(i);
            slotIndex_ = 0;
            phase_ = Phase::Time;
            return;
        }
        case Phase::Time:
            questionTime_ = 0;
            authorized(qx_.infQuestionTime(s, questionTime_), "QXInfQuestionTime");
            phase_ = Phase::Counter;
            return;
        case Phase::Counter: {
            int32_t no = 0, count = 0;
            authorized(qx_.infQuestionCounter(s, no, count), "QXInfQuestionCounter");
            // The server's counter is the number already answered, so it must equal answered_.
            require(no == answered_, QStringLiteral("QXInfQuestionCounter says %1 answered, not %2")
                                         .arg(no)
                                         .arg(answered_));
            // The count is fixed by the first Counter of each test and must stay the same
            // afterwards.
            if (questionCount_ < 0) {
                require(count > 0,
                        QStringLiteral("QXInfQuestionCounter says the test has %1 questions")
                            .arg(count));
                questionCount_ = count;
            }
            require(count == questionCount_,
                    QStringLiteral("the question count changed from %1 to %2")
                        .arg(questionCount_)
                        .arg(count));
            phase_ = Phase::Subtest;
            return;
        }
        case Phase::Subtest: {
            QString name;
            authorized(qx_.infQuestionSubtest(s, name), "QXInfQuestionSubtest");
            phase_ = Phase::Field;
            return;
        }
        case Phase::Field: {
            const int32_t slot = slots_[slotIndex_];
            bool show = false;
            int32_t fieldType = 0, left = 0, top = 0, width = 0, height = 0, interactivity = 0;
            Value field;
            authorized(qx_.infQuestionField(s, slot, show, fieldType, field, left, top, width,
                                            height, interactivity),
                       "QXInfQuestionField");
            if (settings_.questionsCheck) {
                // A shown field must carry non-empty bytes, a hidden one Null.
                const auto* blob = std::get_if<QByteArray>(&field);
                require(
                    show ? blob && !blob->isEmpty() : std::holds_alternative<remote::Null>(field),
                    QStringLiteral("slot %1: bShowField %2 does not fit the content sent")
                        .arg(slot)
                        .arg(show));
                require(fieldType == 0 || fieldType == 1,
                        QStringLiteral("slot %1: field type %2").arg(slot).arg(fieldType));
            }
            if (++slotIndex_ == slots_.size()) {
                // Answers are chosen as the phase becomes AnswerAdd, so a resume that lands in
                // AnswerAdd can send them again.
                phase_ = settings_.questionsCheck ? Phase::FieldBeyond : Phase::AnswerAdd;
                if (phase_ == Phase::AnswerAdd)
                    chooseAnswers();
            }
            return;
        }
        case Phase::FieldBeyond: {
            // A slot the question does not have: every output comes back cleared,
            // whatever the caller sent.
            int32_t slot = 0;
            // Takes the lowest slot from 1 to 20 missing from slots_; with slots 0, 1, 2, 3, 11,
            // 12, 13 that is 4.
            for (int32_t candidate = 1; candidate <= 20 && slot == 0; ++candidate) {
                if (std::find(slots_.begin(), slots_.end(), candidate) == slots_.end())
                    slot = candidate;
            }
            // Chosen here because this phase may hand over to AnswerAdd straight away.
            chooseAnswers();
            phase_ = Phase::AnswerAdd;
            // Every slot from 1 to 20 is taken, for example 10 left and 10 right, so the AnswerAdd
            // call is made in this same step.
            if (slot == 0)
                return advance();
            bool show = true;
            // Outputs start as values the reply must overwrite, so a field left untouched shows up
            // in the check below.
            int32_t fieldType = 7, left = 9, top = 9, width = 9, height = 9, interactivity = 9;
            Value field = QStringLiteral("not cleared");
            authorized(qx_.infQuestionField(s, slot, show, fieldType, field, left, top, width,
                                            height, interactivity),
                       "QXInfQuestionField");
            require(!show && fieldType == 0 && std::holds_alternative<remote::Null>(field) &&
                        left == 0 && top == 0 && width == 0 && height == 0 && interactivity == 0,
                    QStringLiteral(
                        "slot %1, which the question does not have, came back with outputs set")
                        .arg(slot));
            return;
        }
        case Phase::AnswerAdd: {
            bool added = false;
            // One slot per step, in the order chooseAnswers left them.
            authorized(qx_.infQuestionAnswerAdd(s, answers_[answerIndex_], QString(), added),
                       "QXInfQuestionAnswerAdd");
            require(added, QStringLiteral("QXInfQuestionAnswerAdd refused slot %1")
                               .arg(answers_[answerIndex_]));
            if (++answerIndex_ == answers_.size())
                phase_ = Phase::Next;
            return;
        }
        case Phase::Next: {
            if (settings_.think.count() > 0) {
                const auto ms = settings_.think.count();
                // Drawn between half and one and a half times --think: 1500 gives 750 to 2250 ms,
                // filed with the exchange that follows.
                thoughtMs_ = uint32_t(draw(int(ms / 2), int(ms + ms / 2)));
                std::this_thread::sleep_for(std::chrono::milliseconds(thoughtMs_));
            }
            // The learner's remaining time, a few seconds less at every answer.
            double timeLeft;
            if (questionTiming_) {
                // Per-question timing: the question's time less 1 to 5 seconds, never below 0.
                timeLeft = std::max(0.0, questionTime_ - draw(1, 5) * kSecond);
            } else {
                // Whole-test timing: starts from the time given at the first question, then falls
                // by 1 to 20 seconds per answer across the test.
                if (testTimeLeft_ < 0)
                    testTimeLeft_ = questionTime_;
                testTimeLeft_ = std::max(0.0, testTimeLeft_ - draw(1, 20) * kSecond);
                timeLeft = testTimeLeft_;
            }
            bool end = false, moved = false;
            authorized(qx_.questionNext(s, timeLeft, end, moved), "QXQuestionNext");
            require(moved, QStringLiteral("QXQuestionNext did not take the answer"));
            ++answered_;
            // The server must report the end exactly at the last question, neither earlier nor
            // later.
            require(end == (answered_ == questionCount_),
                    end ? QStringLiteral("the test ended after %1 of %2 questions")
                              .arg(answered_)
                              .arg(questionCount_)
                        : QStringLiteral("the test did not end after its %1 questions")
                              .arg(questionCount_));
            if (end)
                finishLatencies_.push_back(latencies_.back());
            phase_ = end ? Phase::Result : Phase::Type;
            return;
        }
        case Phase::Result: {
            FinishedTest t;
            // The same token Start sent for this test, so the results check can pair the two.
            t.token = tokenFor(computer_, testNo_, settings_.runId);
            t.test = testNo_;
            t.subject = subject_;
            authorized(qx_.infTestResult(s, t.pointsEarned, t.pointsTotal, t.answersCorrect,
                                         t.answersTotal, t.mark),
                       "QXInfTestResult");
            // The answer count must equal the questions seen. With --questions-check the mark must
            // lie in 1 to 5 and the other figures within their totals.
            require(t.answersTotal == questionCount_,
                    QStringLiteral("QXInfTestResult counts %1 questions, not %2")
                        .arg(t.answersTotal)
                        .arg(questionCount_));
            if (settings_.questionsCheck) {
                require(
                    t.mark >= 1 && t.mark <= 5 && t.answersCorrect >= 0 &&
                        t.answersCorrect <= t.answersTotal && t.pointsEarned >= 0 &&
                        t.pointsEarned <= t.pointsTotal,
                    QStringLiteral("QXInfTestResult gave %1 of %2 points, %3 of %4 right, mark %5")
                        .arg(t.pointsEarned)
                        .arg(t.pointsTotal)
                        .arg(t.answersCorrect)
                        .arg(t.answersTotal)
                        .arg(t.mark));
            }
            finished_.push_back(t);
            // Tests are numbered from 1, so another one follows while testNo_ is below --tests.
            phase_ = testNo_ < settings_.tests ? Phase::Restart : Phase::Disconnect;
            return;
        }
        case Phase::Restart: {
            bool restarted = false;
            authorized(qx_.testRestart(s, restarted), "QXTestRestart");
            require(restarted, QStringLiteral("QXTestRestart did not restart a finished test"));
            // The new test number gives the next Start a new token.
            ++testNo_;
            phase_ = Phase::Start;
            return;
        }
        case Phase::Disconnect:
            // The disconnection's answer is not checked; the workstation is done either way.
            qx_.disconnection(s);
            client_.close();
            phase_ = Phase::Done;
            return;
        case Phase::Done:
            return;
    }
}

}  // namespace qx::load
