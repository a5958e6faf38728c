#pragma once
// TQuilvexServer's shared half: the state every connection's service object works on
// (the session registry, the loaded test, the operator lists, the log, the results) and
// the sixteen operations on it. Each operation runs as one indivisible step: one lock
// is held for the whole of it, so no two operations interleave their work. A result is
// acknowledged only once it is durable: the operation that records it waits for the
// journal's fsync after the lock is released, so other calls go on meanwhile.
//
// Errors inside an operation throw Error with the message the client gets (NoClientObject,
// NoSubtests, "List item already exists - %s", a recording failure, a log that cannot be
// written); outputs written before the error stay written.

#include "apps/quilvex-monitor/service/operator_lists.h"
#include "apps/quilvex-monitor/service/results_recorder.h"
#include "apps/quilvex-monitor/service/service_data.h"
#include "apps/quilvex-monitor/service/service_log.h"
#include "apps/quilvex-monitor/service/service_texts.h"
#include "apps/quilvex-monitor/service/session_journal.h"
#include "apps/quilvex-monitor/service/session_registry.h"
#include "core/base/thread_annotations.h"
#include "core/session/session_engine.h"
#include "remote/operations.h"
#include "remote/wire.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qx::monitor {

// What a window (a later part) learns of the service. Called on service threads, some
// under the operation lock: an implementation returns at once (it queues the change
// for its own thread) and never calls back into the service. The headless mode has
// none.
class ServiceObserver {
public:
    virtual ~ServiceObserver() = default;
    virtual void sessionAdded(const SessionRow& /*row*/) {}
    virtual void sessionChanged(const SessionRow& /*row*/) {}
    // The session numbered `number` is gone; the sessions after it moved up by one and
    // `remaining` are left (the rows are rebuilt).
    virtual void sessionRemoved(int /*number*/, int /*remaining*/) {}
    virtual void logLine(const QString& /*line*/) {}
    virtual void instanceCountChanged(int /*count*/) {}
    // An entry was added to or taken from the disconnection queue or the blocked list
    // (OperatorLists::entries() gives the list as it is now).
    virtual void operatorListChanged(OperatorLists::Which /*list*/) {}
};

// What one client may make the service hold. Names longer than the results file can
// store are refused; the session counts bound the memory a flood of registrations can
// take; a session that makes no call for `idleLimit` is ended as a disconnection would
// end it (a running test is finished and recorded).
struct ServiceLimits {
    int maxSessions = 2000;
    // Per connection address; connections from this machine itself (loopback) count
    // only towards maxSessions.
    int maxSessionsPerAddress = 64;
    std::chrono::minutes idleLimit{120};  // 0: sessions never expire
    // The longest disconnection of a running test that is not taken from its time; only
    // the part beyond it is (ResumeGraceMinutes).
    std::chrono::minutes resumeGrace{10};
};
// The longest computer and user name a client may register with, and the longest
// address text it may report.
inline constexpr int kMaxClientNameLength = 256;
inline constexpr int kMaxReportedAddressLength = 64;

// Where a call came from: the connection's own peer address (empty when the call did
// not come over a connection, as in tests). Decisions by address use it, never the
// address the client reports.
struct CallOrigin {
    QString peerAddress;
    uint64_t connection = 0;  // the listener's connection id; 0 when not over a connection
};

struct ServiceOptions {
    QString logFolder;          // empty: the program's folder
    ServiceLog::Sink lineSink;  // every log line also goes here (the journal)
    TextSource texts;           // empty: the built-in English texts
    ResultsRecorder::Options recording;
    SessionRegistry::KeySource sessionKeys;  // empty: the secure generator
    RandomSource* random = nullptr;  // question and answer shuffles; empty: the clock-seeded one
    ServiceLimits limits;
    LogLimits logLimits;
};

// Who a session is for the operator lists: the connection's address when known.
ClientIdentity identityOf(const TQXTestClient& client);
// An address for the log: the connection's, with the reported one beside it when they
// differ.
QString addressText(const QString& reported, const QString& peer);

class QuilvexService {
public:
    // Opens the results journal and merges what it holds (Error when it cannot).
    QuilvexService(ServiceData data, ServiceOptions options = {});
    // stop(), with a failure written to errors.log.
    ~QuilvexService();
    QuilvexService(const QuilvexService&) = delete;
    QuilvexService& operator=(const QuilvexService&) = delete;

