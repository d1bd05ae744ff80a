#pragma once

// A set of pixels kept as a list of rectangles (right and bottom exclusive)
// with a cached bounding rectangle. Built through addRect the rectangles are
// disjoint and not empty; callers walk the list front to back. A region is a
// plain value: it is not synchronised.

#include "app/Geometry.h"

#include <vector>

namespace Pelor::DataStorage {

class Region {
public:
    Region() = default;
    // A region holding that one rectangle (none when it is empty).
    explicit Region(const IRect& rect);

    const std::vector<IRect>& rects() const { return rects_; }
    bool isEmpty() const { return rects_.empty(); }
    int rectCount() const { return int(rects_.size()); }
    // Whether the region consists of exactly one rectangle.
    bool isSingleRect() const { return rects_.size() == 1; }

    // The bounding rectangle, recomputed from the list when it is marked out
    // of date; (0, 0, 0, 0) for an empty list.
    IRect boundingRect() const;
    // The cached bounds and the mark, as they stand.
    const IRect& bounds() const { return bounds_; }
    bool boundsDirty() const { return boundsDirty_; }

    // Empties the list, zeroes the bounds and clears the mark.
    void clear();

    // Adds the part of a rectangle that the region does not cover yet: it is
    // cut against the rectangles present (at most four pieces outside each),
    // and merged with one that it adjoins along a whole common edge. True when
    // the region grew; false for an empty or already covered rectangle.
    bool addRect(const IRect& rect);

    // The region becomes that one rectangle (bounds the rectangle).
    void assign(const IRect& rect);
    // Adds every rectangle of another region; true when the region grew.
    bool unite(const Region& other);

    // Removes a rectangle, splitting the rectangles it overlaps; true when the
    // region changed.
    bool subtract(const IRect& rect);
    // Removes every rectangle of another region.
    Region& subtract(const Region& other);

    // Moves the left, top, right and bottom edges of the region by the four
    // amounts: a single rectangle moves directly; otherwise inward moves clip
    // the region to its moved bounds and outward moves grow every rectangle.
    Region& adjust(int dx1, int dy1, int dx2, int dy2);

    // New regions: this one and another together; this one less another (or
    // less a rectangle); every rectangle grown outwards by dx and dy on each
    // side (adjust(-dx, -dy, dx, dy) on a copy).
    Region united(const Region& other) const;
    Region subtracted(const Region& other) const;
    Region subtracted(const IRect& rect) const;
    Region grown(int dx, int dy) const;

    // Clips the region in place to a rectangle; an empty rectangle empties it.
    void intersect(const IRect& rect);
    // The region clipped to a rectangle; the argument is left unchanged.
    static Region intersected(const Region& region, const IRect& rect);
    // The pixels two regions share.
    static Region intersected(const Region& a, const Region& b);

    // Widens every rectangle to multiples of step (used as the bit mask
    // -step), optionally clipped to the old bounds, and merges them.
    void alignToGrid(int step, bool clipToBounds);

    // Whether a rectangle overlaps any rectangle of the region (strictly: a
    // shared edge is no overlap).
    bool intersects(const IRect& rect) const;

    // A copy with every rectangle moved by the offset; the cached bounds move
    // too unless they are marked out of date.
    Region translated(const IPoint& offset) const;

    void swap(Region& other) noexcept;

private:
    bool addPiece(IRect rect);

    std::vector<IRect> rects_;
    mutable IRect bounds_;
    mutable bool boundsDirty_ = false;
};

// The parts of a outside b, at most four, in the order top band, left, right,
// bottom band; returns their number (0 for an empty a or b, or b equal to a).
int subtractRect(const IRect& a, const IRect& b, IRect out[4]);

} // namespace Pelor::DataStorage
