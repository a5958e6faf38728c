// The sixteen operations. Argument positions count the session words: an operation's
// own arguments start at 4 (QXAuthorization has no session words). Outputs an operation
// clears on entry are cleared before the session is looked up, so a refused call
// returns them cleared too.

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "apps/quilvex-monitor/service/results_journal.h"
#include "apps/quilvex-monitor/service/service_call.h"
#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/l10n/localization.h"
#include "remote/identity.h"
#include "remote/operations.h"
#include "strings/ids/text_ids.h"

#include <algorithm>
#include <cmath>

namespace qx::monitor {

namespace {

// Outputs are indexed from here: kFirst + 2 is an operation's third own argument.
constexpr int kFirst = remote::kSessionWords;  // the first argument after the session words

// authorization and sessionResume compare the four words a client sends against this digest of its
// names and reported address.
Digest clientWordsOf(const QString& computer, const QString& ip, const QString& user) {
    return Digest{remote::clientWords(computer, ip, user)};
}

// A round trip through the system code page, so that names are kept and compared as the
// single-byte results file would hold them.
QString asAnsi(const QString& text) {
    const CodePage& cp = CodePage::system();
    return cp.toUnicode(cp.fromUnicode(text));
}

// Reads a table cell as an integer; callers pass zero-based rows, which is why the one-based
// engine record is reduced by one.
int64_t stored(const Table& t, int row, int field) {
    return t.value(row, field).toInt();
}

// The longest value the results file stores for testee field `i` (last name first).
int testeeFieldSize(int i) {
    // Index 1 + i skips entry 0 of the result fields, so testee field 0 reads entry 1.
    return ResultsDatabase::resultFields()[size_t(1 + i)].size;
}

// A textual test: any "127." IPv4 address or "::1"; such peers are exempt from the per-address
// session limit.
bool isLoopback(const QString& address) {
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1");
}

}  // namespace

// Reads texts 0 to 2 and integers 3 to 6. On refusal it has already set the call's result through
// refuseAuthorization and returns nullopt, so callers only return. `what` prefixes the reason,
// e.g. "resume: ".
std::optional<QuilvexService::NamedIdentity> QuilvexService::identityNamedBy(Call& call,
                                                                             const QString& what) {
    // Bounded before anything is converted or kept: a name the results file could not
    // store is no workstation's.
    if (call.text(0).size() > kMaxClientNameLength || call.text(1).size() > kMaxClientNameLength ||
        call.text(2).size() > kMaxReportedAddressLength) {
        refuseAuthorization(call,
                            QStringLiteral("%1a name longer than %2 characters or an address "
                                           "longer than %3")
                                .arg(what)
                                .arg(kMaxClientNameLength)
                                .arg(kMaxReportedAddressLength),
                            call.text(0), call.text(2), call.text(1), call.origin().peerAddress);
        return std::nullopt;
    }
    // The lengths are checked before conversion, so asAnsi never sees an oversized text.
    NamedIdentity named{asAnsi(call.text(0)), asAnsi(call.text(1)), asAnsi(call.text(2)), {}};
    // Integers 3 to 6 are the client words the caller claims.
    for (int i = 0; i < 4; ++i) named.given.words[size_t(i)] = call.integer(3 + i);
    return named;
}

void QuilvexService::authorization(Call& call) {
    const QString& peer = call.origin().peerAddress;
    const std::optional<NamedIdentity> named = identityNamedBy(call, QString());
    if (!named)
        return;
    const QString& computer = named->computer;
    const QString& user = named->user;
    const QString& ip = named->ip;
    const Digest& given = named->given;

    // Decisions by address go by the connection's; the reported one only enters the
    // client words, which the client computed from it.
    const ClientIdentity who{computer, peer.isEmpty() ? ip : peer, user};
    // Refused with result 3 when the lists do not admit the caller, the reported address is empty,
    // or the words do not match its names and address. The attempt is logged as a
    // connect/disconnect pair, and the queue entry for `who` is consumed.
    if (!lists_.admitted(who) || ip.isEmpty() || given != clientWordsOf(computer, ip, user)) {
        call.setResult(3);
        logClient(ids::monitor::ClientConnected, computer, ip, user, peer);
        logClient(ids::monitor::ClientDisconnected, computer, ip, user, peer);
        lists_.consumeQueueEntry(who);
        return;
    }
    // Names are unique among sessions: a second registration under the same computer and user gets
    // result 1 unless the old session qualifies to give way.
    if (TQXTestClient* existing = registry_.findByNames(computer, user)) {
        // A session restored at the Monitor's start that its workstation never resumed
        // gives way to the workstation's new registration (a client that does not know
        // QXSessionResume would otherwise be "already connected" until it expires): it
        // ends as a disconnection ends it, its running test recorded.
        const bool samePeer =
            existing->peerAddress.isEmpty() || peer.isEmpty() || existing->peerAddress == peer;
        // Giving way requires all of these: restored, never resumed, not connected, from a
        // compatible peer, and with the same reported address.
        if (!(existing->restored && existing->resumes == 0 && !existing->connected && samePeer &&
              existing->ipAddress == ip)) {
            call.setResult(1);
            return;
        }
        disconnect(*existing, call);
    }
    // The global limit is checked after any old session has been removed, so a replaced session
    // does not count against it.
    if (registry_.count() >= limits_.maxSessions) {
        refuseAuthorization(
            call,
            QStringLiteral("the Monitor holds its most sessions, %1").arg(limits_.maxSessions),
            computer, ip, user, peer);
        return;
    }
    // The per-address limit is skipped when the peer is unknown or loopback, so local clients are
    // never held by it.
    if (!peer.isEmpty() && !isLoopback(peer) &&
        sessionsFrom(peer) >= limits_.maxSessionsPerAddress) {
        refuseAuthorization(call,
                            QStringLiteral("%1 sessions are open from %2 already")
                                .arg(limits_.maxSessionsPerAddress)
                                .arg(peer),
                            computer, ip, user, peer);
        return;
    }
    TQXTestClient* client = nullptr;
    // When creation fails, result 5 is set before throwing; a non-Error exception becomes a
    // Resources error with the NoClientObject text.
    try {
        auto fresh = std::make_unique<TQXTestClient>(data_.test, *random_);
        fresh->computerName = computer;
        fresh->ipAddress = ip;
        fresh->peerAddress = peer;
        fresh->userName = user;
        fresh->connectionTime = QDateTime::currentDateTime();
        fresh->lastCall = std::chrono::steady_clock::now();
        fresh->connection = call.origin().connection;
        client = &registry_.create(std::move(fresh));
    } catch (const Error&) {
        call.setResult(5);
        throw;
    } catch (const std::exception&) {
        call.setResult(5);
        throw Error(Error::Kind::Resources, texts_(ids::monitor::NoClientObject),
                    ids::monitor::NoClientObject);
    }
    // The new session's words go back at 7 to 10; later calls find the session by them.
    for (int i = 0; i < 4; ++i) call.integer(7 + i) = client->words.words[size_t(i)];
    call.setResult(0);
    // The observer learns of the row only after the registry owns the client.
    if (observer_)
        observer_->sessionAdded(rowOf(*client));
    logClient(ids::monitor::ClientConnected, computer, ip, user, peer);
}

void QuilvexService::infTest(Call& call) {
    call.text(kFirst) = QString();
    call.text(kFirst + 1) = QString();
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client)
        return;
    const TestHeader& header = data_.test.header;
    call.text(kFirst) = header.subject;
    // Subtest names are listed only when the low byte of subtestMode is 2; otherwise the second
    // output stays empty.
    if ((header.subtestMode & 0xFF) == 2) {
        QStringList names;
        for (const TestSession::Subtest& s : client->engine.subtests()) names << s.name;
        call.text(kFirst + 1) = remote::joinList(names);
    }
    call.flag(kFirst + 2) = header.questionTiming;
}

