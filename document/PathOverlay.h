#pragma once

// What the document workspace shows of the vector paths of the active path
// or shapes layer: which points of which paths are selected
// (PathPointSelection), and the anchor markers the path overlay draws over
// the image: a square on each anchor of the paths named in the selection,
// solid in the overlay colour when selected, white with a black frame
// otherwise.
//
// The overlay draws the paths and the markers through two decorations of the
// image view, which hold all of their geometry.

#include "app/DGeometry.h"
#include "datastorage/paths/VPaths.h"
#include "dataview/gpu/Decoration.h"

#include <QColor>
#include <QPointer>

#include <map>
#include <set>

namespace Pelor::GPU {
class FastViewport;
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

// The workspace's overlay of the shown path list: one decoration draws the
// paths as a single path shape (id 1) through the view transform, the other
// the anchor markers as pairs of rectangle areas (a filled inner square and a
// frame) laid out in view coordinates, ids from 1 up. Marker areas are made
// on first need and reused by id afterwards; areas no longer needed are
// emptied, not deleted. GUI thread only.
class PathOverlay {
public:
    using PathsPtr = DataStorage::VPaths::shared_ptr_t;

    // Both decorations set up hidden on layer 3, the path shape added with
    // no paths in the overlay colour.
    PathOverlay();
    // Leaves the viewport first, so that no viewport keeps a decoration that
    // goes with the overlay.
    ~PathOverlay();
    PathOverlay(const PathOverlay&) = delete;
    PathOverlay& operator=(const PathOverlay&) = delete;

    // Takes the path list (a list other than the shown one always refreshes
    // the path shape), copies the selection and redraws. The transform (image
    // to view, may be null) places the paths and the markers; without one the
    // markers stay as they were.
    void set(const PathsPtr& paths, const PathPointSelection& selection, const DAffineTransform* transform,
             bool keepPathShape);
    // A new view transform (zoom, pan): the paths follow it and the markers
    // are laid out anew. Null changes no transform.
    void setTransform(const DAffineTransform* transform, bool keepPathShape);
    // A new interface scale (markers are kPathAnchorMarkerSize x scale view
    // units wide). A scale within eps of the current one, and one that is
    // negative or not finite, changes nothing; shown markers are redrawn at
    // the new size.
    void setScale(double scale);

    // Shows both decorations in the viewport, the markers above the paths;
    // leaves the viewport connected before. Null only leaves.
    void connectViewport(GPU::FastViewport* viewport);
    // Takes both decorations out of the viewport they are shown in, unless
    // that viewport is gone already.
    void disconnectViewport();
    // The viewport the decorations are shown in, or null.
    GPU::FastViewport* viewport() const;

    const PathsPtr& paths() const { return paths_; }
    const PathPointSelection& selection() const { return selection_; }
    const GPU::Decoration& pathDecoration() const { return pathDecoration_; }
    const GPU::Decoration& anchorDecoration() const { return anchorDecoration_; }
    double scale() const { return scale_; }
    bool showsAnchors() const { return showAnchors_; }
    // The markers the last layout drew.
    int markerCount() const { return markerCount_; }
    const QColor& color() const { return color_; }

private:
    void update(const DAffineTransform* transform, bool keepPathShape);
    void layOutMarkers(const DAffineTransform& transform);
    // The markers of one path's anchors, from shape id id on; advances id by
    // two and count by one per marker.
    void markPath(const DataStorage::VPath& path, const std::set<int>& selected, const DAffineTransform& transform,
                  int& id, int& count);

    PathsPtr paths_;
    PathPointSelection selection_;
    GPU::Decoration pathDecoration_;
    GPU::Decoration anchorDecoration_;
    double scale_ = 0;
    bool showAnchors_ = true;
    int markerCount_ = 0;
    QColor color_ = kPathOverlayColor;
    QPointer<GPU::FastViewport> viewport_;
};

} // namespace Pelor::Document
