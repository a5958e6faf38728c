/*
 * Implements a session's clock arithmetic, the recording random source the session engine draws
 * from, the copy of a session into a display row, and the registry. The registry pairs a hashed
 * index keyed by digest, whose items own the sessions through shared_ptr, with a vector of raw
 * pointers ordered by number. create draws a key text, adds it to the index and appends the
 * session to rows_. remove takes the session out of both and renumbers the later rows, so numbers
 * stay 1..count() without gaps.
 */
#include "apps/quilvex-monitor/service/session_registry.h"

#include "core/base/error.h"

#include <QRandomGenerator>

#include <algorithm>

namespace qx::monitor {

namespace {

// The Monitor's reading of the shared engine: the client's own selection rules and
// clock, and bypass regardless of question timing.
TestSession::Options monitorEngineOptions() {
    TestSession::Options o;
    o.bypassChecksQuestionTiming = false;
    o.unknownModeServesChosenUnnamed = true;
    return o;
}

// How often a drawn key is drawn again when its digest is already registered. With
// 128 random bits one redraw is already beyond any real chance.
constexpr int kKeyAttempts = 4;

}  // namespace

TQXTestClient::TQXTestClient(const TestDatabase& test, RandomSource& shared)
    : random(shared), engine(test, random, monitorEngineOptions()) {}

double TQXTestClient::timeLeftAt(std::chrono::steady_clock::time_point now) const {
    // Without a limit, or outside Testing, the result is 0 whatever clockLeft holds.
    if (!clockLimited || state != SessionState::Testing)
        return 0;
    double left = clockLeft;
    // Time since clockMark is subtracted only while the clock runs now, scaled by kSecond into the
    // clock's days; a now before clockMark subtracts nothing.
    if (clockRuns() && now > clockMark)
        left -= std::chrono::duration<double>(now - clockMark).count() * kSecond;
    return std::max(left, 0.0);
}

// Call this before changing state, connected, paused or clockLimited: timeLeftAt charges all time
// since clockMark by whether the clock runs at the moment it is asked.
void TQXTestClient::settleClock(std::chrono::steady_clock::time_point now) {
    clockLeft = timeLeftAt(now);
    clockMark = now;
}

int SessionRandom::below(int n) {
    int v = -1;
    if (!queued_.empty()) {
        v = queued_.front();
        queued_.pop_front();
        // A replayed value outside 0..n-1 marks the replay as not fitting and is replaced by a
        // fresh draw; with queued {3}, below(2) draws afresh and replayExact turns false.
        if (v < 0 || v >= n) {
            misfit_ = true;  // the journal does not fit this test: draw afresh
            v = -1;
        }
    }
    if (v < 0)
        v = shared_.below(n);
    // Every value handed out, replayed or fresh, is recorded, so take() after a replay yields the
    // draws to journal again.
    drawn_.push_back(v);
    return v;
}

SessionRow rowOf(const TQXTestClient& c) {
    SessionRow r;
    r.number = c.number;
    r.computerName = c.computerName;
    r.ipAddress = c.peerAddress.isEmpty() ? c.ipAddress : c.peerAddress;
    if (r.ipAddress != c.ipAddress)
        r.reportedIpAddress = c.ipAddress;
    r.userName = c.userName;
    r.state = c.state;
    r.connectionTime = c.connectionTime;
    r.testee = c.testee;
    // A Started session keeps the row's zero counts: its engine has not begun a test.
    if (c.state != SessionState::Started) {
        r.answered = c.engine.answeredCount();
        r.questions = c.engine.questionCount();
        r.maxPoints = c.engine.totalPoints();
        r.rightAnswers = c.rightAnswers;
        r.pointsEarned = c.pointsEarned;
    }
    if (c.state == SessionState::Tested)
        r.mark = c.engine.result().mark;
    r.paused = c.paused;
    r.resumes = c.resumes;
    // The time left is a snapshot at this call; the row does not count down by itself.
    r.timeLeft = c.timeLeftAt(std::chrono::steady_clock::now());
    r.extraTime = c.extraTime;
    r.incidents = c.incidents;
    return r;
}

void THashedQXClientsItem::assign(const THashedListItem& source) {
    const auto* other = dynamic_cast<const THashedQXClientsItem*>(&source);
    if (!other) {
        THashedListItem::assign(source);  // throws "Cannot assign a %s to a %s"
        return;
    }
    // Only the shared_ptr is copied, so both items refer to the same session.
    client = other->client;
}

THashedQXClients::THashedQXClients()
    : THashedList([](const QString& key) { return std::make_unique<THashedQXClientsItem>(key); }) {}

SessionRegistry::SessionRegistry(KeySource keys) : keys_(std::move(keys)) {
    // An empty KeySource falls back to the secure generator.
    if (!keys_)
        keys_ = &SessionRegistry::drawKeyText;
}

QString SessionRegistry::drawKeyText() {
    quint32 bits[4];
    QRandomGenerator::system()->fillRange(bits);
    QString text;
    // Each of the four words gives eight zero-padded hex digits, 0x1a giving "0000001a", so the
    // text is always 32 characters.
    for (quint32 w : bits) text += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return text;
}

TQXTestClient& SessionRegistry::create(std::unique_ptr<TQXTestClient> client) {
    THashedListItem* added = nullptr;
    // Only Error from add, a digest already taken, is retried; after four attempts in all it is
    // rethrown, and other exceptions leave at once.
    for (int attempt = 1; !added; ++attempt) {
        try {
            added = &index_.add(keys_());
        } catch (const Error&) {
            if (attempt >= kKeyAttempts)
                throw;
        }
    }
    auto& item = static_cast<THashedQXClientsItem&>(*added);
    // The index item now owns the session; rows_ and the returned reference only borrow it.
    item.client = std::shared_ptr<TQXTestClient>(std::move(client));
    TQXTestClient& c = *item.client;
    c.keyText = item.keyText();
    c.words = item.digest();
    rows_.push_back(&c);
    // Pushed before numbering, so the new session's number is the old count() + 1.
    c.number = int(rows_.size());
    return c;
}

TQXTestClient* SessionRegistry::find(const Digest& words) const {
    const THashedList::FindResult found = index_.find(words);
    return found.item ? static_cast<THashedQXClientsItem*>(found.item)->client.get() : nullptr;
}

TQXTestClient* SessionRegistry::byNumber(int number) const {
    return number >= 1 && number <= count() ? rows_[size_t(number - 1)] : nullptr;
}

TQXTestClient* SessionRegistry::findByNames(const QString& computerName,
                                            const QString& userName) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const TQXTestClient* c) {
        return c->computerName == computerName && c->userName == userName;
    });
    return it == rows_.end() ? nullptr : *it;
}

void SessionRegistry::remove(TQXTestClient& client) {
    const THashedList::FindResult found = index_.find(client.words);
    if (!found.item)
        return;
    const int number = client.number;
    // The number is checked against rows_ before erasing, so a stale number cannot drop another
    // session's row.
    if (number >= 1 && number <= count() && rows_[size_t(number - 1)] == &client) {
        rows_.erase(rows_.begin() + (number - 1));
        for (size_t i = size_t(number - 1); i < rows_.size(); ++i) rows_[i]->number = int(i) + 1;
    }
    // Must come last: once the item goes, client refers to freed memory.
    index_.remove(found.index);  // frees the session
}

}  // namespace qx::monitor
