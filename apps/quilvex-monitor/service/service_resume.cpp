// Resuming sessions: the Monitor's clock of each running test, the operator's pause and
// extra time, the connections sessions are bound to, and the session journal that lets
// running sessions survive a restart of the Monitor (session_journal.h).

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "apps/quilvex-monitor/service/results_journal.h"
#include "apps/quilvex-monitor/service/service_call.h"
#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace qx::monitor {

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock milliseconds since the epoch, used for journal timestamps because steady_clock points
// mean nothing after a restart; restoreSessions compares these stamps with its own wall time to
// find how long a session has been away.
qint64 wallNowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// The session journal is rewritten whole when it holds this much more than its live
// entries (it only grows between rewrites).
constexpr qint64 kJournalSlack = 8 << 20;

}  // namespace

// The limit of the current clock period. With per-question timing it is the current question's
// time from the engine; otherwise it is the whole test's time. A result of zero or less means no
// limit, which is how setClockForQuestion and restoreSessions read it.
double QuilvexService::timeLimitOf(const TQXTestClient& client) const {
    const TestHeader& header = data_.test.header;
    return header.questionTiming ? client.engine.current().time : header.testTime;
}

// Identifies the loaded test so that restoreSessions can refuse sessions journalled under another
// test. For subject "Math", 30 question records, test time 0.5 and per-question timing off, the
// stamp is "Math|30|0.5|0". Seventeen significant digits keep two different doubles from printing
// alike.
QString QuilvexService::testStamp() const {
    const TestHeader& h = data_.test.header;
    return QStringLiteral("%1|%2|%3|%4")
        .arg(h.subject)
        .arg(data_.test.questions.recordCount())
        .arg(h.testTime, 0, 'g', 17)
        .arg(h.questionTiming ? 1 : 0);
}

// Restarts the clock at the new question's limit. A non-positive limit turns the clock off and
// leaves clockLeft at 0 rather than negative. Under whole-test timing extraTime is kept, since it
// still belongs to the same running clock.
void QuilvexService::setClockForQuestion(TQXTestClient& client) {
    const double limit = timeLimitOf(client);
    client.clockLimited = limit > 0;
    client.clockLeft = std::max(limit, 0.0);
    client.clockMark = Clock::now();
    if (data_.test.header.questionTiming)
        client.extraTime = 0;  // extra time was for the question just left
}

// Marks a session connected again and binds it to the connection the call came on; the time-away
// charge below only applies on the first call after a break.
void QuilvexService::touch(TQXTestClient& client, const CallOrigin& origin) {
    const Clock::time_point now = Clock::now();
    if (!client.connected) {
        // Back after a broken connection (or a restart of the Monitor): the time away is
        // not charged up to the grace limit.
        const Clock::duration away = now - client.disconnectedSince;
        const Clock::duration grace = limits_.resumeGrace;
        // Only a running test with a limited clock is charged. For example, 12 minutes away with a
        // 10-minute grace charges 2 minutes, converted by kSecond into clock units, and the clock
        // never drops below 0.
        if (client.state == SessionState::Testing && client.clockLimited && away > grace) {
            const double charged = std::chrono::duration<double>(away - grace).count() * kSecond;
            client.clockLeft = std::max(client.clockLeft - charged, 0.0);
        }
        client.connected = true;
        client.clockMark = now;
    }
    // Connection 0 is ignored here as in connectionClosed, so a call without a connection keeps
    // the session bound to its last real one.
    if (origin.connection != 0)
        client.connection = origin.connection;
}

