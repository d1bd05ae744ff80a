// Mask outline: choosing the mask channel, tracing it once per change,
// polyline records, per-view screen geometry in buckets, repaint regions.

#include "dataview/gpu/MaskOutline.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace Pelor::GPU {

namespace MaskOutlineDetail {
namespace {

using DataStorage::OutlinePoint;

// The mask channel among ids 1..maxId: Gray; else a lone channel; else the
// lowest of two or more of Alpha, Mask, Selection, Extra, VMask; else the
// lowest id; 0 for none.
template <class Has>
int chooseMaskChannel(Has has, int maxId)
{
    using namespace DataStorage::ChannelId;
    int count = 0, lowest = 0, masks = 0, lowestMask = 0;
    // The loop only gathers counts and candidates; the order of the tests after it sets the
    // priority. One mask channel beside one other channel gives count 2 and masks 1, so the lowest
    // id is returned even if it is not the mask.
    for (int id = 1; id <= maxId; ++id) {
        if (!has(id))
            continue;
        ++count;
        if (!lowest)
            lowest = id;
        if (id >= Alpha && id <= VMask) {
            ++masks;
            if (!lowestMask)
                lowestMask = id;
        }
    }
    if (has(Gray))
        return Gray;
    if (count == 1)
        return lowest;
    if (masks >= 2)
        return lowestMask;
    return lowest;
}

// The screen box of an image box clipped to the visible rectangle.
IRect screenBox(const IRect& box, const IRect& visible, const DAffineTransform& t)
{
    // Clipping happens in image coordinates before mapping, so a huge mask at high zoom yields a
    // box no larger than the visible part.
    DRect mapped;
    DAffineTransform::MapRect(t, box.intersected(visible), mapped);
    return outerIntRect(mapped);
}

} // namespace
} // namespace MaskOutlineDetail

cMaskOutline::cMaskOutline() = default;

cMaskOutline::~cMaskOutline() = default;

// Does nothing while an outline is held, so it can be called before every paint; a changed mask is
// picked up only after Invalidate.
bool cMaskOutline::SetSource(const DataStorage::PixelPlane& plane)
{
    if (state_ == 0)
        return true;
    const int id = MaskOutlineDetail::chooseMaskChannel([&](int i) { return plane.hasChannel(i); },
                                                        DataStorage::ChannelId::MaxId);
    return Build(id ? plane.channel(id) : nullptr);
}

bool cMaskOutline::SetSource(const DataStorage::DataPyramid& pyramid)
{
    if (state_ == 0)
        return true;
    const DataStorage::DataChannel* channel = nullptr;
    if (pyramid.levelCount() > 0) {
        // The channel is chosen from the finest level but traced at the current one, so the choice
        // does not depend on which level is current. Ids above VMask are not considered here,
        // unlike for a plane.
        const auto& finest = pyramid.level(0);
        const int id = MaskOutlineDetail::chooseMaskChannel([&](int i) { return finest.hasChannel(i); },
                                                            DataStorage::ChannelId::VMask);
        if (id)
            channel = pyramid.level(pyramid.currentLevel()).slot(id);
    }
    return Build(channel);
}

bool cMaskOutline::Build(const DataStorage::DataChannel* channel)
{
    if (state_ != 1)
        return !(channel && polylines_.empty());
    Reset();
    // Set before the tracing, so a channel that throws or yields no segments is not traced again
    // on every call but only after Invalidate.
    state_ = 0;
    // Having no mask is a valid result with an empty outline, not a failure.
    if (!channel)
        return true;
    std::vector<DataStorage::OutlineSegment> segments;
    try {
        DataStorage::traceOutline(*channel, channel->rect(), 127, segments);
    } catch (const std::exception& e) {
        qCCritical(dataViewLog, "Mask outline: the channel cannot be traced (%s)", e.what());
        return false;
    }
    if (segments.empty())
        return false;
    fullCount_ = DataStorage::joinOutlineSegments(segments, fullPoints_);
    MakePolylines(fullPoints_, fullCount_);
    return !polylines_.empty();
}

void cMaskOutline::Invalidate()
{
    state_ = 1;
    Reset();
}

// The argument is ignored: whatever it points to, the whole outline is dropped.
void cMaskOutline::Invalidate(const void*)
{
    Invalidate();
}

void cMaskOutline::Reset()
{
    // The screen boxes are saved before the buckets go, since they are the only record of where
    // the outline was drawn; without them the old lines would stay on screen. A second Reset in a
    // row finds no buckets and adds nothing.
    for (const sBucket& bucket : buckets_)
        if (!bucket.box.isEmpty())
            repaintRegion_.addRect(bucket.box);
    // Clearing the key makes the next UpdateGeometry rebuild the buckets for any visible rectangle
    // other than a default one.
    keyRect_ = IRect();
    buckets_.clear();
    polylines_.clear();
    fullPoints_.clear();
    simplifiedPoints_.clear();
    fullCount_ = 0;
    simplifiedCount_ = 0;
    simplified_ = 0;
}

