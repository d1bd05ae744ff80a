#pragma once

// A pyramid of planes in which only level 0 is written by its owner; every
// coarser level is the 2:1 reduction of the next finer one, computed lazily
// where it is out of date. Each level keeps a record of its out-of-date areas
// per channel group. The owner marks areas with invalidate after writing
// level 0 and asks a level for an area with update, which first brings the
// finer levels up to date over the area needed, recursively, then reduces.
// Indexed planes (with a palette) reduce by picking one of the four source
// pixels, all others by averaging.
//
// Levels, sizes and count as in PlanePyramid. A coarser level is made, in
// level 0's format and profile and wholly out of date, when it is first
// asked for: a pyramid of which only level 0 is used costs only level 0.
// Not synchronised: one pyramid is used from one thread at a time (asking
// for a level not made yet makes it, also through a const pyramid).
// Channels are detached copy-on-write before a reduction writes them, so
// planes handed out earlier keep their content.

#include "app/Geometry.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/Region.h"

#include <memory>
#include <vector>

namespace Pelor::DataStorage {

class ReducedPlanePyramid {
public:
    using ProfilePtr = PixelPlane::ProfilePtr;

    class Level {
    public:
        // No owner, index -1, an empty plane, no out-of-date areas.
        Level();
        Level(const Level& other);
        Level& operator=(const Level& other);
        ~Level();

        ReducedPlanePyramid* owner() const { return owner_; }
        int index() const { return index_; }
        PixelPlane& plane() { return plane_; }
        const PixelPlane& plane() const { return plane_; }
        ChannelRegions& regions() { return regions_; }
        const ChannelRegions& regions() const { return regions_; }

        // A new plane of the format, size and profile; every channel among ids
        // 1..17 out of date over the whole level.
        void init(ReducedPlanePyramid* owner, int index, const ISize& size, const PixelFormat& format,
                  const ProfilePtr& profile);

        // Recomputes channel id over the tiles covering the rectangle when the
        // id's out-of-date region meets it, after bringing the finer level up
        // to date over the doubled tiles; with last, the rectangle then leaves
        // the id's out-of-date region (here and on every finer level that was
        // visited). Level 0 computes nothing.
        PixelPlane& updateLevel(const IRect& rect, int channelId, bool last);
        // The same for each rectangle of the region; with last the region
        // leaves the id's out-of-date region at the end.
        PixelPlane& updateLevel(const Region& region, int channelId, bool last);
        // Brings the set's channels up to date over the area: the colour ids
        // in ascending order (the shared colour region is emptied only after
        // the last of them), then ids 13..17.
        PixelPlane* update(const IRect& rect, ChannelSet set);
        PixelPlane* update(const Region& region, ChannelSet set);
        // The same for the flagged ids of a record, each over its own region;
        // given the level's own record, this brings every out-of-date area up
        // to date and empties the record.
        PixelPlane* update(const ChannelRegions& regions);

    private:
        friend class ReducedPlanePyramid;
        // Recomputes the tiles of the rectangle (no subtraction).
        void recompute(const IRect& rect, int channelId, bool last);

        ReducedPlanePyramid* owner_ = nullptr;
        int index_ = -1;
        PixelPlane plane_;
        ChannelRegions regions_;
    };

    ReducedPlanePyramid();
    ReducedPlanePyramid(const PixelFormat& format, const ISize& size, const ProfilePtr& profile, int minSize);
    ReducedPlanePyramid(const ReducedPlanePyramid& other);
    ReducedPlanePyramid& operator=(const ReducedPlanePyramid& other);
    ~ReducedPlanePyramid();
    void swap(ReducedPlanePyramid& other);

    int minSize() const { return minSize_; }
    int levelCount() const { return int(levels_.size()); }
    bool isEmpty() const { return levels_.empty(); }
    // Level i, made when it is asked for the first time.
    Level& level(int i) { return made(i); }
    const Level& level(int i) const { return made(i); }
    // Level 0's size, 0 x 0 without levels.
    ISize size() const;

    // Rebuilds every level, wholly out of date (levels as PlanePyramid).
    void reset(const ISize& size, const PixelFormat& format, const ProfilePtr& profile, int minSize);
    // Destroys every level.
    void clear();
    // Every level's plane takes the profile; the regions stay.
    void setProfile(const ProfilePtr& profile);

    // Marks an area of level 0 out of date for the set's channels on every
    // coarser level (widened to 64-pixel tiles, clipped, scaled). With
    // levelZeroWritten level 0's own record is emptied (the owner has written
    // it); otherwise the area is added to it, and a change already recorded
    // there stops the call.
    void invalidate(const Region& region, ChannelSet set, bool levelZeroWritten);
    void invalidate(const ChannelRegions& regions, bool levelZeroWritten);

private:
    void repointLevels();
    Level& made(int i) const;

    int minSize_ = 0;
    // One slot per level; a coarser level not asked for yet is null (level 0
    // is made by reset).
    mutable std::vector<std::unique_ptr<Level>> levels_;
};

} // namespace Pelor::DataStorage
