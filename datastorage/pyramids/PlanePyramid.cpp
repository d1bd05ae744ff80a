/*
 * Builds the list of level planes and turns changes of the full-size image into out-of-date areas
 * on each level. A reset takes its sizes from planePyramidLevelSizes and gives each level a new
 * plane that starts wholly out of date. The invalidate overloads then share one path: align to
 * tiles, clip to level 0, scale to each coarser level, and compact where the regions changed.
 * Levels hold a plain pointer to their pyramid, so copying and swapping must set it again.
 */
#include "datastorage/pyramids/PlanePyramid.h"

#include "datastorage/pyramids/DataPyramid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Pelor::DataStorage {

namespace {

// Ids 1..17: the channels that have out-of-date regions.

// The zoom tolerance: single-precision 1e-6 widened to double.
constexpr double kZoomTolerance = double(1e-6f);

// Masking rounds left and top down and, after adding 63, right and bottom up, for negative
// coordinates too. The rectangle 10, 70, 100, 130 becomes 0, 64, 128, 192.
IRect alignedToTiles(const IRect& r)
{
    return IRect(r.left & ~63, r.top & ~63, (r.right + 63) & ~63, (r.bottom + 63) & ~63);
}

} // namespace

std::vector<ISize> planePyramidLevelSizes(const ISize& size, int minSize)
{
    ISize s = size;
    int n = DataPyramid::levelCount(size);
    if (n < 1) {
        s = ISize(64, 64);
        n = 1;
    }
    // Drops the levels that an image of side minSize would itself have, except its first. For 1024
    // x 1024 and minSize 256 the counts are 5 and 3, so 3 levels remain: 1024, 512 and 256.
    if (minSize > 64) {
        const int m = DataPyramid::levelCount(ISize(minSize, minSize));
        n = n > m ? n - m + 1 : 1;
    }
    std::vector<ISize> sizes;
    sizes.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        sizes.push_back(s);
        s = ISize(std::max((s.w + 1) >> 1, 1), std::max((s.h + 1) >> 1, 1));
    }
    return sizes;
}

// Expects non-negative coordinates, since the division truncates towards zero; the callers here
// clip to level 0 first. Rounding up matches the repeated halving of the level sizes: a width of
// 101 gives 51, then 26, and (101 + 3) / 4 is also 26, so a full-size rectangle covers a level
// exactly.
IRect scaleToLevel(const IRect& rect, int level)
{
    if (level <= 0)
        return rect;
    const int d = 1 << level;
    return IRect(rect.left / d, rect.top / d, (rect.right + d - 1) / d, (rect.bottom + d - 1) / d);
}

// ---------------------------------------------------------------------------
// Level

PlanePyramid::Level::Level()
{
    resetSteps();
}

PlanePyramid::Level::Level(const Level& other) = default;
PlanePyramid::Level& PlanePyramid::Level::operator=(const Level& other) = default;
PlanePyramid::Level::~Level() = default;

void PlanePyramid::Level::resetSteps()
{
    std::fill(std::begin(gridSteps_), std::end(gridSteps_), 64);
}

void PlanePyramid::Level::init(PlanePyramid* owner, int index, const ISize& size, const PixelFormat& format,
                               const ProfilePtr& profile)
{
    owner_ = owner;
    index_ = index;
    PixelPlane plane(format, size, profile);
    plane_.swap(plane);
    regions_.reset(plane_.presentChannels(ChannelRegions::kRegionMask), IRect(size));
    resetSteps();
}

// Each call handles the colour region and all single-channel regions, so a change to one channel
// also relaxes the steps of the others that are short. A region reaching 100 rectangles at step 64
// is aligned to 128, and to 256 if it is full again at the next call. Coarser grids mark more area
// than changed but keep the list short.
void PlanePyramid::Level::compactRegions()
{
    auto compact = [](Region& region, int& step) {
        if (region.rectCount() >= kCompactAt) {
            step = step == 0 ? 64 : std::min(2 * step, kMaxGridStep);
            region.alignToGrid(step, true);
        } else if (step > 64) {
            step = std::max(step / 2, 64);
        }
    };
    compact(*regions_.regionForWrite(ChannelId::Gray), gridSteps_[kColorStep]);
    for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id)
        compact(*regions_.regionForWrite(id), gridSteps_[id - ChannelRegions::kFirstSingle]);
}

// ---------------------------------------------------------------------------
// Pyramid

PlanePyramid::PlanePyramid() = default;

PlanePyramid::PlanePyramid(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, int minSize)
{
    reset(size, format, profile, minSize);
}

PlanePyramid::PlanePyramid(ChannelSet set, int elementType, const ISize& size, const ProfilePtr& profile,
                           int minSize)
    : PlanePyramid(PixelFormat(set, elementType), size, profile, minSize)
{
}

// The copied levels still name the other pyramid as owner until repointLevels runs.
PlanePyramid::PlanePyramid(const PlanePyramid& other) : minSize_(other.minSize_), levels_(other.levels_)
{
    repointLevels();
}

PlanePyramid& PlanePyramid::operator=(const PlanePyramid& other)
{
    // The copy is complete before anything here changes, so self-assignment works and a failed
    // copy leaves this pyramid as it was.
    PlanePyramid copy(other);
    swap(copy);
    return *this;
}

PlanePyramid::~PlanePyramid() = default;

void PlanePyramid::swap(PlanePyramid& other)
{
    std::swap(minSize_, other.minSize_);
    levels_.swap(other.levels_);
    repointLevels();
    other.repointLevels();
}

void PlanePyramid::repointLevels()
{
    for (Level& l : levels_)
        l.owner_ = this;
}

ISize PlanePyramid::size() const
{
    return levels_.empty() ? ISize() : levels_.front().plane().size();
}

