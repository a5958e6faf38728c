/*
 * Runs one test session over a TestDatabase. start() picks the subtests to visit by display mode,
 * gathers and shuffles each subtest's records into order_, and sums their points. showQuestion()
 * then reads the record at position_ and builds the slot-to-answer map. select() or answerWith()
 * fills selection_, and answer() evaluates it, logs it and either advances to the next unanswered
 * position or finishes. start() must run before anything else. tick(), bypass() and answer() all
 * move the same position_, answered_ and selection_ state, and finish() computes the Result once
 * and caches it.
 */
#include "core/session/session_engine.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx {

// For n of 0 or 1 no draw is made and 0 is returned; otherwise the result lies in 0..n-1.
int ClockSeededRandom::below(int n) {
    return n <= 1 ? 0 : int(QRandomGenerator::global()->bounded(quint32(n)));
}

// The top bound is strict while the others are inclusive. With bounds {50, 60, 75, 90}: 90 gives
// 4, 90.5 gives 5, 75 gives 4, and 49.9 gives 1. A reversed scale maps 5 to 1 and 4 to 2.
int markFor(double percent, const std::array<uint8_t, 4>& t, bool reversedScale) {
    int mark;
    if (percent > t[3]) {
        mark = 5;
    } else if (percent >= t[2]) {
        mark = 4;
    } else if (percent >= t[1]) {
        mark = 3;
    } else if (percent >= t[0]) {
        mark = 2;
    } else {
        mark = 1;
    }
    return reversedScale ? 6 - mark : mark;
}

namespace {

// A missing column reads as 0, so absent fields fall through to the callers' clamps and defaults.
int64_t intField(const Table& t, int row, const QString& name) {
    const int i = t.fieldIndex(name);
    return i < 0 ? 0 : t.value(row, i).toInt();
}

}  // namespace

// `row` is 0-based and the stored record number is 1-based. Each field is clamped so that a
// damaged record still yields a usable question.
QuestionRecord readQuestion(const Table& t, int row) {
    QuestionRecord q;
    q.record = row + 1;
    q.type = int(std::clamp<int64_t>(intField(t, row, QStringLiteral("QType")), 0, 3));
    const int64_t acount = intField(t, row, QStringLiteral("ACount"));
    q.count1 = std::min(answerCount1(acount), q.type == 3 ? 10 : kMaxAnswers);
    q.count2 = q.type == 3 ? std::min(answerCount2(acount), 10) : 0;
    q.points = int(std::clamp<int64_t>(intField(t, row, QStringLiteral("Points")), 0, 65535));
    const int shuffle = t.fieldIndex(QStringLiteral("QShuffleA"));
    q.shuffleAnswers = shuffle >= 0 && t.value(row, shuffle).toBool();
    const int time = t.fieldIndex(QStringLiteral("QTime"));
    q.time = time < 0 ? 0.0 : double(t.value(row, time).toReal());
    for (int n = 1; n <= kMaxAnswers; ++n) {
        q.percent[size_t(n)] =
            int(std::clamp<int64_t>(intField(t, row, QStringLiteral("F%1Perc").arg(n)), 0, 100));
    }
    q.rightCombination = rightCombination(t, row);
    const int64_t threshold = intField(t, row, QStringLiteral("SetCnfrm"));
    // Any stored value outside 1..100 becomes 100, for example 0 or 150.
    q.threshold = threshold < 1 || threshold > 100 ? 100 : int(threshold);
    q.subtestEntry = int(intField(t, row, QStringLiteral("QSubTest")));
    return q;
}

// `e` stays the index among all header entries, even for skipped ones, so it matches the QSubTest
// values of the rows. With nothing included, one pseudo-subtest with entry -1 and an unbounded
// display count asks every record.
TestSession::TestSession(const TestDatabase& db, RandomSource& rng, Options options)
    : db_(db), rng_(rng), options_(options) {
    const auto& entries = db.header.subtests;
    for (int e = 0; e < int(entries.size()); ++e) {
        if (entries[size_t(e)].included)
            subtests_.push_back({entries[size_t(e)].name, e, entries[size_t(e)].displayCount});
    }
    if (subtests_.empty())
        subtests_.push_back({db.header.subject, -1, std::numeric_limits<int32_t>::max()});
}