void QuilvexService::infInputFields(Call& call) {
    call.text(kFirst + 2) = QString();
    call.text(kFirst + 3) = QString();
    call.setAuthorized(false);
    if (!admittedSession(call))
        return;
    const config::InputFieldSettings& f = data_.fields;
    const bool shown[kTesteeFieldCount] = {f.lastName, f.firstName,        f.middleName,
                                           f.address,  f.eduEstablishment, f.teacher,
                                           f.userDef1, f.userDef2};
    const int field = call.integer(kFirst);
    // Fields are numbered 1 to 8 in the order of `shown`; any other number reads as hidden. Only 7
    // and 8 also return a label and a hint.
    call.flag(kFirst + 1) = field >= 1 && field <= kTesteeFieldCount && shown[field - 1];
    if (field == 7) {
        call.text(kFirst + 2) = f.userDef1Text;
        call.text(kFirst + 3) = f.userDef1Hint;
    } else if (field == 8) {
        call.text(kFirst + 2) = f.userDef2Text;
        call.text(kFirst + 3) = f.userDef2Hint;
    }
}

void QuilvexService::refuseUnstorableNames(const TQXTestClient& client, const QStringList& values,
                                           const bool* shown) {
    // The results file keeps single-byte text: a character its code page lacks would be
    // recorded as '?'. The start is refused, and said in the error log, instead.
    static constexpr TextId kFieldNames[kTesteeFieldCount] = {
        ids::monitor::LastNameLabel,   ids::monitor::FirstNameLabel, ids::monitor::MiddleNameLabel,
        ids::monitor::AddressLabel,    ids::monitor::EducationLabel, ids::monitor::TeacherLabel,
        ids::monitor::UserField1Label, ids::monitor::UserField2Label};
    const CodePage& page = CodePage::system();
    for (int i = 0; i < kTesteeFieldCount; ++i) {
        // Hidden fields are not checked, since their values are dropped anyway.
        const QString missing = shown[i] ? page.missingCharacters(values[i]) : QString();
        if (missing.isEmpty())
            continue;
        QStringList characters;
        // Each missing code point becomes its own string, so the error lists them separated by
        // spaces.
        for (const char32_t c : missing.toUcs4()) characters << QString::fromUcs4(&c, 1);
        QString field = texts_(kFieldNames[i]).trimmed();
        // The label text loses a trailing colon, e.g. "Seat:" becomes "Seat", before it goes into
        // the message.
        if (field.endsWith(QLatin1Char(':')))
            field.chop(1);
        const QStringList args = {field, characters.join(QLatin1Char(' ')),
                                  QString::number(page.number())};
        const QString refusal = formatText(texts_(ids::shared::UnstorableCharacters), args);
        log_.writeError(QStringLiteral("%1 (%2; %3; %4)")
                            .arg(refusal, client.computerName, client.ipAddress, client.userName));
        // Thrown at the first field with missing characters, after the log line has added
        // computer, address and user.
        throw Error(Error::Kind::Value, refusal, ids::shared::UnstorableCharacters, args);
    }
}