void PlanePyramid::reset(const ISize& size, const PixelFormat& format, const ProfilePtr& profile, int minSize)
{
    const std::vector<ISize> sizes = planePyramidLevelSizes(size, minSize);
    minSize_ = minSize;
    // Levels that survive the resize are reused, but init replaces their plane, regions and steps,
    // so no old content remains.
    levels_.resize(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        levels_[i].init(this, int(i), sizes[i], format, profile);
}

void PlanePyramid::clear()
{
    levels_.clear();
}

void PlanePyramid::setProfile(const ProfilePtr& profile)
{
    for (Level& l : levels_) {
        l.plane_.setProfile(profile);
        l.regions_.reset(levels_.front().plane_.presentChannels(ChannelRegions::kRegionMask), l.plane_.rect());
        l.resetSteps();
    }
}

int PlanePyramid::levelForZoom(double& zoom) const
{
    const int count = levelCount();
    if (count == 0)
        return 0;
    // Finds the first level whose scale is at or below the zoom, then steps back one unless the
    // two match within the tolerance, so that drawing reduces rather than enlarges. Zoom 0.3 stops
    // at level 2 (0.25), goes back to level 1 and leaves 0.6; zoom 0.5 stays on level 1 and leaves
    // 1. With three levels, zoom 0.1 finds none and takes level 2, leaving 0.4.
    int n = 0;
    bool found = false;
    for (; n < count; ++n) {
        if (std::ldexp(1.0, -n) <= zoom + kZoomTolerance) {
            found = true;
            break;
        }
    }
    if (found && n == 0)
        return 0;
    if (!found)
        n = count - 1;
    else if (std::fabs(zoom - std::ldexp(1.0, -n)) > kZoomTolerance)
        n -= 1;
    zoom = zoom / std::ldexp(1.0, -n);
    return n;
}

void PlanePyramid::invalidate(const IRect& rect, ChannelSet set)
{
    if (set.isEmpty() || rect.isEmpty())
        return;
    // Without levels the size is 0 x 0 and the clipped rectangle is empty, so the return below
    // also protects the access to level 0.
    const IRect r = alignedToTiles(rect).intersected(IRect(size()));
    if (r.isEmpty())
        return;
    if (levels_[0].regions_.addRect(set, r))
        levels_[0].compactRegions();
    for (int i = 1; i < levelCount(); ++i)
        if (levels_[size_t(i)].regions_.addRect(set, scaleToLevel(r, i)))
            levels_[size_t(i)].compactRegions();
}

void PlanePyramid::invalidate(const Region& region, ChannelSet set)
{
    if (set.isEmpty() || region.isEmpty())
        return;
    Region copy(region);
    copy.alignToGrid(64, false);
    copy.intersect(IRect(size()));
    if (copy.isEmpty())
        return;
    if (levels_[0].regions_.add(set, copy))
        levels_[0].compactRegions();
    for (int i = 1; i < levelCount(); ++i) {
        Level& l = levels_[size_t(i)];
        bool changed = false;
        // The call stands before the "or" so that every rectangle is added even once changed is
        // true.
        for (const IRect& r : copy.rects())
            changed = l.regions_.addRect(set, scaleToLevel(r, i)) || changed;
        if (changed)
            l.compactRegions();
    }
}

void PlanePyramid::invalidate(const ChannelRegions& given)
{
    const ChannelSet flags = given.flags();
    if (flags.isEmpty())
        return;
    ChannelRegions copy(given);
    copy.alignToGrid(64, false);
    copy.intersect(IRect(size()));
    if (!copy.flags().isEmpty() && levels_[0].regions_.addRegions(copy))
        levels_[0].compactRegions();

    bool changed = false;
    // The colour channels share one region, read through Gray whichever of them are flagged; the
    // bits say which channels to mark with it.
    const uint32_t colorBits = flags.bits() & ChannelRegions::kColorMask;
    const Region& color = copy.region(ChannelId::Gray);
    if (colorBits != 0 && !color.isEmpty() && levelCount() >= 2) {
        for (int i = 1; i < levelCount(); ++i)
            for (const IRect& r : color.rects())
                changed = levels_[size_t(i)].regions_.addRect(colorBits, scaleToLevel(r, i)) || changed;
    }
    for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id) {
        if (!flags.contains(id) || copy.region(id).isEmpty())
            continue;
        for (int i = 1; i < levelCount(); ++i)
            for (const IRect& r : copy.region(id).rects())
                changed = levels_[size_t(i)].regions_.addRect(ChannelSet::of({id}), scaleToLevel(r, i)) || changed;
    }
    // One flag serves all coarser levels, so compaction waits until the colour and single-channel
    // areas are all added and moves each step at most once per call.
    if (changed)
        for (int i = 1; i < levelCount(); ++i)
            levels_[size_t(i)].compactRegions();
}

void PlanePyramid::invalidateAll(ChannelSet set)
{
    if (set.isEmpty())
        return;
    for (Level& l : levels_) {
        l.regions_.reset(set, l.plane_.rect());
        // The region is now a single rectangle, so its step can start fine again; channels outside
        // the set keep theirs.
        if (set.bits() & ChannelRegions::kColorMask)
            l.gridSteps_[kColorStep] = 64;
        for (int id = ChannelRegions::kFirstSingle; id <= ChannelRegions::kLastSingle; ++id)
            if (set.contains(id))
                l.gridSteps_[id - ChannelRegions::kFirstSingle] = 64;
    }
}

// A raised step outlives this and falls by half at each later compactRegions call that finds its
// region short, for example 256, 128, 64.
void PlanePyramid::clearRegions()
{
    for (Level& l : levels_)
        l.regions_ = ChannelRegions();
}

} // namespace Pelor::DataStorage
