#pragma once

// The interface of everything a fast viewport prepares and paints over or as
// its images: decorations, virtual images, selection outlines. A paint runs
// Prepare on every item (which adds the viewport pixels the item changed to
// the dirty region and says whether it takes part), then Draw on the items
// whose painted area meets the region to repaint.

#include "app/Geometry.h"

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::GPU {

class ClipperItem;
class FastViewport;

class DrawItemGPU {
public:
    DrawItemGPU() = default;
    DrawItemGPU(const DrawItemGPU&) = delete;
    DrawItemGPU& operator=(const DrawItemGPU&) = delete;
    virtual ~DrawItemGPU() = default;

    // Refreshes the item's viewport geometry and textures for a paint of the
    // viewport rectangle, adds the viewport pixels it changed to dirty and
    // returns whether it takes part in this paint. animationStep is true when
    // the viewport's animation timer advanced; animatedCount grows by the
    // number of animated (marching-ants) parts the item shows.
    virtual bool Prepare(FastViewport* viewport, DataStorage::Region& dirty, const IRect& viewportRect,
                         bool animationStep, int& animatedCount) = 0;
    // Whether the item's painted area meets the region.
    virtual bool Intersects(const DataStorage::Region& region) const = 0;
    // Draws the item (the viewport's GPU context is current).
    virtual void Draw(FastViewport* viewport, const DataStorage::Region& region) = 0;
    // Whether the item holds textures in video memory.
    virtual bool HasGPUObjects() const = 0;
    // Frees them (the GPU context is current).
    virtual void ReleaseGPU(FastViewport* viewport) = 0;
    // The item's clip area, or null.
    virtual ClipperItem* Clipper() const = 0;
};

} // namespace Pelor::GPU
