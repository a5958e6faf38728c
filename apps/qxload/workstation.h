#pragma once
// One simulated workstation: a Test program that authorizes, reads the test and the
// registration fields, takes K complete tests answering every question with random
// valid slots, and disconnects. It moves one call per step(), so that a thread can run
// many workstations side by side and every session stays open for the whole run.

#include "remote/client.h"
#include "remote/quilvex_client.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace qx::load {

struct WorkstationSettings {
    QString host;
    uint16_t port = 0;
    int tests = 1;                // complete tests per workstation
    bool questionsCheck = false;  // check every question's served data as well
    std::chrono::milliseconds timeout{30000};
    QString prefix = QStringLiteral("load");  // computer names are prefix-0001 ...
    QString runId;                            // marks this run's results
    uint32_t seed = 1;
    // A learner's thinking before each answer is sent: a random wait of 0.5 to 1.5 times
    // this (0: none). The wait blocks the thread, so it belongs to burst runs, where
    // every workstation has a thread of its own.
    std::chrono::milliseconds think{0};
    // Drop the connection after every N calls and resume the session on a new one
    // (QXSessionResume); 0 never.
    int reconnectEvery = 0;
    // A broken connection is reconnected, with backoff, for up to this long and the
    // session resumed; 0: it fails the workstation.
    std::chrono::seconds resumeWait{0};
};

// A test that ended, with the figures QXInfTestResult reported for it.
struct FinishedTest {
    QString token;  // what the workstation entered in its first shown field
    int test = 0;   // 1-based, per workstation
    int32_t pointsEarned = 0, pointsTotal = 0, answersCorrect = 0, answersTotal = 0, mark = 0;
    QString subject;
};

// The sizes of one round trip, replayed against the echo server, with the thinking that
// went before it and whether it was one of the calls that start a test.
struct ExchangeSize {
    uint32_t request = 0;
    uint32_t reply = 0;
    uint32_t thinkMs = 0;
    bool startCall = false;
};

class Workstation {
public:
    Workstation(const WorkstationSettings& settings, int index);

    // Makes the next call (or connects); false once the workstation is done, because it
    // finished or failed.
    bool step();

    const QString& computerName() const { return computer_; }
    bool failed() const { return !failure_.isEmpty(); }
    const QString& failure() const { return failure_; }
    const std::vector<FinishedTest>& finished() const { return finished_; }
    const std::vector<int64_t>& latencies() const { return latencies_; }  // ns, every call
    const std::vector<int64_t>& finishLatencies() const {
        return finishLatencies_;
    }  // the last answer of each test
    const std::vector<ExchangeSize>& exchanges() const { return exchanges_; }
    // The calls from authorization to the start of the first test (ns).
    const std::vector<int64_t>& startLatencies() const { return startLatencies_; }
    // Connected and ready to authorize: where a burst lines the workstations up.
    bool atStartLine() const { return phase_ == Phase::Authorize; }
    // Connections dropped on purpose or broken, and sessions resumed after them.
    int resumes() const { return resumes_; }
    // The input field (0-based, field number - 1) that carried the tokens; -1 when the
    // Monitor shows no field.
    int tokenField() const { return tokenField_; }

    // "prefix/0001/test/run": unique per test and run.
    static QString tokenFor(const QString& computer, int test, const QString& runId);

private:
    enum class Phase {
        Connect,
        CreateObject,
        Authorize,
        InfTest,
        InputFields,
        Start,
        Type,
        Time,
        Counter,
        Subtest,
        Field,
        FieldBeyond,
        AnswerAdd,
        Next,
        Result,
        Restart,
        Disconnect,
        Done,
    };

    void advance();
    // Connects, creates the object and resumes the session, then goes on where the
    // session stands. `broken` is the reason when the connection broke, empty when it
    // was dropped on purpose.
    void reconnect(const QString& broken);
    void resumeAt(int32_t state, int32_t answered);
    void require(bool condition, const QString& what) const;
    void authorized(bool yes, const char* operation) const;
    int draw(int low, int high);  // uniform in low..high
    void chooseAnswers();

    WorkstationSettings settings_;
    QString computer_, user_, ip_;
    std::mt19937 rng_;
    remote::Client client_;
    remote::QuilvexClient qx_{client_};
    remote::Words session_{};
    Phase phase_ = Phase::Connect;
    QString failure_;

    // The test and the form.
    QString subject_;
    int subtests_ = 0;
    bool questionTiming_ = false;
    std::array<bool, 8> shown_{};
    int fieldNo_ = 1;
    int tokenField_ = -1;

    // The running test.
    int testNo_ = 1;
    int answered_ = 0;
    int questionCount_ = -1;
    double testTimeLeft_ = -1;
    int32_t type_ = 0, count1_ = 0, count2_ = 0;
    double questionTime_ = 0;
    std::vector<int32_t> slots_;
    size_t slotIndex_ = 0;
    std::vector<int32_t> answers_;
    size_t answerIndex_ = 0;

    std::vector<FinishedTest> finished_;
    std::vector<int64_t> latencies_;
    std::vector<int64_t> finishLatencies_;
    std::vector<ExchangeSize> exchanges_;
    std::vector<int64_t> startLatencies_;
    uint32_t thoughtMs_ = 0;  // the wait before the call being made

    // Resuming.
    int callsSinceConnect_ = 0;
    int resumes_ = 0;
    bool reconnecting_ = false;
    QString broken_;  // why the connection broke, while reconnecting
    std::chrono::steady_clock::time_point reconnectUntil_;
    std::chrono::milliseconds backoff_{0};
};

}  // namespace qx::load