void TestSession::start(int chosen) {
    order_.clear();
    subtestOfPosition_.clear();
    log_.clear();
    finished_ = false;
    resultReady_ = false;
    result_ = Result{};
    const int n = int(subtests_.size());
    // Mode 0 visits every subtest in stored order and mode 1 visits all of them in shuffled order.
    // Mode 2 uses the chosen subtest, mode 3 a random one, and anything above 3 is treated as
    // unknown.
    const int mode = db_.header.subtestMode & 0xFF;

    std::vector<int> visit;  // indices into subtests_
    oneSubtest_ = mode != 0 && mode != 1;
    if (!oneSubtest_) {
        for (int i = 0; i < n; ++i) visit.push_back(i);
        if (mode == 1)
            passShuffle(visit, 0, n - 1, n, rng_);
    } else {
        // A stored mode other than 0..3 counts as a one-subtest mode whose chosen index
        // is out of range. Remote sessions refuse such an index before starting.
        const bool unknown = mode > 3;
        const bool servedAsChosen = unknown && options_.unknownModeServesChosenUnnamed;
        // For example, mode 3 draws an index, and mode 2 takes `chosen`. An unknown mode without
        // the option yields -1, which the range check below turns into 0.
        int index = mode == 3 ? rng_.below(n) : (mode == 2 || servedAsChosen) ? chosen : -1;
        if (index < 0 || index >= n)
            index = 0;
        visit.push_back(index);
        // A subtest served through the unknown-mode option keeps an empty subject name.
        chosenName_ = servedAsChosen ? QString() : subtests_[size_t(index)].name;
    }

    const Table& q = db_.questions;
    const int subtestField = q.fieldIndex(QStringLiteral("QSubTest"));
    const int pointsField = q.fieldIndex(QStringLiteral("Points"));
    totalPoints_ = 0;
    for (int s : visit) {
        const Subtest& sub = subtests_[size_t(s)];
        std::vector<int> group;
        for (int row = 0; row < q.recordCount(); ++row) {
            // Without a QSubTest column, every row counts as entry 0.
            const int64_t entry = subtestField < 0 ? 0 : q.value(row, subtestField).toInt();
            if (sub.entry < 0 || entry == sub.entry)
                group.push_back(row + 1);
        }
        const int size = int(group.size());
        // Shuffling happens when only part of the group is asked or when the header asks for it;
        // otherwise the stored order is kept. The shuffle makes as many passes as the group has
        // entries.
        if (size > 1 && (sub.displayCount < size || db_.header.shuffleQuestions)) {
            passShuffle(group, 0, size - 1, size, rng_);
        }
        // A negative display count asks nothing. The unbounded pseudo-subtest asks the whole
        // group.
        const int asked = std::clamp<int>(sub.displayCount, 0, size);
        for (int i = 0; i < asked; ++i) {
            order_.push_back(group[size_t(i)]);
            subtestOfPosition_.push_back(sub.name);
            if (pointsField >= 0) {
                // The same 0..65535 clamp as readQuestion keeps the total consistent with the
                // points each question can award.
                totalPoints_ += int(std::clamp<int64_t>(
                    q.value(group[size_t(i)] - 1, pointsField).toInt(), 0, 65535));
            }
        }
    }
    answered_.assign(order_.size(), false);
    answeredCount_ = 0;
    rightAnswers_ = 0;
    pointsEarned_ = 0;
    remaining_ = db_.header.testTime;
    position_ = 1;
    // No question is shown, so current_ stays default and position_ is never used to index.
    if (order_.empty()) {
        finished_ = true;  // nothing to ask: the caller says so and records nothing
        return;
    }
    showQuestion();
}

