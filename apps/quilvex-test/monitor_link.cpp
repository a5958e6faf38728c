/*
 * Connection of the test program to a Monitor server over an AsyncClient. connectTo, authorize,
 * resume, call and disconnect block by spinning the event loop without user input until the client
 * reports. submit and call queue operations that pump sends one at a time and finished completes.
 * The flags connected_, authorized_ and ended_ decide whether queued work runs; once the link
 * cannot ask, entries are answered Ended in order. With mends_ set, a transport failure keeps the
 * broken entry and reconnects through attempt, probe and probeOldWords, after which restored tells
 * that entry Resumed or Ended. abandon bumps generation_ so that late replies are dropped.
 */
#include "apps/quilvex-test/monitor_link.h"

#include "apps/quilvex-test/server_address.h"

#include "strings/ids/text_ids.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace qx::test {

namespace {

// Longer user names are cut to this many characters before they are sent.
constexpr qsizetype kMaxUserName = 255;

using remote::AsyncClient;
using remote::Client;
using remote::ClientError;
using remote::QuilvexClient;
using remote::Words;

// A Status reason means the Monitor answered with an error status; any other reason counts as the
// link itself failing, and only those failures clear connected_ in the code below.
bool transportFailure(const ClientError& e) {
    return e.reason() != ClientError::Reason::Status;
}

}  // namespace

// Blank fields are filled so the Monitor always receives all three: a missing computer name
// becomes the IP address in angle brackets, and a missing user name becomes "<Unknown>".
ClientIdentity clientIdentity(const remote::MachineIdentity& machine) {
    ClientIdentity who;
    who.ipAddress = machine.ipAddress;
    who.computerName = machine.computerName.isEmpty()
                           ? QStringLiteral("<") + machine.ipAddress + QStringLiteral(">")
                           : machine.computerName;
    who.userName = machine.userName.isEmpty() ? QStringLiteral("<Unknown>")
                                              : machine.userName.left(kMaxUserName);
    return who;
}

// The identity as one line, in the form "computer (ip) - user".
QString identityLine(const ClientIdentity& who) {
    return who.computerName + QStringLiteral(" (") + who.ipAddress + QStringLiteral(") - ") +
           who.userName;
}

// context_ is the receiver of the reconnect timers, so destroying the link also drops any pending
// retry.
MonitorLink::MonitorLink(TextSource text, std::function<void(const QString&)> say,
                         LinkTimings timings)
    : text_(std::move(text)),
      say_(std::move(say)),
      timings_(std::move(timings)),
      context_(std::make_unique<QObject>()),
      client_(std::make_unique<AsyncClient>(timings_.replyTimeout)) {}

MonitorLink::~MonitorLink() = default;

std::optional<ClientError> MonitorLink::wait(AsyncClient::Job job) {
    // Nothing the testee does is taken meanwhile; painting and timers go on. The state
    // lives on the heap: the client's report may come after a stop of the event loop.
    auto state = std::make_shared<std::pair<bool, std::optional<ClientError>>>();
    client_->submit(std::move(job), [state](std::optional<ClientError> failure) {
        state->second = std::move(failure);
        state->first = true;
    });
    while (!state->first)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    return state->second;
}

// host_ and port_ are kept so reconnecting can use them. A failure closes the client and is thrown
// as the ClientError; connected_ is set only on success.
void MonitorLink::connectTo(const QString& host, uint16_t port, std::chrono::milliseconds timeout) {
    host_ = host;
    port_ = port;
    auto state = std::make_shared<std::pair<bool, std::optional<ClientError>>>();
    client_->connectTo(host, port, timeout, [state](std::optional<ClientError> failure) {
        state->second = std::move(failure);
        state->first = true;
    });
    while (!state->first)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    if (state->second) {
        client_->close();
        throw *state->second;
    }
    connected_ = true;
}

// Returns false without contacting the Monitor when the link has ended or is not connected. A
// request failure ends the link, but only a transport failure marks it disconnected.
bool MonitorLink::authorize(const ClientIdentity& who) {
    if (ended_ || !connected_)
        return false;
    const Words words = remote::clientWords(who.computerName, who.ipAddress, who.userName);
    auto session = std::make_shared<Words>();
    auto result = std::make_shared<int32_t>(remote::kAuthorizationFailed);
    const std::optional<ClientError> failure = wait([who, words, session, result](Client& c) {
        QuilvexClient qx(c);
        *result = qx.authorization(who.computerName, who.userName, who.ipAddress, words, *session);
    });
    if (failure) {
        // The Monitor could not create the session (nResult 5 comes with its reason).
        if (transportFailure(*failure))
            connected_ = false;
        say_(connectionFailureText(*failure, text_));
        ended_ = true;
        return false;
    }
    // Only an opened session stores the session words and identity. An existing connection or any
    // unknown result ends the link but leaves the socket open; a refusal also closes it.
    switch (*result) {
        case remote::kAuthorizationOpened:
            session_ = *session;
            who_ = who;
            authorized_ = true;
            return true;
        case remote::kAuthorizationAlreadyConnected:
            endWith(text_(ids::test::AlreadyConnected));
            return false;
        case remote::kAuthorizationRefused:
            client_->close();
            connected_ = false;
            endWith(text_(ids::test::WorkstationNotAdmitted));
            return false;
        default:
            endWith(text_(ids::test::Declined));
            return false;
    }
}

