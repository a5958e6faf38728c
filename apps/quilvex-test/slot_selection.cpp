#include "apps/quilvex-test/slot_selection.h"

namespace qx::test {

// The one-question session never shuffles (its answers are not shuffled and there is
// one question), so it draws nothing.
class SlotSelection::NoDraws final : public RandomSource {
public:
    int below(int) override { return 0; }
};

SlotSelection::SlotSelection(int type, int count1, int count2) : rng_(std::make_unique<NoDraws>()) {
    Table& t = db_.questions;
    const int row = t.appendRecord();
    t.setValue(row, qfield::kQType, Value::integer(type));
    t.setValue(row, qfield::kACount, Value::integer(packAnswerCounts(count1, count2)));
    session_ = std::make_unique<TestSession>(db_, *rng_);
    session_->start();
}

SlotSelection::~SlotSelection() = default;

}  // namespace qx::test
