/*
 * Keeps a set of pixels as a list of rectangles, cutting an added rectangle against those already
 * present. Additions pass through addRect() into the recursive addPiece(), subtract() splits
 * stored rectangles with subtractRect(), and clipping, growing and grid alignment rebuild the list
 * through addRect(). Several changes only mark the cached bounds out of date, and boundingRect()
 * recomputes them when next asked. The variants that return a new region work on a copy or collect
 * into a fresh one.
 */
#include "datastorage/core/Region.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Pelor::DataStorage {

namespace {

// Two rectangles that do not overlap but share a whole edge of equal extent.
bool adjoinsAlongWholeEdge(const IRect& a, const IRect& b)
{
    // The extents must match, or the union would cover pixels of neither: (0,0,10,10) and
    // (10,0,20,10) qualify, (0,0,10,10) and (10,0,20,5) do not.
    if (a.top == b.top && a.bottom == b.bottom && (a.right == b.left || a.left == b.right))
        return true;
    return a.left == b.left && a.right == b.right && (a.bottom == b.top || a.top == b.bottom);
}

} // namespace

Region::Region(const IRect& rect)
{
    assign(rect);
}

IRect Region::boundingRect() const
{
    // The cache is refreshed inside a const method, so threads that read one region at the same
    // time need a lock of their own.
    if (boundsDirty_) {
        boundsDirty_ = false;
        if (rects_.empty()) {
            bounds_ = IRect();
        } else {
            bounds_ = rects_.front();
            for (size_t i = 1; i < rects_.size(); ++i) {
                const IRect& r = rects_[i];
                if (r.isEmpty())
                    continue;
                bounds_ = bounds_.isEmpty() ? r : bounds_.united(r);
            }
        }
    }
    // assign() with an empty rectangle leaves that rectangle in bounds_, so an empty list is
    // answered here and not from the cache.
    if (rects_.empty())
        return IRect();
    return bounds_;
}

void Region::clear()
{
    rects_.clear();
    bounds_ = IRect();
    boundsDirty_ = false;
}

Region Region::translated(const IPoint& offset) const
{
    Region moved(*this);
    for (IRect& r : moved.rects_)
        r = r.translated(offset);
    if (!moved.boundsDirty_)
        moved.bounds_ = moved.bounds_.translated(offset);
    return moved;
}

void Region::swap(Region& other) noexcept
{
    rects_.swap(other.rects_);
    std::swap(bounds_, other.bounds_);
    std::swap(boundsDirty_, other.boundsDirty_);
}

bool Region::addRect(const IRect& rect)
{
    if (rect.isEmpty())
        return false;
    // A first rectangle has nothing to be cut against and is its own bounds, so the cache stays
    // exact.
    if (rects_.empty()) {
        rects_.push_back(rect);
        bounds_ = rect;
        boundsDirty_ = false;
        return true;
    }
    boundsDirty_ = true;
    return addPiece(rect);
}

bool Region::addPiece(IRect r)
{
    for (size_t i = 0; i < rects_.size();) {
        // A copy, because the erasures and the recursion below change rects_.
        const IRect m = rects_[i];
        if (m.contains(r))
            return false;
        // Erasing moves the next member to index i, so i does not advance.
        if (r.contains(m)) {
            rects_.erase(rects_.begin() + ptrdiff_t(i));
            continue;
        }
        // Example: m = (0,0,10,10) and r = (5,5,15,15) leave the right part (10,5,15,10) and the
        // bottom part (5,10,15,15).
        if (r.intersects(m)) {
            // The parts of r outside m: the band above over r's full width,
            // left and right of m over the overlap's rows, the band below.
            const int top = std::max(r.top, m.top);
            const int bottom = std::min(r.bottom, m.bottom);
            IRect parts[4];
            int n = 0;
            if (r.top < m.top)
                parts[n++] = IRect(r.left, r.top, r.right, m.top);
            if (r.left < m.left)
                parts[n++] = IRect(r.left, top, m.left, bottom);
            if (r.right > m.right)
                parts[n++] = IRect(m.right, top, r.right, bottom);
            if (r.bottom > m.bottom)
                parts[n++] = IRect(r.left, m.bottom, r.right, r.bottom);
            bool changed = false;
            // Each part starts again at the first member, since r was not yet compared with the
            // members after i. The call stands before || so that it runs even when changed is
            // already true.
            for (int k = 0; k < n; ++k)
                changed = addPiece(parts[k]) || changed;
            return changed;
        }
        if (adjoinsAlongWholeEdge(r, m)) {
            r = r.united(m);
            rects_.erase(rects_.begin() + ptrdiff_t(i));
            i = 0; // the grown rectangle is compared with every member again
            continue;
        }
        ++i;
    }
    rects_.push_back(r);
    return true;
}