void TestSession::showQuestion() {
    // order_ holds 1-based record numbers, while readQuestion takes a 0-based row.
    current_ = readQuestion(db_.questions, order_[size_t(position_ - 1)] - 1);
    subjectShown_ = oneSubtest_ ? chosenName_ : subtestOfPosition_[size_t(position_ - 1)];
    // With question timing, each question restarts the clock at its own limit. Otherwise the
    // test-wide remaining time carries over.
    if (db_.header.questionTiming)
        remaining_ = current_.time;
    // The map starts as the identity. Only slots 1..count1 and 11..10+count2 are shuffled, so slot
    // 0 and unused slots keep their own numbers.
    for (int s = 0; s < kSlotCount; ++s) map_[size_t(s)] = s;
    if (current_.shuffleAnswers) {
        std::vector<int> picked(map_.begin(), map_.end());
        if (current_.count1 >= 2)
            passShuffle(picked, 1, current_.count1, current_.count1 + 1, rng_);
        if (current_.count2 >= 2)
            passShuffle(picked, 11, 10 + current_.count2, current_.count2 + 1, rng_);
        std::copy(picked.begin(), picked.end(), map_.begin());
    }
    selection_.clear();
}

// Only type 3 accepts right-hand slots (11 and up).
bool TestSession::slotAccepted(int slot) const {
    return (slot >= 1 && slot <= current_.count1) ||
           (current_.type == 3 && slot >= 11 && slot <= 10 + current_.count2);
}

// Type 0 keeps one slot, and types 1 and 2 toggle slots in click order. Type 3 builds (left,
// right) pairs at even/odd indices; a trailing odd entry is the open half of a pair.
bool TestSession::select(int s) {
    if (finished_ || !slotAccepted(s))
        return false;
    auto& sel = selection_;
    const auto found = std::find(sel.begin(), sel.end(), s);
    switch (current_.type) {
        case 0:
            sel.assign(1, s);
            break;
        case 1:
        case 2:
            if (found == sel.end()) {
                sel.push_back(s);
            } else {
                sel.erase(found);
            }
            break;
        default: {
            // Clicking a slot that is already present removes its whole pair, or just itself if it
            // is the open entry. The larger index is erased first so the smaller one stays valid.
            if (found != sel.end()) {
                const size_t i = size_t(found - sel.begin());
                const size_t partner = i % 2 == 0 ? i + 1 : i - 1;
                if (partner < sel.size()) {
                    sel.erase(sel.begin() + long(std::max(i, partner)));
                    sel.erase(sel.begin() + long(std::min(i, partner)));
                } else {
                    sel.erase(found);
                }
                break;
            }
            if (sel.size() % 2 == 0) {
                sel.push_back(s);
                break;
            }
            // For example, {3} then 12 gives {3,12}; {13} then 2 gives {2,13}; {3} then 4 gives
            // {4}.
            int& open = sel.back();
            if ((open <= 10) == (s <= 10)) {
                open = s;  // the same side: the new slot replaces the open entry
            } else if (open <= 10) {
                sel.push_back(s);
            } else {
                // Each complete pair keeps its left slot first.
                const int right = open;
                open = s;
                sel.push_back(right);
            }
            break;
        }
    }
    return true;
}

// Slots become stored answer numbers through map_. The clamp keeps slots sent to answerWith within
// the array. Type 3 subtracts 10 from the right side: with map_[2]=5 and map_[13]=12, the pair
// (2,13) logs as "5—2".
QString TestSession::answerText(const std::vector<int>& picked) const {
    QStringList parts;
    const auto number = [this](int slot) {
        return map_[size_t(std::clamp(slot, 0, kSlotCount - 1))];
    };
    switch (current_.type) {
        case 0:
            if (!picked.empty())
                parts << QString::number(number(picked.front()));
            return parts.join(QString());
        case 1:
        case 2:
            for (int s : picked) parts << QString::number(number(s));
            return parts.join(current_.type == 1 ? QStringLiteral("+") : QStringLiteral(","));
        default:
            for (size_t i = 0; i + 1 < picked.size(); i += 2) {
                const int a = picked[i], b = picked[i + 1];
                const int left = a <= 10 ? a : b, right = a <= 10 ? b : a;
                parts << QStringLiteral("%1\u2014%2").arg(number(left)).arg(number(right) - 10);
            }
            return parts.join(QStringLiteral(","));
    }
}

