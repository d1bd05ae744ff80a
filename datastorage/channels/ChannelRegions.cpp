#include "datastorage/channels/ChannelRegions.h"

#include <utility>

namespace Pelor::DataStorage {

namespace {

const Region& emptyRegion()
{
    static const Region empty;
    return empty;
}

bool namesColor(ChannelSet set)
{
    return (set.bits() & ChannelRegions::kColorMask) != 0;
}

} // namespace

void ChannelRegions::swap(ChannelRegions& other) noexcept
{
    std::swap(flags_, other.flags_);
    color_.swap(other.color_);
    for (int k = 0; k < 5; ++k)
        single_[k].swap(other.single_[k]);
}

const Region& ChannelRegions::region(int id) const
{
    if (isColor(id))
        return color_;
    if (isSingle(id))
        return single_[id - kFirstSingle];
    return emptyRegion();
}

Region* ChannelRegions::regionForWrite(int id)
{
    if (isColor(id))
        return &color_;
    if (isSingle(id))
        return &single(id);
    return nullptr;
}

bool ChannelRegions::isEmpty() const
{
    if (!flags_.isEmpty() || !color_.isEmpty())
        return false;
    for (const Region& r : single_)
        if (!r.isEmpty())
            return false;
    return true;
}

void ChannelRegions::reset(ChannelSet set, const IRect& rect)
{
    if (rect.isEmpty()) {
        clear(set);
        return;
    }
    flags_ = set;
    if (namesColor(set))
        color_.assign(rect);
    for (int id = kFirstSingle; id <= kLastSingle; ++id)
        if (set.contains(id))
            single(id).assign(rect);
}

void ChannelRegions::clear(ChannelSet set)
{
    const ChannelSet counting(set.bits() & flags_.bits());
    if (namesColor(counting)) {
        dropColor();
        color_.clear();
    }
    for (int id = kFirstSingle; id <= kLastSingle; ++id) {
        if (counting.contains(id)) {
            flags_.remove(id);
            single(id).clear();
        }
    }
}

namespace {

// Adds a region to a group region: an empty group takes a copy.
bool addTo(Region& group, const Region& region)
{
    if (&group == &region)
        return false;
    if (group.isEmpty()) {
        group = region;
        return true;
    }
    bool grown = false;
    for (const IRect& r : region.rects())
        grown = group.addRect(r) || grown;
    return grown;
}

} // namespace

bool ChannelRegions::add(ChannelSet set, const Region& region)
{
    if (region.isEmpty() || set.isEmpty())
        return false;
    flags_ = flags_.bits() | set.bits();
    bool grown = false;
    if (namesColor(set))
        grown = addTo(color_, region) || grown;
    for (int id = kFirstSingle; id <= kLastSingle; ++id)
        if (set.contains(id))
            grown = addTo(single(id), region) || grown;
    return grown;
}

bool ChannelRegions::addRect(ChannelSet set, const IRect& rect)
{
    if (rect.isEmpty() || set.isEmpty())
        return false;
    flags_ = flags_.bits() | set.bits();
    bool grown = false;
    if (namesColor(set))
        grown = color_.addRect(rect) || grown;
    for (int id = kFirstSingle; id <= kLastSingle; ++id)
        if (set.contains(id))
            grown = single(id).addRect(rect) || grown;
    return grown;
}

bool ChannelRegions::addRegions(const ChannelRegions& other)
{
    flags_ = flags_.bits() | other.flags_.bits();
    if (&other == this)
        return false;
    bool grown = color_.unite(other.color_);
    for (int k = 0; k < 5; ++k)
        grown = single_[k].unite(other.single_[k]) || grown;
    return grown;
}

void ChannelRegions::intersect(const IRect& rect)
{
    if (flags_.isEmpty())
        return;
    if (rect.isEmpty()) {
        flags_ = ChannelSet();
        color_.clear();
        for (Region& r : single_)
            r.clear();
        return;
    }
    if (!color_.isEmpty()) {
        color_.intersect(rect);
        if (color_.isEmpty())
            dropColor();
    }
    for (int id = kFirstSingle; id <= kLastSingle; ++id) {
        if (!flags_.contains(id))
            continue;
        single(id).intersect(rect);
        if (single(id).isEmpty())
            flags_.remove(id);
    }
}

bool ChannelRegions::subtract(int id, const IRect& rect)
{
    if (rect.isEmpty() || !flags_.contains(id))
        return false;
    if (isColor(id)) {
        const bool changed = color_.subtract(rect);
        if (color_.isEmpty())
            dropColor();
        return changed;
    }
    if (isSingle(id)) {
        const bool changed = single(id).subtract(rect);
        if (single(id).isEmpty())
            flags_.remove(id);
        return changed;
    }
    return false;
}

bool ChannelRegions::subtract(ChannelSet set, const IRect& rect)
{
    bool changed = false;
    const uint32_t colors = flags_.bits() & kColorMask;
    if ((set.bits() & kColorMask) != 0 && colors != 0) {
        int id = 1;
        while (!(colors & (1u << id)))
            ++id;
        changed = subtract(id, rect);
    }
    for (int id = kFirstSingle; id <= kLastSingle; ++id)
        if (set.contains(id))
            changed = subtract(id, rect) || changed;
    return changed;
}

bool ChannelRegions::subtract(int id, const Region& region)
{
    if (region.isEmpty() || !flags_.contains(id))
        return false;
    Region* group = regionForWrite(id);
    if (!group)
        return false;
    auto dropBits = [&] {
        if (isColor(id))
            dropColor();
        else
            flags_.remove(id);
    };
    if (group->isEmpty()) {
        dropBits();
        return false;
    }
    if (group == &region) {
        group->clear();
        dropBits();
        return true;
    }
    bool changed = false;
    for (const IRect& r : region.rects())
        changed = group->subtract(r) || changed;
    if (group->isEmpty())
        dropBits();
    return changed;
}

void ChannelRegions::alignToGrid(int step, bool clip)
{
    if (!color_.isEmpty())
        color_.alignToGrid(step, clip);
    for (Region& r : single_)
        if (!r.isEmpty())
            r.alignToGrid(step, clip);
}

} // namespace Pelor::DataStorage