void QuilvexService::startTest(Call& call) {
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    // A test starts only from Started; any other state returns without setting the success flag.
    if (!client || client->state != SessionState::Started)
        return;
    const int subtests = int(client->engine.subtests().size());
    if (subtests == 0)
        throw Error(Error::Kind::Format, texts_(ids::monitor::NoSubtests),
                    ids::monitor::NoSubtests);
    const int selected = call.integer(kFirst + 1);
    // The subtest number is one-based; out of range, nothing is changed.
    if (selected < 1 || selected > subtests)
        return;

    QStringList values = remote::splitList(call.text(kFirst));
    while (values.size() < kTesteeFieldCount) values << QString();
    const config::InputFieldSettings& f = data_.fields;
    const bool shown[kTesteeFieldCount] = {f.lastName, f.firstName,        f.middleName,
                                           f.address,  f.eduEstablishment, f.teacher,
                                           f.userDef1, f.userDef2};
    const bool allShown = std::all_of(std::begin(shown), std::end(shown), [](bool s) { return s; });
    const bool allEmpty = std::all_of(values.begin(), values.begin() + kTesteeFieldCount,
                                      [](const QString& v) { return v.isEmpty(); });
    // When every field is shown and all of them are empty, the start is ignored.
    if (allShown && allEmpty)
        return;

    refuseUnstorableNames(*client, values, shown);
    // Kept no longer than the results file stores them.
    for (int i = 0; i < kTesteeFieldCount; ++i)
        client->testee[size_t(i)] = shown[i] ? values[i].left(testeeFieldSize(i)) : QString();
    client->testSubject = data_.test.header.subject;
    client->selectedSubtest = selected;
    client->pendingAnswers.clear();
    client->timeLeft = 0;
    client->rightAnswers = 0;
    client->pointsEarned = 0;
    // The engine counts subtests from zero. random.take then collects the draws made since the
    // last take, for the Open event.
    client->engine.start(selected - 1);
    const std::vector<int> draws = client->random.take();
    // The state is still Started when this throws, so the client may pick another subtest.
    if (client->engine.questionCount() == 0) {
        // Nothing to serve: the session stays registered and may choose another subtest.
        throw Error(Error::Kind::Format,
                    QStringLiteral("The test \"%1\" has no questions to ask in subtest %2")
                        .arg(data_.test.header.subject)
                        .arg(selected));
    }
    client->state = SessionState::Testing;
    client->paused = false;
    client->extraTime = 0;
    setClockForQuestion(*client);
    // An existing journal key is kept, so a restarted test continues the same entry id.
    if (client->journalKey.isEmpty())
        client->journalKey = journal::newEntryId();
    SessionEvent e = eventOf(*client, SessionEvent::Kind::Open);
    e.computer = client->computerName;
    e.ip = client->ipAddress;
    e.peer = client->peerAddress;
    e.user = client->userName;
    e.connectedMs = client->connectionTime.toMSecsSinceEpoch();
    e.testee = QStringList(client->testee.begin(), client->testee.end());
    e.subject = client->testSubject;
    e.selected = selected;
    e.testStamp = testStamp();
    e.draws = QList<qint32>(draws.begin(), draws.end());
    journal(*client, e, &call);
    changed(*client);
    // The success flag is set only after the start has been journaled.
    call.flag(kFirst + 2) = true;
}

