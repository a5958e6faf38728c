// The arithmetic of the layout commands: alignments to the first control, spacing,
// centring, sizes and scale, with the worked examples of the Editor's documentation.

#include "widgets/positioning/layout_arithmetic.h"

#include <gtest/gtest.h>

#include <QString>

namespace qx::positioning {
namespace {

// One parameter of LayoutCommandTest. Its name becomes the test-name suffix through the lambda at
// the end of the instantiation, so each name must be unique and made only of letters, digits or
// underscores.
struct LayoutCase {
    const char* name;
    LayoutCommand command;
    std::vector<QRect> before;  // in selection order
    std::vector<QRect> after;
    bool changed;
};

class LayoutCommandTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutCommandTest, MovesTheOthersToTheReference) {
    const LayoutCase& c = GetParam();
    // GetParam gives a const reference, so the command runs on a copy and c.before stays available
    // for the report.
    std::vector<QRect> rects = c.before;
    // Every centring expectation below is computed against this 1024 by 768 screen.
    EXPECT_EQ(applyLayout(c.command, rects, QSize(1024, 768)), c.changed);
    EXPECT_EQ(rects, c.after);
}

// In the arithmetic's terms, kA's right side is 100 + 200 = 300 and its bottom is 20 + 41 = 61.
// With kB's width 50 and height 11, these give the 250 of RightSides and the 50 of Bottoms.
const QRect kA(100, 20, 200, 41);  // the reference: centre 200, middle 40
const QRect kB(40, 90, 50, 11);

// Every alignment and spacing case keeps the first rect unchanged. The centring cases move it:
// CenterVInWindow shifts 0..100 by (0 + 100 - 768) div 2 = -334, to top 334. The false cases show
// that the result is false when nothing moves, and not only when there are too few controls.
INSTANTIATE_TEST_SUITE_P(
    Alignments, LayoutCommandTest,
    ::testing::Values(
        LayoutCase{"LeftSides",
                   LayoutCommand::AlignLeftSides,
                   {kA, kB},
                   {kA, QRect(100, 90, 50, 11)},
                   true},
        // 100 + 200 div 2 - 50 div 2 = 175
        LayoutCase{
            "HCenters", LayoutCommand::AlignHCenters, {kA, kB}, {kA, QRect(175, 90, 50, 11)}, true},
        // Odd widths truncate: 100 + 201 div 2 - 51 div 2 = 175
        LayoutCase{"HCentersOdd",
                   LayoutCommand::AlignHCenters,
                   {QRect(100, 0, 201, 5), QRect(0, 0, 51, 5)},
                   {QRect(100, 0, 201, 5), QRect(175, 0, 51, 5)},
                   true},
        LayoutCase{"RightSides",
                   LayoutCommand::AlignRightSides,
                   {kA, kB},
                   {kA, QRect(250, 90, 50, 11)},
                   true},
        LayoutCase{"Tops", LayoutCommand::AlignTops, {kA, kB}, {kA, QRect(40, 20, 50, 11)}, true},
        // 20 + 41 div 2 - 11 div 2 = 35
        LayoutCase{
            "VCenters", LayoutCommand::AlignVCenters, {kA, kB}, {kA, QRect(40, 35, 50, 11)}, true},
        LayoutCase{
            "Bottoms", LayoutCommand::AlignBottoms, {kA, kB}, {kA, QRect(40, 50, 50, 11)}, true},
        // The reference never moves, whatever the order of the others.
        LayoutCase{"ReferenceIsFirstNotLeftmost",
                   LayoutCommand::AlignLeftSides,
                   {kB, kA, QRect(0, 0, 5, 5)},
                   {kB, QRect(40, 20, 200, 41), QRect(40, 0, 5, 5)},
                   true},
        LayoutCase{"OneControlIsNotAligned", LayoutCommand::AlignLeftSides, {kB}, {kB}, false},
        LayoutCase{"AlreadyAligned",
                   LayoutCommand::AlignTops,
                   {kA, QRect(0, 20, 5, 5)},
                   {kA, QRect(0, 20, 5, 5)},
                   false},
        // Lefts 10, 30, 99, 150 in selection order: step 20 from the first two.
        LayoutCase{
            "SpaceHEqually",
            LayoutCommand::SpaceHEqually,
            {QRect(10, 0, 5, 5), QRect(30, 9, 5, 5), QRect(99, 3, 5, 5), QRect(150, 7, 5, 5)},
            {QRect(10, 0, 5, 5), QRect(30, 9, 5, 5), QRect(50, 3, 5, 5), QRect(70, 7, 5, 5)},
            true},
        LayoutCase{"SpaceVEquallyNegativeStep",
                   LayoutCommand::SpaceVEqually,
                   {QRect(0, 100, 5, 5), QRect(0, 90, 5, 5), QRect(0, 0, 5, 5)},
                   {QRect(0, 100, 5, 5), QRect(0, 90, 5, 5), QRect(0, 80, 5, 5)},
                   true},
        LayoutCase{"SpaceNeedsThree", LayoutCommand::SpaceHEqually, {kA, kB}, {kA, kB}, false},
        // One control at 10, width 100, on 1024: (10 + 110 - 1024) div 2 = -452 -> 462.
        LayoutCase{"CenterHInWindow",
                   LayoutCommand::CenterHInWindow,
                   {QRect(10, 5, 100, 20)},
                   {QRect(462, 5, 100, 20)},
                   true},
        // A group keeps its spacing: L 0, R 300 -> shift (300 - 1024) div 2 = -362.
        LayoutCase{"CenterHInWindowGroup",
                   LayoutCommand::CenterHInWindow,
                   {QRect(100, 0, 200, 5), QRect(0, 9, 50, 5)},
                   {QRect(462, 0, 200, 5), QRect(362, 9, 50, 5)},
                   true},
        // Truncation toward zero of an odd negative sum: (0 + 767 - 768) div 2 = 0.
        LayoutCase{"CenterVInWindowTruncates",
                   LayoutCommand::CenterVInWindow,
                   {QRect(0, 0, 5, 767)},
                   {QRect(0, 0, 5, 767)},
                   false},
        LayoutCase{"CenterVInWindow",
                   LayoutCommand::CenterVInWindow,
                   {QRect(0, 0, 5, 100)},
                   {QRect(0, 334, 5, 100)},
                   true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(LayoutRule, EachControlIsPlacedBeforeTheNextIsComputed) {
    // A rule that keeps lefts at 40 or more: space equally follows the clamped
    // predecessor, not the wanted one.
    std::vector<QRect> rects = {QRect(100, 0, 5, 5), QRect(60, 0, 5, 5), QRect(0, 0, 5, 5),
                                QRect(0, 0, 5, 5)};
    // The rule ignores the index and moves any rect whose left is under 40 right to exactly 40,
    // keeping its width.
    const BoundsRule atLeast40 = [](size_t, const QRect& r) {
        return r.left() < 40 ? r.translated(40 - r.left(), 0) : r;
    };
    // The step is 60 - 100 = -40. The call returns true because controls 2 and 3 both move from
    // left 0 to 40.
    EXPECT_TRUE(applyLayout(LayoutCommand::SpaceHEqually, rects, QSize(800, 600), atLeast40));
    EXPECT_EQ(rects[2].left(), 40);  // wanted 20
    EXPECT_EQ(rects[3].left(), 40);  // 40 - 40 = 0, clamped again
}

// The widths 80, 120 and 100 and the heights 30, 10 and 50 put the smallest and largest of each
// axis on different controls.
TEST(LayoutSize, ShrinkGrowAndExact) {
    const std::vector<QRect> start = {QRect(0, 0, 80, 30), QRect(5, 5, 120, 10),
                                      QRect(9, 9, 100, 50)};
    struct Case {
        SizeChoice choice;
        bool horizontal;
        int exact;
        std::vector<QSize> sizes;
    };
    // Each case lists the expected sizes in selection order. Only the chosen axis changes, and the
    // other axis keeps its original value.
    const Case cases[] = {
        {SizeChoice::ShrinkToSmallest, true, 0, {{80, 30}, {80, 10}, {80, 50}}},
        {SizeChoice::GrowToLargest, true, 0, {{120, 30}, {120, 10}, {120, 50}}},
        {SizeChoice::ShrinkToSmallest, false, 0, {{80, 10}, {120, 10}, {100, 10}}},
        {SizeChoice::GrowToLargest, false, 0, {{80, 50}, {120, 50}, {100, 50}}},
        {SizeChoice::Exact, true, 64, {{64, 30}, {64, 10}, {64, 50}}},
        {SizeChoice::Exact, false, 7, {{80, 7}, {120, 7}, {100, 7}}},
        {SizeChoice::NoChange, true, 0, {{80, 30}, {120, 10}, {100, 50}}},
    };
    for (const Case& c : cases) {
        std::vector<QRect> rects = start;
        applySize(c.choice, c.horizontal, c.exact, rects);
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].size(), c.sizes[i]) << int(c.choice) << " " << c.horizontal;
            // Sizing never moves a control, so each top-left stays as in start.
            EXPECT_EQ(rects[i].topLeft(), start[i].topLeft());
        }
    }
    // Shrink and grow need two controls; an exact size needs one.
    std::vector<QRect> one = {QRect(0, 0, 10, 10)};
    // One control is too few for GrowToLargest, so the call returns false and leaves the rect at
    // 10 by 10.
    EXPECT_FALSE(applySize(SizeChoice::GrowToLargest, true, 0, one));
    EXPECT_TRUE(applySize(SizeChoice::Exact, true, 11, one));
    EXPECT_EQ(one[0].width(), 11);
    // A negative size is no size: it stops at zero.
    EXPECT_TRUE(applySize(SizeChoice::Exact, false, -5, one));
    EXPECT_EQ(one[0].height(), 0);
}

TEST(LayoutScale, RoundsHalfToEven) {
    // 341 x 33 at 150 %: 511.5 -> 512, 49.5 -> 50.
    std::vector<QRect> rects = {QRect(7, 8, 341, 33)};
    EXPECT_TRUE(applyScale(150, rects));
    // The position 7, 8 is kept; only the size is scaled.
    EXPECT_EQ(rects[0], QRect(7, 8, 512, 50));

    struct Case {
        long long numerator;
        int rounded;
    };
    // The pairs cover ties on odd and even quotients, values one off a tie, and negatives. With
    // floor division, -250 becomes q -3 and rest 50, which rounds to -2.
    const Case cases[] = {{5050, 50}, {5150, 52}, {5149, 51}, {5151, 52}, {250, 2},    {350, 4},
                          {0, 0},     {-150, -2}, {-250, -2}, {-251, -3}, {10000, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(roundPercentHalfEven(c.numerator), c.rounded) << c.numerator;

    std::vector<QRect> same = {QRect(0, 0, 10, 10)};
    // At 100 % each size maps to itself, so put sees an equal rect and the call reports no change.
    EXPECT_FALSE(applyScale(100, same));
    std::vector<QRect> half = {QRect(0, 0, 3, 5)};  // 1.5 -> 2, 2.5 -> 2
    EXPECT_TRUE(applyScale(50, half));
    EXPECT_EQ(half[0].size(), QSize(2, 2));
}

// moveBy sets no lower bound on positions, so the second rect goes to left -1.
TEST(LayoutPixel, MovesAndSizes) {
    std::vector<QRect> rects = {QRect(10, 10, 5, 1), QRect(0, 0, 2, 2)};
    EXPECT_TRUE(moveBy(rects, -1, 0));
    EXPECT_EQ(rects[0], QRect(9, 10, 5, 1));
    EXPECT_EQ(rects[1], QRect(-1, 0, 2, 2));
    // With dw 1 and dh -1, the widths 5 and 2 become 6 and 3. The heights 1 and 2 both end at 1,
    // the first through the clamp.
    EXPECT_TRUE(resizeBy(rects, 1, -1));
    EXPECT_EQ(rects[0].size(), QSize(6, 1));  // a size stays at one pixel at least
    EXPECT_EQ(rects[1].size(), QSize(3, 1));
}

TEST(LayoutFields, ReadWholeDecimalNumbers) {
    EXPECT_EQ(readInteger(QStringLiteral("150")), 150);
    EXPECT_EQ(readInteger(QStringLiteral(" 42 ")), 42);
    EXPECT_EQ(readInteger(QStringLiteral("-3")), -3);
    // Each of these fails the conversion: empty text, trailing letters, a decimal point, no
    // digits, and a hexadecimal prefix that base 10 does not accept.
    for (const char* bad : {"", "12a", "1.5", "abc", "0x10"})
        EXPECT_FALSE(readInteger(QString::fromLatin1(bad))) << bad;
}

}  // namespace
}  // namespace qx::positioning
