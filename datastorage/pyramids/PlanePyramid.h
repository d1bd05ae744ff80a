#pragma once

// A render cache of planes at 1:1, 1:2, 1:4 ... of a full size. Each level
// is a PixelPlane with its own record of out-of-date areas (in the level's
// own pixel coordinates). The levels are not computed from each other: the
// owner renders each level at its resolution and uses its regions to know
// what to render again. The pyramid keeps the regions right when areas of
// the full-size image change (rectangles widened to 64-pixel tiles at level
// 0 and scaled down to each level), and keeps them short by coarsening a
// region to a grid once it holds 100 rectangles.
//
// Not synchronised: one pyramid is used from one thread at a time.

#include "app/Geometry.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/Region.h"

#include <vector>

namespace Pelor::DataStorage {

class PlanePyramid {
public:
    using ProfilePtr = PixelPlane::ProfilePtr;

    // Grid steps are kept for the regions of ids 13..17 (0..4) and the
    // colour region (5).
    static constexpr int kColorStep = 5;
    static constexpr int kCompactAt = 100;
    static constexpr int kMaxGridStep = 6400;

    class Level {
    public:
        // No owner, index -1, an empty plane, no out-of-date areas, all grid
        // steps 64.
        Level();
        Level(const Level& other);
        Level& operator=(const Level& other);
        ~Level();

        PlanePyramid* owner() const { return owner_; }
        int index() const { return index_; }
        PixelPlane& plane() { return plane_; }
        const PixelPlane& plane() const { return plane_; }
        ChannelRegions& regions() { return regions_; }
        const ChannelRegions& regions() const { return regions_; }
        int gridStep(int k) const { return gridSteps_[k]; }

        // A new plane of the format, size and profile; every channel among ids
        // 1..17 out of date over the whole level; grid steps 64.
        void init(PlanePyramid* owner, int index, const ISize& size, const PixelFormat& format,
                  const ProfilePtr& profile);
        // Coarsens every region that holds 100 or more rectangles to its grid
        // step, doubled first (up to 6400, aligned with clipping to its
        // bounds); relaxes the step of a short region by half, down to 64.
        void compactRegions();

    private:
        friend class PlanePyramid;
        void resetSteps();

        PlanePyramid* owner_ = nullptr;
        int index_ = -1;
        PixelPlane plane_;
        ChannelRegions regions_;
        int gridSteps_[6];
    };

    // A pyramid without levels.
    PlanePyramid();
    // reset with the same values.
    PlanePyramid(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, int minSize);
    // The format of the set's ids, all of the element type.
    PlanePyramid(ChannelSet set, int elementType, const ISize& size, const ProfilePtr& profile, int minSize);
    PlanePyramid(const PlanePyramid& other);
    PlanePyramid& operator=(const PlanePyramid& other);
    ~PlanePyramid();
    void swap(PlanePyramid& other);

    int minSize() const { return minSize_; }
    int levelCount() const { return int(levels_.size()); }
    bool isEmpty() const { return levels_.empty(); }
    Level& level(int i) { return levels_[size_t(i)]; }
    const Level& level(int i) const { return levels_[size_t(i)]; }
    // Level 0's size, 0 x 0 without levels.
    ISize size() const;

    // Rebuilds every level: the levels of DataPyramid::levelCount for the
    // size (one 64 x 64 level for an empty size), ending at the first level
    // whose larger side comes down to about minSize when minSize is above 64;
    // each level half the previous one, rounded up. All out of date.
    void reset(const ISize& size, const PixelFormat& format, const ProfilePtr& profile, int minSize);
    // Destroys every level; minSize stays.
    void clear();
    // Every level's plane takes the profile and becomes wholly out of date
    // (for the channels that level 0 holds); grid steps 64.
    void setProfile(const ProfilePtr& profile);
    // The level to draw a zoom from: the finest level whose scale 1 / 2^n is
    // still at or above the zoom (zooms above 1 from level 0, zooms below the
    // last level's scale from the last level). zoom becomes the factor left
    // to apply to that level.
    int levelForZoom(double& zoom) const;

    // Marks an area of the full-size image out of date on every level, for
    // the channels of the set: widened to 64-pixel tiles and clipped to level
    // 0, then scaled to each level.
    void invalidate(const IRect& rect, ChannelSet set);
    void invalidate(const Region& region, ChannelSet set);
    void invalidate(const ChannelRegions& regions);
    // Every level wholly out of date for exactly the set.
    void invalidateAll(ChannelSet set);
    // Every level up to date (no flags, no regions); grid steps unchanged.
    void clearRegions();

private:
    void repointLevels();

    int minSize_ = 0;
    std::vector<Level> levels_;
};

// The level sizes of a plane pyramid (also of ReducedPlanePyramid): level 0
// the size (64 x 64 when empty), each next level half the previous one
// rounded up, as many as DataPyramid::levelCount gives; with a minSize
// above 64 the list ends at the first level whose larger side comes down to
// about minSize.
std::vector<ISize> planePyramidLevelSizes(const ISize& size, int minSize);

// The rectangle of level i covering a level-0 rectangle: its corners divided
// by 2^i, the right and bottom rounded up.
IRect scaleToLevel(const IRect& rect, int level);

} // namespace Pelor::DataStorage
