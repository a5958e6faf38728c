#pragma once
// The test session engine shared by the Test program (local use) and the Monitor
// (remote sessions): which questions a session asks and in which order, the answer
// shuffle, the selection rules, evaluation and points, the answer log and the mark.
// It holds no clock: the caller passes the remaining time, and the Test's one-second
// tick calls tick(). Where local and remote sessions differ, Options says which.

#include "core/format/results_database.h"
#include "core/format/test_database.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qx {

// A source of uniform draws, so that tests can fix them.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform draw from 0..n-1 (n >= 1).
    virtual int below(int n) = 0;
};

// Draws from the system's generator, seeded from the clock as the sessions were.
class ClockSeededRandom final : public RandomSource {
public:
    int below(int n) override;
};

// The pass shuffle: `passes` passes over the neighbouring pairs (a, a+1) .. (b-1, b) of
// `items`, each pair swapped with probability 2/3 (a draw from {0, 1, 2} that is not 0).
template <typename T>
void passShuffle(std::vector<T>& items, int a, int b, int passes, RandomSource& rng) {
    for (int p = 0; p < passes; ++p) {
        for (int i = a; i < b; ++i) {
            if (rng.below(3) != 0)
                std::swap(items[size_t(i)], items[size_t(i + 1)]);
        }
    }
}

inline constexpr double kSecond = 1.0 / 86400.0;  // one second as a day fraction
inline constexpr int kSlotCount = 21;             // slot 0 is the question

// The mark on the 5-point scale for a percentage, by the test's four bounds.
int markFor(double percent, const std::array<uint8_t, 4>& bounds, bool reversedScale);

// What a question record holds for a session, read the way the engine uses it: out-of-
// range values are clamped so that a damaged record still runs.
struct QuestionRecord {
    int record = 0;  // 1-based record number
    int type = 0;    // 0..3
    int count1 = 0;  // answers 1..count1 (at most 10 for type 3, else 20)
    int count2 = 0;  // answers 11..10+count2, type 3 only (at most 10)
    int points = 0;  // 0 and above
    bool shuffleAnswers = false;
    double time = 0;                // the question's own limit (day fraction)
    std::array<int, 21> percent{};  // [n] = F<n>Perc, 0..100
    std::vector<int> rightCombination;
    int threshold = 100;   // SetCnfrm, 1..100 (a stored value below 1 counts as 100)
    int subtestEntry = 0;  // QSubTest
};
QuestionRecord readQuestion(const Table& questions, int row);

class TestSession {
public:
    struct Options {
        // Bypass is only offered without question timing (local); the Monitor's bypass
        // does not look at it.
        bool bypassChecksQuestionTiming = true;
        // A stored display mode other than 0..3: locally the first subtest is asked (as
        // if the chosen index were out of range); the Monitor serves it like mode 2,
        // with the chosen subtest and an empty subtest name.
        bool unknownModeServesChosenUnnamed = false;
    };

    struct Subtest {
        QString name;
        int entry = -1;  // index among the header's entries; -1 for the test without subtests
        int32_t displayCount = 0;
    };

    struct Evaluation {
        int correctness = 0;  // percent
        bool right = false;
        double points = 0;
    };

    struct Result {
        int questions = 0;
        int totalPoints = 0;
        int rightAnswers = 0;
        double pointsEarned = 0;
        int pointsRounded = 0;  // to the nearest integer, ties to even
        double percent = 0;
        int mark = 1;
    };

    TestSession(const TestDatabase& db, RandomSource& rng, Options options);
    TestSession(const TestDatabase& db, RandomSource& rng) : TestSession(db, rng, Options{}) {}

    // The included subtests in stored order (one named after the subject when none).
    const std::vector<Subtest>& subtests() const { return subtests_; }

    // Builds the question list and shows the first question. `chosen` is the 0-based
    // subtest the testee chose (display mode 2).
    void start(int chosen = 0);

    int questionCount() const { return int(order_.size()); }
    int totalPoints() const { return totalPoints_; }
    int answeredCount() const { return answeredCount_; }
    bool finished() const { return finished_; }
    // 1-based position in the session's list, and the record shown there.
    int position() const { return position_; }
    const QuestionRecord& current() const { return current_; }
    const std::vector<int>& order() const { return order_; }  // record numbers, 1-based
    // The subject line: the shown question's subtest, or the chosen one.
    const QString& subjectShown() const { return subjectShown_; }
    double remainingTime() const { return remaining_; }
    // Whether the shown question runs against a clock: the question's own limit with
    // question timing, else the test's. A limit of 0 (a test stored without a time)
    // means no limit: the time then counts down below 0, so that the logged time is
    // still the time used, and never runs out.
    bool timeLimited() const;
    void setRemainingTime(double t) { remaining_ = t; }

    // Slot -> answer number for the shown question; slot 0 is the question itself.
    const std::array<int, kSlotCount>& answerMap() const { return map_; }
    const std::vector<int>& selection() const { return selection_; }
    bool slotAccepted(int slot) const;
    // Applies the selection rules; returns whether the slot was accepted.
    bool select(int slot);
    void clearSelection() { selection_.clear(); }

    // The answer as logged (stored answer numbers) and as displayed (slot numbers).
    QString answerText(const std::vector<int>& picked) const;
    QString displayText() const;

    // Evaluates `picked` (display picked in the order chosen) for the shown question.
    Evaluation evaluate(const std::vector<int>& picked) const;

    // Answers with the current selection: evaluates, logs, moves on. Returns the
    // evaluation; finished() tells whether that was the last question.
    Evaluation answer();
    // Answers with slots chosen elsewhere (a remote client's selection, in the order
    // sent), bypassing the selection rules; the Monitor's way of answering.
    Evaluation answerWith(std::vector<int> sent);
    bool canBypass() const;
    void bypass();
    // One second passes. Returns true when the time ran out: with question timing the
    // question was answered (with the current selection), otherwise the test finished.
    bool tick();

    Result finish();
    const std::vector<TQXAnswerData>& answerLog() const { return log_; }
    const Result& result() const { return result_; }

private:
    void showQuestion();
    void advance();

    const TestDatabase& db_;
    RandomSource& rng_;
    Options options_;
    std::vector<Subtest> subtests_;
    std::vector<int> order_;  // record numbers of the asked questions
    std::vector<QString> subtestOfPosition_;
    std::vector<bool> answered_;
    int position_ = 0;
    int answeredCount_ = 0;
    int rightAnswers_ = 0;
    double pointsEarned_ = 0;
    int totalPoints_ = 0;
    double remaining_ = 0;
    bool oneSubtest_ = false;
    QString chosenName_;
    QString subjectShown_;
    QuestionRecord current_;
    std::array<int, kSlotCount> map_{};
    std::vector<int> selection_;
    std::vector<TQXAnswerData> log_;
    bool finished_ = false;
    bool resultReady_ = false;
    Result result_;
};

// What a testee entered on the registration window, and which fields were shown.
struct TesteeDetails {
    QString lastName, firstName, middleName, address, eduEstablishment, teacher, userField1,
        userField2;
    bool addressShown = true, eduEstablishmentShown = true, teacherShown = true;
    bool userField1Shown = false, userField2Shown = false;
};

// The result record of a finished session: the testee's details (a field that was not
// shown stays null), the totals, the mark, the test's subject and the answer log.
ResultRecord resultRecordOf(const TestSession& session, const TesteeDetails& testee,
                            const QString& subject, const QDate& date);

}  // namespace qx
