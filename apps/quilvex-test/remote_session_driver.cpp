#include "apps/quilvex-test/remote_session_driver.h"

#include <algorithm>
#include <utility>

namespace qx::test {

using remote::QuilvexClient;
using remote::Words;
using Outcome = MonitorLink::Outcome;

bool readServedQuestion(QuilvexClient& qx, const Words& s, bool readTime, ServedQuestion& q) {
    if (!qx.infQuestionType(s, q.type, q.count1, q.count2))
        return false;
    q.timeRead = readTime;
    if (readTime && !qx.infQuestionTime(s, q.time))
        return false;
    if (!qx.infQuestionCounter(s, q.answered, q.questions))
        return false;
    if (!qx.infQuestionSubtest(s, q.subject))
        return false;
    const auto field = [&](int slot) {
        bool show = false;
        int32_t fieldType = 0, left = 0, top = 0, width = 0, height = 0, verb = 0;
        remote::Value content = remote::Null{};
        if (!qx.infQuestionField(s, slot, show, fieldType, content, left, top, width, height, verb))
            return false;
        SlotContent& c = q.content[size_t(slot)];
        // The place and the kind come with every slot the question has; the content
        // only when there is some (an empty answer is an empty place, as in local use).
        c.richText = fieldType == remote::kFieldRichText;
        c.runVerb = verb;
        c.bounds = {left, top, width, height};
        if (show) {
            if (const QByteArray* bytes = std::get_if<QByteArray>(&content))
                c.blob = *bytes;
        }
        return true;
    };
    if (!field(0))
        return false;
    // The counts come from the Monitor: never more slots than the window has.
    for (int slot = 1; slot <= std::min(q.count1, 10); ++slot) {
        if (!field(slot))
            return false;
    }
    for (int slot = 11; slot <= 10 + std::min(q.count2, 10); ++slot) {
        if (!field(slot))
            return false;
    }
    return true;
}

RemoteSessionDriver::RemoteSessionDriver(MonitorLink& link, bool questionTiming)
    : link_(link),
      questionTiming_(questionTiming),
      selection_(std::make_unique<SlotSelection>(0, 0, 0)) {
    link_.setReconnectingChanged([this](bool) { tell(); });
}

RemoteSessionDriver::~RemoteSessionDriver() {
    link_.setReconnectingChanged({});
}

std::function<void(Outcome)> RemoteSessionDriver::guarded(std::function<void(Outcome)> done) {
    return [alive = std::weak_ptr<int>(alive_), done = std::move(done)](Outcome o) {
        if (alive.lock())
            done(o);
    };
}

bool RemoteSessionDriver::start(std::optional<double> remaining) {
    ServedQuestion q;
    if (!link_.call(
            [&](QuilvexClient& qx, const Words& s) { return readServedQuestion(qx, s, true, q); }))
        return false;
    // A test or question stored without a time never runs out; its clock counts below 0
    // so that the time sent is still the time used, as in local use.
    limited_ = q.time > 0;
    show(q);
    if (remaining) {
        followMonitorClock(*remaining);
        if (const auto& state = link_.resumeState())
            paused_ = state->paused;  // the operator paused it while the program was away
    }
    link_.setMendsConnection(true);
    return true;
}

void RemoteSessionDriver::show(const ServedQuestion& q) {
    selection_ =
        std::make_unique<SlotSelection>(q.type, std::min(q.count1, 10), std::min(q.count2, 10));
    if (q.timeRead) {
        remaining_ = q.time;
        limited_ = q.time > 0;
    }
    answered_ = q.answered;
    questions_ = q.questions;
    subject_ = q.subject;
    slots_ = q.content;
}

bool RemoteSessionDriver::broken() const {
    return link_.ended();
}

SessionDriver::Notice RemoteSessionDriver::notice() const {
    if (link_.reconnecting())
        return Notice::Reconnecting;
    return paused_ && !finished_ && !broken() ? Notice::Paused : Notice::None;
}

double RemoteSessionDriver::takeExtraTime() {
    return std::exchange(extraToTell_, 0.0);
}

void RemoteSessionDriver::followMonitorClock(double timeLeft) {
    // Without a limit the clock counts the time used, below 0; the Monitor's is 0 then.
    if (limited_)
        remaining_ = std::max(0.0, timeLeft);
}

int RemoteSessionDriver::questionType() const {
    return selection_->type();
}

int RemoteSessionDriver::answerCount1() const {
    return selection_->count1();
}

int RemoteSessionDriver::answerCount2() const {
    return selection_->count2();
}

bool RemoteSessionDriver::select(int slot) {
    return !finished_ && selection_->select(slot);
}

const std::vector<int>& RemoteSessionDriver::selection() const {
    return selection_->chosen();
}

QString RemoteSessionDriver::displayText() const {
    return selection_->displayText();
}

void RemoteSessionDriver::answer() {
    if (finished_ || broken())
        return;
    sendAnswer(selection_->chosen());
}

void RemoteSessionDriver::sendAnswer(std::vector<int> picked) {
    pending_ = PendingAnswer{std::move(picked), remaining_, answered_};
    ++busy_;
    transmit(false);
}

void RemoteSessionDriver::transmit(bool clearFirst) {
    struct Reply {
        bool declined = false, end = false, moved = false;
        ServedQuestion next;
    };
    auto reply = std::make_shared<Reply>();
    const PendingAnswer sent = *pending_;
    const bool readTime = questionTiming_;
    link_.submit(
        [sent, readTime, reply, clearFirst](QuilvexClient& qx, const Words& s) {
            bool cleared = false;
            if (clearFirst && !qx.questionAnswersClear(s, cleared))
                return false;
            for (int slot : sent.picked) {
                bool added = false;
                if (!qx.infQuestionAnswerAdd(s, slot, QString(), added))
                    return false;
                if (!added) {
                    reply->declined = true;
                    return true;
                }
            }
            double timeLeft = sent.timeLeft;
            if (!qx.questionNext(s, timeLeft, reply->end, reply->moved))
                return false;
            if (reply->moved && !reply->end)
                return readServedQuestion(qx, s, readTime, reply->next);
            return true;
        },
        guarded([this, reply](Outcome outcome) {
            if (outcome == Outcome::Resumed) {
                checkAnswerArrived();
                return;
            }
            if (outcome == Outcome::Done) {
                if (reply->declined || !reply->moved) {
                    link_.declined();
                } else {
                    pending_.reset();
                    if (reply->end)
                        finished_ = true;
                    else
                        show(reply->next);
                }
            }
            settle();
        }));
}

void RemoteSessionDriver::checkAnswerArrived() {
    const std::optional<QuilvexClient::ResumeState>& state = link_.resumeState();
    if (!state) {
        checkAnswerArrivedByCounter();
        return;
    }
    const int before = pending_ ? pending_->answeredBefore : answered_;
    if (state->state != remote::kSessionTesting) {
        // The answer was the last one, and the Monitor has recorded the test.
        pending_.reset();
        finished_ = true;
        settle();
        return;
    }
    paused_ = state->paused;
    if (state->questionNo > before) {
        pending_.reset();
        reloadQuestion(questionTiming_);
        return;
    }
    // It did not arrive: what the Monitor holds of it is cleared, and it goes again whole.
    transmit(!state->answers.empty());
}

void RemoteSessionDriver::checkAnswerArrivedByCounter() {
    struct Reply {
        int32_t answered = 0, questions = 0;
        ServedQuestion next;
    };
    auto reply = std::make_shared<Reply>();
    const int before = pending_ ? pending_->answeredBefore : answered_;
    const bool readTime = questionTiming_;
    link_.submit(
        [before, readTime, reply](QuilvexClient& qx, const Words& s) {
            if (!qx.infQuestionCounter(s, reply->answered, reply->questions))
                return false;
            // The counter answers only while the test runs: nothing means it is over.
            if (reply->questions > 0 && reply->answered > before)
                return readServedQuestion(qx, s, readTime, reply->next);
            return true;
        },
        guarded([this, reply, before](Outcome outcome) {
            if (outcome == Outcome::Resumed) {
                checkAnswerArrived();
                return;
            }
            // A Monitor that predates resuming cannot tell which slots it already holds:
            // the answer goes again whole, which may repeat a slot that arrived.
            if (outcome == Outcome::Done) {
                if (reply->questions == 0) {
                    // The answer was the last one, and the Monitor has recorded the test.
                    pending_.reset();
                    finished_ = true;
                } else if (reply->answered > before) {
                    pending_.reset();
                    show(reply->next);
                } else {
                    transmit(false);  // it did not arrive: the same answer again
                    return;
                }
            }
            settle();
        }));
}

bool RemoteSessionDriver::canBypass() const {
    return !finished_ && !questionTiming_ && questions_ - answered_ >= 2;
}

bool RemoteSessionDriver::bypass() {
    if (!canBypass() || broken())
        return false;
    struct Reply {
        bool moved = false;
        ServedQuestion next;
    };
    auto reply = std::make_shared<Reply>();
    ++busy_;
    bypassMoved_ = false;
    link_.submit(
        [reply](QuilvexClient& qx, const Words& s) {
            if (!qx.questionBypass(s, reply->moved))
                return false;
            return !reply->moved || readServedQuestion(qx, s, false, reply->next);
        },
        guarded([this, reply](Outcome outcome) {
            if (outcome == Outcome::Resumed) {
                // Whichever question the Monitor shows now is the one to answer.
                reloadQuestion(false);
                return;
            }
            if (outcome == Outcome::Done && reply->moved) {
                bypassMoved_ = true;
                show(reply->next);
            }
            settle();
        }));
    return true;
}

void RemoteSessionDriver::reloadQuestion(bool readTime) {
    auto next = std::make_shared<ServedQuestion>();
    link_.submit(
        [next, readTime](QuilvexClient& qx, const Words& s) {
            return readServedQuestion(qx, s, readTime, *next);
        },
        guarded([this, next, readTime](Outcome outcome) {
            if (outcome == Outcome::Resumed) {
                reloadQuestion(readTime);
                return;
            }
            if (outcome == Outcome::Done) {
                bypassMoved_ = true;
                show(*next);
                if (const auto& state = link_.resumeState())
                    followMonitorClock(state->timeLeft);
            }
            settle();
        }));
}

bool RemoteSessionDriver::tick() {
    if (finished_ || broken() || busy())
        return false;
    if (++ticksSincePoll_ >= kPollTicks && !polling_ && !link_.reconnecting())
        poll();
    if (notice() != Notice::None)
        return false;  // the clock stands still while nothing can be answered
    remaining_ -= kSecond;
    if (!limited_ || remaining_ > 0.05 * kSecond)
        return false;
    remaining_ = 0;
    if (questionTiming_) {
        // Answer is pressed with what is selected; nothing selected is sent as slot 0.
        const std::vector<int> picked = selection_->chosen();
        sendAnswer(picked.empty() ? std::vector<int>{remote::kNoAnswerSlot} : picked);
    } else {
        finishEarly();
    }
    return true;
}

void RemoteSessionDriver::poll() {
    // How the session stands: paused, the Monitor's clock, extra time. The asking also
    // shows that the Monitor still answers, so a broken connection is found and mended
    // while the testee thinks, not only when the answer is sent.
    struct Reply {
        bool known = true;
        int32_t state = remote::kSessionTesting;
        bool paused = false;
        double timeLeft = 0, extra = 0;
    };
    ticksSincePoll_ = 0;
    polling_ = true;
    auto reply = std::make_shared<Reply>();
    const bool statusUnknown = statusUnknown_;
    link_.submit(
        [reply, statusUnknown](QuilvexClient& qx, const Words& s) {
            if (!statusUnknown) {
                try {
                    return qx.sessionStatus(s, reply->state, reply->paused, reply->timeLeft,
                                            reply->extra);
                } catch (const remote::ClientError& e) {
                    if (e.reason() != remote::ClientError::Reason::Status ||
                        e.status() != remote::kStatusBadRequest)
                        throw;
                }
            }
            // A Monitor that predates it: any small question shows the connection works.
            reply->known = false;
            int32_t answered = 0, questions = 0;
            return qx.infQuestionCounter(s, answered, questions);
        },
        guarded([this, reply](Outcome outcome) {
            polling_ = false;
            ticksSincePoll_ = 0;
            if (outcome == Outcome::Done && !reply->known) {
                statusUnknown_ = true;
            } else if (outcome == Outcome::Done && !busy() &&
                       reply->state == remote::kSessionTesting) {
                paused_ = reply->paused;
                followMonitorClock(reply->timeLeft);
                // With question timing the extra time is the current question's: a new
                // question starts again from none.
                if (reply->extra > extraSeen_ + 0.5 * kSecond)
                    extraToTell_ += reply->extra - extraSeen_;
                extraSeen_ = reply->extra;
            }
            tell();  // an end of the session shows in broken()
        }));
}

void RemoteSessionDriver::finish() {
    if (finished_ || broken())
        return;
    if (link_.reconnecting()) {
        // Nothing can reach the Monitor now. It keeps the session with every answer it
        // took, and the next start of the program on this workstation takes it over.
        link_.abandon();
        return;
    }
    finishEarly();
}

void RemoteSessionDriver::finishEarly() {
    ++busy_;
    link_.submit(
        [](QuilvexClient& qx, const Words& s) {
            bool done = false;
            return qx.testFinish(s, done);
        },
        guarded([this](Outcome outcome) {
            const auto& state = link_.resumeState();
            if (outcome == Outcome::Resumed &&
                (!state || state->state == remote::kSessionTesting)) {
                // Finishing twice changes nothing: the Monitor finishes a running test only.
                --busy_;
                finishEarly();
                return;
            }
            finished_ = true;
            settle();
        }));
}

void RemoteSessionDriver::settle() {
    if (busy_ > 0)
        --busy_;
    if (finished_)
        link_.setMendsConnection(false);  // what follows belongs to the registration window
    tell();
}

void RemoteSessionDriver::tell() {
    if (changed_)
        changed_();
}

}  // namespace qx::test
