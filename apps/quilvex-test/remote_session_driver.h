#pragma once
// The session of network use: the Monitor chooses, shuffles, times the records and
// evaluates; this driver asks it for each question slot by slot, keeps the testee's
// selection by the engine's rules, runs the clock the testee sees, and sends the chosen
// slots with the time left.
//
// A question whose own time runs out with nothing selected is sent as the single slot
// 0, which the Monitor records as answered with nothing (wrong) before going on; see
// docs/protocol.md, QXInfQuestionAnswerAdd.

#include "apps/quilvex-test/session_driver.h"
#include "apps/quilvex-test/slot_selection.h"
#include "core/session/session_engine.h"

#include <array>
#include <memory>

namespace qx::test {

class MonitorLink;

class RemoteSessionDriver final : public SessionDriver {
public:
    // `link` has a session whose test was started (QXStartTest) and must outlive the
    // driver. `questionTiming` is QXInfTest's bQuestionTiming.
    RemoteSessionDriver(MonitorLink& link, bool questionTiming);
    ~RemoteSessionDriver() override;

    // The test window is shown: the time, the counters, the subject and the first
    // question. False when the session cannot go on (broken()).
    bool start();

    int questionType() const override;
    int answerCount1() const override;
    int answerCount2() const override;
    SlotContent slotContent(int slot) const override { return slots_[size_t(slot)]; }

    bool select(int slot) override;
    const std::vector<int>& selection() const override;
    QString displayText() const override;

    void answer() override;
    bool canBypass() const override;
    bool bypass() override;
    bool tick() override;
    bool timeLimited() const override { return limited_; }
    double remainingTime() const override { return remaining_; }

    void finish() override;
    bool finished() const override { return finished_; }
    bool broken() const override;

    QString subject() const override { return subject_; }
    int answeredCount() const override { return answered_; }
    int questionCount() const override { return questions_; }

private:
    // Asks for the shown question; the time only when `readTime` (the first question,
    // and every question with question timing).
    bool loadQuestion(bool readTime);
    void send(const std::vector<int>& picked);
    void finishEarly();

    MonitorLink& link_;
    bool questionTiming_;
    std::unique_ptr<SlotSelection> selection_;
    std::array<SlotContent, kSlotCount> slots_{};
    double remaining_ = 0;
    bool limited_ = false;
    int answered_ = 0;
    int questions_ = 0;
    QString subject_;
    bool finished_ = false;
};

}  // namespace qx::test
