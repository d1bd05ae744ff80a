#pragma once

// The post-processing stage shown over the painted result, as the brushes
// see it: re-rendering a region of its source plane after a stroke changed
// it, and the flag that its active frame changes the picture's scale (while
// it is set the brushes refuse to paint, as their strokes would not land
// where the user sees them).

#include "datastorage/core/Region.h"

namespace Pelor::GUI::PostFilter {

class BasePostFilter {
public:
    virtual ~BasePostFilter() = default;

    // Re-renders the post-processed result over the region of the source
    // plane; nothing until the stage has a source.
    virtual void RefreshRegion(const DataStorage::Region& region) = 0;
    // Set while the active frame changes the scale of the picture.
    bool ScaleChanged() const { return scaleChanged_; }

protected:
    bool scaleChanged_ = false;
};

} // namespace Pelor::GUI::PostFilter