// Marks each connected session bound to the closed connection as disconnected. Its clock is
// settled first, so the time before the break counts. disconnectedSince starts the away time that
// touch charges beyond the grace. Only running tests are logged and journalled; their entry
// carries the clock left at the break.
void QuilvexService::connectionClosed(uint64_t connection) {
    if (connection == 0)
        return;
    const MutexLock lock(mutex_);
    const Clock::time_point now = Clock::now();
    // Session numbers run from 1 to count(), as in every registry walk in this file.
    for (int n = 1; n <= registry_.count(); ++n) {
        TQXTestClient& client = *registry_.byNumber(n);
        if (client.connection != connection || !client.connected)
            continue;
        client.settleClock(now);
        client.connected = false;
        client.disconnectedSince = now;
        if (client.state == SessionState::Testing) {
            log_.write(QStringLiteral("%1%2; %3; %4")
                           .arg(texts_(ids::monitor::ConnectionLostLog), client.computerName,
                                addressText(client.ipAddress, client.peerAddress),
                                client.userName));
            // Sessions without a journal key are not journalled (journalEnd clears the key). No
            // Call is passed, so nothing waits for this entry to be durable.
            if (!client.journalKey.isEmpty())
                journal(client, eventOf(client, SessionEvent::Kind::Clock), nullptr);
        }
    }
}

// Replaced under the service mutex; an empty callback is accepted, and the tests reset it with {}
// when done.
void QuilvexService::setConnectionCloser(ConnectionCloser closer) {
    const MutexLock lock(mutex_);
    closer_ = std::move(closer);
}

// Incidents carry local wall time and are appended in order; every caller in this file holds the
// mutex.
void QuilvexService::incident(TQXTestClient& client, const QString& text) {
    client.incidents.push_back({QDateTime::currentDateTime(), text});
}

// Pauses or unpauses the listed session numbers, or every session when the list is empty. Unknown
// numbers are skipped, and sessions already in the wanted state are left alone, so the count
// returned covers real changes only; a second pause returns 0. Journal entries are appended under
// the lock, and the wait for them to reach the disk happens after the lock is released.
int QuilvexService::setPaused(const std::vector<int>& numbers, bool paused) {
    int changedCount = 0;
    SessionJournal::Ticket ticket = 0;
    {
        const MutexLock lock(mutex_);
        std::vector<TQXTestClient*> targets;
        if (numbers.empty()) {
            for (int n = 1; n <= registry_.count(); ++n) targets.push_back(registry_.byNumber(n));
        } else {
            for (int n : numbers) {
                if (TQXTestClient* c = registry_.byNumber(n))
                    targets.push_back(c);
            }
        }
        const Clock::time_point now = Clock::now();
        // A throwaway Call with no arguments, used only to collect in journalled the ticket of the
        // entries appended for these sessions.
        std::vector<remote::Value> none;
        remote::Value ignored;
        const CallOrigin origin;
        Call call(none, ignored, origin);
        for (TQXTestClient* client : targets) {
            if (client->paused == paused)
                continue;
            // settleClock runs before the paused flag changes, so it sees the state that held
            // until now.
            client->settleClock(now);
            client->paused = paused;
            const QString line =
                QStringLiteral("%1%2; %3; %4")
                    .arg(texts_(paused ? ids::monitor::PausedLog : ids::monitor::PauseEndedLog),
                         client->computerName, addressText(client->ipAddress, client->peerAddress),
                         client->userName);
            log_.write(line);
            incident(*client, line);
            if (!client->journalKey.isEmpty())
                journal(*client, eventOf(*client, SessionEvent::Kind::Clock), &call);
            changed(*client);
            ++changedCount;
        }
        // Zero means nothing was appended for a ticket: either there is no journal, or journal()
        // took the rewrite path, which syncs its own write.
        ticket = call.journalled;
    }
    // The wait happens outside the mutex. A failure is only logged, because the pause has already
    // taken effect in memory.
    if (ticket) {
        try {
            sessions_->waitDurable(ticket);
        } catch (const Error& e) {
            log_.writeError(e.message());
        }
    }
    return changedCount;
}

