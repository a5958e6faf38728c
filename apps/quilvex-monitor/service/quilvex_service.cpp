/*
 * Runs the shared service state for all connections. `perform` builds a Call, takes the operation
 * lock, dispatches to one handler per DispatchId and catches any exception. It then settles the
 * call outside the lock, making its journal entries durable and recording its results, and
 * rethrows. The constructor routes log lines and operator-list changes to the optional line sink
 * and observer, opens the recorder before the session journal, and restores sessions. Every
 * session ends through `disconnect`: a running test is finished, the end is journaled and logged,
 * a queue entry is used up, and the session is removed from the registry. `expireIdleSessions`
 * runs the same path for idle sessions.
 */
#include "apps/quilvex-monitor/service/quilvex_service.h"

#include "apps/quilvex-monitor/service/results_journal.h"
#include "apps/quilvex-monitor/service/service_call.h"
#include "core/base/codepage.h"
#include "core/base/error.h"
#include "strings/ids/text_ids.h"

namespace qx::monitor {

ClientIdentity identityOf(const TQXTestClient& client) {
    return {client.computerName,
            client.peerAddress.isEmpty() ? client.ipAddress : client.peerAddress, client.userName};
}

// Members are built in declaration order, so `log_` and `texts_` exist before `lists_` takes them.
QuilvexService::QuilvexService(ServiceData data, ServiceOptions options)
    : data_(std::move(data)),
      texts_(options.texts ? std::move(options.texts) : builtinTexts()),
      limits_(options.limits),
      log_(options.logFolder, options.logLimits),
      lineSink_(std::move(options.lineSink)),
      lists_(log_, texts_),
      random_(options.random),
      registry_(std::move(options.sessionKeys)) {
    // Without a given source, the service owns a clock-seeded one, so `random_` is non-null from
    // here on.
    if (!random_) {
        ownRandom_ = std::make_unique<ClockSeededRandom>();
        random_ = ownRandom_.get();
    }
    // Every line reaches `lineSink_`, but only Monitor-channel lines reach the observer; error
    // lines are not shown to it.
    log_.setSink([this](ServiceLog::Channel channel, const QString& line) {
        if (lineSink_)
            lineSink_(channel, line);
        if (observer_ && channel == ServiceLog::Channel::Monitor)
            observer_->logLine(line);
    });
    lists_.setChangeListener([this](OperatorLists::Which list) {
        if (observer_)
            observer_->operatorListChanged(list);
    });
    // Problems the recorder reports go to errors.log.
    recorder_ = std::make_unique<ResultsRecorder>(
        data_.resultsPath, data_.resultsKeyword, options.recording,
        [this](const QString& problem) { log_.writeError(problem); });
    // After the recorder: it holds the results file's owner lock (one Monitor per results
    // file, and so per session journal) and has merged every result the results journal
    // held, so a restored session can tell whether its result is recorded.
    sessions_ = std::make_unique<SessionJournal>(SessionJournal::pathFor(recorder_->resultsPath()));
    // `restoreSessions` requires the operation lock by its annotation, so the lock is held even
    // though no other thread can reach the object yet.
    const MutexLock lock(mutex_);
    restoreSessions();
}

QuilvexService::~QuilvexService() {
    // A failure from `stop` is logged so that nothing escapes the destructor.
    try {
        stop();
    } catch (const Error& e) {
        log_.writeError(e.message());
    }
    // Cleared after `stop`, so its "Server stopped" line still reaches the sink and observer, and
    // nothing later does.
    log_.setSink({});
    lists_.setChangeListener({});
}

void QuilvexService::start() {
    QStringList problems;
    // Each load problem becomes its own errors.log line, before "Server started".
    lists_.loadBlocked(&problems);
    for (const QString& p : problems) log_.writeError(p);
    log_.write(texts_(ids::monitor::ServerStarted));
    // The restored-session and recovered-result counts are logged only when they are positive.
    if (restored_ > 0)
        log_.write(QStringLiteral("Sessions restored from the session journal: %1").arg(restored_));
    if (recorder_->replayedAtStart() > 0) {
        log_.write(QStringLiteral("Results recovered from the journal: %1")
                       .arg(recorder_->replayedAtStart()));
    }
}

void QuilvexService::stop() {
    if (stopped_)
        return;
    // Set before `close`, so a call after a throwing `close` (as from the destructor) returns at
    // once; "Server stopped" is then not logged.
    stopped_ = true;
    recorder_->close();
    log_.write(texts_(ids::monitor::ServerStopped));
}

void QuilvexService::instanceCreated() {
    // The atomic increment returns the new count, and that value is what the observer receives.
    const int now = ++instances_;
    if (observer_)
        observer_->instanceCountChanged(now);
}

void QuilvexService::instanceDestroyed() {
    const int now = --instances_;
    if (observer_)
        observer_->instanceCountChanged(now);
}

std::vector<SessionRow> QuilvexService::rows() const {
    const MutexLock lock(mutex_);
    std::vector<SessionRow> out;
    // Rows follow registry numbers, 1 to count.
    for (int n = 1; n <= registry_.count(); ++n) out.push_back(rowOf(*registry_.byNumber(n)));
    return out;
}

void QuilvexService::perform(remote::DispatchId operation, std::vector<remote::Value>& arguments,
                             remote::Value& result, const CallOrigin& origin) {
    // Built before the lock: the Call outlives the locked section, and `settle` uses it
    // afterwards.
    Call call(arguments, result, origin);
    std::exception_ptr failure;
    {
        const MutexLock lock(mutex_);
        try {
            switch (operation) {
                case remote::DispatchId::Authorization:
                    authorization(call);
                    break;
                case remote::DispatchId::InfTest:
                    infTest(call);
                    break;
                case remote::DispatchId::InfInputFields:
                    infInputFields(call);
                    break;
                case remote::DispatchId::StartTest:
                    startTest(call);
                    break;
                case remote::DispatchId::InfQuestionField:
                    infQuestionField(call);
                    break;
                case remote::DispatchId::InfQuestionCounter:
                    infQuestionCounter(call);
                    break;
                case remote::DispatchId::InfQuestionSubtest:
                    infQuestionSubtest(call);
                    break;
                case remote::DispatchId::InfQuestionTime:
                    infQuestionTime(call);
                    break;
                case remote::DispatchId::InfQuestionType:
                    infQuestionType(call);
                    break;
                case remote::DispatchId::InfQuestionAnswerAdd:
                    infQuestionAnswerAdd(call);
                    break;
                case remote::DispatchId::QuestionNext:
                    questionNext(call);
                    break;
                case remote::DispatchId::QuestionBypass:
                    questionBypass(call);
                    break;
                case remote::DispatchId::TestFinish:
                    testFinish(call);
                    break;
                case remote::DispatchId::InfTestResult:
                    infTestResult(call);
                    break;
                case remote::DispatchId::TestRestart:
                    testRestart(call);
                    break;
                case remote::DispatchId::Disconnection:
                    disconnection(call);
                    break;
                case remote::DispatchId::SessionResume:
                    sessionResume(call);
                    break;
                case remote::DispatchId::SessionStatus:
                    sessionStatus(call);
                    break;
                case remote::DispatchId::QuestionAnswersClear:
                    questionAnswersClear(call);
                    break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Outside the lock: other calls go on while this one waits for the disk.
    settle(call, failure);
    // `failure` is passed to `settle` by reference, so a failure it reports is rethrown here as
    // well.
    if (failure)
        std::rethrow_exception(failure);
}

int QuilvexService::expireIdleSessions(std::chrono::steady_clock::time_point now) {
    // A limit of 0 or below disables expiry without taking the lock.
    if (limits_.idleLimit.count() <= 0)
        return 0;
    std::vector<remote::Value> none;
    remote::Value ignored;
    const CallOrigin origin;
    // One Call without arguments or origin collects the results of every ended session, and they
    // are settled together once.
    Call call(none, ignored, origin);
    int ended = 0;
    std::exception_ptr failure;
    {
        const MutexLock lock(mutex_);
        // Counting down keeps the numbers still to visit valid, because removing session n moves
        // only those after it up. With three sessions, removing 3 and then 2 leaves session 1
        // numbered 1.
        for (int n = registry_.count(); n >= 1; --n) {
            TQXTestClient* client = registry_.byNumber(n);
            // With a 120-minute limit, a session last heard from 119 minutes ago is kept, and one
            // at exactly 120 minutes ends.
            if (now - client->lastCall < limits_.idleLimit)
                continue;
            log_.writeError(
                QStringLiteral("The session of %1; %2; %3 made no call for %4 minutes and ends")
                    .arg(client->computerName, addressText(client->ipAddress, client->peerAddress),
                         client->userName)
                    .arg(limits_.idleLimit.count()));
            // Each disconnect is caught separately, so one failure does not spare the other idle
            // sessions. Only the first failure is kept, and the session still counts as ended.
            try {
                disconnect(*client, call);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            ++ended;
        }
    }
    // Recording failures are kept apart and only logged; only disconnect failures are rethrown.
    std::exception_ptr unrecorded;
    settle(call, unrecorded);
    if (unrecorded) {
        try {
            std::rethrow_exception(unrecorded);
        } catch (const Error& e) {
            log_.writeError(QStringLiteral("The result of an expired session was not recorded: %1")
                                .arg(e.message()));
        } catch (...) {
            log_.writeError(QStringLiteral("The result of an expired session was not recorded"));
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return ended;
}

QString addressText(const QString& reported, const QString& peer) {
    if (peer.isEmpty() || peer == reported)
        return reported;
    return QStringLiteral("%1 (reported %2)").arg(peer, reported);
}

void QuilvexService::logClient(TextId textId, const QString& computer, const QString& ip,
                               const QString& user, const QString& peer) {
    log_.write(
        QStringLiteral("%1%2; %3; %4").arg(texts_(textId), computer, addressText(ip, peer), user));
}

void QuilvexService::refuseAuthorization(Call& call, const QString& why, const QString& computer,
                                         const QString& ip, const QString& user,
                                         const QString& peer) {
    // The names in the line are cut to their bounds, so at most 256 characters of each name and 64
    // of the reported address appear.
    call.setResult(3);
    log_.writeError(QStringLiteral("Authorization refused (%1): %2; %3; %4")
                        .arg(why, computer.left(kMaxClientNameLength),
                             addressText(ip.left(kMaxReportedAddressLength), peer),
                             user.left(kMaxClientNameLength)));
}

int QuilvexService::sessionsFrom(const QString& peer) const {
    // Counts by connection address, never by reported address, with one pass over the registry.
    int n = 0;
    for (int i = 1; i <= registry_.count(); ++i) {
        if (registry_.byNumber(i)->peerAddress == peer)
            ++n;
    }
    return n;
}

void QuilvexService::changed(const TQXTestClient& client) {
    if (observer_)
        observer_->sessionChanged(rowOf(client));
}

TQXTestClient* QuilvexService::admittedSession(Call& call) {
    TQXTestClient* client = registry_.find(call.words());
    if (!client)
        return nullptr;
    // The idle clock is reset before the admission test, even for a session about to be ended.
    client->lastCall = std::chrono::steady_clock::now();
    // Admission is tested again on every call, so an entry added after registration ends the
    // session at its next call.
    if (!lists_.admitted(identityOf(*client))) {
        disconnect(*client, call);
        return nullptr;
    }
    // Only an admitted session is rebound to this call's connection and marked authorized.
    touch(*client, call.origin());
    call.setAuthorized(true);
    return client;
}

void QuilvexService::finishTest(TQXTestClient& client, Call& call, bool byAnswer) {
    // The clock is settled before `finish`, so the time charged stops at this moment.
    client.settleClock(std::chrono::steady_clock::now());
    client.engine.finish();
    client.state = SessionState::Tested;
    client.pendingAnswers.clear();
    const config::InputFieldSettings& f = data_.fields;
    const auto& v = client.testee;
    TesteeDetails testee;
    // `testee` holds the eight input fields in this fixed order: last, first and middle name,
    // address, establishment, teacher, and the two user fields.
    testee.lastName = v[0];
    testee.firstName = v[1];
    testee.middleName = v[2];
    testee.address = v[3];
    testee.eduEstablishment = v[4];
    testee.teacher = v[5];
    testee.userField1 = v[6];
    testee.userField2 = v[7];
    // The shown flags come from the loaded test's field settings; the three name fields have none.
    testee.addressShown = f.address;
    testee.eduEstablishmentShown = f.eduEstablishment;
    testee.teacherShown = f.teacher;
    testee.userField1Shown = f.userDef1;
    testee.userField2Shown = f.userDef2;
    changed(client);
    ResultRecord record =
        resultRecordOf(client.engine, testee, client.testSubject, QDate::currentDate());
    // Only a session with a journal key gets a Finish event. Its frame carries the encoded result,
    // so the result can be recovered if recording fails.
    if (!client.journalKey.isEmpty()) {
        SessionEvent e = eventOf(client, SessionEvent::Kind::Finish);
        e.byAnswer = byAnswer;
        e.resultFrame = journal::encodeEntry(journal::newEntryId(), record, data_.resultsKeyword,
                                             CodePage::system());
        journal(client, e, &call);
    }
    // The result is always queued on the call and is recorded by `settle` after the lock is
    // released.
    call.finished.push_back({std::move(record), client.journalKey});
}

void QuilvexService::disconnect(TQXTestClient& client, Call& call) {
    // A running test is finished first, so its result is recorded before the session goes.
    if (client.state == SessionState::Testing)
        finishTest(client, call);
    journalEnd(client, &call);
    // The identity and number are copied out because `registry_.remove` frees `client`.
    const ClientIdentity who = identityOf(client);
    logClient(ids::monitor::ClientDisconnected, client.computerName, client.ipAddress,
              client.userName, client.peerAddress);
    // Uses up at most one queue entry; the blocked list is unchanged.
    lists_.consumeQueueEntry(who);
    const int number = client.number;
    registry_.remove(client);  // frees `client`
    if (observer_)
        observer_->sessionRemoved(number, registry_.count());
}

}  // namespace qx::monitor
