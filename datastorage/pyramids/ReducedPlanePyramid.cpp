/*
 * Keeps a plane together with successively halved versions of it and recomputes those only where
 * they are stale and asked for. Marking runs from fine to coarse: invalidate widens the area to
 * tiles and adds it, scaled, to the records of the levels already made. Asking runs the other way:
 * a level first updates the next finer one over the doubled tiles, down to level 0, then reduces.
 * Colour ids share one stale region, so last may be true only for the final one. Levels find each
 * other through owner_, which copying and swapping must set again.
 */
#include "datastorage/pyramids/ReducedPlanePyramid.h"

#include "datastorage/pyramids/PlanePyramid.h"
#include "datastorage/resample/ReduceHalf.h"

#include <algorithm>
#include <utility>

namespace Pelor::DataStorage {

namespace {



// The highest colour id of a set, 0 when it names none.
int highestColorId(ChannelSet set)
{
    int highest = 0;
    for (int id = 1; id <= 12; ++id)
        if (set.contains(id))
            highest = id;
    return highest;
}

} // namespace

// ---------------------------------------------------------------------------
// Level

ReducedPlanePyramid::Level::Level() = default;
ReducedPlanePyramid::Level::Level(const Level& other) = default;
ReducedPlanePyramid::Level& ReducedPlanePyramid::Level::operator=(const Level& other) = default;
ReducedPlanePyramid::Level::~Level() = default;

void ReducedPlanePyramid::Level::init(ReducedPlanePyramid* owner, int index, const ISize& size,
                                      const PixelFormat& format, const ProfilePtr& profile)
{
    owner_ = owner;
    index_ = index;
    PixelPlane plane(format, size, profile);
    plane_.swap(plane);
    regions_.reset(plane_.presentChannels(ChannelRegions::kRegionMask), IRect(size));
}

// Stops at once on level 0, without an owner, or when nothing stale meets the rectangle. Otherwise
// it redoes each tile the rectangle touches in full, even if only part of it is stale.
void ReducedPlanePyramid::Level::recompute(const IRect& rect, int channelId, bool last)
{
    if (index_ <= 0 || !owner_ || !regions_.region(channelId).intersects(rect))
        return;
    Level& finer = owner_->level(index_ - 1);
    const ISize finerSize = finer.plane_.size();
    const int c0 = rect.left >> 6, r0 = rect.top >> 6;
    const int c1 = std::max((rect.right + 63) >> 6, c0 + 1), r1 = std::max((rect.bottom + 63) >> 6, r0 + 1);
    for (int row = r0; row < r1; ++row) {
        for (int col = c0; col < c1; ++col) {
            const IRect d = IRect(col * 64, row * 64, col * 64 + 64, row * 64 + 64).intersected(plane_.rect());
            if (d.isEmpty())
                continue;
            // Twice the tile in the finer level, cut to that level's size: if it is 99 wide, a d
            // ending at 50 doubles to 100 and is cut back to 99.
            IRect s(2 * d.left, 2 * d.top, 2 * d.right, 2 * d.bottom);
            s.right = std::min(s.right, finerSize.w);
            s.bottom = std::min(s.bottom, finerSize.h);
            // The recursion ends at level 0, where nothing is computed. With last, the area still
            // leaves level 0's record, and that lets a later invalidate of the same area through
            // again.
            finer.updateLevel(s, channelId, last);
            DataChannel* dst = plane_.channelForWrite(channelId);
            const DataChannel::shared_ptr_t src = finer.plane_.channelHandle(channelId);
            if (!dst || !src)
                continue;
            // The mean of two palette indices would be the index of some unrelated colour, hence
            // the pick.
            if (plane_.palette())
                reduceHalfPick(dst, src.get(), d, s, nullptr);
            else
                reduceHalfAverage(dst, src.get(), d, s, nullptr);
        }
    }
}

// The subtraction follows recompute because recompute tests the same record. Taking the area out
// after, say, id 1 of 1..3 would make ids 2 and 3 find nothing stale and return with old pixels.
PixelPlane& ReducedPlanePyramid::Level::updateLevel(const IRect& rect, int channelId, bool last)
{
    recompute(rect, channelId, last);
    if (last)
        regions_.subtract(channelId, rect);
    return plane_;
}

PixelPlane& ReducedPlanePyramid::Level::updateLevel(const Region& region, int channelId, bool last)
{
    for (const IRect& r : region.rects())
        recompute(r, channelId, last);
    if (last)
        regions_.subtract(channelId, region);
    return plane_;
}

PixelPlane* ReducedPlanePyramid::Level::update(const IRect& rect, ChannelSet set)
{
    const int highest = highestColorId(set);
    for (int id = 1; id <= 12; ++id)
        if (set.contains(id))
            updateLevel(rect, id, id == highest);
    for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id)
        if (set.contains(id))
            updateLevel(rect, id, true);
    return &plane_;
}

