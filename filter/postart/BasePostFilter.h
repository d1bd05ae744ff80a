#pragma once

// The post-processing stage shown over the painted result, as the window and
// the brushes see it: attached to the painting (its source plane) and to the
// pyramid the result view shows (its target), it renders the post-processed
// result over a rectangle or a region of the source into the target. The
// brushes call RefreshRegion after a stroke changed the painting, and refuse
// to paint while ScaleChanged is set: the options last applied scale the
// picture into its frame, so a stroke would not land where the user sees it.

#include "app/Geometry.h"
#include "datastorage/core/Region.h"

namespace Pelor::DataStorage {
class DataPyramid;
class PixelPlane;
} // namespace Pelor::DataStorage

namespace Pelor::GUI::PostFilter {

class BasePostFilter {
public:
    virtual ~BasePostFilter() = default;

    // Attaches the source plane and the target pyramid (neither owned): the
    // stage is ready from now on.
    virtual void setImage(DataStorage::PixelPlane* source, DataStorage::DataPyramid* target) = 0;
    // Both option records back to their cleared state, no cache, detached.
    virtual void resetOptions() = 0;
    // When ready: the whole target, a rectangle, a region, the whole source.
    virtual void updateAll() = 0;
    virtual void updateRect(const IRect& rect) = 0;
    virtual void updateRegion(const DataStorage::Region& region) = 0;
    virtual void updateSource() = 0;
    // The result over a rectangle or a region; false when nothing could be
    // written (see the implementation).
    virtual bool applyRect(const IRect& rect) = 0;
    virtual bool applyRegion(const DataStorage::Region& region) = 0;

    // What the brushes call after a stroke: updateRegion.
    void RefreshRegion(const DataStorage::Region& region) { updateRegion(region); }
    // Set while the options last applied scale the picture into its frame.
    bool ScaleChanged() const { return scalesImage_; }

protected:
    bool scalesImage_ = false;
};

} // namespace Pelor::GUI::PostFilter
