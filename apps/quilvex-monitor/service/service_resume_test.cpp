// Resuming sessions after a broken connection or a restart of the Monitor, the
// Monitor's clock with the operator's pause and extra time, and the session journal.

#include "apps/quilvex-monitor/service/service_test_support.h"

#include "core/base/file_io.h"
#include "core/session/session_engine.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace qx::monitor::testing {
namespace {

using remote::DispatchId;
using Args = std::vector<remote::Value>;

// Reads the call's result as an integer; std::get throws if the reply holds another type.
int32_t resultOf(const remote::Reply& r) {
    return std::get<int32_t>(r.result);
}

// Asks for the question counter with -1 placeholders and returns the reply values after its first
// four arguments. The tests compare them as a pair, e.g. {2, 3} at the last of three questions.
Args counter(Station& s) {
    const remote::Reply r = s.call(DispatchId::InfQuestionCounter, {integer(-1), integer(-1)});
    return Args(r.arguments.begin() + 4, r.arguments.end());
}

struct Status {
    int32_t state = -1;
    bool paused = false;
    double timeLeft = -1;
    double extra = -1;
};
// Sends placeholders for the four out arguments and decodes reply arguments 4 to 7 as state,
// paused flag, time left and extra time. An unauthorized reply fails the test.
Status status(Station& s) {
    const remote::Reply r =
        s.call(DispatchId::SessionStatus, {integer(-1), flag(true), real(-1), real(-1)});
    EXPECT_TRUE(authorized(r));
    return {std::get<int32_t>(r.arguments[4]), std::get<bool>(r.arguments[5]),
            std::get<double>(r.arguments[6]), std::get<double>(r.arguments[7])};
}

// Adds the choice in the given slot without setting the flag; the resume test then expects the
// Monitor to still hold it.
void addAnswer(Station& s, int slot) {
    s.call(DispatchId::InfQuestionAnswerAdd, {integer(slot), QString(), flag(false)});
}

class ResumeTest : public ServiceTest {
protected:
    // Stops the Monitor (as a kill would leave its files: nothing more is written) and
    // starts it again on the same files.
    void restart() {
        // Dropping service_ ends the Monitor; service() builds a new one on the same directory,
        // which restores sessions from the journal.
        service_.reset();
        service();
    }
    // Session numbers are 1-based, the rows vector 0-based.
    SessionRow row(int number) { return service().rows().at(size_t(number - 1)); }
    QString errorsText() const {
        try {
            return QString::fromUtf8(readWholeFile(dir_.filePath(QStringLiteral("errors.log"))));
        } catch (const Error&) {
            return {};
        }
    }
    // The journal path is derived from the results file's path.
    QString journalPath() const { return SessionJournal::pathFor(resultsPath()); }
};

TEST_F(ResumeTest, AReconnectedWorkstationCarriesOnAtItsQuestionWithItsAnswers) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    s->answer({2});  // the simple answer: its third answer is worth 50 %, the second none
    addAnswer(*s, 1);
    const remote::Words before = s->words;
    s->reconnect(7);
    // An old client's registration is still "already connected".
    EXPECT_EQ(Station(service(), s->computer, s->user, s->ip).authorize(), 1);

    // The later expectations read reply arguments 11 to 16 as state, question, question count,
    // added choices, time left and the paused flag.
    const remote::Reply r = s->resume();
    ASSERT_EQ(r.status, remote::kStatusOk) << r.error.toStdString();
    ASSERT_EQ(resultOf(r), remote::kResumeResumed);
    EXPECT_EQ(s->words, before);
    EXPECT_EQ(r.arguments[11], integer(remote::kSessionTesting));
    EXPECT_EQ(r.arguments[12], integer(1));
    EXPECT_EQ(r.arguments[13], integer(3));
    EXPECT_EQ(r.arguments[14], text("1"));
    EXPECT_GT(std::get<double>(r.arguments[15]), 0.49);
    EXPECT_EQ(r.arguments[16], flag(false));
    EXPECT_EQ(row(1).resumes, 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("Client resumed: PC1; 10.0.0.7; ann")));

    // The client adds its choice again after clearing what the Monitor holds.
    const remote::Reply cleared = s->call(DispatchId::QuestionAnswersClear, {flag(false)});
    EXPECT_EQ(cleared.arguments[4], flag(true));
    s->answer({1});
    s->answer({1, 12, 2, 11});
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].answers.size(), 3u);
    EXPECT_EQ(recorded[0].answers[1].answer, QStringLiteral("1"));
}

