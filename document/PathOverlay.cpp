// Anchor selections of path lists, the layout of their markers, and the
// overlay that draws paths and markers through two decorations.

#include "document/PathOverlay.h"

#include "datastorage/paths/VPaths.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/FastViewport.h"

#include <cmath>

namespace Pelor::Document {

using DataStorage::VPath;
using DataStorage::VPaths;

bool PathPointSelection::isValidFor(const VPaths& paths) const
{
    if (points.empty())
        return true;
    const auto& [firstKey, firstSet] = *points.begin();
    if (firstKey < 0)
        return firstSet.empty() || *firstSet.begin() < 0;
    if (points.size() > paths.size())
        return false;
    for (const auto& [key, indexes] : points) {
        if (key < 0 || size_t(key) >= paths.size())
            return false;
        static const std::vector<VPath::Point> none;
        const VPath* path = paths[size_t(key)].get();
        const std::vector<VPath::Point>& pts = path ? path->points() : none;
        for (int index : indexes) {
            if (index < 0)
                continue;
            if (size_t(index) >= pts.size())
                return false;
            if (!anchorsOnly)
                continue;
            // A type-3 point after a type-2 point is a second control point;
            // after a type-3 point it ends a segment.
            const int type = pts[size_t(index)].type;
            if (type == VPath::FirstControlPoint)
                return false;
            if (type == VPath::CurvePoint && index > 0 && pts[size_t(index) - 1].type == VPath::FirstControlPoint)
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- overlay

namespace PathOverlayDetail {
namespace {

using GPU::Decoration;

// Drawing style 2 (plain lines and fills), hidden, on layer 3, full opacity.
constexpr int kStyle = 2;
constexpr int kLayer = 3;
constexpr int kPathShapeId = 1;

bool isVisible(const Decoration& decoration)
{
    return (decoration.State() & Decoration::Visible) != 0;
}

} // namespace
} // namespace PathOverlayDetail

PathOverlay::PathOverlay()
{
    using namespace PathOverlayDetail;
    pathDecoration_.Reset(kStyle, false, kLayer, 1.0f);
    anchorDecoration_.Reset(kStyle, false, kLayer, 1.0f);
    pathDecoration_.SetColor(color_);
    pathDecoration_.AddPath(paths_, true, kPathShapeId);
    pathDecoration_.UpdateBounds();
    anchorDecoration_.UpdateBounds();
}

PathOverlay::~PathOverlay()
{
    disconnectViewport();
}

void PathOverlay::connectViewport(GPU::FastViewport* viewport)
{
    if (viewport == viewport_.data() && viewport)
        return;
    disconnectViewport();
    if (!viewport)
        return;
    viewport_ = viewport;
    // Same layer: each connection goes above the decorations already there,
    // so the markers cover the path lines.
    viewport->ConnectDecoration(&pathDecoration_);
    viewport->ConnectDecoration(&anchorDecoration_);
}

GPU::FastViewport* PathOverlay::viewport() const
{
    return viewport_.data();
}

void PathOverlay::disconnectViewport()
{
    GPU::FastViewport* viewport = viewport_.data();
    viewport_.clear();
    if (!viewport)
        return;
    if (viewport->IsConnected(&anchorDecoration_))
        viewport->DisconnectDecoration(&anchorDecoration_);
    if (viewport->IsConnected(&pathDecoration_))
        viewport->DisconnectDecoration(&pathDecoration_);
}

void PathOverlay::set(const PathsPtr& paths, const PathPointSelection& selection, const DAffineTransform* transform,
                      bool keepPathShape)
{
    if (paths.get() != paths_.get()) {
        paths_ = paths;
        keepPathShape = false;
    }
    if (&selection != &selection_)
        selection_ = selection;
    update(transform, keepPathShape);
}

void PathOverlay::setTransform(const DAffineTransform* transform, bool keepPathShape)
{
    if (transform)
        pathDecoration_.SetTransform(*transform);
    update(transform, keepPathShape);
}

void PathOverlay::setScale(double scale)
{
    // A negative or undefined size would lay out inverted or undefined
    // squares.
    if (!std::isfinite(scale) || scale < 0)
        return;
    if (std::abs(scale - scale_) <= VPath::eps)
        return;
    scale_ = scale;
    if (PathOverlayDetail::isVisible(anchorDecoration_)) {
        const DAffineTransform transform = pathDecoration_.Transform();
        update(&transform, true);
    }
}

void PathOverlay::update(const DAffineTransform* transform, bool keepPathShape)
{
    using namespace PathOverlayDetail;
    if (!paths_) {
        if (isVisible(pathDecoration_)) {
            pathDecoration_.BeginUpdate();
            pathDecoration_.UpdatePath(kPathShapeId, PathsPtr());
            pathDecoration_.EndUpdate();
            pathDecoration_.SetVisible(false);
        }
        anchorDecoration_.SetVisible(false);
        return;
    }
    if (!keepPathShape) {
        pathDecoration_.BeginUpdate();
        pathDecoration_.SetShapeColor(kPathShapeId, color_);
        pathDecoration_.UpdatePath(kPathShapeId, paths_);
        pathDecoration_.EndUpdate();
        pathDecoration_.SetVisible(true);
    }
    if (transform && isVisible(pathDecoration_))
        pathDecoration_.SetTransform(*transform);
    if (transform && showAnchors_)
        layOutMarkers(*transform);
    anchorDecoration_.SetVisible(showAnchors_ && markerCount_ > 0);
}

void PathOverlay::layOutMarkers(const DAffineTransform& transform)
{
    anchorDecoration_.BeginUpdate();
    int id = 1;
    int count = 0;
    if (!selection_.points.empty() && !paths_->empty()) {
        const auto& [firstKey, firstSet] = *selection_.points.begin();
        if (firstKey < 0) {
            for (const auto& path : *paths_)
                if (path)
                    markPath(*path, firstSet, transform, id, count);
        } else {
            // Keys are checked against the list by the workspace; one that
            // names no path still draws nothing rather than reading past it.
            for (const auto& [key, indexes] : selection_.points)
                if (key >= 0 && size_t(key) < paths_->size() && (*paths_)[size_t(key)])
                    markPath(*(*paths_)[size_t(key)], indexes, transform, id, count);
        }
    }
    // Markers of the previous layout that are not needed now draw nothing;
    // their areas stay for reuse.
    for (int i = count; i < markerCount_; ++i, id += 2) {
        anchorDecoration_.UpdateArea(id, true, 0, 0, -1, -1);
        anchorDecoration_.UpdateArea(id + 1, true, 0, 0, -1, -1);
    }
    markerCount_ = count;
    anchorDecoration_.EndUpdate();
}

void PathOverlay::markPath(const VPath& path, const std::set<int>& selected, const DAffineTransform& transform,
                           int& id, int& count)
{
    const bool all = !selected.empty() && *selected.begin() < 0;
    const double size = kPathAnchorMarkerSize * scale_;
    const auto& points = path.points();
    for (int index : path.anchorIndexes()) {
        const bool on = all || selected.count(index) > 0;
        const QColor fill = on ? color_ : QColor(Qt::white);
        const QColor frame = on ? color_ : QColor(Qt::black);
        DPoint p;
        transform.map(points[size_t(index)].x, points[size_t(index)].y, p.x, p.y);
        // A square of the marker's size centred on the view point. Second
        // corners are inclusive: the frame runs along the square's inside
        // border, the filled square just within it.
        const double left = p.x - size / 2, top = p.y - size / 2;
        const double right = left + size, bottom = top + size;
        if (anchorDecoration_.FindShape(GPU::cDecoShape::Area, id)) {
            anchorDecoration_.SetShapeColor(id, fill);
            anchorDecoration_.UpdateArea(id, true, left + 1, top + 1, right - 2, bottom - 2);
            anchorDecoration_.SetShapeColor(id + 1, frame);
            anchorDecoration_.UpdateArea(id + 1, false, left, top, right - 1, bottom - 1);
        } else {
            anchorDecoration_.SetColor(fill);
            anchorDecoration_.AddArea(true, true, id, left + 1, top + 1, right - 2, bottom - 2);
            anchorDecoration_.SetColor(frame);
            anchorDecoration_.AddArea(false, true, id + 1, left, top, right - 1, bottom - 1);
        }
        id += 2;
        ++count;
    }
}

} // namespace Pelor::Document
