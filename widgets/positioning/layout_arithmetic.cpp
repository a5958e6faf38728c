/*
 * Computes new bounds for an ordered selection of rectangles and edits the caller's vector in
 * place. The operations are the layout commands, one-step nudges, the size dialog and scaling.
 * Every public function sends each candidate rectangle through put, which applies the optional
 * BoundsRule before comparing and storing, so the returned flag reports only changes that survive
 * the rule. applyLayout picks an axis and gives alignAxis accessor lambdas, so one switch serves
 * both directions. The size and scale paths clamp extents to 0..kMaxExtent through extent before
 * the rule sees them.
 */
#include "widgets/positioning/layout_arithmetic.h"

#include <QString>

#include <algorithm>
#include <limits>

namespace qx::positioning {

namespace {

// Writes `wanted` into rects[i] through the rule; true when the bounds changed.
bool put(std::vector<QRect>& rects, size_t i, QRect wanted, const BoundsRule& constrain) {
    // The rule gets the selection index and the wanted rect. Its result, not the wanted rect, is
    // compared and stored, so a rule that pulls a rect back to where it was counts as no change.
    if (constrain)
        wanted = constrain(i, wanted);
    if (wanted == rects[i])
        return false;
    rects[i] = wanted;
    return true;
}

// Clamps the 64-bit value into 0..kMaxExtent before narrowing, so a negative product becomes 0 and
// one above 65535 becomes 65535 rather than wrapping.
int extent(long long v) {
    return int(std::clamp<long long>(v, 0, kMaxExtent));
}

// moveLeft keeps the width, so only the position on the axis changes; withTop does the same
// vertically.
QRect withLeft(QRect r, int left) {
    r.moveLeft(left);
    return r;
}

QRect withTop(QRect r, int top) {
    r.moveTop(top);
    return r;
}

// The alignments of one direction: `start` and `size` read the axis, `place` writes it.
template <typename Start, typename Size, typename Place>
bool alignAxis(LayoutCommand c, std::vector<QRect>& rects, int screenExtent, Start start, Size size,
               Place place, const BoundsRule& constrain) {
    const size_t n = rects.size();
    bool changed = false;
    switch (c) {
        case LayoutCommand::AlignLeftSides:
        case LayoutCommand::AlignTops:
            if (n < 2)
                return false;
            // The alignments never write rects[0], so reading start(rects[0]) inside the loop
            // always gives the reference's original value.
            for (size_t i = 1; i < n; ++i)
                changed |= put(rects, i, place(rects[i], start(rects[0])), constrain);
            return changed;
        case LayoutCommand::AlignHCenters:
        case LayoutCommand::AlignVCenters:
            if (n < 2)
                return false;
            for (size_t i = 1; i < n; ++i) {
                // The two halves truncate separately: a reference at 100 with width 201 and a
                // control of width 51 give 100 + 100 - 25 = 175.
                const int to = start(rects[0]) + size(rects[0]) / 2 - size(rects[i]) / 2;
                changed |= put(rects, i, place(rects[i], to), constrain);
            }
            return changed;
        case LayoutCommand::AlignRightSides:
        case LayoutCommand::AlignBottoms:
            if (n < 2)
                return false;
            for (size_t i = 1; i < n; ++i) {
                // The right side is start plus size, one past QRect::right(): a reference at 100
                // with width 200 puts a control of width 50 at 250.
                const int to = start(rects[0]) + size(rects[0]) - size(rects[i]);
                changed |= put(rects, i, place(rects[i], to), constrain);
            }
            return changed;
        case LayoutCommand::SpaceHEqually:
        case LayoutCommand::SpaceVEqually: {
            if (n < 3)
                return false;
            // The step comes from the first two controls as they stand, and neither of them is
            // moved. A negative step, with the second control before the first, lays the rest out
            // backwards.
            const int step = start(rects[1]) - start(rects[0]);
            // Each control follows its predecessor as already placed.
            for (size_t i = 2; i < n; ++i)
                changed |= put(rects, i, place(rects[i], start(rects[i - 1]) + step), constrain);
            return changed;
        }
        case LayoutCommand::CenterHInWindow:
        case LayoutCommand::CenterVInWindow: {
            if (n < 1)
                return false;
            // Starting at the int extremes works because n >= 1 guarantees at least one update of
            // each.
            int low = std::numeric_limits<int>::max();
            int high = std::numeric_limits<int>::min();
            for (const QRect& r : rects) {
                low = std::min(low, start(r));
                high = std::max(high, start(r) + size(r));
            }
            // Shifts the whole span so that its midpoint lands on half the screen extent. The
            // division truncates toward zero, so a span of 0..767 on 768 gives shift 0. Unlike the
            // alignments, this loop also moves the reference.
            const int shift = (low + high - screenExtent) / 2;
            for (size_t i = 0; i < n; ++i)
                changed |= put(rects, i, place(rects[i], start(rects[i]) - shift), constrain);
            return changed;
        }
    }
    // Reached only for a value outside the enumerators.
    return false;
}

// Every command not listed here, including any value outside the enumerators, goes to the vertical
// branch.
bool horizontal(LayoutCommand c) {
    switch (c) {
        case LayoutCommand::AlignLeftSides:
        case LayoutCommand::AlignHCenters:
        case LayoutCommand::AlignRightSides:
        case LayoutCommand::SpaceHEqually:
        case LayoutCommand::CenterHInWindow:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool applyLayout(LayoutCommand command, std::vector<QRect>& rects, QSize screen,
                 const BoundsRule& constrain) {
    if (horizontal(command))
        return alignAxis(
            command, rects, screen.width(), [](const QRect& r) { return r.left(); },
            [](const QRect& r) { return r.width(); }, withLeft, constrain);
    return alignAxis(
        command, rects, screen.height(), [](const QRect& r) { return r.top(); },
        [](const QRect& r) { return r.height(); }, withTop, constrain);
}

bool moveBy(std::vector<QRect>& rects, int dx, int dy, const BoundsRule& constrain) {
    bool changed = false;
    for (size_t i = 0; i < rects.size(); ++i)
        changed |= put(rects, i, rects[i].translated(dx, dy), constrain);
    return changed;
}

bool resizeBy(std::vector<QRect>& rects, int dw, int dh, const BoundsRule& constrain) {
    bool changed = false;
    for (size_t i = 0; i < rects.size(); ++i) {
        QRect r = rects[i];
        // setWidth and setHeight keep the top-left corner. Each size is held within 1..kMaxExtent,
        // so a height of 1 shrunk by 1 stays 1.
        r.setWidth(std::clamp(r.width() + dw, 1, kMaxExtent));
        r.setHeight(std::clamp(r.height() + dh, 1, kMaxExtent));
        changed |= put(rects, i, r, constrain);
    }
    return changed;
}

bool applySize(SizeChoice choice, bool horizontalSize, int exact, std::vector<QRect>& rects,
               const BoundsRule& constrain) {
    const auto get = [horizontalSize](const QRect& r) {
        return horizontalSize ? r.width() : r.height();
    };
    int value = 0;
    switch (choice) {
        case SizeChoice::NoChange:
            return false;
        case SizeChoice::ShrinkToSmallest:
        case SizeChoice::GrowToLargest: {
            if (rects.size() < 2)
                return false;
            // Starting from rects[0] and then scanning all rects, rects[0] included, gives the
            // minimum or maximum over the whole selection.
            value = get(rects[0]);
            for (const QRect& r : rects)
                value = choice == SizeChoice::ShrinkToSmallest ? std::min(value, get(r))
                                                               : std::max(value, get(r));
            break;
        }
        case SizeChoice::Exact:
            if (rects.empty())
                return false;
            // A negative typed value becomes 0 rather than being refused, and a value above
            // kMaxExtent becomes kMaxExtent.
            value = extent(exact);
            break;
    }
    bool changed = false;
    for (size_t i = 0; i < rects.size(); ++i) {
        QRect r = rects[i];
        if (horizontalSize)
            r.setWidth(value);
        else
            r.setHeight(value);
        changed |= put(rects, i, r, constrain);
    }
    return changed;
}

int roundPercentHalfEven(long long numerator) {
    long long q = numerator / 100;
    long long rest = numerator % 100;
    // C++ division truncates toward zero: for -150 it gives q -1 and rest -50, and this step turns
    // that into q -2 and rest 50.
    if (rest < 0) {  // floor division, so that the rest is 0..99
        q -= 1;
        rest += 100;
    }
    // A rest of exactly 50 rounds up only when q is odd. So 5050 gives 50, 5150 gives 52, and
    // -150, floored to q -2, stays -2.
    if (rest > 50 || (rest == 50 && (q % 2 != 0)))
        q += 1;
    return int(
        std::clamp<long long>(q, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool applyScale(int percent, std::vector<QRect>& rects, const BoundsRule& constrain) {
    bool changed = false;
    for (size_t i = 0; i < rects.size(); ++i) {
        QRect r = rects[i];
        // The product is taken in long long, so a large percent times a width cannot overflow int.
        // Width 341 at 150 gives 51150, which rounds to 512. A zero or negative percent yields
        // size 0 through extent.
        r.setWidth(extent(roundPercentHalfEven(static_cast<long long>(percent) * r.width())));
        r.setHeight(extent(roundPercentHalfEven(static_cast<long long>(percent) * r.height())));
        changed |= put(rects, i, r, constrain);
    }
    return changed;
}

std::optional<int> readInteger(const QString& text) {
    bool ok = false;
    // Base 10 rejects prefixes such as 0x. QString::toInt also fails on empty text, trailing
    // characters and values outside int.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

}  // namespace qx::positioning