// Each case resumes from a fresh station with one thing wrong. Unknown names give 2; wrong words,
// another address or an empty user give 3. No case ends PC1's session or hands out session words.
TEST_F(ResumeTest, ResumeIsCheckedAsStrictlyAsAuthorization) {
    auto owner = station("PC1", "ann", "10.0.0.7");
    ASSERT_EQ(owner->authorize(), 0);
    owner->start();
    struct Case {
        const char* what;
        const char* computer;
        const char* user;
        const char* reported;
        const char* peer;
        bool wrongWords;
        int32_t code;
    } cases[] = {
        {"no session of these names", "PC2", "ann", "10.0.0.8", "10.0.0.8", false, 2},
        {"client words that do not fit", "PC1", "ann", "10.0.0.7", "10.0.0.7", true, 3},
        {"another connection address", "PC1", "ann", "10.0.0.7", "10.0.0.66", false, 3},
        {"another reported address", "PC1", "ann", "10.0.0.9", "10.0.0.7", false, 3},
        {"no user name", "PC1", "", "10.0.0.7", "10.0.0.7", false, 3},
    };
    for (const Case& c : cases) {
        Station s(service(), QString::fromUtf8(c.computer), QString::fromUtf8(c.user),
                  QString::fromUtf8(c.reported));
        s.reconnect(50, QString::fromUtf8(c.peer));
        std::vector<remote::Value> args = {s.computer, s.user, s.ip};
        // The correct words come from computer, ip and user in that order; swapping ip and user
        // makes them wrong.
        const remote::Words proof = c.wrongWords ? remote::clientWords(s.computer, s.user, s.ip)
                                                 : remote::clientWords(s.computer, s.ip, s.user);
        for (int32_t w : proof) args.push_back(w);
        // Seven zero integers, an empty string, 0.0 and false fill out the rest of the resume
        // call's arguments.
        for (int i = 0; i < 7; ++i) args.push_back(int32_t(0));
        args.push_back(QString());
        args.push_back(0.0);
        args.push_back(false);
        const remote::Reply r = s.call(DispatchId::SessionResume, args);
        ASSERT_EQ(r.status, remote::kStatusOk) << c.what;
        EXPECT_EQ(resultOf(r), c.code) << c.what;
        EXPECT_EQ(r.arguments[7], integer(0)) << c.what << ": no session words";
    }
    EXPECT_EQ(service().rows().size(), 1u) << "no refusal ended the session";
    EXPECT_TRUE(errorsText().contains(QStringLiteral("another address")));
    EXPECT_TRUE(authorized(owner->call(DispatchId::InfQuestionCounter, {integer(0), integer(0)})));

    // The operator's disconnection queue reaches the session through a resume too: its
    // running test is recorded.
    service().lists().add(OperatorLists::Which::Queue, EntryKind::ComputerName,
                          QStringLiteral("PC1"));
    // With PC1 on the disconnection queue, its next resume is refused, which ends the session and
    // records its running test.
    EXPECT_EQ(resultOf(owner->resume()), remote::kResumeRefused);
    EXPECT_TRUE(service().rows().empty());
    EXPECT_EQ(results().size(), 1u);
}