// Each polyline in the point list starts with a header whose x is kSeparatorX and whose y is the
// index of the next header. A header at 0 with y = 5 gives first = 1, count = 4 and the next
// header at 5. The records hold indices, not points, so they are valid only for the list they were
// made from.
void cMaskOutline::MakePolylines(const std::vector<DataStorage::OutlinePoint>& points, int count)
{
    polylines_.clear();
    buckets_.clear();
    const int size = int(points.size());
    int header = 0;
    for (int i = 0; i < count && header < size; ++i) {
        const int end = points[size_t(header)].y;
        // A malformed header ends the list rather than reading past it.
        if (points[size_t(header)].x != DataStorage::Outline::kSeparatorX || end <= header || end > size)
            break;
        sPolyline line;
        line.first = header + 1;
        line.count = end - header - 1;
        if (line.count > 0) {
            const DataStorage::OutlinePoint* begin = points.data() + line.first;
            const DataStorage::OutlinePoint* stop = points.data() + end;
            line.x0 = line.x1 = begin->x;
            line.y0 = line.y1 = begin->y;
            for (const auto* p = begin; p != stop; ++p) {
                line.x0 = std::min(line.x0, p->x);
                line.y0 = std::min(line.y0, p->y);
                line.x1 = std::max(line.x1, p->x);
                line.y1 = std::max(line.y1, p->y);
            }
            // Makes the far edges exclusive. A vertical line at x = 10 gets x0 = 10 and x1 = 11, a
            // box of non-zero width that can intersect the visible rectangle.
            ++line.x1;
            ++line.y1;
        }
        polylines_.push_back(line);
        header = end;
    }
}

const std::vector<DataStorage::OutlinePoint>& cMaskOutline::currentPoints() const
{
    return simplified_ ? simplifiedPoints_ : fullPoints_;
}

// Rebuilds the screen geometry only when the visible rectangle, the rounded translation or the
// scale has changed. The steps depend on each other: the scale decides between full and simplified
// points, that choice fixes the polylines, and the buckets are mapped from them.
void cMaskOutline::UpdateGeometry(const IRect& visible, const IRect&, const DAffineTransform& t)
{
    double sx = 0, sy = 0;
    DataStorage::projectiveScaleAtOrigin(t, sx, sy);
    const DPoint t0 = DAffineTransform::MapPoint(t, {0, 0});
    const IPoint translation(roundToInt(t0.x), roundToInt(t0.y));
    // The translation is compared in whole pixels, so a move from 10.2 to 10.4 keeps the buckets.
    if (visible == keyRect_ && translation == keyTranslation_ && std::abs(sx - keyScaleX_) <= 1e-6 &&
        std::abs(sy - keyScaleY_) <= 1e-6)
        return;
    keyRect_ = visible;
    keyTranslation_ = translation;
    keyScaleX_ = sx;
    keyScaleY_ = sy;

    const double d = std::max(std::abs(sx), std::abs(sy));
    // A degenerate scale (0, or a point on the horizon) gets no shift.
    double e = 0;
    // Moves a flagged segment onto the last screen pixel of its image pixel. At scale 4, e is
    // 0.75, so x = 10 becomes 10.75 and maps to 43 instead of 40, the last of the columns 40 to
    // 43.
    if (d > 0 && std::isfinite(d) && std::abs(d - 1) > 1e-6)
        e = 1 - 1 / d;

    // The flag and the polylines must switch together, because currentPoints() follows the flag
    // and the polylines index into that list. The simplified points are kept, so crossing the
    // threshold repeatedly simplifies only once per trace.
    if (d < kSimplifyBelow && simplified_ == 0) {
        simplified_ = 1;
        if (simplifiedPoints_.empty() && fullCount_ > 0)
            simplifiedCount_ = DataStorage::simplifyOutline(simplifiedPoints_, fullPoints_, fullCount_);
        MakePolylines(simplifiedPoints_, simplifiedCount_);
    } else if (d >= kSimplifyBelow && simplified_ == 1) {
        simplified_ = 0;
        MakePolylines(fullPoints_, fullCount_);
    }

    const std::vector<DataStorage::OutlinePoint>& points = currentPoints();
    // Maps the points of a polyline, moving each flagged segment by e along
    // its axis, and appends them to out.
    auto mapLine = [&](const sPolyline& line, std::vector<FPoint>& out) {
        bool prevX = false, prevY = false;
        for (int i = 0; i < line.count; ++i) {
            const DataStorage::OutlinePoint& p = points[size_t(line.first + i)];
            // The flags of a point describe the segment that starts at it: bit 0 asks for the
            // shift and bit 1 selects y instead of x. The last point starts no segment, so its
            // flag is ignored.
            const bool flagged = (p.flags & 1) != 0 && i + 1 < line.count;
            const bool ownY = flagged && (p.flags & 2) != 0, ownX = flagged && (p.flags & 2) == 0;
            // prevX and prevY carry the shift to the segment's end point, so both ends move alike
            // and it stays parallel to its axis. A corner between an x-shifted and a y-shifted
            // segment moves in both directions.
            const double x = p.x + (ownX ? e : 0.0) + (prevX ? e : 0.0);
            const double y = p.y + (ownY ? e : 0.0) + (prevY ? e : 0.0);
            const DPoint m = DAffineTransform::MapPoint(t, {x, y});
            out.push_back({float(m.x), float(m.y)});
            prevX = ownX;
            prevY = ownY;
        }
    };
    auto meets = [&](const sPolyline& line) {
        return line.count > 1 && IRect(line.x0, line.y0, line.x1, line.y1).intersects(visible);
    };

    const int n = int(polylines_.size());
    buckets_.clear();
    // With few polylines each has its own bucket under the same index. Those out of view keep an
    // empty bucket, so the indices still match.
    if (n <= kMaxStripBuckets) {
        buckets_.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const sPolyline& line = polylines_[size_t(i)];
            if (!meets(line))
                continue;
            sBucket& bucket = buckets_[size_t(i)];
            bucket.lineStrip.reserve(size_t(line.count));
            mapLine(line, bucket.lineStrip);
            bucket.hasLines = 1;
            bucket.box = MaskOutlineDetail::screenBox(IRect(line.x0, line.y0, line.x1, line.y1), visible, t);
        }
        return;
    }
    buckets_.resize(kPackedBuckets);
    // Rounds up so that no polyline is left over: one more than twice kPackedBuckets gives k = 3.
    // The last buckets may then get none, which the min() calls turn into an empty range.
    const int k = (n + kPackedBuckets - 1) / kPackedBuckets;
    std::vector<FPoint> mapped;
    for (int b = 0; b < kPackedBuckets; ++b) {
        sBucket& bucket = buckets_[size_t(b)];
        const int begin = std::min(n, b * k), end = std::min(n, begin + k);
        // Room for 30 points, or 15 segments, per polyline; this is only a starting capacity and
        // longer outlines grow the vector.
        if (begin < end)
            bucket.linePairs.reserve(size_t(30 * k));
        for (int i = begin; i < end; ++i) {
            const sPolyline& line = polylines_[size_t(i)];
            if (!meets(line))
                continue;
            mapped.clear();
            mapLine(line, mapped);
            // Strips are split into separate pairs so that many polylines can share one list
            // without a line joining one to the next. Four points a, b, c, d become ab, bc, cd.
            for (size_t j = 0; j + 1 < mapped.size(); ++j) {
                bucket.linePairs.push_back(mapped[j]);
                bucket.linePairs.push_back(mapped[j + 1]);
            }
            const IRect box = MaskOutlineDetail::screenBox(IRect(line.x0, line.y0, line.x1, line.y1), visible, t);
            bucket.box = bucket.box.isEmpty() ? box : bucket.box.united(box);
        }
        bucket.hasLines = bucket.linePairs.empty() ? 0 : 1;
    }
}

