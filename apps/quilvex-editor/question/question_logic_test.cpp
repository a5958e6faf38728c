// The page's rules that need no widgets.

#include "apps/quilvex-editor/question/question_logic.h"

#include <gtest/gtest.h>

namespace qx::editor {
namespace {

// Each case goes through parsePercentText once. The 20-digit string overflows qlonglong and still
// reads 100, while a single letter makes the whole text unreadable.
TEST(PercentText, BlanksAndMinusesAreIgnoredAndValuesAboveHundredAreHundred) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {" 1-5", 15},
        {"250", 100},
        {"", 0},
        {"  ", 0},
        {"100", 100},
        {"07", 7},
        {"99999999999999999999", 100},
        {"1a", std::nullopt},
        {"x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePercentText(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Type 1 lists keep checking order; unchecking 1 removes it, and unchecking 9, which was never
// checked, leaves the list unchanged.
TEST(Combination, SetsKeepTheOrderOfChecking) {
    std::vector<int> list;
    for (int n : {3, 1, 4}) list = applyCombinationBox(list, 1, n, true).list;
    EXPECT_EQ(combinationText(list, 1), QStringLiteral("3,1,4"));
    list = applyCombinationBox(list, 2, 1, false).list;
    EXPECT_EQ(list, (std::vector<int>{3, 4}));
    list = applyCombinationBox(list, 2, 9, false).list;  // not in the list: nothing
    EXPECT_EQ(list, (std::vector<int>{3, 4}));
}

// Checking 12 then 2 stores {2, 12}. Then 1 waits, so 3 from the same column is refused, and 11
// completes {1, 11}. Unchecking 12 also drops its partner 2; unchecking 1, the first of its pair,
// drops 11.
TEST(Combination, AssociationPairsAreStoredLeftFirstAndDissolveTogether) {
    CombinationStep step = applyCombinationBox({}, 3, 12, true);
    step = applyCombinationBox(step.list, 3, 2, true);
    EXPECT_EQ(step.list, (std::vector<int>{2, 12}));
    step = applyCombinationBox(step.list, 3, 1, true);
    step = applyCombinationBox(step.list, 3, 3, true);
    EXPECT_EQ(step.uncheck, std::vector<int>{3}) << "a second answer of the same column";
    EXPECT_EQ(step.list, (std::vector<int>{2, 12, 1}));
    step = applyCombinationBox(step.list, 3, 11, true);
    EXPECT_EQ(combinationText(step.list, 3), QStringLiteral("2-2,1-1"));

    step = applyCombinationBox(step.list, 3, 12, false);
    EXPECT_EQ(step.uncheck, std::vector<int>{2});
    EXPECT_EQ(step.list, (std::vector<int>{1, 11}));
    step = applyCombinationBox(step.list, 3, 1, false);  // the first of its pair
    EXPECT_EQ(step.uncheck, std::vector<int>{11});
    EXPECT_TRUE(step.list.empty());
}

// The trailing 3 has no partner yet and is left out of the text.
TEST(Combination, AWaitingAnswerIsNotShownAsAPair) {
    EXPECT_EQ(combinationText({1, 11, 3}, 3), QStringLiteral("1-1"));
}

// The area is 800 wide, so half is 400. A left answer is pushed back inside x 400, and an
// over-wide one is cut to 400. A right answer is moved to start at 400 or to end at 800. One
// already inside its half is unchanged.
TEST(ColumnClamp, KeepsEachColumnOnItsHalf) {
    const int width = 800;
    EXPECT_EQ(columnClamp(QRect(300, 10, 200, 30), 1, width), QRect(200, 10, 200, 30));
    EXPECT_EQ(columnClamp(QRect(10, 10, 500, 30), 2, width), QRect(0, 10, 400, 30));
    EXPECT_EQ(columnClamp(QRect(100, 10, 200, 30), 11, width), QRect(400, 10, 200, 30));
    EXPECT_EQ(columnClamp(QRect(700, 10, 200, 30), 12, width), QRect(600, 10, 200, 30));
    EXPECT_EQ(columnClamp(QRect(450, 10, 200, 30), 13, width), QRect(450, 10, 200, 30));
}

}  // namespace
}  // namespace qx::editor