// Raw slot numbers are shown here, not mapped ones. For type 3, each pair is taken as left then
// right, the order select() keeps.
QString TestSession::displayText() const {
    QStringList parts;
    switch (current_.type) {
        case 0:
            return selection_.empty() ? QString() : QString::number(selection_.front());
        case 1:
        case 2:
            for (int s : selection_) parts << QString::number(s);
            return parts.join(current_.type == 1 ? QStringLiteral("+") : QStringLiteral(","));
        default:
            for (size_t i = 0; i + 1 < selection_.size(); i += 2) {
                parts
                    << QStringLiteral("%1\u2014%2").arg(selection_[i]).arg(selection_[i + 1] - 10);
            }
            return parts.join(QStringLiteral("; "));
    }
}

// For type 0, the chosen answer's percent gives partial points: a percent of 50 on a 3-point
// question earns 1.5 points without counting as right. The other types earn full points or none.
TestSession::Evaluation TestSession::evaluate(const std::vector<int>& picked) const {
    Evaluation e;
    const QuestionRecord& q = current_;
    const auto m = [this](int slot) { return map_[size_t(std::clamp(slot, 0, kSlotCount - 1))]; };
    if (q.type == 0) {
        if (picked.empty())
            return e;  // the time ran out with nothing chosen
        const int a = m(picked.front());
        const int p = a >= 1 && a <= kMaxAnswers ? q.percent[size_t(a)] : 0;
        e.correctness = p;
        if (p >= 100) {
            e.right = true;
            e.points = q.points;
        } else {
            e.points = double(p) * q.points / 100.0;
        }
        return e;
    }
    const std::vector<int>& r = q.rightCombination;
    const int k = int(picked.size()), L = int(r.size());
    if (L == 0)
        return e;  // no right combination stored: wrong, whatever was chosen
    int b = 0;
    if (q.type == 1) {
        for (int want : r) {
            if (std::any_of(picked.begin(), picked.end(), [&](int s) { return m(s) == want; }))
                ++b;
        }
    } else if (q.type == 2) {
        size_t i = 0;
        while (i < picked.size() && m(picked[i]) != r[0]) ++i;
        for (; i < picked.size() && b < L && m(picked[i]) == r[size_t(b)]; ++i) ++b;
    } else {
        // r holds (left, right) pairs. Each stored pair found among the picked pairs, in either
        // click order, adds 2.
        for (size_t j = 0; j + 1 < r.size(); j += 2) {
            for (size_t i = 0; i + 1 < picked.size(); i += 2) {
                const int a = picked[i], c = picked[i + 1];
                const int left = a <= 10 ? a : c, right = a <= 10 ? c : a;
                if (m(left) == r[j] && m(right) == r[j + 1]) {
                    b += 2;
                    break;
                }
            }
        }
    }
    // Extra or missing picks lower the score through d. For type 1 with r={2,5} and mapped picks
    // {2,5,7}: b=2, d=3, correctness 66, and the answer is right when the threshold is at most 66
    // (200 >= 3*threshold).
    const int d = std::max(k, L);
    e.correctness = b * 100 / d;
    if (b * 100 >= d * q.threshold) {
        e.right = true;
        e.points = q.points;
    }
    return e;
}

TestSession::Evaluation TestSession::answer() {
    if (finished_)
        return {};
    const Evaluation e = evaluate(selection_);
    if (e.right)
        ++rightAnswers_;
    pointsEarned_ += e.points;
    if (answeredCount_ < questionCount()) {
        TQXAnswerData entry;
        entry.realNo = current_.record;
        entry.localNo = position_;
        // This is the time used: the limit minus what remains. With no limit, remaining_ has gone
        // negative, so this is the elapsed time.
        entry.time = db_.header.questionTiming ? current_.time - remaining_
                                               : db_.header.testTime - remaining_;
        entry.answer = answerText(selection_);
        entry.correctness = e.correctness;
        entry.type = current_.type;
        entry.subtest = subjectShown_;
        log_.push_back(std::move(entry));
    }
    ++answeredCount_;
    answered_[size_t(position_ - 1)] = true;
    if (answeredCount_ >= questionCount()) {
        finish();
    } else {
        advance();
    }
    return e;
}

