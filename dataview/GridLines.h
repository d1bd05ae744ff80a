#pragma once

// The grid and the pixel grid of an image window, computed in viewport
// coordinates: the grid is a lattice of major lines (spacing units apart)
// and minor lines (the subdivisions) anchored at the ruler origin; the pixel
// grid is one line along every image pixel boundary once the view is
// magnified enough. Line lists hold pairs of points, one pair per line.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <vector>

namespace Pelor::DataView {

// What places the grid: the ruler origin it is anchored at, the document
// resolution and the grid's own settings.
struct GridGeometry {
    IPoint origin;                  // image pixels
    DPoint resolution{72.0, 72.0};  // pixels per inch, x and y
    double spacing = 100.0;         // units between major lines
    int subdivisions = 4;           // minor divisions per major step
    int unit = 0;                   // row of the units table
};

// The distance of grid lines used for snapping along x (axis 0) or y
// (axis 1), in image pixels: one unit times spacing over subdivisions; the
// percent unit refers to imageExtent (the base image's width or height).
// False when the settings give no usable step (spacing not above 0 or not
// finite); fewer than one subdivision counts as one.
bool gridSnapStep(const GridGeometry& grid, int axis, double imageExtent, double& step);

// The two grid positions around value along one axis: origin + k step and
// origin + (k + 1) step with k = trunc((value - origin) / step), less one
// when the origin lies beyond value.
void gridSnapCandidates(double origin, double step, double value, double& first, double& second);

// One viewport as the grid sees it.
struct GridView {
    double zoom = 1.0;
    IRect imageInViewport;  // the base image (0, 0, width, height) in viewport pixels: L, T, R, B
    DRect visibleArea;      // the visible part of the image in viewport coordinates
};

// Into how many divisions the drawn grid cuts a major step of `step` viewport
// pixels into, so that minor lines stay more than 5 pixels apart. Returns
// the step actually drawn: below 5 pixels it doubles until it reaches 5 (and
// no minor lines are drawn).
double drawnGridStep(double step, int subdivisions, int& divisions);

// Appends the major and the minor grid lines of one viewport (both lists are
// cleared first). Nothing is appended when the image does not cover pixels
// of the viewport or the settings give no usable step. Every line lies one
// viewport pixel before its exact position.
void gridLines(const GridGeometry& grid, const GridView& view, std::vector<DPoint>& major, std::vector<DPoint>& minor);

// One viewport as the pixel grid sees it.
struct PixelGridView {
    double zoom = 1.0;
    DAffineTransform imageToViewport;  // the view transform
    ISize imageSize;                   // base image size, pixels
    ISize viewportSize;                // viewport size, pixels
    DRect visibleImage;                // the visible part of the image, image pixels
    DRect visibleArea;                 // the same in viewport coordinates: the extent of the lines
};

// Whether the pixel grid is drawn: shown, at a zoom of at least minZoom,
// with the mapped image rectangle not empty.
bool pixelGridVisible(bool shown, double zoom, double minZoom, const IRect& imageInViewport);

// The pixel grid's opacity: opacity scaled by zoom * 0.5 / minZoom clamped
// to [0.5, 1] (full opacity for a minimum zoom that is not above 0).
double pixelGridOpacity(double zoom, double minZoom, double opacity);

// Appends (after clearing) a horizontal line for every visible image row
// boundary and a vertical one for every column boundary, in viewport
// coordinates. The transform is evaluated at both ends of each run of 128
// rows or columns and interpolated inside it.
void pixelGridLines(const PixelGridView& view, std::vector<DPoint>& lines);

} // namespace Pelor::DataView
