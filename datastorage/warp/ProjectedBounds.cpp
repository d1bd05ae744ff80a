/*
 * Maps the four corners of a rectangle through a projective transform and turns their extent into
 * integer bounds. The shape of the mapped corners picks the method: their own minima and maxima
 * when they form an unfolded convex quadrilateral, or ProjectedAABB with both the forward and the
 * inverse matrix otherwise. A caller therefore needs invertTransform to succeed before it asks for
 * bounds. Doubles become integers through conversions that saturate, so far-off corners cannot
 * overflow.
 */
#include "datastorage/warp/ProjectedBounds.h"

#include "app/ProjectedAABB.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace Pelor::DataStorage {

namespace {

int floorToInt(double v)
{
    // The conversion of NaN to int is undefined and std::clamp would pass NaN through, so it is
    // handled first. Both int limits are exact as doubles, so clamping adds no rounding.
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::floor(v), double(INT_MIN), double(INT_MAX)));
}

int ceilToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::ceil(v), double(INT_MIN), double(INT_MAX)));
}

void toArray(const DAffineTransform& m, double a[9])
{
    a[0] = m.m11, a[1] = m.m12, a[2] = m.m13;
    a[3] = m.m21, a[4] = m.m22, a[5] = m.m23;
    a[6] = m.m31, a[7] = m.m32, a[8] = m.m33;
}

} // namespace

void projectiveScaleAtOrigin(const DAffineTransform& m, double& sx, double& sy)
{
    double x0, y0, x1, y1, x2, y2;
    m.map(0, 0, x0, y0);
    m.map(1, 0, x1, y1);
    m.map(0, 1, x2, y2);
    sx = std::hypot(x1 - x0, y1 - y0);
    sy = std::hypot(x2 - x0, y2 - y0);
    if (!std::isfinite(sx))
        sx = 0;
    if (!std::isfinite(sy))
        sy = 0;
}

IRect projectedBounds(const IRect& rect, const IRect& clip, const DAffineTransform& m,
                      const DAffineTransform& inverse)
{
    const double cx[4] = {double(rect.left), double(rect.right), double(rect.right), double(rect.left)};
    const double cy[4] = {double(rect.top), double(rect.top), double(rect.bottom), double(rect.bottom)};
    double px[4], py[4];
    bool usable = true;
    bool positive = false, negative = false;
    for (int i = 0; i < 4; ++i) {
        m.map(cx[i], cy[i], px[i], py[i]);
        usable = usable && std::isfinite(px[i]) && std::isfinite(py[i]);
        if (!m.isAffine()) {
            // Corners on both sides of the horizon: the quadrilateral folds.
            const double w = cx[i] * m.m13 + cy[i] * m.m23 + m.m33;
            // A w of exactly 0 or NaN counts as negative, so a corner on the horizon next to
            // positive ones also rules out the corner bounds.
            positive = positive || w > 0;
            negative = negative || !(w > 0);
        }
    }
    usable = usable && !(positive && negative);
    if (usable) {
        // Convex when every turn goes the same way.
        bool left = false, right = false;
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4, k = (i + 2) % 4;
            // The cross product of two successive edges: (0,0), (1,0), (1,1) gives 1 * 1 - 0 * 0 =
            // 1, a turn to one side. Three corners in line give 0 and set neither flag, so a
            // quadrilateral collapsed to a line stays usable.
            const double c = (px[j] - px[i]) * (py[k] - py[j]) - (py[j] - py[i]) * (px[k] - px[j]);
            left = left || c > 0;
            right = right || c < 0;
        }
        usable = !(left && right);
    }

    double x0, y0, x1, y1;
    if (usable) {
        x0 = std::min({px[0], px[1], px[2], px[3]});
        y0 = std::min({py[0], py[1], py[2], py[3]});
        // A maximum of exactly 10 becomes the next double above 10 and its ceiling 11, so corners
        // that all map to 10 still give the range 10 .. 11.
        x1 = std::nextafter(std::max({px[0], px[1], px[2], px[3]}), std::numeric_limits<double>::infinity());
        y1 = std::nextafter(std::max({py[0], py[1], py[2], py[3]}), std::numeric_limits<double>::infinity());
    } else {
        double a[9], b[9];
        toArray(m, a);
        toArray(inverse, b);
        const double r[4] = {double(rect.left), double(rect.top), double(rect.right), double(rect.bottom)};
        const double c[4] = {double(clip.left), double(clip.top), double(clip.right), double(clip.bottom)};
        double box[4];
        ProjectedAABB(a, b, r, c, box);
        x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    }
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
        return IRect();
    return IRect{floorToInt(x0), floorToInt(y0), ceilToInt(x1), ceilToInt(y1)};
}

bool invertTransform(const DAffineTransform& m, DAffineTransform& inverse)
{
    const double a = m.m11, b = m.m12, c = m.m13;
    const double d = m.m21, e = m.m22, f = m.m23;
    const double g = m.m31, h = m.m32, k = m.m33;
    const double c11 = e * k - f * h, c12 = c * h - b * k, c13 = b * f - c * e;
    const double c21 = f * g - d * k, c22 = a * k - c * g, c23 = c * d - a * f;
    const double c31 = d * h - e * g, c32 = b * g - a * h, c33 = a * e - b * d;
    const double det = a * c11 + b * c21 + c * c31;
    if (!std::isfinite(det) || det == 0.0)
        return false;
    const DAffineTransform r(c11 / det, c12 / det, c13 / det, c21 / det, c22 / det, c23 / det, c31 / det, c32 / det,
                             c33 / det);
    // A tiny determinant can be finite and not 0 while the quotients overflow, so the entries are
    // tested too.
    for (double v : {r.m11, r.m12, r.m13, r.m21, r.m22, r.m23, r.m31, r.m32, r.m33})
        if (!std::isfinite(v))
            return false;
    // Written last, from values already copied out of m, so m and inverse may be the same object.
    inverse = r;
    return true;
}

} // namespace Pelor::DataStorage