void QuilvexService::infQuestionField(Call& call) {
    call.flag(kFirst + 1) = false;
    call.integer(kFirst + 2) = 0;
    call.variant(kFirst + 3) = remote::Null{};
    for (int i = kFirst + 4; i <= kFirst + 8; ++i) call.integer(i) = 0;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing)
        return;

    const Table& t = data_.test.questions;
    const int row = client->engine.current().record - 1;
    const int64_t acount = stored(t, row, qfield::kACount);
    const int slot = call.integer(kFirst);
    // Valid slots are 0, 1 to answerCount1 and 11 to 10 + answerCount2, all capped at 20. For
    // example, counts 4 and 3 allow 0, 1–4 and 11–13.
    const bool has = slot == 0 || (slot >= 1 && slot <= std::min(answerCount1(acount), 20)) ||
                     (slot >= 11 && slot <= std::min(10 + answerCount2(acount), 20));
    if (!has)
        return;
    // answerMap turns the slot into a field for type, run verb and container, while the size
    // values are read by slot.
    const int field = client->engine.answerMap()[size_t(slot)];
    call.integer(kFirst + 2) = t.value(row, qfield::type(field)).toBool() ? 1 : 0;
    call.integer(kFirst + 4) = int32_t(stored(t, row, qfield::sizeL(slot)));
    call.integer(kFirst + 5) = int32_t(stored(t, row, qfield::sizeT(slot)));
    call.integer(kFirst + 6) = int32_t(stored(t, row, qfield::sizeW(slot)));
    call.integer(kFirst + 7) = int32_t(stored(t, row, qfield::sizeH(slot)));
    call.integer(kFirst + 8) = int32_t(stored(t, row, qfield::runVerb(field)));
    const Value& blob = t.value(row, qfield::container(field));
    // The flag is set only for a non-empty blob; otherwise the variant stays Null.
    if (!blob.isNull() && !blob.toBytes().isEmpty()) {
        call.variant(kFirst + 3) = blob.toBytes();
        call.flag(kFirst + 1) = true;
    }
}

