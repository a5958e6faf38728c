#pragma once
// Container bounds as the question record stores them and as pixels on a panel.
//
// Left and width are stored in 1/100000 of a reference width, top and height in
// 1/100000 of a reference height; converting rounds to nearest, ties to even. The
// Test places containers on its panel with a 2-pixel inset (testSlotRect); tools and
// the Editor convert against a plain reference size (boundsToPixels).

#include "core/format/table.h"

#include <QRect>
#include <QSize>

#include <cstdint>

namespace qx {

inline constexpr int kUnitsPerReference = 100000;

struct ContainerBounds {
    int64_t left = 0;
    int64_t top = 0;
    int64_t width = 0;
    int64_t height = 0;
    bool operator==(const ContainerBounds&) const = default;
};

// round(units / 100000 x reference) and round(pixels x 100000 / reference), ties to
// even. A reference of 0 or less gives 0.
int unitsToPixels(int64_t units, int reference);
int64_t pixelsToUnits(int pixels, int reference);

// F<slot>SizeL/T/W/H of record `row` (slot 0..20). REQUIRES: the table has the 195
// question fields in their fixed order (as TestDatabase::load gives them).
ContainerBounds containerBounds(const Table& questions, int row, int slot);

// The bounds in pixels against a reference size.
QRect boundsToPixels(const ContainerBounds& bounds, QSize reference);

// Where the Test puts a slot on its panel: with w = panel width - 2 and h = panel
// height - 2, left = round(L / 100000 x w) + 2, top = round(T / 100000 x h), width
// and height likewise without the inset.
QRect testSlotRect(const ContainerBounds& bounds, QSize panel);

}  // namespace qx
