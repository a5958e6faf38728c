#include "apps/quilvex-test/remote_session_driver.h"

#include "apps/quilvex-test/monitor_link.h"

namespace qx::test {

using remote::QuilvexClient;
using remote::Words;

RemoteSessionDriver::RemoteSessionDriver(MonitorLink& link, bool questionTiming)
    : link_(link),
      questionTiming_(questionTiming),
      selection_(std::make_unique<SlotSelection>(0, 0, 0)) {}

RemoteSessionDriver::~RemoteSessionDriver() = default;

bool RemoteSessionDriver::start() {
    return loadQuestion(true);
}

bool RemoteSessionDriver::broken() const {
    return link_.ended();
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

bool RemoteSessionDriver::loadQuestion(bool readTime) {
    int32_t type = 0, count1 = 0, count2 = 0;
    if (!link_.call([&](QuilvexClient& qx, const Words& s) {
            return qx.infQuestionType(s, type, count1, count2);
        }))
        return false;
    selection_ = std::make_unique<SlotSelection>(type, count1, count2);
    if (readTime) {
        double time = 0;
        if (!link_.call(
                [&](QuilvexClient& qx, const Words& s) { return qx.infQuestionTime(s, time); }))
            return false;
        remaining_ = time;
        // A test or question stored without a time never runs out; its clock counts
        // below 0 so that the time sent is still the time used, as in local use.
        limited_ = time > 0;
    }
    int32_t answered = 0, questions = 0;
    if (!link_.call([&](QuilvexClient& qx, const Words& s) {
            return qx.infQuestionCounter(s, answered, questions);
        }))
        return false;
    answered_ = answered;
    questions_ = questions;
    QString subject;
    if (!link_.call(
            [&](QuilvexClient& qx, const Words& s) { return qx.infQuestionSubtest(s, subject); }))
        return false;
    subject_ = subject;

    slots_.fill(SlotContent{});
    const auto field = [&](int slot) {
        bool show = false;
        int32_t fieldType = 0, left = 0, top = 0, width = 0, height = 0, verb = 0;
        remote::Value content = remote::Null{};
        if (!link_.call([&](QuilvexClient& qx, const Words& s) {
                return qx.infQuestionField(s, slot, show, fieldType, content, left, top, width,
                                           height, verb);
            }))
            return false;
        SlotContent& c = slots_[size_t(slot)];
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
    for (int slot = 1; slot <= selection_->count1(); ++slot) {
        if (!field(slot))
            return false;
    }
    for (int slot = 11; slot <= 10 + selection_->count2(); ++slot) {
        if (!field(slot))
            return false;
    }
    return true;
}

void RemoteSessionDriver::answer() {
    if (finished_ || broken())
        return;
    send(selection_->chosen());
}

void RemoteSessionDriver::send(const std::vector<int>& picked) {
    for (int slot : picked) {
        bool added = false;
        if (!link_.call([&](QuilvexClient& qx, const Words& s) {
                return qx.infQuestionAnswerAdd(s, slot, QString(), added);
            }))
            return;
        if (!added) {
            link_.declined();
            return;
        }
    }
    double timeLeft = remaining_;
    bool end = false, moved = false;
    if (!link_.call([&](QuilvexClient& qx, const Words& s) {
            return qx.questionNext(s, timeLeft, end, moved);
        }))
        return;
    if (!moved) {
        link_.declined();
        return;
    }
    if (end) {
        finished_ = true;
        return;
    }
    loadQuestion(questionTiming_);
}

bool RemoteSessionDriver::canBypass() const {
    return !finished_ && !questionTiming_ && questions_ - answered_ >= 2;
}

bool RemoteSessionDriver::bypass() {
    if (!canBypass() || broken())
        return false;
    bool moved = false;
    if (!link_.call([&](QuilvexClient& qx, const Words& s) { return qx.questionBypass(s, moved); }))
        return false;
    if (!moved)
        return false;  // the question stays, with its selection
    loadQuestion(false);
    return true;
}

bool RemoteSessionDriver::tick() {
    if (finished_ || broken())
        return false;
    remaining_ -= kSecond;
    if (!limited_ || remaining_ > 0.05 * kSecond)
        return false;
    remaining_ = 0;
    if (questionTiming_) {
        // Answer is pressed with what is selected; nothing selected is sent as slot 0.
        const std::vector<int> picked = selection_->chosen();
        send(picked.empty() ? std::vector<int>{remote::kNoAnswerSlot} : picked);
    } else {
        finishEarly();
    }
    return true;
}

void RemoteSessionDriver::finish() {
    if (finished_ || broken())
        return;
    finishEarly();
}

void RemoteSessionDriver::finishEarly() {
    bool done = false;
    link_.call([&](QuilvexClient& qx, const Words& s) { return qx.testFinish(s, done); });
    finished_ = true;
}

}  // namespace qx::test