TEST_F(ResumeTest, ResumingOnAnotherConnectionEndsTheOldOne) {
    std::vector<uint64_t> closed;
    service().setConnectionCloser([&closed](uint64_t id, const QString&) { closed.push_back(id); });
    auto s = station("PC1");
    s->reconnect(5);
    ASSERT_EQ(s->authorize(), 0);
    // A second program on the same workstation resumes while the first is connected.
    Station second(service(), s->computer, s->user, s->ip);
    second.reconnect(6);
    ASSERT_EQ(resultOf(second.resume()), 0);
    // When the second station resumes on connection 6, the first connection, 5, is closed through
    // the closer.
    EXPECT_EQ(closed, (std::vector<uint64_t>{5}));
    ASSERT_EQ(resultOf(second.resume()), 0);  // on its own connection: nothing to end
    EXPECT_EQ(closed.size(), 1u);
    service().setConnectionCloser({});
}

TEST_F(ResumeTest, PauseStopsTheClockAndExtraTimeReachesTheStatus) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    const Status running = status(*s);
    EXPECT_EQ(running.state, remote::kSessionTesting);
    EXPECT_FALSE(running.paused);
    EXPECT_LE(running.timeLeft, 0.5);
    EXPECT_GT(running.timeLeft, 0.49);

    // An empty list pauses every session; only PC1 exists, so the count is 1.
    EXPECT_EQ(service().setPaused({}, true), 1);
    const Status paused = status(*s);
    EXPECT_TRUE(paused.paused);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Exact equality holds because a paused clock loses nothing between the two status calls.
    EXPECT_EQ(status(*s).timeLeft, paused.timeLeft) << "no time passes in a pause";
    EXPECT_EQ(service().setPaused({1}, true), 0) << "already paused";
    EXPECT_EQ(service().setPaused({1}, false), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(status(*s).timeLeft, paused.timeLeft);

    EXPECT_TRUE(service().giveExtraTime(1, std::chrono::minutes(5)));
    const Status extra = status(*s);
    // Five minutes is 300 seconds, times kSecond in clock units.
    EXPECT_DOUBLE_EQ(extra.extra, 300 * kSecond);
    EXPECT_GT(extra.timeLeft, paused.timeLeft + 299 * kSecond);
    EXPECT_FALSE(service().giveExtraTime(2, std::chrono::minutes(5))) << "no such row";

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Paused by the operator: PC1; 10.0.0.7; ann")));
    EXPECT_TRUE(log.contains(QStringLiteral("Pause ended by the operator: PC1")));
    EXPECT_TRUE(log.contains(QStringLiteral("Extra time given by the operator (5 min): PC1")));
    // The pause, the end of the pause and the extra time each add one incident.
    EXPECT_EQ(row(1).incidents.size(), 3u);
    EXPECT_TRUE(row(1).paused == false);

    // Extra time is for a running test with a limit only.
    s->finish();
    EXPECT_FALSE(service().giveExtraTime(1, std::chrono::minutes(5)));
}

TEST_F(ResumeTest, TimeAwayIsChargedOnlyBeyondTheGrace) {
    // The same run with a 10-minute grace and with none. Under the grace, 300 ms away costs less
    // than the 0.1 s slack; without it, at least 0.25 s is charged. Removing the journal keeps the
    // earlier run's session from being restored into the new service.
    for (const int graceMinutes : {10, 0}) {
        SCOPED_TRACE(graceMinutes);
        service_.reset();
        QFile::remove(journalPath());
        options_.limits.resumeGrace = std::chrono::minutes(graceMinutes);
        auto s = station(graceMinutes ? "PC1" : "PC2");
        s->reconnect(1);
        ASSERT_EQ(s->authorize(), 0);
        s->start();
        const double before = status(*s).timeLeft;
        s->reconnect(2);  // the connection broke: the clock stops
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const remote::Reply r = s->resume();
        const double after = std::get<double>(r.arguments[15]);
        if (graceMinutes) {
            EXPECT_GT(after, before - 0.1 * kSecond);
        } else {
            EXPECT_LT(after, before - 0.25 * kSecond);
        }
    }
}