// Adds extra seconds to a running, time-limited session; both the clock left and the extraTime
// total grow. It returns false for an unknown number, a session that is not testing, an unlimited
// clock or a non-positive amount. For example, 5 minutes gives extra.count() of 300, so 300 *
// kSecond is added and the log shows "5".
bool QuilvexService::giveExtraTime(int number, std::chrono::seconds extra) {
    SessionJournal::Ticket ticket = 0;
    {
        const MutexLock lock(mutex_);
        TQXTestClient* client = registry_.byNumber(number);
        if (!client || client->state != SessionState::Testing || !client->clockLimited ||
            extra.count() <= 0)
            return false;
        client->settleClock(Clock::now());
        const double days = double(extra.count()) * kSecond;
        client->clockLeft += days;
        client->extraTime += days;
        // At most 4 significant digits, so 90 seconds shows as 1.5 and 300 seconds as 5.
        const QString minutes = QString::number(double(extra.count()) / 60.0, 'g', 4);
        const QString line =
            QStringLiteral("%1%2; %3; %4")
                .arg(formatText(texts_(ids::monitor::ExtraTimeLog), {minutes}),
                     client->computerName, addressText(client->ipAddress, client->peerAddress),
                     client->userName);
        log_.write(line);
        incident(*client, line);
        std::vector<remote::Value> none;
        remote::Value ignored;
        const CallOrigin origin;
        Call call(none, ignored, origin);
        if (!client->journalKey.isEmpty())
            journal(*client, eventOf(*client, SessionEvent::Kind::Clock), &call);
        changed(*client);
        ticket = call.journalled;
    }
    if (ticket) {
        try {
            sessions_->waitDurable(ticket);
        } catch (const Error& e) {
            log_.writeError(e.message());
        }
    }
    return true;
}

// ---- The session journal

SessionEvent QuilvexService::eventOf(const TQXTestClient& client, SessionEvent::Kind kind) const {
    // A snapshot of the session's clock for the journal: the time left as of now, the extra time
    // and the pause flag. restoreSessions takes these values from a session's last entry.
    SessionEvent e;
    e.kind = kind;
    e.key = client.journalKey;
    e.wallMs = wallNowMs();
    e.clockLeft = client.timeLeftAt(Clock::now());
    e.extraTime = client.extraTime;
    e.paused = client.paused;
    return e;
}

// Appends one encoded event to the session's list in memory and to the file. journalLive_ counts
// sessions with at least one entry, and journalLiveBytes_ sums the sizes of all those lists. A
// rewrite writes exactly those lists back. Without a journal (sessions_ null) nothing is kept, not
// even in memory.
void QuilvexService::journal(TQXTestClient& client, const SessionEvent& event, Call* call) {
    if (!sessions_)
        return;
    const QByteArray payload = event.encode();
    if (client.journalEntries.empty())
        ++journalLive_;
    client.journalEntries.push_back(payload);
    journalLiveBytes_ += payload.size();
    try {
        // A rewrite happens when an earlier write failed (journalOwed_) or when the file has
        // outgrown its live entries. For example, with 1 MiB live, appends go on until the file
        // passes 4 MiB + 8 MiB = 12 MiB. The entry was pushed above first, so the rewrite includes
        // it.
        if (journalOwed_ || sessions_->size() > 4 * journalLiveBytes_ + kJournalSlack) {
            rewriteJournal();  // holds this entry too, synced
        } else {
            // Only appended entries yield a ticket; the caller's Call keeps the highest one to
            // wait on after unlocking.
            const SessionJournal::Ticket t = sessions_->append(payload);
            if (call)
                call->journalled = std::max(call->journalled, t);
        }
    } catch (const Error& e) {
        // The error is logged only for the first failure in a run of failures. journalOwed_ then
        // forces a whole rewrite on the next journal call, which brings back the entries missed
        // meanwhile, since the lists in memory still hold them.
        if (!journalOwed_) {
            log_.writeError(QStringLiteral("The running sessions could not be journalled, so they "
                                           "would not survive a restart of the Monitor until the "
                                           "journal can be written again: %1")
                                .arg(e.message()));
        }
        journalOwed_ = true;
    }
}

// Ends a session's journal life. An End event is written, then the session's entries leave the
// live totals and its key is cleared, so a second call returns at once. Because the cleared lists
// no longer hold this session, a later rewrite omits it entirely. When the last live session ends,
// the file is emptied, unless a failed write is still owed.
void QuilvexService::journalEnd(TQXTestClient& client, Call* call) {
    if (client.journalKey.isEmpty())
        return;
    journal(client, eventOf(client, SessionEvent::Kind::End), call);
    for (const QByteArray& entry : client.journalEntries) journalLiveBytes_ -= entry.size();
    client.journalEntries.clear();
    client.journalKey.clear();
    --journalLive_;
    if (journalLive_ == 0 && !journalOwed_) {
        try {
            sessions_->reset({});  // nothing left to restore: start the file anew
        } catch (const Error& e) {
            log_.writeError(e.message());
            journalOwed_ = true;
        }
    }
}

