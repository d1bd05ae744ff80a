// The combined shape of a path list, its two bounding rectangles and its
// translation.
//
// The combined path takes the cheapest correct operation: plain addPath where
// the fill rule makes it sufficient (winding-filled additions, a
// winding-filled subtraction lying inside the shape, disjoint additions of
// the shape's own fill rule), and the boolean operations of QPainterPath,
// which fill each operand by its own rule, where shapes overlap or a path
// of the other rule joins the shape. An excluded path takes away where it
// overlaps the shape and adds the rest of itself.

#include "datastorage/paths/VPaths.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataStorage {

namespace {

int serialOf(const VPath::shared_ptr_t& path)
{
    return path ? path->cacheSerial() : 0;
}

DRect rectOf(const VPath::shared_ptr_t& path)
{
    return path ? path->boundingRect() : DRect();
}

bool within(const DRect& inner, const DRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

DRect united(const DRect& a, const DRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

} // namespace

VPaths::sCache::sCache() = default;

VPaths::sCache::~sCache() = default;

VPaths::VPaths() = default;

VPaths::VPaths(const VPaths& other)
    : RefCounted(other), Tagged(other), std::vector<VPath::shared_ptr_t>(other), cacheRef_(other.cacheRef_)
{
}

VPaths::~VPaths()
{
    cacheRef_.reset();
    while (!empty())
        pop_back();
}

bool VPaths::isCacheCurrent() const
{
    if (!cacheRef_ || cacheRef_->serials.size() != size())
        return false;
    for (size_t i = 0; i < size(); ++i)
        if (serialOf((*this)[i]) != cacheRef_->serials[i])
            return false;
    return true;
}

const VPaths::sCache& VPaths::cache() const
{
    if (isCacheCurrent())
        return *cacheRef_;

    sCache::shared_ptr_t cache(new sCache);
    cache->serials.assign(size(), 0);
    QPainterPath s;
    for (size_t i = 0; i < size(); ++i) {
        const VPath* path = (*this)[i].get();
        if (!path)
            continue;
        const VPath::sCache& own = path->cache();
        cache->serials[i] = own.serial;
        const QPainterPath& q = own.path;
        if (q.isEmpty())
            continue;
        if (s.isEmpty()) {
            s.setFillRule(q.fillRule());
            s.addPath(q);
            continue;
        }
        const bool overlapping = s.controlPointRect().intersects(q.controlPointRect());
        // Added to the shape as it is, a path is filled by the shape's rule.
        const bool sameRule = s.fillRule() == q.fillRule();
        switch (path->kind()) {
        case VPath::Subtract:
            // A winding-filled path inside a winding-filled shape cuts its
            // hole by its orientation alone.
            if (s.fillRule() == Qt::WindingFill && q.fillRule() == Qt::WindingFill && overlapping && s.contains(q))
                s.addPath(q);
            else
                s = s.subtracted(q);
            break;
        case VPath::Intersect:
            s = s.intersected(q);
            break;
        case VPath::Exclude:
            if (!sameRule || (overlapping && s.intersects(q)))
                s = s.subtracted(q).united(q.subtracted(s));
            else
                s.addPath(q);
            break;
        default:
            if (q.fillRule() == Qt::WindingFill && s.fillRule() == Qt::WindingFill)
                s.addPath(q);
            else if (!sameRule || (overlapping && s.intersects(q)))
                s = s.united(q);
            else
                s.addPath(q);
            break;
        }
    }
    const QRectF b = s.boundingRect();
    cache->bounds = DRect(b.left(), b.top(), b.right(), b.bottom());
    cache->path.swap(s);
    cacheRef_ = cache;
    return *cacheRef_;
}

DRect VPaths::boundingRect(bool ignoreKinds, bool* combined) const
{
    if (combined)
        *combined = false;
    const size_t n = size();
    if (n == 0)
        return DRect();
    if (n == 1)
        return rectOf(front());

    if (ignoreKinds) {
        DRect acc;
        for (const auto& path : *this) {
            const DRect r = rectOf(path);
            if (acc.isEmpty())
                acc = r;
            else if (!r.isEmpty())
                acc = united(acc, r);
        }
        return acc;
    }

    // Collect the rectangles of the paths that add to the shape; a
    // subtraction or intersection that may change the bounds needs the
    // combined shape. A compound (consecutive paths of one non-zero group,
    // opened by an addition) only needs it when a member intersects or
    // subtracts beyond its first path.
    std::vector<DRect> collected;
    bool exact = false;
    size_t i = 0;
    while (i < n && !exact) {
        const VPath* path = (*this)[i].get();
        const int kind = path ? path->kind() : VPath::Add;
        const int group = path ? path->group() : 0;
        if (kind == VPath::Add && group != 0) {
            const DRect first = path->boundingRect();
            collected.push_back(first);
            size_t j = i + 1;
            for (; j < n && !exact; ++j) {
                const VPath* member = (*this)[j].get();
                if (!member || member->group() != group)
                    break;
                if (member->kind() == VPath::Intersect || member->kind() == VPath::Exclude)
                    exact = true;
                else if (member->kind() == VPath::Add)
                    collected.push_back(member->boundingRect());
                else if (!within(member->boundingRect(), first))
                    exact = true;
            }
            i = j;
        } else if (kind == VPath::Subtract || kind == VPath::Intersect || kind == VPath::Exclude) {
            exact = true;
        } else {
            collected.push_back(rectOf((*this)[i]));
            ++i;
        }
    }
    if (combined)
        *combined = exact;
    if (exact)
        return cache().bounds;

    DRect acc;
    bool any = false;
    for (const DRect& r : collected) {
        if (r.isEmpty())
            continue;
        acc = any ? united(acc, r) : r;
        any = true;
    }
    if (any)
        return acc;
    return collected.empty() ? DRect() : collected.front();
}

void VPaths::translate(const DPoint& offset)
{
    if (std::abs(offset.x) <= VPath::eps && std::abs(offset.y) <= VPath::eps)
        return;
    const bool moveCache = isCacheCurrent();
    for (auto& path : *this) {
        if (!path)
            continue;
        path.Detach();
        path->translate(offset);
    }
    if (moveCache) {
        sCache* cache = cacheRef_.Detach();
        for (size_t i = 0; i < size(); ++i)
            cache->serials[i] = serialOf((*this)[i]);
        cache->bounds.left += offset.x;
        cache->bounds.right += offset.x;
        cache->bounds.top += offset.y;
        cache->bounds.bottom += offset.y;
        cache->path.translate(offset.x, offset.y);
    } else {
        cacheRef_.reset();
    }
}

} // namespace Pelor::DataStorage
