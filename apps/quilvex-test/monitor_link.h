#pragma once
// MonitorLink: a networked Test program's conversation with the Monitor. It holds the
// connection, the workstation's identity and its session words, and makes every call
// the way network use requires: a call on a closed connection is skipped; bAuthorized
// false closes the connection and says WorkstationNotAdmitted; a call that fails says why
// (connectionFailureText). After any of these the session cannot go on: ended() turns true, and the
// program is expected to end (the link makes no further calls but QXDisconnection).
//
// The calls run on a thread of their own (remote::AsyncClient): an Operation is made
// there, never on the window's thread, so a Monitor that is slow or silent never
// freezes the window. submit() queues an operation and reports on the window's thread;
// call() waits for it in a local event loop that paints and runs timers but takes no
// input, for the steps of the registration window, which have nothing to show meanwhile.
//
// While a test runs (setMendsConnection), a broken connection does not end the session:
// the link tells reconnectingChanged(true), connects again with growing pauses, resumes
// the session (QXSessionResume: new session words, and where the session stands), then
// reports the interrupted operation as Resumed (it may or may not have reached the
// Monitor; resumeState() helps the caller find out) and goes on with the queued ones. A
// Monitor that predates resuming still knows the old session words (sessions outlive
// connections), so with it the same words serve again.

#include "remote/async_client.h"
#include "remote/identity.h"
#include "remote/quilvex_client.h"
#include "widgets/dialogs/text_source.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace qx::test {

// How a workstation names itself: the system's computer name ("<" IP ">" when it has
// none), the first up non-loopback IPv4 address, and the user name ("<Unknown>" when
// it cannot be read, at most 255 characters).
struct ClientIdentity {
    QString computerName;
    QString ipAddress;
    QString userName;
};
ClientIdentity clientIdentity(const remote::MachineIdentity& machine);
// "PC17 (192.168.1.10) - ivanov", as the registration window shows it.
QString identityLine(const ClientIdentity& who);

// How long the link waits, and between which reconnection attempts.
struct LinkTimings {
    // A reply slower than this counts as a broken connection. Long enough for a question
    // with a large picture on a slow classroom network.
    std::chrono::milliseconds replyTimeout{15000};
    std::chrono::milliseconds reconnectTimeout{5000};
    // The pauses before the reconnection attempts; the last one repeats.
    std::vector<std::chrono::milliseconds> backoff{
        std::chrono::milliseconds(500), std::chrono::seconds(1), std::chrono::seconds(2),
        std::chrono::seconds(4), std::chrono::seconds(8)};
};

class MonitorLink {
public:
    // `say` shows a message to the testee (the program's message box).
    MonitorLink(TextSource text, std::function<void(const QString& text)> say,
                LinkTimings timings = {});
    ~MonitorLink();
    MonitorLink(const MonitorLink&) = delete;
    MonitorLink& operator=(const MonitorLink&) = delete;

    // Connects and creates the service object. Throws remote::ClientError (nothing is
    // said: the caller offers to correct the server).
    void connectTo(const QString& host, uint16_t port, std::chrono::milliseconds timeout);
    bool connected() const { return connected_; }

    // QXAuthorization. True with the session open; otherwise says why (AlreadyConnected
    // for a workstation and user already connected, WorkstationNotAdmitted when refused, Declined
    // when the session could not be created) and the link has ended.
    bool authorize(const ClientIdentity& who);
    // QXSessionResume: carries on this workstation's session, if the Monitor has one (an
    // earlier run of the program ended without saying goodbye).
    enum class Resume {
        Resumed,  // the session words are taken; resumeState() says where it stands
        Nothing,  // no session to resume, or a Monitor that predates resuming:
                  // authorize() is the way in
        Refused,  // said; the link has ended
    };
    Resume resume(const ClientIdentity& who);
    // Where the session stood at the last resume (by resume() or a mended connection);
    // nullopt when the Monitor does not tell (it predates resuming).
    const std::optional<remote::QuilvexClient::ResumeState>& resumeState() const {
        return resumeState_;
    }
    const remote::Words& session() const { return session_; }

    // An operation that answers bAuthorized; it is made on the client's thread with the
    // session words and returns bAuthorized. It may touch only what it was given (its
    // own copies, or data the caller keeps alive and leaves alone until it is reported).
    using Operation = std::function<bool(remote::QuilvexClient& qx, const remote::Words& session)>;

    // What became of a submitted operation.
    enum class Outcome {
        Done,     // made and admitted
        Failed,   // the Monitor answered with an error (said); the link goes on
        Ended,    // the session cannot go on (said); ended() is true
        Resumed,  // the connection broke and was mended: the operation may or may not have
                  // reached the Monitor
    };
    // Queues `op` behind the operations before it; `done` runs on this thread.
    void submit(Operation op, std::function<void(Outcome)> done);

    // One call, waited for. True when it was made and admitted. A failure of the call is
    // said; it ends the link unless `errorEnds` is false and the connection is still open
    // (QXStartTest: the testee stays on the registration window).
    bool call(const Operation& op, bool errorEnds = true);
    // The Monitor declined a request (bSuccessful false): says Declined; the link has ended.
    void declined();
    bool ended() const { return ended_; }

    // While on, a broken connection is mended instead of ending the link (a test runs).
    void setMendsConnection(bool on) { mends_ = on; }
    bool reconnecting() const { return reconnecting_; }
    // Told when reconnecting starts (true) and ends (false).
    void setReconnectingChanged(std::function<void(bool reconnecting)> changed) {
        reconnectingChanged_ = std::move(changed);
    }
    // Operations submitted whose `done` has not run yet.
    int pending() const { return int(queue_.size()) + (interrupted_ ? 1 : 0); }

    // QXDisconnection when the connection is open, then closes it. Safe to call twice.
    void disconnect();
    // Drops the connection without a word, as a program that is killed does, and forgets
    // what was queued (nothing is reported). The link has ended; the Monitor keeps the
    // session, which a later run can take over (adopt).
    void abandon();

private:
    struct Entry {
        Operation op;
        std::function<void(Outcome)> done;
        bool errorEnds = true;
    };
    // Runs `job` on the client's thread and waits for it here; its failure, if any.
    std::optional<remote::ClientError> wait(remote::AsyncClient::Job job);
    void pump();
    void finished(std::optional<remote::ClientError> failure, bool admitted);
    void startReconnecting();
    void attempt(size_t number);
    void probe(size_t number);
    // A Monitor that predates resuming: whether it still knows the session words.
    void probeOldWords(size_t number);
    void restored(bool known);
    // Ends the link: says `text` (when not empty) and reports Ended to everything queued.
    void endWith(const QString& text);

    TextSource text_;
    std::function<void(const QString&)> say_;
    LinkTimings timings_;
    std::unique_ptr<QObject> context_;  // the timers' receiver
    std::unique_ptr<remote::AsyncClient> client_;
    QString host_;
    uint16_t port_ = 0;
    ClientIdentity who_;
    std::optional<remote::QuilvexClient::ResumeState> resumeState_;
    remote::Words session_{};
    bool connected_ = false;
    bool authorized_ = false;
    bool ended_ = false;
    bool mends_ = false;
    bool reconnecting_ = false;
    bool inFlight_ = false;
    uint64_t generation_ = 0;             // counts abandon(): a report of an older job is dropped
    std::deque<Entry> queue_;             // the first is in flight when inFlight_
    std::unique_ptr<Entry> interrupted_;  // broken by the connection, reported once mended
    std::function<void(bool)> reconnectingChanged_;
};

}  // namespace qx::test