void QuilvexService::infQuestionCounter(Call& call) {
    call.integer(kFirst) = 0;
    call.integer(kFirst + 1) = 0;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing)
        return;
    call.integer(kFirst) = client->engine.answeredCount();
    call.integer(kFirst + 1) = client->engine.questionCount();
}

void QuilvexService::infQuestionSubtest(Call& call) {
    call.text(kFirst) = QString();
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing)
        return;
    call.text(kFirst) = client->engine.subjectShown();
}

void QuilvexService::infQuestionTime(Call& call) {
    call.real(kFirst) = 0;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing)
        return;
    const TestHeader& header = data_.test.header;
    // Per-question timing returns the current question's time; otherwise the whole test's time is
    // returned.
    call.real(kFirst) = header.questionTiming ? client->engine.current().time : header.testTime;
}

void QuilvexService::infQuestionType(Call& call) {
    for (int i = kFirst; i <= kFirst + 2; ++i) call.integer(i) = 0;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing)
        return;
    const Table& t = data_.test.questions;
    const int row = client->engine.current().record - 1;
    const int64_t acount = stored(t, row, qfield::kACount);
    call.integer(kFirst) = int32_t(stored(t, row, qfield::kQType));
    call.integer(kFirst + 1) = answerCount1(acount);
    call.integer(kFirst + 2) = answerCount2(acount);
}

void QuilvexService::infQuestionAnswerAdd(Call& call) {
    call.flag(kFirst + 2) = false;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing)
        return;
    // Once kMaxPendingAnswers are pending, further adds return false and are not stored.
    if (int(client->pendingAnswers.size()) >= kMaxPendingAnswers)
        return;
    // Only the low 8 bits of the slot are kept.
    client->pendingAnswers.push_back(call.integer(kFirst) & 0xFF);
    call.flag(kFirst + 2) = true;
}

void QuilvexService::questionNext(Call& call) {
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing || client->pendingAnswers.empty())
        return;
    // The time the client sends is taken within the test's bounds, so that no answer time
    // in the log is negative or longer than the test with its extra time. The engine logs
    // limit - remaining as the time used, so extra time is taken off what it is given.
    const double limit = timeLimitOf(*client);
    double sentLeft = call.real(kFirst);
    if (!std::isfinite(sentLeft))
        sentLeft = 0;
    // For example, with a limit of 60 and 15 extra, a sent 90 becomes 75 and the engine gets 60.
    // Without a limit, values are clamped to between −1 and 0.
    sentLeft = limit > 0 ? std::clamp(sentLeft, 0.0, limit + client->extraTime)
                         : std::clamp(sentLeft, -1.0, 0.0);  // no limit: time counts up
    client->timeLeft = sentLeft;
    const double engineLeft = limit > 0 ? sentLeft - client->extraTime : sentLeft;
    client->engine.setRemainingTime(engineLeft);
    std::vector<int> sent = std::exchange(client->pendingAnswers, {});
    // A lone kNoAnswerSlot entry means nothing was chosen and is evaluated as an empty answer.
    if (sent == std::vector<int>{remote::kNoAnswerSlot})
        sent.clear();  // the question's time ran out with nothing chosen
    SessionEvent e = eventOf(*client, SessionEvent::Kind::Answer);
    e.sent = QList<qint32>(sent.begin(), sent.end());
    e.timeLeft = engineLeft;
    const TestSession::Evaluation ev = client->engine.answerWith(std::move(sent));
    if (ev.right)
        ++client->rightAnswers;
    client->pointsEarned += ev.points;
    const std::vector<int> draws = client->random.take();
    e.draws = QList<qint32>(draws.begin(), draws.end());
    // On the last answer the event is journaled before finishTest; otherwise the clock is reset
    // per question when timing is per question.
    if (client->engine.finished()) {
        journal(*client, e, &call);
        call.flag(kFirst + 1) = true;
        finishTest(*client, call, true);
    } else {
        if (data_.test.header.questionTiming)
            setClockForQuestion(*client);
        e.clockLeft = client->clockLeft;
        e.extraTime = client->extraTime;
        journal(*client, e, &call);
        changed(*client);
    }
    call.flag(kFirst + 2) = true;
}