PixelPlane* ReducedPlanePyramid::Level::update(const Region& region, ChannelSet set)
{
    const int highest = highestColorId(set);
    for (int id = 1; id <= 12; ++id)
        if (set.contains(id))
            updateLevel(region, id, id == highest);
    for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id)
        if (set.contains(id))
            updateLevel(region, id, true);
    return &plane_;
}

PixelPlane* ReducedPlanePyramid::Level::update(const ChannelRegions& given)
{
    // The flags are read once: given the level's own record, the updates
    // below drop bits from it as they go.
    const ChannelSet flags = given.flags();
    const int highest = highestColorId(flags);
    for (int id = 1; id <= 12; ++id)
        if (flags.contains(id))
            updateLevel(given.region(id), id, id == highest);
    for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id)
        if (flags.contains(id))
            updateLevel(given.region(id), id, true);
    return &plane_;
}

// ---------------------------------------------------------------------------
// Pyramid

ReducedPlanePyramid::ReducedPlanePyramid() = default;

ReducedPlanePyramid::ReducedPlanePyramid(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                                         int minSize)
{
    reset(size, format, profile, minSize);
}

ReducedPlanePyramid::ReducedPlanePyramid(const ReducedPlanePyramid& other) : minSize_(other.minSize_)
{
    levels_.reserve(other.levels_.size());
    // Slots not made yet stay null, so the copy is as lazy as its source.
    for (const std::unique_ptr<Level>& l : other.levels_)
        levels_.push_back(l ? std::make_unique<Level>(*l) : nullptr);
    repointLevels();
}

// The copy is complete before the swap, so a throw leaves this pyramid unchanged and assigning a
// pyramid to itself works; the old levels are destroyed with the local.
ReducedPlanePyramid& ReducedPlanePyramid::operator=(const ReducedPlanePyramid& other)
{
    ReducedPlanePyramid copy(other);
    swap(copy);
    return *this;
}

ReducedPlanePyramid::~ReducedPlanePyramid() = default;

void ReducedPlanePyramid::swap(ReducedPlanePyramid& other)
{
    std::swap(minSize_, other.minSize_);
    levels_.swap(other.levels_);
    // The Level objects stay where they are in memory while changing hands, so both sides must set
    // owner_ again.
    repointLevels();
    other.repointLevels();
}

void ReducedPlanePyramid::repointLevels()
{
    for (const std::unique_ptr<Level>& l : levels_)
        if (l)
            l->owner_ = const_cast<ReducedPlanePyramid*>(this);
}

// Expects 0 <= i < levelCount() and does not check it. The slot is filled only after init has
// succeeded, so a throw leaves it null and the next call tries again.
ReducedPlanePyramid::Level& ReducedPlanePyramid::made(int i) const
{
    std::unique_ptr<Level>& slot = levels_[size_t(i)];
    if (!slot) {
        // Level 0's format and profile at the level's size, wholly out of
        // date: what reset gave every level, as no update reached it since.
        const PixelPlane& zero = levels_.front()->plane();
        auto fresh = std::make_unique<Level>();
        fresh->init(const_cast<ReducedPlanePyramid*>(this), i, planePyramidLevelSizes(zero.size(), minSize_)[size_t(i)],
                    zero.pixelFormat(ChannelSet(0x7ffffffe)), zero.profile());
        slot = std::move(fresh);
    }
    return *slot;
}

