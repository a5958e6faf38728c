#pragma once
// The session of network use: the Monitor chooses, shuffles, times the records and
// evaluates; this driver asks it for each question slot by slot, keeps the testee's
// selection by the engine's rules, runs the clock the testee sees, and sends the chosen
// slots with the time left.
//
// Every exchange runs off the window's thread (MonitorLink::submit): an answer, a
// bypass or the end makes the driver busy() until the Monitor has replied, and the
// window waits for it with the clock still. Every few seconds the driver asks the
// Monitor how the session stands (QXSessionStatus): whether the operator paused it
// (notice() Paused, the clock still), the Monitor's remaining time, which the clock
// follows (so extra time shows), and, by the asking itself, whether the connection still
// works while the testee thinks. While the link mends a broken connection, notice() is
// Reconnecting and the clock stands still; the answer being sent is kept until the
// Monitor has taken it, and when the resumed session shows it did not arrive, what the
// Monitor holds of it is cleared and the whole answer sent again.
//
// A question whose own time runs out with nothing selected is sent as the single slot
// 0, which the Monitor records as answered with nothing (wrong) before going on; see
// docs/protocol.md, QXInfQuestionAnswerAdd.

#include "apps/quilvex-test/monitor_link.h"
#include "apps/quilvex-test/session_driver.h"
#include "apps/quilvex-test/slot_selection.h"
#include "core/session/session_engine.h"

#include <array>
#include <memory>
#include <optional>

namespace qx::test {

// One question as the Monitor serves it.
struct ServedQuestion {
    int32_t type = 0, count1 = 0, count2 = 0;
    bool timeRead = false;
    double time = 0;
    int32_t answered = 0, questions = 0;
    QString subject;
    std::array<SlotContent, kSlotCount> content{};
};
// Asks for the shown question (its time only when `readTime`). Made on the client's
// thread; false when the session is not admitted.
bool readServedQuestion(remote::QuilvexClient& qx, const remote::Words& session, bool readTime,
                        ServedQuestion& question);

class RemoteSessionDriver final : public SessionDriver {
public:
    // How often the driver asks the Monitor how the session stands, in ticks.
    static constexpr int kPollTicks = 3;

    // `link` has a session whose test was started (QXStartTest) and must outlive the
    // driver. `questionTiming` is QXInfTest's bQuestionTiming.
    RemoteSessionDriver(MonitorLink& link, bool questionTiming);
    ~RemoteSessionDriver() override;

    // The test window is shown: the time, the counters, the subject and the first
    // question. False when the session cannot go on (broken()). `remaining`, when given,
    // is the time left of a session taken over from an earlier run (instead of the full
    // time the Monitor serves).
    bool start(std::optional<double> remaining = std::nullopt);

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

    bool busy() const override { return busy_ > 0; }
    bool bypassMoved() const override { return bypassMoved_; }
    Notice notice() const override;
    double takeExtraTime() override;
    void setChanged(std::function<void()> changed) override { changed_ = std::move(changed); }

    QString subject() const override { return subject_; }
    int answeredCount() const override { return answered_; }
    int questionCount() const override { return questions_; }

private:
    // An answer given and not yet taken by the Monitor.
    struct PendingAnswer {
        std::vector<int> picked;
        double timeLeft = 0;
        int answeredBefore = 0;
    };
    void show(const ServedQuestion& q);
    void sendAnswer(std::vector<int> picked);
    void transmit(bool clearFirst);
    // After a mended connection: did the answer arrive? Sent again if not.
    void checkAnswerArrived();
    void checkAnswerArrivedByCounter();
    // Shows the question the Monitor is on now (after a mended connection).
    void reloadQuestion(bool readTime);
    // Takes the Monitor's remaining time for the clock (it counts while connected and
    // not paused, with the operator's extra time).
    void followMonitorClock(double timeLeft);
    void finishEarly();
    void poll();
    // One window operation has been answered: tells the window.
    void settle();
    void tell();
    // `done` for the link, dropped when the driver is gone by the time it runs.
    std::function<void(MonitorLink::Outcome)> guarded(
        std::function<void(MonitorLink::Outcome)> done);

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
    int busy_ = 0;
    bool bypassMoved_ = true;
    bool polling_ = false;
    int ticksSincePoll_ = 0;
    bool statusUnknown_ = false;  // the Monitor predates QXSessionStatus
    bool paused_ = false;
    double extraSeen_ = 0;    // the Monitor's extra time at the last look
    double extraToTell_ = 0;  // extra time given since the window last asked
    std::optional<PendingAnswer> pending_;
    std::function<void()> changed_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace qx::test
