#pragma once

// Integer geometry shared by every library: a point, a size and a rectangle
// given by two corners with an exclusive end (right and bottom are one past
// the last column and row).

#include <algorithm>
#include <cstdint>

namespace Pelor {

struct IPoint {
    int x = 0;
    int y = 0;

    constexpr IPoint() = default;
    constexpr IPoint(int px, int py) : x(px), y(py) {}

    friend constexpr bool operator==(const IPoint&, const IPoint&) = default;
    constexpr IPoint operator+(const IPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr IPoint operator-(const IPoint& o) const { return {x - o.x, y - o.y}; }
};

struct ISize {
    int w = 0;
    int h = 0;

    constexpr ISize() = default;
    constexpr ISize(int width, int height) : w(width), h(height) {}

    constexpr int width() const { return w; }
    constexpr int height() const { return h; }
    constexpr bool isEmpty() const { return w <= 0 || h <= 0; }
    // Number of elements, in 64-bit arithmetic so that no product overflows.
    constexpr int64_t area() const { return isEmpty() ? 0 : int64_t(w) * int64_t(h); }

    friend constexpr bool operator==(const ISize&, const ISize&) = default;
};

struct IRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr IRect() = default;
    constexpr IRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    constexpr IRect(const IPoint& p, const ISize& s) : left(p.x), top(p.y), right(p.x + s.w), bottom(p.y + s.h) {}
    explicit constexpr IRect(const ISize& s) : right(s.w), bottom(s.h) {}

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr ISize size() const { return {width(), height()}; }
    constexpr IPoint topLeft() const { return {left, top}; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr int64_t area() const { return isEmpty() ? 0 : int64_t(width()) * int64_t(height()); }

    constexpr bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    constexpr bool contains(const IPoint& p) const { return contains(p.x, p.y); }
    // True when r lies wholly inside this rectangle (an empty r counts as inside).
    constexpr bool contains(const IRect& r) const
    {
        return r.isEmpty() || (r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom);
    }
    // Strict overlap: the two rectangles share at least one pixel.
    constexpr bool intersects(const IRect& r) const
    {
        return r.right > left && r.left < right && r.bottom > top && r.top < bottom;
    }

    // The common part; empty (possibly with inverted corners) when they do not overlap.
    constexpr IRect intersected(const IRect& r) const
    {
        return {std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
    }
    // The bounding rectangle of both; an empty operand does not count.
    constexpr IRect united(const IRect& r) const
    {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return r;
        return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
    }
    constexpr IRect translated(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    constexpr IRect translated(const IPoint& d) const { return translated(d.x, d.y); }

    friend constexpr bool operator==(const IRect&, const IRect&) = default;
};

} // namespace Pelor