ISize ReducedPlanePyramid::size() const
{
    return levels_.empty() ? ISize() : levels_.front()->plane().size();
}

// Destroys the old levels, so references got from level() end here. Only level 0 is built; the
// other slots stay null until made fills them. A size that yields no levels leaves an empty
// pyramid.
void ReducedPlanePyramid::reset(const ISize& size, const PixelFormat& format, const ProfilePtr& profile,
                                int minSize)
{
    const size_t count = planePyramidLevelSizes(size, minSize).size();
    minSize_ = minSize;
    levels_.clear();
    levels_.resize(count);
    if (count == 0)
        return;
    levels_[0] = std::make_unique<Level>();
    levels_[0]->init(this, 0, size, format, profile);
}

void ReducedPlanePyramid::clear()
{
    levels_.clear();
}

void ReducedPlanePyramid::setProfile(const ProfilePtr& profile)
{
    // Levels still null need nothing: made reads the profile from level 0.
    for (const std::unique_ptr<Level>& l : levels_)
        if (l)
            l->plane_.setProfile(profile);
}

void ReducedPlanePyramid::invalidate(const Region& region, ChannelSet set, bool levelZeroWritten)
{
    if (set.isEmpty() || region.isEmpty())
        return;
    Region copy(region);
    copy.alignToGrid(64, false);
    // An empty pyramid has size 0 x 0, so copy becomes empty and the return below comes before
    // levels_[0] is touched.
    copy.intersect(IRect(size()));
    if (copy.isEmpty())
        return;
    // An area still in level 0's record was passed on to the coarser levels when it went in, so
    // adding it again can stop here.
    if (levelZeroWritten)
        levels_[0]->regions_ = ChannelRegions();
    else if (!levels_[0]->regions_.add(set, copy))
        return;
    // A level not made yet is out of date everywhere already.
    for (int i = 1; i < levelCount(); ++i)
        if (Level* l = levels_[size_t(i)].get())
            for (const IRect& r : copy.rects())
                l->regions_.addRect(set, scaleToLevel(r, i));
}

void ReducedPlanePyramid::invalidate(const ChannelRegions& given, bool levelZeroWritten)
{
    const ChannelSet flags = given.flags();
    if (flags.isEmpty())
        return;
    ChannelRegions copy(given);
    copy.alignToGrid(64, false);
    copy.intersect(IRect(size()));
    if (copy.flags().isEmpty())
        return;
    if (levelZeroWritten)
        levels_[0]->regions_ = ChannelRegions();
    else if (!levels_[0]->regions_.addRegions(copy))
        return;

    // The colour ids share a single region, read here through Gray; the colour bits of the given
    // record are passed on with it in one go.
    const uint32_t colorBits = flags.bits() & ChannelRegions::kColorMask;
    const Region& color = copy.region(ChannelId::Gray);
    if (colorBits != 0 && !color.isEmpty() && levelCount() >= 2)
        for (int i = 1; i < levelCount(); ++i)
            if (Level* l = levels_[size_t(i)].get())
                for (const IRect& r : color.rects())
                    l->regions_.addRect(colorBits, scaleToLevel(r, i));
    for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id) {
        if (!flags.contains(id) || copy.region(id).isEmpty())
            continue;
        for (int i = 1; i < levelCount(); ++i)
            if (Level* l = levels_[size_t(i)].get())
                for (const IRect& r : copy.region(id).rects())
                    l->regions_.addRect(ChannelSet::of({id}), scaleToLevel(r, i));
    }
}

} // namespace Pelor::DataStorage
