// Bringing a pyramid in line with a plane or another pyramid: tile identities
// find the changed area, the source's channel objects are taken by
// reference, and one signal announces the change (after every lock is
// released). A different geometry or layout rebuilds the pyramid.

#include "datastorage/pyramids/DataPyramid.h"

#include "datastorage/planes/PixelPlane.h"

#include <stdexcept>

namespace Pelor::DataStorage {

namespace {


// Sizes for which levelCount yields 0 count as 64 x 64 in the incremental checks below; other
// sizes pass through unchanged.
ISize targetSize(const ISize& size)
{
    return DataPyramid::levelCount(size) == 0 ? ISize(64, 64) : size;
}

} // namespace

// Hands the role of current level back to level 0 without computing its pixels. The level left
// behind gets one zero state per tile and level 0's states are emptied, both under state_. Callers
// replace level 0's channels right after.
void DataPyramid::makeLevelZeroCurrent()
{
    std::lock_guard lock(state_);
    if (currentLevel_ == 0)
        return;
    Level& cur = *levels_[size_t(currentLevel_)];
    cur.tileStates_.assign(size_t(cur.sizeInTiles_.w) * size_t(cur.sizeInTiles_.h), 0u);
    currentLevel_ = 0;
    levels_[0]->tileStates_.clear();
}

// Stays incremental only when size, element type, channel ids and the presence of a palette agree.
// Otherwise a new pyramid is built first and then swapped in, so a constructor that throws leaves
// this one as it was.
DataPyramid& DataPyramid::assign(const PixelPlane& plane)
{
    const ChannelSet held = heldSet();
    const bool incremental = !levels_.empty() && targetSize(plane.size()) == levels_[0]->size_ &&
                             levels_[0]->channelType(0) == plane.commonType() &&
                             held == plane.presentChannels(kPlaneChannels) && bool(palette_) == bool(plane.palette());
    if (!incremental) {
        DataPyramid fresh(plane);
        swap(fresh);
        return *this;
    }
    Region changed;
    Level& zero = *levels_[0];
    // Profiles are compared by address: an equal profile held in another object still marks the
    // whole level as changed, without a tile comparison.
    if (profile_.get() == plane.profile().get()) {
        changed.unite(zero.changedRegion());
        for (int id = 1; id <= 16; ++id) {
            if (!held.contains(id))
                continue;
            const DataChannel::shared_ptr_t theirs = plane.channelHandle(id);
            std::shared_lock lock(zero.mutex_);
            if (zero.channels_[id] && theirs)
                zero.channels_[id]->addDifferingTiles(*theirs, changed);
        }
    } else {
        changed.assign(zero.rect());
    }
    {
        std::lock_guard lock(state_);
        dirtyRegion_.unite(changed);
    }
    // Must come before adoptChannels, which writes into the current level and throws when the
    // plane's size is not that level's.
    makeLevelZeroCurrent();
    adoptChannels(plane, changed);
    return *this;
}

DataPyramid& DataPyramid::operator=(const DataPyramid& other)
{
    // More than a shortcut: the code below locks a level of each pyramid on the same thread, and
    // with a single object that would be the same mutex twice.
    if (&other == this)
        return *this;
    const ChannelSet held = heldSet();
    const bool incremental = !levels_.empty() && !other.levels_.empty() &&
                             targetSize(other.size()) == levels_[0]->size_ && levels_.size() == other.levels_.size() &&
                             levels_[0]->channelType(0) == other.levels_[0]->channelType(0) &&
                             held == other.heldSet() && bool(palette_) == bool(other.palette_);
    if (!incremental) {
        DataPyramid copy(other);
        swap(copy);
        return *this;
    }
    const int h = other.currentLevel_;
    Region changed;
    Level& mine = *levels_[size_t(h)];
    if (profile_.get() == other.profile_.get() && smoothReduction_ == other.smoothReduction_) {
        changed.unite(mine.changedRegion());
        const Level& theirs = *other.levels_[size_t(h)];
        for (int id = 1; id <= 16; ++id) {
            if (!held.contains(id))
                continue;
            std::shared_lock a(mine.mutex_);
            std::shared_lock b(theirs.mutex_);
            if (mine.channels_[id] && theirs.channels_[id])
                mine.channels_[id]->addDifferingTiles(*theirs.channels_[id], changed);
        }
    } else {
        changed.assign(mine.rect());
    }
    if (h == 0) {
        std::lock_guard lock(state_);
        dirtyRegion_.unite(changed);
    }
    makeLevelZeroCurrent();
    // Set before adoptChannels, whose last step emits the signal, so a directly connected slot
    // already sees the new value.
    smoothReduction_ = other.smoothReduction_;
    adoptChannels(other, changed);
    return *this;
}

void DataPyramid::adoptChannels(const PixelPlane& plane, const Region& changed)
{
    if (levels_.empty())
        return;
    Level& cur = *levels_[size_t(currentLevel_)];
    if (plane.size() != cur.size_)
        throw std::invalid_argument("DataPyramid::adoptChannels(): the plane's size differs from the current level's");
    const ChannelSet held = heldSet();
    {
        // One exclusive lock spans the whole loop, so a reader taking this mutex finds either the
        // old channels or the new ones, not a mix.
        std::unique_lock lock(cur.mutex_);
        bool first = true;
        for (int id = 1; id <= 16; ++id) {
            if (!held.contains(id))
                continue;
            cur.channels_[id] = plane.channelHandle(id);
            if (first) {
                // Nested inside the level's mutex: level first, then state_. The invalidation is
                // not per channel, so it runs once, with the first id held.
                std::lock_guard state(state_);
                for (const IRect& r : changed.rects())
                    cur.invalidateLocked(r);
                first = false;
            }
        }
    }
    announceAfterAdopt(plane.profile(), plane.palette());
}

void DataPyramid::adoptChannels(const DataPyramid& other, const Region& changed)
{
    if (levels_.empty())
        return;
    if (size_t(currentLevel_) >= other.levels_.size() ||
        other.levels_[size_t(currentLevel_)]->size_ != levels_[size_t(currentLevel_)]->size_)
        throw std::invalid_argument("DataPyramid::adoptChannels(): the pyramids' levels differ");
    Level& cur = *levels_[size_t(currentLevel_)];
    Level& theirs = *other.levels_[size_t(currentLevel_)];
    const ChannelSet held = heldSet();
    bool first = true;
    for (int id = 1; id <= 16; ++id) {
        if (!held.contains(id))
            continue;
        // Brings the source level up to date over the changed area before its channel is taken,
        // and before either mutex below is locked.
        for (const IRect& r : changed.rects())
            theirs.update(r, id);
        std::unique_lock a(cur.mutex_);
        std::shared_lock b(theirs.mutex_);
        cur.channels_[id] = theirs.channels_[id];
        if (first) {
            std::lock_guard state(state_);
            for (const IRect& r : changed.rects())
                cur.invalidateLocked(r);
            first = false;
        }
    }
    announceAfterAdopt(other.profile_, other.palette_);
}

// Follows the first case that applies: profile, palette, then updated area. The profile case takes
// the palette along without a signal of its own, and both early cases empty dirtyRegion_ so the
// same change is not reported again as an update.
void DataPyramid::announceAfterAdopt(const ProfilePtr& profile, const PalettePtr& palette)
{
    if (profile.get() != profile_.get()) {
        profile_ = profile;
        palette_ = palette;
        Q_EMIT ProfileChanged(int(nextTransaction()));
        std::lock_guard lock(state_);
        dirtyRegion_.clear();
        return;
    }
    // Reached only with the same profile object. A pyramid without a palette skips this; one with
    // a palette loses it when the source has none, which also counts as a replacement.
    if (palette_ && palette_.get() != palette.get()) {
        bool replaced = true;
        if (!palette)
            palette_.reset();
        else if (*palette_ == *palette)
            replaced = false; // equal entries: keep our object
        else
            palette_ = palette;
        if (replaced) {
            Q_EMIT PaletteChanged(int(nextTransaction()));
            std::lock_guard lock(state_);
            dirtyRegion_.clear();
            return;
        }
    }
    emitUpdatedIfDirty();
}

// Puts a new DataChannel made from the argument in place of the current level's whole channel; the
// region only says what to invalidate. An empty pyramid ignores the call, while a bad id or size
// throws before anything changes.
void DataPyramid::setChannel(int id, const DataChannel& channel, const Region& changed)
{
    if (levels_.empty())
        return;
    if (id < 1 || id > 16)
        throw std::out_of_range("DataPyramid::setChannel(): channel id outside 1..16");
    Level& cur = *levels_[size_t(currentLevel_)];
    if (channel.size() != cur.size_)
        throw std::invalid_argument("DataPyramid::setChannel(): the channel's size differs from the current level's");
    {
        std::unique_lock lock(cur.mutex_);
        cur.channels_[id] = new DataChannel(channel);
    }
    for (const IRect& r : changed.rects())
        cur.invalidate(r);
    emitUpdatedIfDirty();
}

} // namespace Pelor::DataStorage
