/*
 * Converts between stored container units and pixels, and reads a slot's four bounds from a
 * question record; testSlotRect applies the Test's 2-pixel inset on top of unitsToPixels.
 */
#include "widgets/containers/container_geometry.h"

#include "core/format/test_database.h"

#include <cmath>
#include <limits>

namespace qx {

namespace {

// Round to nearest, ties to even (the default floating-point rounding mode), and
// keep the result within int.
int roundToInt(double value) {
    const double r = std::nearbyint(value);
    // The negated comparisons also catch NaN, which clamps to int's minimum; e.g. 2^40 units on a
    // 100000 reference gives 2^40 pixels and clamps to int's maximum.
    if (!(r > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(r < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(r);
}

}  // namespace

int unitsToPixels(int64_t units, int reference) {
    if (reference <= 0)
        return 0;
    // Divides first and scales after, in double: 3643 units on 796 gives 28.998, rounded to 29.
    return roundToInt(double(units) / kUnitsPerReference * reference);
}

int64_t pixelsToUnits(int pixels, int reference) {
    if (reference <= 0)
        return 0;
    // The product of an int pixel count and 100000 fits int64, so no clamp is needed; e.g. 29
    // pixels on 796 gives 3643.216, rounded to 3643.
    return int64_t(std::nearbyint(double(pixels) * kUnitsPerReference / reference));
}

ContainerBounds containerBounds(const Table& questions, int row, int slot) {
    return {questions.value(row, qfield::sizeL(slot)).toInt(),
            questions.value(row, qfield::sizeT(slot)).toInt(),
            questions.value(row, qfield::sizeW(slot)).toInt(),
            questions.value(row, qfield::sizeH(slot)).toInt()};
}

QRect boundsToPixels(const ContainerBounds& b, QSize reference) {
    return QRect(unitsToPixels(b.left, reference.width()), unitsToPixels(b.top, reference.height()),
                 unitsToPixels(b.width, reference.width()),
                 unitsToPixels(b.height, reference.height()));
}

QRect testSlotRect(const ContainerBounds& b, QSize panel) {
    // Both axes lose 2 pixels, but only left is shifted by them; e.g. a 802 x 402 panel with L
    // 50000 gives round(0.5 x 800) + 2 = 402.
    const int w = panel.width() - 2;
    const int h = panel.height() - 2;
    return QRect(unitsToPixels(b.left, w) + 2, unitsToPixels(b.top, h), unitsToPixels(b.width, w),
                 unitsToPixels(b.height, h));
}

}  // namespace qx
