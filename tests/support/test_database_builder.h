#pragma once
// Test databases built in memory for tests: question records from a few numbers, the
// answer slots placed where the Test program can show them, and the three-question test
// that the session tests of the Test program and the Monitor take.

#include "core/format/test_database.h"

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

namespace qx::testing {

// What a question record says about scoring. The defaults are those of a question the
// editor has just made: one point, the first subtest entry, the whole set needed.
struct QuestionOutline {
    int type = 0;  // 0 simple, 1 set, 2 order, 3 association
    int count1 = 0;
    int count2 = 0;  // the right column of an association
    int points = 1;
    int subtest = 0;
    std::vector<int> set;                      // Set1.. : the right answers (or pairs)
    std::vector<std::pair<int, int>> percent;  // answer number, percent
    int threshold = 100;                       // SetCnfrm: percent of the set needed
    bool shuffle = false;
    double time = 0;  // the question's own time, a fraction of a day (kSecond is one second)
};

// Appends a record holding `q` (no containers, no slot bounds) and returns its row.
int appendQuestion(TestDatabase& db, const QuestionOutline& q);

// Slot `slot`'s bounds on the page, in the container units of the record.
void placeSlot(Table& t, int row, int slot, int64_t left, int64_t top, int64_t width,
               int64_t height);
// The question (slot 0) across the top, answers 1..10 in a column at the left and
// 11..20 in a column at the right.
void placeSlotsInTwoColumns(Table& t, int row);
// Slot `slot`'s content: rich text or an OLE object.
void putContainer(Table& t, int row, int slot, const QByteArray& blob, bool richText);

// A simple answer (3 answers, B right, 1 point), a set ({A, C} of 4, 2 points) and an
// association (A-L, B-K of 2 + 2, 3 points).
std::vector<QuestionOutline> threeQuestionSpecs();

}  // namespace qx::testing
