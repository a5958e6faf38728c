/*
 * Checks unit-to-pixel rounding, including ties, negatives, a missing reference and clamping, then
 * the Test's inset against a plain conversion, and that each slot reads only its own four fields.
 */
#include "widgets/containers/container_geometry.h"

#include "core/format/test_database.h"

#include <gtest/gtest.h>

#include <limits>

namespace qx {
namespace {

TEST(ContainerGeometry, UnitsAndPixelsRoundToNearestTiesToEven) {
    struct Case {
        int64_t units;
        int reference;
        int pixels;
    };
    // Ties at 0.5, 1.5 and 2.5 give 0, 2 and 2, so rounding half up would fail two of them; 99125
    // units of 1022 is 1013.0575.
    const Case toPixels[] = {
        {3643, 796, 29},      // 28.998
        {50000, 1, 0},        // 0.5: ties to even
        {150000, 1, 2},       // 1.5: ties to even
        {250000, 1, 2},       // 2.5: ties to even
        {99125, 1022, 1013},  // the default question width on a 1024-wide panel
        {0, 1024, 0},
        {-1000, 1000, -10},
        {5000, 0, 0},  // no reference, no size
        {int64_t(1) << 40, 100000, std::numeric_limits<int>::max()},
    };
    for (const Case& c : toPixels)
        EXPECT_EQ(unitsToPixels(c.units, c.reference), c.pixels)
            << c.units << " at " << c.reference;
    EXPECT_EQ(pixelsToUnits(29, 796), 3643);
    EXPECT_EQ(pixelsToUnits(1, 0), 0);
}

TEST(ContainerGeometry, TheTestInsetsItsPanelByTwoPixels) {
    const ContainerBounds b{50000, 25000, 25000, 50000};
    // A 802 x 402 panel leaves 800 x 400, so both calls agree except for the 2-pixel shift of
    // left.
    EXPECT_EQ(testSlotRect(b, {802, 402}), QRect(402, 100, 200, 200));
    EXPECT_EQ(boundsToPixels(b, {800, 400}), QRect(400, 100, 200, 200));
}

TEST(ContainerGeometry, BoundsComeFromTheSlotsFields) {
    Table questions(TestDatabase::questionFields());
    const int row = questions.appendRecord();
    for (int slot : {0, 7, 20}) {
        // Each field gets a distinct value, so a mixed-up field index would show.
        questions.setValue(row, qfield::sizeL(slot), Value::integer(slot + 1));
        questions.setValue(row, qfield::sizeT(slot), Value::integer(slot + 2));
        questions.setValue(row, qfield::sizeW(slot), Value::integer(slot + 3));
        questions.setValue(row, qfield::sizeH(slot), Value::integer(slot + 4));
        EXPECT_EQ(containerBounds(questions, row, slot),
                  (ContainerBounds{slot + 1, slot + 2, slot + 3, slot + 4}));
    }
    // Slot 1 was never written, so all four of its fields give 0.
    EXPECT_EQ(containerBounds(questions, row, 1), ContainerBounds{});  // null fields
}

}  // namespace
}  // namespace qx
