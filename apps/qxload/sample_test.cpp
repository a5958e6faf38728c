/*
 * Builds the in-memory test database a server is loaded with for a run: one question record per
 * index. The type cycles with q % 4, and answer counts, answer sets, points and field layout all
 * follow from the index. Total points are summed once every row exists.
 */
#include "apps/qxload/sample_test.h"

namespace qx::load {

TestDatabase sampleTest(int questions) {
    TestDatabase db;
    db.header.subject = QStringLiteral("Load subject");
    db.header.testTime = 1.0 / 24;
    Table& t = db.questions;
    for (int q = 0; q < questions; ++q) {
        const int type = q % 4;
        // q = 0, 4 and 8 give simple answers with 3, 4 and 5 answers; type 1 has 4, type 2 has 5,
        // and type 3 has three left and three right.
        const int count1 = type == 0 ? 3 + q % 3 : type == 1 ? 4 : type == 2 ? 5 : 3;
        const int count2 = type == 3 ? 3 : 0;
        const int r = t.appendRecord();
        t.setValue(r, qfield::kQType, Value::integer(type));
        t.setValue(r, qfield::kACount, Value::integer(packAnswerCounts(count1, count2)));
        t.setValue(r, qfield::kPoints, Value::integer(1 + q % 3));
        t.setValue(r, qfield::kSetCnfrm, Value::integer(100));
        t.setValue(r, qfield::kQShuffleA, Value::boolean(true));
        // Type 3's list holds slot numbers from both sides, 1 to 3 and 11 to 13.
        const std::vector<int> set = type == 1   ? std::vector<int>{1, 3}
                                     : type == 2 ? std::vector<int>{2, 1, 3}
                                     : type == 3 ? std::vector<int>{1, 12, 2, 11, 3, 13}
                                                 : std::vector<int>{};
        for (size_t i = 0; i < set.size(); ++i)
            t.setValue(r, qfield::set(int(i) + 1), Value::integer(set[i]));
        if (type == 0)
            t.setValue(r, qfield::perc(2), Value::integer(100));
        // Slot 0 and the answer slots 1..count1 and 11..10+count2 get content, so for q = 3 that
        // is 0, 1 to 3 and 11 to 13. This is the same slot layout the workstations read back.
        for (int n = 0; n <= 20; ++n) {
            const bool present = n == 0 || (n >= 1 && n <= count1) || (n >= 11 && n <= 10 + count2);
            if (!present)
                continue;
            t.setValue(r, qfield::container(n),
                       Value::bytes(QStringLiteral("{\\rtf1\\ansi question %1 field %2}")
                                        .arg(r + 1)
                                        .arg(n)
                                        .toUtf8()));
            t.setValue(r, qfield::type(n), Value::boolean(true));
            t.setValue(r, qfield::sizeL(n), Value::integer(10 * n));
            t.setValue(r, qfield::sizeT(n), Value::integer(5 * n));
            t.setValue(r, qfield::sizeW(n), Value::integer(300));
            t.setValue(r, qfield::sizeH(n), Value::integer(40));
        }
    }
    // Points run 1 + q % 3, so 1, 2, 3 repeating.
    db.header.totalPoints = db.sumOfPoints();
    return db;
}

}  // namespace qx::load