// Replaces the file with the entries of every registered session, in session-number order.
// journalOwed_ is cleared only if reset succeeds; a throw leaves it owed.
void QuilvexService::rewriteJournal() {
    std::vector<QByteArray> all;
    for (int n = 1; n <= registry_.count(); ++n) {
        const TQXTestClient& c = *registry_.byNumber(n);
        all.insert(all.end(), c.journalEntries.begin(), c.journalEntries.end());
    }
    sessions_->reset(all);
    journalOwed_ = false;
}

// Runs after a call's work. It first waits for the call's journal entries, then submits each
// finished test's result and waits for it. This order ensures the journal holds a test's end
// before its result stands in the results file. Only the first failure to store a result is kept
// in failure, and the remaining results are still tried. The mutex is taken only to set
// journalOwed_.
void QuilvexService::settle(Call& call, std::exception_ptr& failure) {
    if (call.journalled) {
        try {
            sessions_->waitDurable(call.journalled);
        } catch (const Error& e) {
            // The call's work is done in memory and its result (if any) is still recorded;
            // only a restart of the Monitor would lose the session now.
            log_.writeError(e.message());
            const MutexLock lock(mutex_);
            journalOwed_ = true;
        }
    }
    // The journal holds the end of each test now, so its result may be recorded: a
    // restart will not resume a test whose result stands in the results file.
    for (const Call::Finished& f : call.finished) {
        try {
            recorder_->waitDurable(recorder_->submit(f.record));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
            continue;
        }
        // A finished test without a journal key gets no Recorded mark.
        if (f.journalKey.isEmpty())
            continue;
        // Spares the next start a search of the results file; not waited for, and not
        // kept for rewrites (without it the start searches).
        SessionEvent recorded;
        recorded.kind = SessionEvent::Kind::Recorded;
        recorded.key = f.journalKey;
        recorded.wallMs = wallNowMs();
        try {
            // A failed append of the mark is ignored; restoreSessions then searches the results
            // file instead.
            sessions_->append(recorded.encode());
        } catch (const Error&) {
        }
    }
}