// who_ is stored before asking, so a later reconnect probes with this identity even when nothing
// is resumed.
MonitorLink::Resume MonitorLink::resume(const ClientIdentity& who) {
    if (ended_ || !connected_)
        return Resume::Refused;
    who_ = who;
    const Words words = remote::clientWords(who.computerName, who.ipAddress, who.userName);
    auto session = std::make_shared<Words>();
    auto state = std::make_shared<QuilvexClient::ResumeState>();
    auto result = std::make_shared<int32_t>(remote::kResumeNothing);
    const std::optional<ClientError> failure =
        wait([who, words, session, state, result](Client& c) {
            QuilvexClient qx(c);
            *result = qx.sessionResume(who.computerName, who.userName, who.ipAddress, words,
                                       *session, *state);
        });
    if (failure) {
        // A Monitor that does not know the operation: authorize as before.
        if (failure->reason() == ClientError::Reason::Status &&
            failure->status() == remote::kStatusBadRequest)
            return Resume::Nothing;
        if (transportFailure(*failure))
            connected_ = false;
        say_(connectionFailureText(*failure, text_));
        ended_ = true;
        return Resume::Refused;
    }
    switch (*result) {
        case remote::kResumeResumed:
            session_ = *session;
            resumeState_ = *state;
            authorized_ = true;
            return Resume::Resumed;
        case remote::kResumeNothing:
            return Resume::Nothing;
        default:
            client_->close();
            connected_ = false;
            endWith(text_(ids::test::WorkstationNotAdmitted));
            return Resume::Refused;
    }
}

// The operation is queued and pump is asked to send it; done is called later with the outcome.
void MonitorLink::submit(Operation op, std::function<void(Outcome)> done) {
    queue_.push_back(Entry{std::move(op), std::move(done)});
    pump();
}

// Blocks until this entry's outcome arrives and returns true only for Done. Failed, Ended and
// Resumed all give false, and with errorEnds set a Monitor error ends the link.
bool MonitorLink::call(const Operation& op, bool errorEnds) {
    auto outcome = std::make_shared<std::optional<Outcome>>();
    queue_.push_back(Entry{op, [outcome](Outcome o) { *outcome = o; }, errorEnds});
    pump();
    while (!outcome->has_value())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    return **outcome == Outcome::Done;
}

// Only one operation is in flight at a time, and none is sent while reconnecting.
void MonitorLink::pump() {
    if (inFlight_ || reconnecting_)
        return;
    // What cannot be asked any more is told so, in order.
    while (!queue_.empty() && (ended_ || !authorized_ || !connected_)) {
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        if (entry.done)
            entry.done(Outcome::Ended);
        if (inFlight_ || reconnecting_)
            return;
    }
    if (queue_.empty())
        return;
    // The front entry stays in the queue until finished pops it. The job gets copies of the
    // operation and the current session words. The generation number lets a reply that arrives
    // after abandon be ignored.
    inFlight_ = true;
    auto admitted = std::make_shared<bool>(false);
    client_->submit(
        [op = queue_.front().op, session = session_, admitted](Client& c) {
            QuilvexClient qx(c);
            *admitted = op(qx, session);
        },
        [this, admitted, generation = generation_](std::optional<ClientError> failure) {
            if (generation == generation_)  // else abandoned meanwhile
                finished(std::move(failure), *admitted);
        });
}

// A transport failure with mends_ set and the link not ended keeps the entry aside and reconnects;
// its done is called only once the reconnect settles. Otherwise the failure is reported, and the
// outcome is Ended when the entry asked for that or the link broke, and Failed for a Monitor error
// alone.
void MonitorLink::finished(std::optional<ClientError> failure, bool admitted) {
    inFlight_ = false;
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    Outcome outcome = Outcome::Done;
    if (failure) {
        const bool transport = transportFailure(*failure);
        if (transport)
            connected_ = false;
        if (transport && mends_ && !ended_) {
            interrupted_ = std::make_unique<Entry>(std::move(entry));
            startReconnecting();
            return;
        }
        say_(connectionFailureText(*failure, text_));
        if (entry.errorEnds || transport) {
            ended_ = true;
            outcome = Outcome::Ended;
        } else {
            outcome = Outcome::Failed;
        }
    } else if (!admitted) {
        // The Monitor has dropped this session: nothing more can be asked of it.
        authorized_ = false;
        client_->close();
        connected_ = false;
        endWith(text_(ids::test::WorkstationNotAdmitted));
        outcome = Outcome::Ended;
    }
    if (entry.done)
        entry.done(outcome);
    // The next queued operation is started, or is answered Ended if the link can no longer ask.
    pump();
}

void MonitorLink::startReconnecting() {
    reconnecting_ = true;
    if (reconnectingChanged_)
        reconnectingChanged_(true);
    attempt(0);
}

