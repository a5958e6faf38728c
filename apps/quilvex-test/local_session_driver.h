#pragma once
// The session of local use: the session engine on the test database in memory. The
// engine chooses, shuffles, times and evaluates; this driver only hands the window what
// the shown question's record holds.

#include "apps/quilvex-test/session_driver.h"
#include "core/format/test_database.h"
#include "core/session/session_engine.h"

namespace qx::test {

class LocalSessionDriver final : public SessionDriver {
public:
    // Both must outlive the driver; `session` has been started.
    LocalSessionDriver(TestSession& session, const TestDatabase& db) : session_(session), db_(db) {}

    int questionType() const override { return session_.current().type; }
    int answerCount1() const override { return session_.current().count1; }
    int answerCount2() const override { return session_.current().count2; }
    SlotContent slotContent(int slot) const override;

    bool select(int slot) override { return session_.select(slot); }
    const std::vector<int>& selection() const override { return session_.selection(); }
    QString displayText() const override { return session_.displayText(); }

    void answer() override { session_.answer(); }
    bool canBypass() const override { return session_.canBypass(); }
    bool bypass() override;
    bool tick() override { return session_.tick(); }
    bool timeLimited() const override { return session_.timeLimited(); }
    double remainingTime() const override { return session_.remainingTime(); }

    void finish() override { session_.finish(); }
    bool finished() const override { return session_.finished(); }

    QString subject() const override { return session_.subjectShown(); }
    int answeredCount() const override { return session_.answeredCount(); }
    int questionCount() const override { return session_.questionCount(); }

private:
    TestSession& session_;
    const TestDatabase& db_;
};

}  // namespace qx::test
