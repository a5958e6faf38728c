/*
 * Fills the questions table of an in-memory test database. appendQuestion writes one record's
 * scoring fields from a QuestionOutline and returns its row, which the other helpers take.
 * placeSlot and placeSlotsInTwoColumns write slot bounds in container units. putContainer stores a
 * slot's blob and its kind.
 */
#include "tests/support/test_database_builder.h"

namespace qx::testing {

int appendQuestion(TestDatabase& db, const QuestionOutline& q) {
    Table& t = db.questions;
    const int r = t.appendRecord();
    t.setValue(r, qfield::kQType, Value::integer(q.type));
    // Both counts share the one ACount field, packed together by packAnswerCounts.
    t.setValue(r, qfield::kACount, Value::integer(packAnswerCounts(q.count1, q.count2)));
    t.setValue(r, qfield::kPoints, Value::integer(q.points));
    t.setValue(r, qfield::kQSubTest, Value::integer(q.subtest));
    t.setValue(r, qfield::kSetCnfrm, Value::integer(q.threshold));
    t.setValue(r, qfield::kQShuffleA, Value::boolean(q.shuffle));
    t.setValue(r, qfield::kQTime, Value::real(q.time));
    // Set entries go to Set1, Set2, ... in order, so the vector index is shifted by one; Set
    // fields past the vector's size stay as appendRecord left them.
    for (size_t i = 0; i < q.set.size(); ++i)
        t.setValue(r, qfield::set(int(i) + 1), Value::integer(q.set[i]));
    // Only the listed answer numbers get a Perc field; e.g. {{2, 100}} sets Perc2 to 100.
    for (const auto& [n, p] : q.percent) t.setValue(r, qfield::perc(n), Value::integer(p));
    return r;
}

void placeSlot(Table& t, int row, int slot, int64_t left, int64_t top, int64_t width,
               int64_t height) {
    t.setValue(row, qfield::sizeL(slot), Value::integer(left));
    t.setValue(row, qfield::sizeT(slot), Value::integer(top));
    t.setValue(row, qfield::sizeW(slot), Value::integer(width));
    t.setValue(row, qfield::sizeH(slot), Value::integer(height));
}

void placeSlotsInTwoColumns(Table& t, int row) {
    placeSlot(t, row, 0, 2000, 2000, 96000, 15000);
    // Answers 1..10 start at top 20000 and step by 7500 while each is 7000 high, leaving 500 units
    // between them; e.g. slot 3's top is 20000 + 2 x 7500 = 35000. The right column starts at
    // 52000, 5000 units past the end of the left one.
    for (int s = 1; s <= 10; ++s) placeSlot(t, row, s, 2000, 20000 + (s - 1) * 7500, 45000, 7000);
    for (int s = 11; s <= 20; ++s)
        placeSlot(t, row, s, 52000, 20000 + (s - 11) * 7500, 45000, 7000);
}

void putContainer(Table& t, int row, int slot, const QByteArray& blob, bool richText) {
    t.setValue(row, qfield::container(slot), Value::bytes(blob));
    t.setValue(row, qfield::type(slot), Value::boolean(richText));
}

std::vector<QuestionOutline> threeQuestionSpecs() {
    QuestionOutline simple;
    simple.count1 = 3;
    simple.percent = {{2, 100}};
    QuestionOutline set;
    set.type = 1;
    set.count1 = 4;
    set.points = 2;
    set.set = {1, 3};
    QuestionOutline pairs;
    pairs.type = 3;
    pairs.count1 = 2;
    pairs.count2 = 2;
    pairs.points = 3;
    // Read as the pairs 1-12 and 2-11, the header's A-L and B-K.
    pairs.set = {1, 12, 2, 11};
    return {simple, set, pairs};
}

}  // namespace qx::testing