    // Loads the blocked list and logs "Server started".
    void start();
    // Merges every result into the results file and logs "Server stopped". Throws when
    // results could not be merged (they stay in the journal for the next start).
    void stop();

    // Runs one operation. `arguments` must already fit the operation's signature
    // in remote/operations.h (count and types: ServiceConnection checks them). Outputs are written
    // into `arguments` and the return value into `result`, also when an Error is thrown.
    void perform(remote::DispatchId operation, std::vector<remote::Value>& arguments,
                 remote::Value& result) QX_EXCLUDES(mutex_) {
        perform(operation, arguments, result, CallOrigin{});
    }
    // The same for a call that came from `origin`.
    void perform(remote::DispatchId operation, std::vector<remote::Value>& arguments,
                 remote::Value& result, const CallOrigin& origin) QX_EXCLUDES(mutex_);

    // Ends every session that has made no call for the idle limit, as a disconnection
    // would (a running test is finished and its result recorded), and returns how many
    // ended. The Monitor calls it every little while; `now` is for tests.
    int expireIdleSessions(std::chrono::steady_clock::time_point now =
                               std::chrono::steady_clock::now()) QX_EXCLUDES(mutex_);

    // A connection ended (ServiceConnection tells, on its destruction): the running tests
    // whose latest call came on it stop their clocks.
    void connectionClosed(uint64_t connection) QX_EXCLUDES(mutex_);
    // How the service ends a connection (a resumed session's old one; `reason` empty, so
    // not written to errors.log): called under the operation lock, it must return at once. Set it
    // before serving and clear it before the connections go away; empty, no connection is ended.
    using ConnectionCloser = std::function<void(uint64_t connection, const QString& reason)>;
    void setConnectionCloser(ConnectionCloser closer) QX_EXCLUDES(mutex_);

    // The operator's controls, by row number (1-based). Each change is logged with the
    // time and listed in the session's incidents. Pause or resume: `numbers` empty means
    // every session; returns how many changed. Extra time: for a running test with a time
    // limit (with question timing, its current question); false otherwise.
    int setPaused(const std::vector<int>& numbers, bool paused) QX_EXCLUDES(mutex_);
    bool giveExtraTime(int number, std::chrono::seconds extra) QX_EXCLUDES(mutex_);
    // Restored from the session journal at the start (already in rows()).
    int restoredAtStart() const { return restored_; }

    // The living service objects (one per connection that created it).
    void instanceCreated();
    void instanceDestroyed();
    int instanceCount() const { return instances_.load(); }

    // Not thread-safe: set it before serving.
    void setObserver(ServiceObserver* observer) { observer_ = observer; }

    std::vector<SessionRow> rows() const QX_EXCLUDES(mutex_);
    OperatorLists& lists() { return lists_; }
    ServiceLog& log() { return log_; }
    const ServiceData& data() const { return data_; }
    ResultsRecorder& recorder() { return *recorder_; }
    const TextSource& texts() const { return texts_; }

private:
    class Call;  // one operation's arguments, result and recorded results

    // The operations and their helpers run under the operation lock.
    void authorization(Call& call) QX_REQUIRES(mutex_);
    void infTest(Call& call) QX_REQUIRES(mutex_);
    void infInputFields(Call& call) QX_REQUIRES(mutex_);
    void startTest(Call& call) QX_REQUIRES(mutex_);
    // Throws (and logs) when a shown field holds characters the code page cannot store.
    void refuseUnstorableNames(const TQXTestClient& client, const QStringList& values,
                               const bool* shown) QX_REQUIRES(mutex_);
    void infQuestionField(Call& call) QX_REQUIRES(mutex_);
    void infQuestionCounter(Call& call) QX_REQUIRES(mutex_);
    void infQuestionSubtest(Call& call) QX_REQUIRES(mutex_);
    void infQuestionTime(Call& call) QX_REQUIRES(mutex_);
    void infQuestionType(Call& call) QX_REQUIRES(mutex_);
    void infQuestionAnswerAdd(Call& call) QX_REQUIRES(mutex_);
    void questionNext(Call& call) QX_REQUIRES(mutex_);
    void questionBypass(Call& call) QX_REQUIRES(mutex_);
    void testFinish(Call& call) QX_REQUIRES(mutex_);
    void infTestResult(Call& call) QX_REQUIRES(mutex_);
    void testRestart(Call& call) QX_REQUIRES(mutex_);
    void disconnection(Call& call) QX_REQUIRES(mutex_);
    void sessionResume(Call& call) QX_REQUIRES(mutex_);
    void sessionStatus(Call& call) QX_REQUIRES(mutex_);
    void questionAnswersClear(Call& call) QX_REQUIRES(mutex_);