void Region::assign(const IRect& rect)
{
    // Building aside and swapping keeps rect readable to the end, even if it refers to an element
    // of this list.
    Region fresh;
    fresh.bounds_ = rect;
    fresh.addRect(rect);
    swap(fresh);
}

bool Region::unite(const Region& other)
{
    // Uniting a region with itself must stop here, because the loop below would add to the list it
    // walks.
    if (&other == this || other.rects_.empty())
        return false;
    if (rects_.empty()) {
        rects_ = other.rects_;
        bounds_ = other.bounds_;
        boundsDirty_ = other.boundsDirty_;
        return true;
    }
    bool changed = false;
    for (const IRect& r : other.rects_)
        changed = addRect(r) || changed;
    return changed;
}

Region Region::united(const Region& other) const
{
    Region r = *this;
    r.unite(other);
    return r;
}

Region Region::subtracted(const Region& other) const
{
    Region r = *this;
    r.subtract(other);
    return r;
}

Region Region::subtracted(const IRect& rect) const
{
    Region r = *this;
    r.subtract(rect);
    return r;
}

Region Region::grown(int dx, int dy) const
{
    Region r = *this;
    r.adjust(-dx, -dy, dx, dy);
    return r;
}

int subtractRect(const IRect& a, const IRect& b, IRect out[4])
{
    if (a.isEmpty() || b.isEmpty() || a == b)
        return 0;
    const IRect i = a.intersected(b);
    if (i.isEmpty()) {
        out[0] = a;
        return 1;
    }
    int n = 0;
    auto put = [&](const IRect& r) {
        if (!r.isEmpty())
            out[n++] = r;
    };
    // Example: a = (0,0,10,10) and b = (2,3,5,6) give (0,0,10,3), (0,3,2,6), (5,3,10,6) and
    // (0,6,10,10). If b covers a, every edge matches and the result is 0 parts.
    if (i.top != a.top)
        put(IRect(a.left, a.top, a.right, i.top));
    if (i.left != a.left)
        put(IRect(a.left, i.top, i.left, i.bottom));
    if (i.right != a.right)
        put(IRect(i.right, i.top, a.right, i.bottom));
    if (i.bottom != a.bottom)
        put(IRect(a.left, i.bottom, a.right, a.bottom));
    return n;
}

bool Region::subtract(const IRect& rect)
{
    if (rects_.empty() || rect.isEmpty())
        return false;
    bool changed = false;
    // Walking backwards keeps the pieces appended below from being visited; they already lie
    // outside rect.
    for (size_t k = rects_.size(); k-- > 0;) {
        const IRect r = rects_[k];
        const IRect i = r.intersected(rect);
        if (i.isEmpty())
            continue;
        changed = true;
        if (i == r) {
            rects_.erase(rects_.begin() + ptrdiff_t(k));
            continue;
        }
        IRect parts[4];
        const int n = subtractRect(r, rect, parts);
        // A partial overlap leaves at least one piece, so parts[0] is set and can take the old
        // slot.
        rects_[k] = parts[0];
        for (int p = 1; p < n; ++p)
            rects_.push_back(parts[p]);
    }
    if (changed)
        boundsDirty_ = true;
    return changed;
}

