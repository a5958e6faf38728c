#pragma once
// The sessions of remote Test programs: TQXTestClient (one session: who, its state, its
// test in the session engine) and the registry that finds a session by its four words
// and numbers the sessions 1, 2, ... in the order they connected, without gaps.
//
// Session words. A session's key text is 32 hexadecimal digits of 128 bits drawn from
// the system's cryptographically secure generator; its words are the MD5 digest of that
// text. (A key made from the clock and the session count, as older Monitors made it,
// let one workstation work out another's words and answer in its name.) The words stay
// four 32-bit words and are unique in the registry: a drawn key whose digest is taken is
// drawn again.
//
// Not thread-safe: the service uses the registry under its one-operation lock.

#include "apps/quilvex-monitor/service/hashed_list.h"
#include "core/session/session_engine.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qx::monitor {

enum class SessionState : uint8_t { Started = 0, Testing = 1, Tested = 2 };

inline constexpr int kTesteeFieldCount = 8;
inline constexpr int kMaxPendingAnswers = 20;

// The shared random source as one session sees it: every draw is kept (so that the
// session journal can replay the session's shuffles after a restart), and draws queued
// by a replay are handed out before fresh ones. Used under the service's lock.
class SessionRandom final : public RandomSource {
public:
    explicit SessionRandom(RandomSource& shared) : shared_(shared) {}
    int below(int n) override;
    // The draws since the last call.
    std::vector<int> take() { return std::exchange(drawn_, {}); }
    void replay(const std::vector<int>& draws) { queued_.assign(draws.begin(), draws.end()); }
    // Whether a replay used exactly the draws it was given.
    bool replayExact() const { return queued_.empty() && !misfit_; }

private:
    RandomSource& shared_;
    std::vector<int> drawn_;
    std::deque<int> queued_;
    bool misfit_ = false;
};

// Something the operator (or the session itself) did that the details dialog lists.
struct SessionIncident {
    QDateTime time;
    QString text;  // as logged, without the time
};

// One session.
struct TQXTestClient {
    TQXTestClient(const TestDatabase& test, RandomSource& random);

    int number = 0;  // row in the connected list, from 1
    QString computerName;
    QString ipAddress;    // as the client reported it
    QString peerAddress;  // its connection's, when known: what decisions by address use
    QString userName;
    SessionState state = SessionState::Started;
    QDateTime connectionTime;
    std::chrono::steady_clock::time_point lastCall;  // for the idle limit
    QString keyText;
    Digest words;

    // Last name, first name, middle name, address, education establishment, teacher,
    // user field 1, user field 2; a field that was not shown stays empty.
    std::array<QString, kTesteeFieldCount> testee;
    QString testSubject;
    int selectedSubtest = 0;          // 1-based, as the client chose
    std::vector<int> pendingAnswers;  // display slots sent for the shown question
    double timeLeft = 0;              // the client's remaining time at its last answer
    int rightAnswers = 0;             // so far in the running test
    double pointsEarned = 0;          // so far, fractions kept

    // The Monitor's clock of the running test (see docs/protocol.md): clockLeft days were
    // left at clockMark; it runs while connected and not paused.
    double clockLeft = 0;
    std::chrono::steady_clock::time_point clockMark;
    bool clockLimited = false;  // the test (or question) has a time limit
    double extraTime = 0;       // given by the operator for this test (or question)
    bool paused = false;
    // The connection of the latest call (0: none, or a call not over a connection) and
    // whether it is still open; when not, since when.
    uint64_t connection = 0;
    bool connected = true;
    std::chrono::steady_clock::time_point disconnectedSince;
    int resumes = 0;        // how often the session was resumed
    bool restored = false;  // restored from the session journal at the Monitor's start
    std::vector<SessionIncident> incidents;

    // The session journal: the session's key there (empty while it has no entry) and
    // its entries so far, to rewrite the journal whole when an append failed.
    QByteArray journalKey;
    std::vector<QByteArray> journalEntries;

    SessionRandom random;  // before the engine, which draws from it
    TestSession engine;    // the questions, their order and the score

    bool clockRuns() const {
        return state == SessionState::Testing && connected && !paused && clockLimited;
    }
    // The clock's days left at `now` (0 without a limit, never below 0).
    double timeLeftAt(std::chrono::steady_clock::time_point now) const;
    // Brings clockLeft up to `now`.
    void settleClock(std::chrono::steady_clock::time_point now);
};

// What the Monitor's window shows of a session: a copy, safe to hand to another thread.
struct SessionRow {
    int number = 0;
    // ipAddress is the connection's address when known, else the reported one;
    // reportedIpAddress is what the client said, when that differs (else empty).
    QString computerName, ipAddress, userName, reportedIpAddress;
    SessionState state = SessionState::Started;
    QDateTime connectionTime;
    std::array<QString, kTesteeFieldCount> testee;
    int answered = 0;
    int rightAnswers = 0;
    int questions = 0;
    double pointsEarned = 0;
    int maxPoints = 0;
    int mark = 0;  // 0 until the test is over
    bool paused = false;
    int resumes = 0;       // "Resumed" shows when above 0
    double timeLeft = 0;   // the Monitor's clock, days (running tests with a limit)
    double extraTime = 0;  // days given
    std::vector<SessionIncident> incidents;
};
SessionRow rowOf(const TQXTestClient& client);

// An item of the session registry: a THashedList item that refers to one session.
class THashedQXClientsItem final : public THashedListItem {
public:
    using THashedListItem::THashedListItem;
    QString className() const override { return QStringLiteral("THashedQXClientsItem"); }
    // Copies the reference to the session.
    void assign(const THashedListItem& source) override;

    std::shared_ptr<TQXTestClient> client;
};

// THashedList of THashedQXClientsItem.
class THashedQXClients final : public THashedList {
public:
    THashedQXClients();
};

class SessionRegistry {
public:
    using KeySource = std::function<QString()>;
    // `keys` makes key texts; the default draws them from the secure generator.
    explicit SessionRegistry(KeySource keys = {});

    // Registers a new session as number count() + 1. A key whose digest is taken is
    // drawn again a few times; if it stays taken, throws the registry's "List item
    // already exists - %s".
    TQXTestClient& create(std::unique_ptr<TQXTestClient> client);
    TQXTestClient* find(const Digest& words) const;
    // Drops a session: every later session moves up by one number.
    void remove(TQXTestClient& client);

    int count() const { return int(rows_.size()); }
    // By number, from 1; null out of range.
    TQXTestClient* byNumber(int number) const;
    // The first session (by number) of this computer and user name, exact comparison.
    TQXTestClient* findByNames(const QString& computerName, const QString& userName) const;
    const THashedQXClients& index() const { return index_; }

    // 128 bits from the secure generator as 32 hexadecimal digits.
    static QString drawKeyText();

private:
    KeySource keys_;
    THashedQXClients index_;
    std::vector<TQXTestClient*> rows_;  // by number; owned through the index's items
};

}  // namespace qx::monitor