    // Resuming, the clock and the session journal (service_resume.cpp).
    // A call of the session came from `origin`: binds the session to the call's
    // connection and starts its clock again, charging a disconnection beyond the grace.
    void touch(TQXTestClient& client, const CallOrigin& origin) QX_REQUIRES(mutex_);
    // The clock at a new test or question.
    void setClockForQuestion(TQXTestClient& client) QX_REQUIRES(mutex_);
    double timeLimitOf(const TQXTestClient& client) const;
    SessionEvent eventOf(const TQXTestClient& client, SessionEvent::Kind kind) const;
    // Appends the event to the journal and the session's entries; a failure goes to
    // errors.log and the journal is rewritten whole at the next change.
    void journal(TQXTestClient& client, const SessionEvent& event, Call* call) QX_REQUIRES(mutex_);
    void journalEnd(TQXTestClient& client, Call* call) QX_REQUIRES(mutex_);
    void rewriteJournal() QX_REQUIRES(mutex_);
    void restoreSessions() QX_REQUIRES(mutex_);
    // After the lock: the call's journal entries durable, then its results recorded.
    void settle(Call& call, std::exception_ptr& failure) QX_EXCLUDES(mutex_);
    void incident(TQXTestClient& client, const QString& text) QX_REQUIRES(mutex_);
    QString testStamp() const;

    // The common prologue: the session of the call's words when it is still admitted;
    // a session no longer admitted is disconnected first. Null means bAuthorized false.
    TQXTestClient* admittedSession(Call& call) QX_REQUIRES(mutex_);
    // `byAnswer`: the test ended with the last answer (QXQuestionNext).
    void finishTest(TQXTestClient& client, Call& call, bool byAnswer = false) QX_REQUIRES(mutex_);
    void disconnect(TQXTestClient& client, Call& call) QX_REQUIRES(mutex_);
    void logClient(TextId textId, const QString& computer, const QString& ip, const QString& user,
                   const QString& peer = {});
    // The identity the first seven arguments of QXAuthorization and QXSessionResume name:
    // computer, user and reported address (bounded before anything is converted, then in
    // the configured code page) and the client words. Empty, the call refused with `what`
    // in errors.log, when a name or the address is longer than the results file holds.
    struct NamedIdentity {
        QString computer, user, ip;
        Digest given;
    };
    std::optional<NamedIdentity> identityNamedBy(Call& call, const QString& what);
    // A refusal that is no one's decision but the bounds': errors.log says why.
    void refuseAuthorization(Call& call, const QString& why, const QString& computer,
                             const QString& ip, const QString& user, const QString& peer);
    int sessionsFrom(const QString& peer) const QX_REQUIRES(mutex_);
    void changed(const TQXTestClient& client) QX_REQUIRES(mutex_);

    ServiceData data_;
    TextSource texts_;
    const ServiceLimits limits_;
    ServiceLog log_;
    ServiceLog::Sink lineSink_;
    OperatorLists lists_;
    std::unique_ptr<RandomSource> ownRandom_;
    RandomSource* random_ QX_PT_GUARDED_BY(mutex_);  // not thread-safe: shuffles take turns
    std::unique_ptr<ResultsRecorder> recorder_;

    mutable Mutex mutex_;  // the one-operation-at-a-time lock
    SessionRegistry registry_ QX_GUARDED_BY(mutex_);
    std::unique_ptr<SessionJournal> sessions_;
    bool journalOwed_ QX_GUARDED_BY(mutex_) = false;  // an append failed: rewrite first
    int journalLive_ QX_GUARDED_BY(mutex_) = 0;       // sessions with entries
    qint64 journalLiveBytes_ QX_GUARDED_BY(mutex_) = 0;
    ConnectionCloser closer_ QX_GUARDED_BY(mutex_);
    int restored_ = 0;
    std::atomic<int> instances_{0};
    ServiceObserver* observer_ = nullptr;
    bool stopped_ = false;
};

}  // namespace qx::monitor
