#pragma once
// The arithmetic of the layout commands on an ordered selection of bounds, shared by
// every design surface (the Editor's question page, the Report's layout editor). The
// units are the caller's: the Editor's pixels, the Report's tenths of a millimetre.
// Element 0 is the reference of every alignment. Each command writes the bounds it
// changes through `constrain`, one control after the other, so that a rule on a
// control's bounds (an association answer keeps to its column) is in force before the
// next control is computed from it.

#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QString;

namespace qx::positioning {

// What a control at `index` of the selection gets when it is given `wanted`.
using BoundsRule = std::function<QRect(size_t index, const QRect& wanted)>;

enum class LayoutCommand {
    AlignLeftSides,
    AlignHCenters,
    AlignRightSides,
    SpaceHEqually,
    CenterHInWindow,
    AlignTops,
    AlignVCenters,
    AlignBottoms,
    SpaceVEqually,
    CenterVInWindow,
};

enum class SizeChoice { NoChange, ShrinkToSmallest, GrowToLargest, Exact };

// The alignments, spacing and centring. `screen` is the area the centring refers to.
// Returns whether any bound changed; too few controls change nothing.
bool applyLayout(LayoutCommand command, std::vector<QRect>& rects, QSize screen,
                 const BoundsRule& constrain = {});

// One pixel in a direction (dx, dy of -1, 0 or 1) for every control.
bool moveBy(std::vector<QRect>& rects, int dx, int dy, const BoundsRule& constrain = {});
// Width and height grow or shrink by (dw, dh); a size never goes below one pixel.
bool resizeBy(std::vector<QRect>& rects, int dw, int dh, const BoundsRule& constrain = {});

// The size dialog's choice for one direction; `exact` is the typed value for Exact.
bool applySize(SizeChoice choice, bool horizontal, int exact, std::vector<QRect>& rects,
               const BoundsRule& constrain = {});

// Width and height times percent / 100, rounded to nearest with ties to even; the
// positions stay.
bool applyScale(int percent, std::vector<QRect>& rects, const BoundsRule& constrain = {});

// numerator / 100 rounded to nearest, ties to even.
int roundPercentHalfEven(long long numerator);

// A whole decimal number as the size and scale dialogs read it (blanks around it are
// allowed); nullopt for anything else.
std::optional<int> readInteger(const QString& text);

// The largest width or height a command gives: the placement fields' range.
inline constexpr int kMaxExtent = 65535;

}  // namespace qx::positioning