// The result is in image coordinates with exclusive far edges, and all zeros when there is no
// outline or none with at least two points.
void cMaskOutline::Bounds(double& x0, double& y0, double& x1, double& y1) const
{
    x0 = y0 = x1 = y1 = 0;
    if (state_ == 1)
        return;
    bool first = true;
    for (const sPolyline& line : polylines_) {
        if (line.count <= 1)
            continue;
        // The first box replaces the zeros instead of being merged with them; otherwise a mask
        // from 50 to 60 would be reported as 0 to 60.
        if (first) {
            x0 = line.x0, y0 = line.y0, x1 = line.x1, y1 = line.y1;
            first = false;
        } else {
            x0 = std::min(x0, double(line.x0));
            y0 = std::min(y0, double(line.y0));
            x1 = std::max(x1, double(line.x1));
            y1 = std::max(y1, double(line.y1));
        }
    }
}

bool cMaskOutline::TakeRepaintRegion(DataStorage::Region& region, const IRect& clip)
{
    if (repaintRegion_.isEmpty())
        return false;
    repaintRegion_.intersect(clip);
    if (repaintRegion_.isEmpty())
        return false;
    if (region.isEmpty())
        region = repaintRegion_;
    else
        for (const IRect& r : repaintRegion_.rects())
            region.addRect(r);
    // The region is handed over once; the next call returns false until another Reset adds boxes.
    repaintRegion_.clear();
    return true;
}

bool cMaskOutline::CollectRegion(DataStorage::Region& region, const IRect& clip)
{
    // The area of an outline already dropped is taken first, then that of the current buckets, so
    // one repaint erases the old lines and draws the new ones.
    bool added = TakeRepaintRegion(region, clip);
    for (const sBucket& bucket : buckets_) {
        if (bucket.box.isEmpty())
            continue;
        const IRect c = bucket.box.intersected(clip);
        if (!c.isEmpty()) {
            region.addRect(c);
            added = true;
        }
    }
    return added;
}

} // namespace Pelor::GPU
