#pragma once

// Snapping of an image point onto the nearest image edge, grid line,
// selection bound, layer bound, path point or guideline within 5 viewport
// pixels, and the indicator lines that show what it snapped to. Everything
// here is in image pixels of viewport 0; the image window's RulersAndGuides
// gathers the targets and maps the indicator to the viewport.

#include "app/DGeometry.h"
#include "dataview/Guideline.h"
#include "dataview/GridLines.h"

#include <vector>

namespace Pelor::DataView {

// Snap target bits: a tool's snap mask combined with the targets the window
// allows. Bit 0x10 has no meaning.
enum SnapTarget : int {
    kSnapImageEdges = 0x1,       // the base image's rectangle
    kSnapGrid = 0x2,             // grid lines, while the grid is shown
    kSnapSelectionBounds = 0x4,  // bounds of the visible selection outlines
    kSnapGuidelines = 0x8,       // guidelines, while they are shown
    kSnapRects = 0x20,           // the window's snap rectangles (layer bounds)
    kSnapPointsA = 0x40,         // the first point list
    kSnapRectCentres = 0x80,     // modifier: rectangles also offer their centre lines
    kSnapPointsB = 0x100,        // the second point list (path points)
    kSnapKeepX = 0x200,          // modifier: do not snap x
    kSnapKeepY = 0x400,          // modifier: do not snap y
    kSnapAllTargets = 0x1ff,
};

// The tolerance of snapping, in viewport pixels.
constexpr double kSnapTolerance = 5.0;

// The targets of one snap. The lists are referenced, not copied: they must
// outlive the call.
struct SnapScene {
    double zoom = 1.0;          // image zoom of viewport 0
    double baseWidth = 0;       // base image size, pixels
    double baseHeight = 0;
    bool gridShown = false;
    GridGeometry grid;
    DRect selectionBounds;      // empty when there is no selection
    const std::vector<DRect>* rects = nullptr;
    const std::vector<DPoint>* pointsA = nullptr;
    const std::vector<DPoint>* pointsB = nullptr;
    bool guidelinesShown = false;
    const std::vector<Guideline>* guidelines = nullptr;
};

// One snapped line: its segment, its distances from the point and its kind
// (0 a horizontal line that snaps y, 1 a vertical line that snaps x, 2 an
// angled guideline). Empty while both distances hold the largest double.
struct SnapRecord {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double dx = 1.7976931348623157e308;
    double dy = 1.7976931348623157e308;
    int kind = 2;

    bool isEmpty() const;
};

struct SnapOutcome {
    DPoint point;               // the snapped point
    DPoint correction;          // point - the point asked for
    int snapped[2] = {0, 0};    // x, y snapped
    SnapRecord lineY;           // the best horizontal line
    SnapRecord lineX;           // the best vertical line
    SnapRecord lineA;           // the best angled guideline
    double tx = 0;              // the distances that won, x and y
    double ty = 0;
};

// Whether any target of mask can snap: false without snapping, or when mask
// and allowed share no bit; else true for the first available target of the
// grid (shown), the image edges (a positive base size), the guidelines
// (shown, not none), the snap rectangles, the second and first point lists
// and the selection bounds (not empty).
bool canSnap(const SnapScene& scene, bool snapping, int allowed, int mask);

// Snaps point to the targets of mask: the nearest candidate within 5 / zoom
// image pixels on each axis, the later of equally near ones setting the
// coordinate. Targets are visited in the order image edges, grid,
// rectangles, selection bounds, first points, second points, guidelines. A
// point that is not finite or a zoom that is not above 0 snaps to nothing.
SnapOutcome snapPoint(const SnapScene& scene, const DPoint& point, int mask);

// The indicator of a snap: line end pairs in image pixels for the records
// that won, horizontal first, then vertical, then angled; a short line is
// lengthened by 50 / zoom beyond each end. Appends to lines.
void snapIndicatorLines(const SnapOutcome& outcome, double zoom, std::vector<DPoint>& lines);

} // namespace Pelor::DataView