// The pause comes from the backoff list, with the index clamped to its last entry; with pauses
// {1s, 2s, 5s}, attempt 0 waits 1s and attempt 7 waits 5s, and an empty list gives no pause.
// Failed connects retry with no limit here; only clearing reconnecting_ (disconnect, abandon)
// stops them, which every callback checks.
void MonitorLink::attempt(size_t number) {
    using namespace std::chrono_literals;
    const std::chrono::milliseconds pause =
        timings_.backoff.empty() ? 0ms
                                 : timings_.backoff[std::min(number, timings_.backoff.size() - 1)];
    QTimer::singleShot(pause, context_.get(), [this, number] {
        if (!reconnecting_)
            return;
        client_->connectTo(host_, port_, timings_.reconnectTimeout,
                           [this, number](std::optional<ClientError> failure) {
                               if (!reconnecting_)
                                   return;
                               if (failure) {
                                   attempt(number + 1);
                                   return;
                               }
                               probe(number);
                           });
    });
}

// A bad-request status means a Monitor without the resume operation, which is checked with the old
// words instead. A transport failure tries the next connection. Any other answer except Resumed
// counts as the session being gone.
void MonitorLink::probe(size_t number) {
    // On the new connection the session is resumed: its words may be new (a Monitor that
    // restarted draws new ones), and where it stands tells what became of the call that
    // broke.
    struct Reply {
        int32_t result = remote::kResumeNothing;
        Words session{};
        QuilvexClient::ResumeState state;
    };
    auto reply = std::make_shared<Reply>();
    const Words words = remote::clientWords(who_.computerName, who_.ipAddress, who_.userName);
    client_->submit(
        [who = who_, words, reply](Client& c) {
            QuilvexClient qx(c);
            reply->result = qx.sessionResume(who.computerName, who.userName, who.ipAddress, words,
                                             reply->session, reply->state);
        },
        [this, number, reply](std::optional<ClientError> failure) {
            if (!reconnecting_)
                return;
            if (failure && failure->reason() == ClientError::Reason::Status &&
                failure->status() == remote::kStatusBadRequest) {
                probeOldWords(number);
                return;
            }
            if (failure && transportFailure(*failure)) {
                attempt(number + 1);
                return;
            }
            const bool known = !failure && reply->result == remote::kResumeResumed;
            if (known) {
                session_ = reply->session;
                resumeState_ = reply->state;
            }
            restored(known);
        });
}

// The old session words count as still known when the question counter request succeeds. No resume
// state comes from this path, so the stored one is cleared.
void MonitorLink::probeOldWords(size_t number) {
    auto known = std::make_shared<bool>(false);
    client_->submit(
        [session = session_, known](Client& c) {
            QuilvexClient qx(c);
            int32_t answered = 0, questions = 0;
            *known = qx.infQuestionCounter(session, answered, questions);
        },
        [this, number, known](std::optional<ClientError> failure) {
            if (!reconnecting_)
                return;
            if (failure && transportFailure(*failure)) {
                attempt(number + 1);
                return;
            }
            resumeState_.reset();
            restored(!failure && *known);
        });
}

// connected_ is set back only when the session is known; otherwise the link ends and stays marked
// disconnected. pump then sends or ends whatever queued up during the reconnect.
void MonitorLink::restored(bool known) {
    reconnecting_ = false;
    if (reconnectingChanged_)
        reconnectingChanged_(false);
    std::unique_ptr<Entry> entry = std::move(interrupted_);
    if (!known) {
        // The Monitor has let the session go (the operator disconnected it): what was
        // given so far it has recorded.
        authorized_ = false;
        client_->close();
        endWith(text_(ids::test::WorkstationNotAdmitted));
        if (entry && entry->done)
            entry->done(Outcome::Ended);
    } else {
        connected_ = true;
        if (entry && entry->done)
            entry->done(Outcome::Resumed);
    }
    pump();
}

void MonitorLink::declined() {
    endWith(text_(ids::test::Declined));
}

// An empty text ends the link without saying anything.
void MonitorLink::endWith(const QString& text) {
    ended_ = true;
    if (!text.isEmpty())
        say_(text);
}

// While reconnecting there is no live connection, so the retry loop is only stopped.
void MonitorLink::disconnect() {
    if (reconnecting_) {
        // Nobody to say goodbye to; the Monitor keeps the session for a later resume.
        reconnecting_ = false;
        if (reconnectingChanged_)
            reconnectingChanged_(false);
    } else if (authorized_ && connected_) {
        // Leaving anyway if it fails: the Monitor keeps a session whose client went away.
        wait([session = session_](Client& c) { QuilvexClient(c).disconnection(session); });
    }
    authorized_ = false;
    connected_ = false;
    client_->close();
}

// The queue is cleared without calling the done callbacks, and the link is left ended, so pump
// will not send anything afterwards.
void MonitorLink::abandon() {
    client_->abort();
    ++generation_;
    queue_.clear();
    interrupted_.reset();
    inFlight_ = false;
    reconnecting_ = false;
    authorized_ = false;
    connected_ = false;
    ended_ = true;
}

}  // namespace qx::test
