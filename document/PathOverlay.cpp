// Anchor selections of path lists and the layout of their markers.

#include "document/PathOverlay.h"

#include "datastorage/paths/VPaths.h"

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

namespace {

void addMarkers(std::vector<PathAnchorMarker>& out, const VPath& path, const std::set<int>& selected,
                const DAffineTransform& t, double size, const QColor& color)
{
    const bool all = !selected.empty() && *selected.begin() < 0;
    const auto& pts = path.points();
    for (int index : path.anchorIndexes()) {
        PathAnchorMarker m;
        m.selected = all || selected.count(index) > 0;
        m.fill = m.selected ? color : QColor(Qt::white);
        m.frameColor = m.selected ? color : QColor(Qt::black);
        DPoint p;
        t.map(pts[size_t(index)].x, pts[size_t(index)].y, p.x, p.y);
        const double left = p.x - size / 2, top = p.y - size / 2;
        const double right = left + size, bottom = top + size;
        m.inner = DRect(left + 1, top + 1, right - 2, bottom - 2);
        m.frame = DRect(left, top, right - 1, bottom - 1);
        out.push_back(m);
    }
}

} // namespace

std::vector<PathAnchorMarker> pathAnchorMarkers(const VPaths& paths, const PathPointSelection& selection,
                                                const DAffineTransform& transform, double scale, const QColor& color)
{
    std::vector<PathAnchorMarker> out;
    if (selection.points.empty() || paths.empty())
        return out;
    const double size = kPathAnchorMarkerSize * scale;
    const auto& [firstKey, firstSet] = *selection.points.begin();
    if (firstKey < 0) {
        for (const auto& path : paths)
            if (path)
                addMarkers(out, *path, firstSet, transform, size, color);
        return out;
    }
    for (const auto& [key, indexes] : selection.points)
        if (key >= 0 && size_t(key) < paths.size() && paths[size_t(key)])
            addMarkers(out, *paths[size_t(key)], indexes, transform, size, color);
    return out;
}

} // namespace Pelor::Document
