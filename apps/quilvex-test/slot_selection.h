#pragma once
// SlotSelection: the session engine's selection rules for a question the window knows
// only by its type and answer counts (a question the Monitor serves). The rules live in
// one place, TestSession::select(); this runs them on a one-question session of that
// shape, so that a networked testee selects exactly as a local one does.

#include "core/format/test_database.h"
#include "core/session/session_engine.h"

#include <memory>
#include <vector>

namespace qx::test {

class SlotSelection {
public:
    // An empty selection for a question of `type` with `count1` answers (and `count2` on
    // the right, for an association). Out-of-range values are read as the engine reads a
    // damaged record (a type above 3 as 3, counts clamped).
    SlotSelection(int type, int count1, int count2);
    ~SlotSelection();
    SlotSelection(const SlotSelection&) = delete;
    SlotSelection& operator=(const SlotSelection&) = delete;

    // The question as the engine reads it.
    int type() const { return session_->current().type; }
    int count1() const { return session_->current().count1; }
    int count2() const { return session_->current().count2; }

    bool select(int slot) { return session_->select(slot); }
    const std::vector<int>& chosen() const { return session_->selection(); }
    QString displayText() const { return session_->displayText(); }
    void clear() { session_->clearSelection(); }

private:
    class NoDraws;
    TestDatabase db_;
    std::unique_ptr<NoDraws> rng_;
    std::unique_ptr<TestSession> session_;
};

}  // namespace qx::test
