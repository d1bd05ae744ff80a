// Direction lines checked and bounded for the stroke styles.

#include "filter/styles/common/DirectionLines.h"

#include <algorithm>
#include <cmath>

namespace Pelor {

OutlineList usableDirectionLines(const OutlineList& lines, const IRect& picture)
{
    return usableDirectionLines(lines, picture, double(std::max(picture.width(), picture.height())));
}

OutlineList usableDirectionLines(const OutlineList& lines, const IRect& picture, double margin)
{
    OutlineList usable;
    if (picture.isEmpty())
        return usable;
    const float left = float(double(picture.left) - margin), right = float(double(picture.right) + margin);
    const float top = float(double(picture.top) - margin), bottom = float(double(picture.bottom) + margin);
    for (const OutlineLine& line : lines) {
        if (usable.size() >= kMaxDirectionLines)
            break;
        if (!std::isfinite(line.x1) || !std::isfinite(line.y1) || !std::isfinite(line.x2) || !std::isfinite(line.y2))
            continue;
        usable.append({std::clamp(line.x1, left, right), std::clamp(line.y1, top, bottom),
                       std::clamp(line.x2, left, right), std::clamp(line.y2, top, bottom)});
    }
    return usable;
}

} // namespace Pelor
