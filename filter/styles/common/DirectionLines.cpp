// Direction lines checked and bounded for the stroke styles.

#include "filter/styles/common/DirectionLines.h"

#include <algorithm>
#include <cmath>

namespace Pelor {

bool clipLineToBox(OutlineLine& line, double left, double top, double right, double bottom)
{
    const double x0 = line.x1, y0 = line.y1, x1 = line.x2, y1 = line.y2;
    const double dx = x1 - x0, dy = y1 - y0;
    if (dx == 0.0 && dy == 0.0)
        return x0 >= left && x0 <= right && y0 >= top && y0 <= bottom;
    // The line as a + t u with a unit direction u and a the point nearest
    // the box's centre, so that the ends of the part inside are computed
    // from a near point however far the line's own ends lie: its direction
    // stays that of the line.
    const double length = std::hypot(dx, dy), ux = dx / length, uy = dy / length;
    const double mx = 0.5 * x0 + 0.5 * x1, my = 0.5 * y0 + 0.5 * y1;
    const double s = (0.5 * (left + right) - mx) * ux + (0.5 * (top + bottom) - my) * uy;
    const double ax = mx + s * ux, ay = my + s * uy;
    const double from = (x0 - ax) * ux + (y0 - ay) * uy, to = (x1 - ax) * ux + (y1 - ay) * uy;
    double t0 = from, t1 = to;
    // The part of the line where p t <= q.
    const auto keep = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return true;
    };
    if (!(keep(-ux, ax - left) && keep(ux, right - ax) && keep(-uy, ay - top) && keep(uy, bottom - ay)) ||
        !(t0 < t1))
        return false; // nothing inside, or the line only touches the box
    if (t1 < to)
        line.x2 = float(ax + t1 * ux), line.y2 = float(ay + t1 * uy);
    if (t0 > from)
        line.x1 = float(ax + t0 * ux), line.y1 = float(ay + t0 * uy);
    return true;
}

OutlineList usableDirectionLines(const OutlineList& lines, const IRect& picture, double margin)
{
    OutlineList usable;
    if (picture.isEmpty())
        return usable;
    const double left = double(picture.left) - margin, right = double(picture.right) + margin;
    const double top = double(picture.top) - margin, bottom = double(picture.bottom) + margin;
    for (OutlineLine line : lines) {
        if (usable.size() >= kMaxDirectionLines)
            break;
        if (!std::isfinite(line.x1) || !std::isfinite(line.y1) || !std::isfinite(line.x2) || !std::isfinite(line.y2))
            continue;
        if (clipLineToBox(line, left, top, right, bottom))
            usable.append(line);
    }
    return usable;
}

void lineSampleRange(double p0, double s, double a, double b, int n, int& first, int& last)
{
    if (s == 0.0) {
        if (p0 < a || p0 > b)
            first = 1, last = 0;
        return;
    }
    double k1 = (a - p0) / s - 0.5, k2 = (b - p0) / s - 0.5;
    if (k1 > k2)
        std::swap(k1, k2);
    k1 = std::clamp(std::floor(k1) - 1.0, -1.0, double(n));
    k2 = std::clamp(std::ceil(k2) + 1.0, -1.0, double(n));
    first = std::max(first, int(k1));
    last = std::min(last, int(k2));
}

} // namespace Pelor