void QuilvexService::questionBypass(Call& call) {
    call.flag(kFirst) = false;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing || !client->engine.canBypass())
        return;
    // Answers added for the bypassed question belong to it: they must not be applied to
    // the next one.
    client->pendingAnswers.clear();
    // Bypass goes through the same draw, journal and change steps as an answer, but nothing is
    // evaluated.
    client->engine.bypass();
    if (data_.test.header.questionTiming)
        setClockForQuestion(*client);
    SessionEvent e = eventOf(*client, SessionEvent::Kind::Bypass);
    const std::vector<int> draws = client->random.take();
    e.draws = QList<qint32>(draws.begin(), draws.end());
    journal(*client, e, &call);
    changed(*client);
    call.flag(kFirst) = true;
}

void QuilvexService::testFinish(Call& call) {
    call.flag(kFirst) = false;
    call.setAuthorized(false);
    // No prologue: a session no longer admitted still gets its result written.
    TQXTestClient* client = registry_.find(call.words());
    if (!client)
        return;
    // The session is touched and the flag is set even when the lists no longer admit it; only the
    // state decides whether the test is finished.
    touch(*client, call.origin());
    call.setAuthorized(lists_.admitted(identityOf(*client)));
    if (client->state != SessionState::Testing)
        return;
    call.flag(kFirst) = true;
    finishTest(*client, call);
}

void QuilvexService::infTestResult(Call& call) {
    for (int i = kFirst; i <= kFirst + 4; ++i) call.integer(i) = 0;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Tested)
        return;
    const TestSession::Result& r = client->engine.result();
    call.integer(kFirst) = r.pointsRounded;
    call.integer(kFirst + 1) = r.totalPoints;
    call.integer(kFirst + 2) = r.rightAnswers;
    call.integer(kFirst + 3) = r.questions;
    call.integer(kFirst + 4) = r.mark;
}

void QuilvexService::testRestart(Call& call) {
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Tested)
        return;
    // Back to Started, so startTest can run again; journalEnd closes the finished entry.
    client->state = SessionState::Started;
    journalEnd(*client, &call);
    changed(*client);
    call.flag(kFirst) = true;
}

void QuilvexService::disconnection(Call& call) {
    // Words that match no session are ignored silently.
    if (TQXTestClient* client = registry_.find(call.words()))
        disconnect(*client, call);
}

