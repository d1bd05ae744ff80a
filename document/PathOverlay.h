#pragma once

// What the document workspace shows of the vector paths of the active path
// or shapes layer: which points of which paths are selected
// (PathPointSelection), and the anchor markers the path overlay draws over
// the image: a square on each anchor of the paths named in the selection,
// solid in the overlay colour when selected, white with a black frame
// otherwise.
//
// The overlay draws the paths and the markers through two decorations of the
// image view; pathAnchorMarkers lays the markers out in view coordinates, in
// the order the overlay gives them shape ids (two per marker, from 1).

#include "app/DGeometry.h"

#include <QColor>

#include <map>
#include <set>
#include <vector>

namespace Pelor::DataStorage {
class VPaths;
}

namespace Pelor::Document {

class PathPointSelection {
public:
    // Key: the index of a path in the list; value: indexes into that path's
    // points. A negative key stands for every path (its set applies to each
    // path), a negative index for every anchor of the path.
    std::map<int, std::set<int>> points;
    // Only on-curve points may be selected.
    bool anchorsOnly = true;

    // Whether every key and point index exists in the list (and names no
    // control point while anchorsOnly is set).
    bool isValidFor(const DataStorage::VPaths& paths) const;

    friend bool operator==(const PathPointSelection&, const PathPointSelection&) = default;
};

// The overlay's colour of the paths and of selected markers.
inline const QColor kPathOverlayColor(24, 132, 236, 255);
// A marker is this many view units wide at an interface scale of 1.
constexpr double kPathAnchorMarkerSize = 7.0;

// One anchor marker: a filled inner square and an unfilled frame, each given
// by two corners of which the second is inclusive.
struct PathAnchorMarker {
    DRect inner;
    DRect frame;
    QColor fill;
    QColor frameColor;
    bool selected = false;
};

// The markers of the paths named in the selection, mapped through the view
// transform, kPathAnchorMarkerSize x scale units wide; none when the
// selection or the list is empty. Paths without an entry (when no key is
// negative) get no markers; entries naming no path of the list are skipped.
std::vector<PathAnchorMarker> pathAnchorMarkers(const DataStorage::VPaths& paths,
                                                const PathPointSelection& selection,
                                                const DAffineTransform& transform, double scale,
                                                const QColor& color = kPathOverlayColor);

} // namespace Pelor::Document
