#pragma once

// The stroke-direction lines as the stroke styles take them. The lines come
// from outside (drawn, or read from line files), so before a filter samples
// along them: a line with a coordinate that is not a finite number is
// dropped; coordinates are clamped to the picture grown by a margin of its
// longer side on every side, which leaves every line drawn on the picture as
// it is and bounds the length of the others; only the first
// kMaxDirectionLines lines in list order are kept.

#include "app/Geometry.h"
#include "filter/window/DataUtils.h"

namespace Pelor {

inline constexpr int kMaxDirectionLines = 10240;

// The usable lines of `lines` in their order, for a picture covering
// `picture` (whole-image pixels; an empty picture keeps no line).
OutlineList usableDirectionLines(const OutlineList& lines, const IRect& picture);

} // namespace Pelor
