#pragma once

// Double-precision geometry shared by the vector paths, the image view and
// the transforms of layers and frames: a point, a rectangle given by two
// corners, and the 3 x 3 transform tAffineTransform (DAffineTransform for
// doubles) with its helpers for points, rectangles and scales.
//
// The transform works on row vectors: a point (x, y) maps to
//   x' = m11 x + m21 y + m31,  y' = m12 x + m22 y + m32,
// divided by w = m13 x + m23 y + m33 unless the transform is affine (both
// perspective terms within eps of 0 and m33 within eps of 1, eps being the
// single-precision 1e-6 widened to double).

#include "app/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor {

// The floor of a document coordinate as an int, saturated to the int range;
// NaN counts as 0, so a damaged position never reaches an undefined
// conversion.
inline int floorToInt(double v)
{
    if (std::isnan(v))
        return 0;
    const double f = std::floor(v);
    if (f <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (f >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(f);
}

struct DPoint {
    double x = 0;
    double y = 0;

    constexpr DPoint() = default;
    constexpr DPoint(double px, double py) : x(px), y(py) {}

    friend constexpr bool operator==(const DPoint&, const DPoint&) = default;
    constexpr DPoint operator+(const DPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr DPoint operator-(const DPoint& o) const { return {x - o.x, y - o.y}; }
};

// Four doubles left, top, right, bottom; empty when left >= right or
// top >= bottom.
struct DRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    constexpr DRect() = default;
    constexpr DRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

    constexpr double width() const { return right - left; }
    constexpr double height() const { return bottom - top; }
    constexpr bool isEmpty() const { return !(left < right) || !(top < bottom); }

    friend constexpr bool operator==(const DRect&, const DRect&) = default;
};

template <class T>
struct tAffineTransform {
    // The tolerance of the affine test: the single-precision 1e-6.
    static constexpr T eps = T(1e-6f);

    T m11 = 1, m12 = 0, m13 = 0;
    T m21 = 0, m22 = 1, m23 = 0;
    T m31 = 0, m32 = 0, m33 = 1;

    // The identity.
    constexpr tAffineTransform() = default;
    constexpr tAffineTransform(T a11, T a12, T a13, T a21, T a22, T a23, T a31, T a32, T a33)
        : m11(a11), m12(a12), m13(a13), m21(a21), m22(a22), m23(a23), m31(a31), m32(a32), m33(a33)
    {
    }

    constexpr bool isAffine() const
    {
        return (m13 < 0 ? -m13 : m13) <= eps && (m23 < 0 ? -m23 : m23) <= eps &&
               (m33 - 1 < 0 ? 1 - m33 : m33 - 1) <= eps;
    }

    // Maps a point, with the perspective division unless the transform is
    // affine.
    constexpr void map(T x, T y, T& ox, T& oy) const
    {
        T px = m11 * x + m21 * y + m31;
        T py = m12 * x + m22 * y + m32;
        if (!isAffine()) {
            const T w = m13 * x + m23 * y + m33;
            px /= w;
            py /= w;
        }
        ox = px;
        oy = py;
    }

    friend constexpr bool operator==(const tAffineTransform&, const tAffineTransform&) = default;

    // The image of one point, as map does.
    static constexpr DPoint MapPoint(const tAffineTransform& m, const DPoint& p)
    {
        T x = 0, y = 0;
        m.map(T(p.x), T(p.y), x, y);
        return {double(x), double(y)};
    }

    // The bounding box of the images of the four corners of a rectangle
    // (an axis-aligned box around a rotated or projected rectangle).
    static constexpr void MapRect(const tAffineTransform& m, const DRect& in, DRect& out)
    {
        const DPoint c[4] = {MapPoint(m, {in.left, in.top}), MapPoint(m, {in.right, in.top}),
                             MapPoint(m, {in.left, in.bottom}), MapPoint(m, {in.right, in.bottom})};
        out = DRect(c[0].x, c[0].y, c[0].x, c[0].y);
        for (int i = 1; i < 4; ++i) {
            out.left = std::min(out.left, c[i].x);
            out.top = std::min(out.top, c[i].y);
            out.right = std::max(out.right, c[i].x);
            out.bottom = std::max(out.bottom, c[i].y);
        }
    }
    static constexpr void MapRect(const tAffineTransform& m, const IRect& in, DRect& out)
    {
        MapRect(m, DRect(in.left, in.top, in.right, in.bottom), out);
    }

    // The length of the image of the unit x step at the origin.
    static double ScaleAtOrigin(const tAffineTransform& m)
    {
        const DPoint o = MapPoint(m, {0, 0}), u = MapPoint(m, {1, 0});
        return std::hypot(u.x - o.x, u.y - o.y);
    }

    // Scales the linear and perspective terms so that the result maps p as
    // the unscaled transform maps s p.
    static constexpr void PreScale(tAffineTransform& m, T s)
    {
        m.m11 *= s;
        m.m12 *= s;
        m.m13 *= s;
        m.m21 *= s;
        m.m22 *= s;
        m.m23 *= s;
    }
};

using DAffineTransform = tAffineTransform<double>;

} // namespace Pelor