void QuilvexService::sessionResume(Call& call) {
    // Outputs: the session words 7..10, nState 11, nQuestionNo 12, nQuestionCount 13,
    // strAnswers 14, nTimeLeft 15, bPaused 16.
    for (int i = 7; i <= 13; ++i) call.integer(i) = 0;
    call.text(14) = QString();
    call.real(15) = 0;
    call.flag(16) = false;
    // Refused is the default, so every early return below reports a refusal.
    call.setResult(remote::kResumeRefused);
    const QString& peer = call.origin().peerAddress;
    const std::optional<NamedIdentity> named = identityNamedBy(call, QStringLiteral("resume: "));
    if (!named)
        return;
    const QString& computer = named->computer;
    const QString& user = named->user;
    const QString& ip = named->ip;
    const Digest& given = named->given;
    // Empty names never match a session, and lead to kResumeNothing or a refusal.
    TQXTestClient* client =
        computer.isEmpty() || user.isEmpty() ? nullptr : registry_.findByNames(computer, user);
    // The session is this caller's only when it came from the same connection address
    // (a session made without a connection, in process, has none to compare). Names and
    // client words are no proof: anyone can compute them.
    const bool samePeer =
        client && (client->peerAddress.isEmpty() || peer.isEmpty() || client->peerAddress == peer);

    const ClientIdentity who{computer, peer.isEmpty() ? ip : peer, user};
    if (!lists_.admitted(who) || ip.isEmpty()) {
        // A caller the lists refuse that owns the session from the same address has the session
        // disconnected.
        if (client && samePeer && client->ipAddress == ip) {
            disconnect(*client, call);  // the operator's decision reaches the session
        } else {
            logClient(ids::monitor::ClientConnected, computer, ip, user, peer);
            logClient(ids::monitor::ClientDisconnected, computer, ip, user, peer);
            lists_.consumeQueueEntry(who);
        }
        call.setResult(remote::kResumeRefused);
        return;
    }
    // The words are checked only after admission, so a caller the lists refuse is never told the
    // words were wrong.
    if (given != clientWordsOf(computer, ip, user)) {
        refuseAuthorization(call, QStringLiteral("resume with client words that do not fit"),
                            computer, ip, user, peer);
        return;
    }
    // No session under these names; the client can register afresh.
    if (!client) {
        call.setResult(remote::kResumeNothing);
        return;
    }
    if (client->ipAddress != ip || !samePeer) {
        refuseAuthorization(call,
                            QStringLiteral("resume from another address than the session's, %1")
                                .arg(addressText(client->ipAddress, client->peerAddress)),
                            computer, ip, user, peer);
        return;
    }

    const uint64_t old = client->connection;
    const uint64_t now = call.origin().connection;
    // A different live connection that still holds the session is closed first; the closer gets an
    // empty reason.
    if (old != 0 && old != now && client->connected && closer_)
        closer_(old, QString());  // not the client's fault: monitor.log says "resumed"

    client->lastCall = std::chrono::steady_clock::now();
    touch(*client, call.origin());
    // Counting resumes stops authorization from replacing this restored session (it requires
    // resumes == 0).
    ++client->resumes;
    const QString line = QStringLiteral("%1%2; %3; %4")
                             .arg(texts_(ids::monitor::ResumedLog), client->computerName,
                                  addressText(client->ipAddress, peer), client->userName);
    log_.write(line);
    incident(*client, line);
    changed(*client);

    for (int i = 0; i < 4; ++i) call.integer(7 + i) = client->words.words[size_t(i)];
    call.integer(11) = int32_t(client->state);
    if (client->state == SessionState::Testing) {
        call.integer(12) = client->engine.answeredCount();
        call.integer(13) = client->engine.questionCount();
        QStringList added;
        for (int slot : client->pendingAnswers) added << QString::number(slot);
        call.text(14) = remote::joinList(added);
        // The time left is taken at lastCall, which was just set to now.
        call.real(15) = client->timeLeftAt(client->lastCall);
    }
    call.flag(16) = client->paused;
    call.setResult(remote::kResumeResumed);
}

void QuilvexService::sessionStatus(Call& call) {
    call.integer(kFirst) = 0;
    call.flag(kFirst + 1) = false;
    call.real(kFirst + 2) = 0;
    call.real(kFirst + 3) = 0;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client)
        return;
    call.integer(kFirst) = int32_t(client->state);
    call.flag(kFirst + 1) = client->paused;
    // Time values are given only while testing; in other states they stay 0.
    if (client->state == SessionState::Testing) {
        call.real(kFirst + 2) = client->timeLeftAt(client->lastCall);
        call.real(kFirst + 3) = client->extraTime;
    }
}

void QuilvexService::questionAnswersClear(Call& call) {
    call.flag(kFirst) = false;
    call.setAuthorized(false);
    TQXTestClient* client = admittedSession(call);
    if (!client || client->state != SessionState::Testing)
        return;
    // Answers are cleared without ending the question, so the client can choose again.
    client->pendingAnswers.clear();
    call.flag(kFirst) = true;
}

}  // namespace qx::monitor