TEST_F(ResumeTest, TheTimeSentWithAnAnswerIsClampedToTheTest) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    s->answer({3}, 99.0);  // beyond the test's half day
    s->answer({1}, -5.0);  // below nothing
    s->answer({1, 12, 2, 11}, std::numeric_limits<double>::quiet_NaN());
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_EQ(recorded[0].answers.size(), 3u);
    // All three stored times stay within 0 to 0.5 whatever was sent. The answer sent with 99 is
    // stored as 0, and the one sent with -5 as 0.5.
    for (const TQXAnswerData& a : recorded[0].answers) {
        EXPECT_GE(a.time, 0.0);
        EXPECT_LE(a.time, 0.5);
    }
    EXPECT_DOUBLE_EQ(recorded[0].answers[0].time, 0.0);
    EXPECT_DOUBLE_EQ(recorded[0].answers[1].time, 0.5);
}

TEST_F(ResumeTest, RunningSessionsSurviveARestartAndFinishOnce) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start({QStringLiteral("Lee"), QStringLiteral("Ann")});
    s->answer({3});
    ASSERT_EQ(service().setPaused({1}, true), 1);
    EXPECT_TRUE(service().giveExtraTime(1, std::chrono::minutes(2)));
    auto other = station("PC2");
    ASSERT_EQ(other->authorize(), 0);  // registered only: not restored
    // A station's connection lives on one Monitor: the restart ends it.
    s.reset();
    other.reset();
    restart();
    s = station("PC1");

    ASSERT_EQ(service().rows().size(), 1u);
    EXPECT_EQ(service().restoredAtStart(), 1);
    EXPECT_TRUE(
        logText().contains(QStringLiteral("Sessions restored from the session journal: 1")));
    s->reconnect(3);
    EXPECT_FALSE(authorized(s->call(DispatchId::InfQuestionCounter, {integer(0), integer(0)})))
        << "a restarted Monitor draws new session words";
    const remote::Reply r = s->resume();
    ASSERT_EQ(resultOf(r), 0);
    EXPECT_EQ(r.arguments[11], integer(1));
    EXPECT_EQ(r.arguments[12], integer(1));
    EXPECT_EQ(r.arguments[14], text(""));
    EXPECT_EQ(r.arguments[16], flag(true)) << "still paused";
    const Status st = status(*s);
    // The extra time and the pause came back from the last journalled Clock entry.
    EXPECT_DOUBLE_EQ(st.extra, 120 * kSecond);
    service().setPaused({}, false);
    s->answer({1});
    s->answer({1, 12, 2, 11});
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].lastName, QStringLiteral("Lee"));
    ASSERT_EQ(recorded[0].answers.size(), 3u);
    // The answer given before the restart keeps its 50 % score.
    EXPECT_EQ(recorded[0].answers[0].correctness, 50);

    // Finished and recorded: after another restart the workstation learns its result,
    // and nothing is recorded again.
    s.reset();
    restart();
    s = station("PC1");
    s->reconnect(4);
    // After the second restart the Recorded mark brings the session back as Tested. The
    // Disconnection then ends it, so the third restart restores nothing and records nothing again.
    const remote::Reply done = s->resume();
    ASSERT_EQ(resultOf(done), 0);
    EXPECT_EQ(done.arguments[11], integer(remote::kSessionTested));
    const remote::Reply res = s->call(DispatchId::InfTestResult,
                                      {integer(0), integer(0), integer(0), integer(0), integer(0)});
    EXPECT_EQ(res.arguments[7], integer(3));  // nAnswersTotal
    s->call(DispatchId::Disconnection, {});
    s.reset();
    restart();
    EXPECT_TRUE(service().rows().empty());
    EXPECT_EQ(results().size(), 1u);
}