// Input is cut to 20 entries and goes straight to evaluation without select()'s rules.
TestSession::Evaluation TestSession::answerWith(std::vector<int> sent) {
    if (finished_)
        return {};
    sent.resize(std::min<size_t>(sent.size(), 20));
    selection_ = std::move(sent);
    return answer();
}

// Steps forward with wrap-around from the last position to 1, skipping answered positions. Both
// callers ensure at least one question is still unanswered.
void TestSession::advance() {
    const int q = questionCount();
    do {
        position_ = position_ % q + 1;
    } while (answered_[size_t(position_ - 1)]);
    showQuestion();
}

// At least two unanswered questions are needed so that advance() lands on a different one.
bool TestSession::canBypass() const {
    if (finished_)
        return false;
    if (options_.bypassChecksQuestionTiming && db_.header.questionTiming)
        return false;
    return questionCount() - answeredCount_ >= 2;
}

void TestSession::bypass() {
    if (!canBypass())
        return;
    selection_.clear();
    advance();
}

bool TestSession::timeLimited() const {
    return (db_.header.questionTiming ? current_.time : db_.header.testTime) > 0;
}

bool TestSession::tick() {
    if (finished_)
        return false;
    remaining_ -= kSecond;
    // Time counts as out once at most 0.05 s remains, so rounding left over from repeated
    // day-fraction subtraction still ends it on the expected tick.
    if (!timeLimited() || remaining_ > 0.05 * kSecond)
        return false;
    remaining_ = 0;
    if (db_.header.questionTiming) {
        answer();
    } else {
        // Without question timing, the whole test ends, and the remaining questions are never
        // logged.
        finish();
    }
    return true;
}

// Later calls return the cached result. As an example, 7.5 of 10 points gives 75%, and
// pointsEarned 2.5 rounds to 2 under the default rounding mode.
TestSession::Result TestSession::finish() {
    if (resultReady_)
        return result_;
    finished_ = true;
    resultReady_ = true;
    Result r;
    r.questions = questionCount();
    r.totalPoints = totalPoints_;
    r.rightAnswers = rightAnswers_;
    r.pointsEarned = pointsEarned_;
    r.pointsRounded = int(std::nearbyint(pointsEarned_));
    r.percent = totalPoints_ > 0 ? pointsEarned_ / totalPoints_ * 100.0 : 0.0;
    r.mark = markFor(r.percent, db_.header.bounds, db_.header.reversedScale);
    result_ = r;
    return r;
}

// This reads session.result(), which holds only defaults until finish() has run. Fields the testee
// was not shown become nullopt.
ResultRecord resultRecordOf(const TestSession& session, const TesteeDetails& t,
                            const QString& subject, const QDate& date) {
    ResultRecord r;
    r.testDate = date;
    r.lastName = t.lastName;
    r.firstName = t.firstName;
    r.middleName = t.middleName;
    const auto shown = [](bool on, const QString& text) {
        return on ? std::optional<QString>(text) : std::nullopt;
    };
    r.address = shown(t.addressShown, t.address);
    r.eduEstablishment = shown(t.eduEstablishmentShown, t.eduEstablishment);
    r.teacher = shown(t.teacherShown, t.teacher);
    r.userField1 = shown(t.userField1Shown, t.userField1);
    r.userField2 = shown(t.userField2Shown, t.userField2);
    const TestSession::Result& res = session.result();
    r.maxPoints = res.totalPoints;
    r.pointsEarned = res.pointsRounded;
    r.questionsNum = res.questions;
    r.rightAnswers = res.rightAnswers;
    r.mark = res.mark;
    r.testSubject = subject;
    r.answers = session.answerLog();
    return r;
}

}  // namespace qx