// Rebuilds the registry from the session journal at start. Events are grouped by key and ended
// sessions are dropped. A session with a journalled Finish is checked against the results file.
// Each remaining session is replayed through a fresh engine with its journalled random draws.
// Sessions that no longer fit are logged and skipped, and the journal is then rewritten to hold
// just what was restored.
void QuilvexService::restoreSessions() {
    const SessionJournal::Contents held = SessionJournal::read(sessions_->path());
    // damagedAt is the offset of a cut-off final entry, and negative when the file is whole; the
    // entries before it are still used.
    if (held.damagedAt >= 0) {
        log_.writeError(QStringLiteral("The session journal \"%1\" ends in an incomplete entry at "
                                       "offset %2; it was never acknowledged and is dropped")
                            .arg(sessions_->path())
                            .arg(held.damagedAt));
    }
    // Each session's events, in the order the sessions first appear.
    // Events after a session's end (the Recorded mark of a test that a disconnection
    // ended follows the End) belong to no session.
    std::vector<QByteArray> order;
    std::map<QByteArray, std::vector<SessionEvent>> byKey;
    std::set<QByteArray> ended;
    // For example, the events A-Open, B-Open, A-End, A-Recorded, B-Answer give order A, B and
    // leave byKey holding only B. A's Recorded is skipped because A is already in ended, and A is
    // later skipped because byKey no longer has it.
    for (const SessionEvent& e : held.events) {
        if (ended.count(e.key))
            continue;
        if (e.kind == SessionEvent::Kind::End) {
            byKey.erase(e.key);
            ended.insert(e.key);
            continue;
        }
        auto [it, fresh] = byKey.try_emplace(e.key);
        if (fresh)
            order.push_back(e.key);
        it->second.push_back(e);
    }

    const CodePage& cp = CodePage::system();
    std::optional<ResultsDatabase> results;
    // The results file is loaded lazily, at most once, and only for a Finish that lacks its
    // Recorded mark. A missing file counts as empty, and records are compared newest first.
    const auto inResultsFile = [&](const ResultRecord& record) {
        if (!results) {
            results = QFileInfo::exists(data_.resultsPath)
                          ? ResultsDatabase::load(data_.resultsPath, data_.resultsKeyword, cp)
                          : ResultsDatabase();
        }
        for (int i = results->results.recordCount() - 1; i >= 0; --i) {
            if (results->record(i, cp) == record)
                return true;
        }
        return false;
    };
    const QString stamp = testStamp();
    const Clock::time_point now = Clock::now();
    const qint64 wallNow = wallNowMs();

    // A key can be missing from byKey when its session ended after the key was placed in order.
    for (const QByteArray& key : order) {
        auto found = byKey.find(key);
        if (found == byKey.end())
            continue;
        std::vector<SessionEvent> events = std::move(found->second);
        byKey.erase(found);
        if (events.empty())
            continue;
        const auto name = [&] {
            const SessionEvent& open = events.front();
            return QStringLiteral("%1; %2; %3").arg(open.computer, open.ip, open.user);
        };
        // The first event must be the Open, which carries the names, test stamp, testee fields and
        // first draws used below.
        if (events.front().kind != SessionEvent::Kind::Open) {
            log_.writeError(
                QStringLiteral("A session in the session journal has no start and "
                               "cannot be restored"));
            continue;
        }
        if (events.front().testStamp != stamp) {
            log_.writeError(QStringLiteral("The session of %1 ran another test and is not restored")
                                .arg(name()));
            continue;
        }
        // Whether the end of its test was recorded decides whether it comes back finished,
        // or running at the question whose answer ended it.
        const auto fin = std::find_if(events.begin(), events.end(), [](const SessionEvent& e) {
            return e.kind == SessionEvent::Kind::Finish;
        });
        // Only the first Finish counts. If the result is known to be stored, everything after the
        // Finish becomes one Recorded mark without the result frame, so rewrites stop carrying the
        // frame. Otherwise the Finish and everything after it go, and for a test ended by an
        // answer that Answer goes too.
        if (fin != events.end()) {
            bool recorded = std::any_of(fin, events.end(), [](const SessionEvent& e) {
                return e.kind == SessionEvent::Kind::Recorded;
            });
            if (!recorded) {
                try {
                    // The journalled result frame gets a results-journal file header in front of
                    // it, so readJournal parses it as a one-entry results journal.
                    const journal::JournalContents one = journal::readJournal(
                        journal::fileHeader() + fin->resultFrame, data_.resultsKeyword, cp,
                        QStringLiteral("The session journal's result"));
                    recorded = !one.entries.empty() && inResultsFile(one.entries.front().record);
                } catch (const Error& e) {
                    log_.writeError(QStringLiteral("The result of %1 in the session journal "
                                                   "cannot be read (%2); the session is not "
                                                   "restored")
                                        .arg(name(), e.message()));
                    continue;
                }
            }
            // Read before the erases below, which invalidate fin.
            const bool byAnswer = fin->byAnswer;
            if (recorded) {
                SessionEvent mark = *fin;
                mark.kind = SessionEvent::Kind::Recorded;
                mark.resultFrame.clear();
                events.erase(fin + 1, events.end());
                events.push_back(mark);
            } else {
                events.erase(fin, events.end());
                if (byAnswer && !events.empty() && events.back().kind == SessionEvent::Kind::Answer)
                    events.pop_back();  // the learner answers that question again
            }
        }

        const SessionEvent& open = events.front();
        auto fresh = std::make_unique<TQXTestClient>(data_.test, *random_);
        TQXTestClient& c = *fresh;
        c.computerName = open.computer;
        c.ipAddress = open.ip;
        c.peerAddress = open.peer;
        c.userName = open.user;
        c.connectionTime = QDateTime::fromMSecsSinceEpoch(open.connectedMs);
        for (int i = 0; i < kTesteeFieldCount && i < open.testee.size(); ++i)
            c.testee[size_t(i)] = open.testee[i];
        c.testSubject = open.subject;
        c.selectedSubtest = open.selected;
        // selected is 1-based, while engine.start takes a 0-based index.
        bool ok = open.selected >= 1 && open.selected <= int(c.engine.subtests().size());
        SessionState state = SessionState::Testing;
        if (ok) {
            // The engine is driven with the same random draws the session made. replayExact must
            // hold after every step; otherwise the session is refused as no longer fitting the
            // test.
            c.random.replay({open.draws.begin(), open.draws.end()});
            c.engine.start(open.selected - 1);
            ok = c.random.replayExact() && c.engine.questionCount() > 0;
        }
        for (size_t i = 1; ok && i < events.size(); ++i) {
            const SessionEvent& e = events[i];
            switch (e.kind) {
                case SessionEvent::Kind::Answer: {
                    if (c.engine.finished()) {
                        ok = false;
                        break;
                    }
                    c.random.replay({e.draws.begin(), e.draws.end()});
                    // The answer is replayed with the remaining time journalled with it.
                    c.engine.setRemainingTime(e.timeLeft);
                    const TestSession::Evaluation ev =
                        c.engine.answerWith({e.sent.begin(), e.sent.end()});
                    if (ev.right)
                        ++c.rightAnswers;
                    c.pointsEarned += ev.points;
                    ok = c.random.replayExact();
                    break;
                }
                case SessionEvent::Kind::Bypass:
                    c.random.replay({e.draws.begin(), e.draws.end()});
                    ok = c.engine.canBypass();
                    if (ok) {
                        c.engine.bypass();
                        ok = c.random.replayExact();
                    }
                    break;
                // Recorded ends the replay as a finished test with state Tested; any later Answer
                // would fail on finished().
                case SessionEvent::Kind::Recorded:
                    c.engine.finish();
                    state = SessionState::Tested;
                    break;
                default:
                    break;
            }
        }
        if (ok && state == SessionState::Testing && c.engine.finished())
            ok = false;  // answered to the end, but no end of the test was journalled
        if (!ok) {
            log_.writeError(QStringLiteral("The session of %1 does not fit the test any more and "
                                           "is not restored")
                                .arg(name()));
            continue;
        }
        c.random.take();
        const SessionEvent& last = events.back();
        c.state = state;
        // The clock comes from the last event's values, not recomputed from the test.
        c.clockLimited = timeLimitOf(c) > 0;
        c.clockLeft = last.clockLeft;
        c.extraTime = last.extraTime;
        c.paused = last.paused;
        c.clockMark = now;
        // Not connected: the time since the last entry counts as away (up to the grace).
        c.connected = false;
        // For example, a last entry 90 s of wall time ago puts disconnectedSince 90 s before now,
        // so with a 60 s grace touch charges 30 s on reconnect. A wall clock set back yields 0,
        // not a negative span.
        c.disconnectedSince =
            now - std::chrono::milliseconds(std::max<qint64>(wallNow - last.wallMs, 0));
        c.lastCall = now;
        c.restored = true;
        c.journalKey = key;
        // The restored events, including any Recorded mark, become the session's live entries for
        // later rewrites.
        for (const SessionEvent& e : events) c.journalEntries.push_back(e.encode());
        try {
            // The session counts as live only once the registry accepts it. A refused session's
            // entries are left out of the final rewrite.
            TQXTestClient& added = registry_.create(std::move(fresh));
            ++journalLive_;
            for (const QByteArray& entry : added.journalEntries) journalLiveBytes_ += entry.size();
            incident(added, QStringLiteral("Restored at the Monitor's start"));
            ++restored_;
        } catch (const Error& e) {
            log_.writeError(
                QStringLiteral("The session of %1 is not restored: %2").arg(name(), e.message()));
        }
    }
    // The journal as restored: resolved ends, nothing of the ended sessions.
    rewriteJournal();
}

}  // namespace qx::monitor