TEST_F(ResumeTest, AFinishWhoseResultWasNotStoredIsAnsweredAgainAfterARestart) {
    // The Monitor died after journalling the end of the test and before its result was
    // stored (or the Recorded mark): the restart looks in the results file.
    for (const bool resultStored : {true, false}) {
        SCOPED_TRACE(resultStored);
        service_.reset();
        QFile::remove(journalPath());
        QFile::remove(resultsPath());
        auto s = station("PC1");
        ASSERT_EQ(s->authorize(), 0);
        s->start();
        s->answer({3});
        s->answer({1});
        s->answer({1, 12, 2, 11});
        ASSERT_EQ(results().size(), 1u);
        s.reset();
        service_.reset();
        // Every Recorded mark is stripped from the journal, so the restart must search the results
        // file. When that file is removed too, the Finish counts as unrecorded and the last
        // question is answered again.
        SessionJournal::Contents held = SessionJournal::read(journalPath());
        std::vector<QByteArray> kept;
        for (const SessionEvent& e : held.events) {
            if (e.kind != SessionEvent::Kind::Recorded)
                kept.push_back(e.encode());
        }
        SessionJournal rewrite(journalPath());
        rewrite.reset(kept);
        if (!resultStored) {
            ASSERT_TRUE(QFile::remove(resultsPath()));
        }

        s = station("PC1");
        s->reconnect(9);
        ASSERT_EQ(resultOf(s->resume()), 0) << "restored";
        EXPECT_EQ(status(*s).state,
                  resultStored ? remote::kSessionTested : remote::kSessionTesting);
        if (!resultStored) {
            EXPECT_EQ(counter(*s), (Args{integer(2), integer(3)})) << "at the last question";
            s->answer({1, 12, 2, 11});
        }
        const std::vector<ResultRecord> recorded = results();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].answers.size(), 3u);
        s.reset();
    }
}

TEST_F(ResumeTest, ARestoredSessionGivesWayToAnOldClientsRegistration) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    s->answer({3});
    s.reset();
    restart();
    // A Test program that does not know QXSessionResume registers anew.
    auto again = station("PC1");
    // Registering anew ends the restored session, recording its one answer, and takes over its
    // row.
    EXPECT_EQ(again->authorize(), 0);
    EXPECT_EQ(service().rows().size(), 1u);
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u) << "the interrupted test is recorded as far as answered";
    EXPECT_EQ(recorded[0].answers.size(), 1u);
}

TEST_F(ResumeTest, EndedSessionsStayEndedAcrossARestart) {
    // A running test ended by a disconnection is journalled as its end, the session's
    // end, and then the mark that its result is stored: nothing of it comes back.
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    s->answer({3});
    s->call(DispatchId::Disconnection, {});
    auto t = station("PC2");
    ASSERT_EQ(t->authorize(), 0);
    t->start();
    t->answer({3});
    t->answer({1});
    t->answer({1, 12, 2, 11});
    t->call(DispatchId::TestRestart, {flag(false)});  // back at the form: not kept
    s.reset();
    t.reset();
    restart();
    restart();  // and the journal as the first restart left it
    EXPECT_TRUE(service().rows().empty());
    EXPECT_FALSE(errorsText().contains(QStringLiteral("cannot be restored")))
        << errorsText().toStdString();
    // One result from PC1's disconnection and one from PC2's finished test, none of them twice.
    EXPECT_EQ(results().size(), 2u);
}

TEST_F(ResumeTest, ADamagedJournalLosesOnlyItsTail) {
    auto s = station("PC1");
    ASSERT_EQ(s->authorize(), 0);
    s->start();
    s->answer({3});
    s.reset();
    service_.reset();
    {
        QFile f(journalPath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\x40\x00\x00\x00garbage", 11);  // an entry cut short
    }
    s = station("PC1");
    s->reconnect(2);
    ASSERT_EQ(resultOf(s->resume()), 0);
    // The answer journalled before the damaged tail is kept; the counter matches one answer given.
    EXPECT_EQ(counter(*s), (Args{integer(1), integer(3)}));
    EXPECT_TRUE(errorsText().contains(QStringLiteral("ends in an incomplete entry")));

    // A file that is no session journal at all stops the start, and stays as it was.
    s.reset();
    service_.reset();
    {
        QFile f(journalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a journal");
    }
    EXPECT_THROW(service(), Error);
    // The failed start leaves the file untouched rather than emptying it.
    EXPECT_EQ(readWholeFile(journalPath()), QByteArray("not a journal"));
}

}  // namespace
}  // namespace qx::monitor::testing