Region& Region::subtract(const Region& other)
{
    if (rects_.empty() || other.rects_.empty())
        return *this;
    // Subtracting a region from itself would erase from the list being walked, so it is cleared
    // instead.
    if (&other == this) {
        clear();
        return *this;
    }
    for (const IRect& r : other.rects_)
        subtract(r);
    return *this;
}

Region& Region::adjust(int dx1, int dy1, int dx2, int dy2)
{
    if (rects_.empty())
        return *this;
    if (rects_.size() == 1) {
        IRect& r = rects_.front();
        r = IRect(r.left + dx1, r.top + dy1, r.right + dx2, r.bottom + dy2);
        bounds_ = r;
        boundsDirty_ = false;
        return *this;
    }
    // Inward moves clip the outline and not each rectangle, so seams between neighbours do not
    // open into gaps. The amounts dealt with then become 0, which leaves the outward ones for the
    // next step.
    if (dx1 > 0 || dy1 > 0 || dx2 < 0 || dy2 < 0) {
        const IRect b = boundingRect();
        intersect(IRect(b.left + dx1, b.top + dy1, b.right + dx2, b.bottom + dy2));
        dx1 = std::min(dx1, 0);
        dy1 = std::min(dy1, 0);
        dx2 = std::max(dx2, 0);
        dy2 = std::max(dy2, 0);
    }
    if (dx1 < 0 || dy1 < 0 || dx2 > 0 || dy2 > 0) {
        // Grown neighbours can overlap, so the list is rebuilt through addRect().
        Region grown;
        for (const IRect& r : rects_)
            grown.addRect(IRect(r.left + dx1, r.top + dy1, r.right + dx2, r.bottom + dy2));
        rects_.swap(grown.rects_);
        boundsDirty_ = true;
    }
    return *this;
}

void Region::intersect(const IRect& rect)
{
    if (rects_.empty())
        return;
    if (rect.isEmpty()) {
        rects_.clear();
        bounds_ = IRect();
        boundsDirty_ = false;
        return;
    }
    Region clipped;
    for (const IRect& r : rects_) {
        if (r.isEmpty())
            continue;
        const IRect c = r.intersected(rect);
        if (!c.isEmpty())
            clipped.addRect(c);
    }
    swap(clipped);
}

Region Region::intersected(const Region& region, const IRect& rect)
{
    Region copy(region);
    copy.intersect(rect);
    copy.rects_.shrink_to_fit();
    return copy;
}

Region Region::intersected(const Region& a, const Region& b)
{
    Region out;
    if (a.isEmpty() || b.isEmpty())
        return out;
    for (const IRect& q : b.rects())
        out.unite(intersected(a, q));
    return out;
}

void Region::alignToGrid(int step, bool clipToBounds)
{
    if (rects_.empty() || step <= 0)
        return;
    const IRect b = boundingRect();
    std::vector<IRect> old;
    old.swap(rects_);
    bounds_ = IRect();
    boundsDirty_ = false;
    // With step 64, left 70 becomes 64, left -1 becomes -64 and right 130 becomes (130 + 63) & -64
    // = 192. The mask rounds to multiples of step only when step is a power of two. The 64-bit sum
    // cannot overflow for a right edge near the largest int.
    const int64_t mask = -int64_t(step);
    for (const IRect& r : old) {
        IRect a(int(r.left & mask), int(r.top & mask), int((int64_t(r.right) + step - 1) & mask),
                int((int64_t(r.bottom) + step - 1) & mask));
        if (clipToBounds && !a.isEmpty())
            a = a.intersected(b);
        addRect(a);
    }
}

bool Region::intersects(const IRect& rect) const
{
    if (rects_.empty() || rect.isEmpty())
        return false;
    if (!rect.intersects(boundingRect()))
        return false;
    for (const IRect& r : rects_)
        if (rect.intersects(r))
            return true;
    return false;
}

} // namespace Pelor::DataStorage
