#pragma once

// The outline of a mask channel (a selection, or the mask of an image shape)
// as line geometry for the viewport. The boundary between samples above 127
// and the rest is traced once per mask change and kept as polylines in image
// pixels; for each view the polylines are mapped to screen-space line lists
// grouped in buckets with screen bounding boxes, so that the drawing item
// draws only the buckets that meet the area being repainted. Zoomed out below
// one half a simplified set of polylines replaces the full one. The screen
// boxes of geometry that goes away are collected for the next repaint.
//
// Point records follow the outline tracer's format: each polyline opens with
// a header (x -777, flags 0x80000000) whose y is the index one past its last
// point; a point with flags bit 0 starts a segment that lies one pixel
// towards negative coordinates from the boundary it traces, along x when bit
// 1 is clear and along y when it is set.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/MaskOutline.h"
#include "dataview/gpu/GPUWidget.h"

#include <vector>

namespace Pelor::DataStorage {
class DataChannel;
class DataPyramid;
class PixelPlane;
} // namespace Pelor::DataStorage

namespace Pelor::GPU {

class cMaskOutline {
public:
    struct sPolyline {
        int first = 0;
        int count = 0;
        // Image bounding box; x1 and y1 are one past the largest coordinate.
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
    };

    struct sBucket {
        int hasLines = 0;
        IRect box;
        // Separate segments: points taken two by two.
        std::vector<FPoint> linePairs;
        // One connected line.
        std::vector<FPoint> lineStrip;
    };

    // Up to this many polylines get a bucket (and a line strip) each;
    // beyond, they are packed into kPackedBuckets buckets of line pairs.
    static constexpr int kMaxStripBuckets = 49;
    static constexpr int kPackedBuckets = 50;
    // Below this scale the simplified point list is drawn.
    static constexpr double kSimplifyBelow = 0.5;

    cMaskOutline();
    ~cMaskOutline();
    cMaskOutline(const cMaskOutline&) = delete;
    cMaskOutline& operator=(const cMaskOutline&) = delete;

    // Traces the plane's or the pyramid's mask channel when the outline is
    // dirty; true at once when it is traced. False when the outline is empty.
    bool SetSource(const DataStorage::PixelPlane& plane);
    bool SetSource(const DataStorage::DataPyramid& pyramid);
    // Traces the channel (none: an empty outline) when dirty; false only when
    // a channel was given and its outline is empty.
    bool Build(const DataStorage::DataChannel* channel);
    // Marks the outline dirty and drops it; the next SetSource traces again.
    void Invalidate();
    void Invalidate(const void* newSource);

    // Builds the buckets for a view: the visible image rectangle and the
    // image-to-screen transform (the second rectangle is not used).
    void UpdateGeometry(const IRect& visibleRect, const IRect& unused, const DAffineTransform& transform);

    std::vector<sBucket>::const_iterator BucketsBegin() const { return buckets_.begin(); }
    std::vector<sBucket>::const_iterator BucketsEnd() const { return buckets_.end(); }
    const std::vector<sBucket>& Buckets() const { return buckets_; }

    // The union of the image boxes of the polylines with more than one point
    // (x0, y0, x1, y1); all zero while dirty.
    void Bounds(double& x0, double& y0, double& x1, double& y1) const;

    // Moves the stored repaint region, clipped, into region; false when
    // nothing was left after clipping.
    bool TakeRepaintRegion(DataStorage::Region& region, const IRect& clip);
    // TakeRepaintRegion, then every bucket's clipped screen box.
    bool CollectRegion(DataStorage::Region& region, const IRect& clip);

    int State() const { return state_; }
    bool IsSimplified() const { return simplified_ != 0; }
    const std::vector<sPolyline>& Polylines() const { return polylines_; }
    const std::vector<DataStorage::OutlinePoint>& Points() const { return fullPoints_; }
    const DataStorage::Region& RepaintRegion() const { return repaintRegion_; }

private:
    void Reset();
    void MakePolylines(const std::vector<DataStorage::OutlinePoint>& points, int count);
    const std::vector<DataStorage::OutlinePoint>& currentPoints() const;

    int state_ = 1;
    // The view key.
    IRect keyRect_;
    double keyScaleX_ = -1.0;
    double keyScaleY_ = -1.0;
    IPoint keyTranslation_;
    std::vector<sPolyline> polylines_;
    std::vector<sBucket> buckets_;
    int simplified_ = 0;
    int fullCount_ = 0;
    int simplifiedCount_ = 0;
    std::vector<DataStorage::OutlinePoint> fullPoints_;
    std::vector<DataStorage::OutlinePoint> simplifiedPoints_;
    DataStorage::Region repaintRegion_;
};

} // namespace Pelor::GPU
