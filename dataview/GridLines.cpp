#include "dataview/GridLines.h"

#include "dataview/ViewUnits.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataView {

namespace GridLinesDetail {
namespace {

constexpr double kGridTolerance = 1e-6;
// Minor lines (and, below it, major lines) stay more than this many viewport
// pixels apart.
constexpr double kMinimumLineDistance = 5.0;
// Pixel grid rows and columns go through the view transform once per run.
constexpr int kPixelGridRun = 128;
// A safety bound on the lines of one direction; the drawn steps keep real
// grids far below it.
constexpr long kMaxLines = 1L << 17;

// One unit in viewport pixels along one axis of the drawn grid; extent is
// the image's size in viewport pixels along that axis (for percent).
double unitSizeInViewport(int unit, double resolution, double zoom, double extent)
{
    double pixels = 0;
    if (unitLengthInPixels(unit, resolution, pixels))
        return unit == kUnitPixels ? zoom : pixels * zoom;
    if (unit == kUnitPercent)
        return extent <= kGridTolerance ? 1.0 : extent * 0.01;
    return 1.0;
}

// The lines of one direction: positions from the first one before the
// origin's lattice start; lo and hi are the image's edges (T and B for
// horizontal lines), visibleLo and visibleHi the visible extent along the
// axis, acrossLo and acrossHi the extent of each line.
void linesAlongAxis(bool horizontal, double unitSize, const GridGeometry& grid, double originImage, double zoom,
                    double lo, double hi, double visibleHi, double acrossLo, double acrossHi,
                    std::vector<DPoint>& major, std::vector<DPoint>& minor)
{
    if (!std::isfinite(grid.spacing) || !(grid.spacing > 0))
        return;
    double step = unitSize * grid.spacing;
    if (!std::isfinite(step) || !(step > 0))
        return;
    int divisions = 1;
    step = drawnGridStep(step, grid.subdivisions, divisions);
    const double o = lo + originImage * zoom;
    const double k = std::min(std::trunc(originImage * zoom / step), std::trunc(o / step));
    const double first = o - (k + 1) * step - 1;
    const double end = std::min(visibleHi, hi);
    auto add = [&](std::vector<DPoint>& list, double at) {
        if (horizontal) {
            list.emplace_back(acrossLo, at);
            list.emplace_back(acrossHi, at);
        } else {
            list.emplace_back(at, acrossLo);
            list.emplace_back(at, acrossHi);
        }
    };
    long count = 0;
    for (double at = first; at < end && count < kMaxLines; at += step, ++count) {
        if (at > lo)
            add(major, at);
        for (int i = 1; i < divisions; ++i) {
            const double m = at + i * step / divisions;
            if (m > lo && m < hi)
                add(minor, m);
        }
    }
}

} // namespace
} // namespace GridLinesDetail

using namespace GridLinesDetail;

bool gridSnapStep(const GridGeometry& grid, int axis, double imageExtent, double& step)
{
    if (!std::isfinite(grid.spacing) || !(grid.spacing > 0))
        return false;
    const double resolution = axis == 0 ? grid.resolution.x : grid.resolution.y;
    double u = 1.0;
    if (!unitLengthInPixels(grid.unit, resolution, u)) {
        if (grid.unit == kUnitPercent)
            u = imageExtent <= kGridTolerance ? 1.0 : imageExtent * 0.01;
        else
            u = 1.0;
    }
    const int divisions = std::max(grid.subdivisions, 1);
    const double s = u * grid.spacing / divisions;
    if (!std::isfinite(s) || !(s > 0))
        return false;
    step = s;
    return true;
}

void gridSnapCandidates(double origin, double step, double value, double& first, double& second)
{
    double k = std::trunc((value - origin) / step);
    if (origin > value)
        k -= 1;
    first = origin + k * step;
    second = origin + (k + 1) * step;
}

double drawnGridStep(double step, int subdivisions, int& divisions)
{
    divisions = 1;
    if (!std::isfinite(step) || !(step > 0))
        return step;
    if (step >= kMinimumLineDistance) {
        if (subdivisions >= 1 && step / subdivisions > kMinimumLineDistance) {
            divisions = subdivisions;
        } else if (subdivisions >= 4) {
            for (int s = subdivisions / 2; s >= 2; --s) {
                if (subdivisions % s == 0 && step / s > kMinimumLineDistance) {
                    divisions = s;
                    break;
                }
            }
        }
        return step;
    }
    // Doubling a positive finite step reaches 5 within some 1100 rounds.
    while (step < kMinimumLineDistance)
        step *= 2;
    return step;
}

void gridLines(const GridGeometry& grid, const GridView& view, std::vector<DPoint>& major, std::vector<DPoint>& minor)
{
    major.clear();
    minor.clear();
    const IRect& e = view.imageInViewport;
    if (!(e.left < e.right && e.top < e.bottom))
        return;
    if (!std::isfinite(view.zoom) || !(view.zoom > 0))
        return;
    const DPoint resolution = usableResolution(grid.resolution);
    const DRect& v = view.visibleArea;
    // Horizontal lines measure along y.
    linesAlongAxis(true, unitSizeInViewport(grid.unit, resolution.y, view.zoom, double(e.bottom) - e.top), grid,
                   grid.origin.y, view.zoom, e.top, e.bottom, v.bottom, v.left, v.right, major, minor);
    linesAlongAxis(false, unitSizeInViewport(grid.unit, resolution.x, view.zoom, double(e.right) - e.left), grid,
                   grid.origin.x, view.zoom, e.left, e.right, v.right, v.top, v.bottom, major, minor);
}

bool pixelGridVisible(bool shown, double zoom, double minZoom, const IRect& imageInViewport)
{
    return shown && zoom >= minZoom && !imageInViewport.isEmpty();
}

double pixelGridOpacity(double zoom, double minZoom, double opacity)
{
    double f = 1.0;
    if (std::isfinite(minZoom) && minZoom > 0) {
        f = zoom * 0.5 / minZoom;
        f = std::isnan(f) ? 0.5 : std::clamp(f, 0.5, 1.0);
    }
    return f * opacity;
}

void pixelGridLines(const PixelGridView& view, std::vector<DPoint>& lines)
{
    lines.clear();
    const DRect& vis = view.visibleImage;
    if (!std::isfinite(vis.left) || !std::isfinite(vis.top) || !std::isfinite(vis.right) || !std::isfinite(vis.bottom))
        return;
    // The visible image widened to whole pixels and kept inside the image.
    const double left = std::max(std::floor(vis.left), 0.0);
    const double top = std::max(std::floor(vis.top), 0.0);
    const double right = std::min(std::ceil(vis.right), double(view.imageSize.w));
    const double bottom = std::min(std::ceil(vis.bottom), double(view.imageSize.h));
    if (!(left < right) || !(top < bottom))
        return;
    const DRect& area = view.visibleArea;

    // One direction: rows (horizontal lines) when rows is true.
    auto runs = [&](bool rows) {
        const int from = int(rows ? top : left);
        const int to = int(rows ? bottom : right);
        const int size = rows ? view.imageSize.h : view.imageSize.w;
        const double limit = rows ? view.viewportSize.h : view.viewportSize.w;
        for (int g = from / kPixelGridRun * kPixelGridRun; g < to; g += kPixelGridRun) {
            const int e = std::min(g + kPixelGridRun, size);
            double ax = 0, ay = 0, bx = 0, by = 0;
            if (rows) {
                view.imageToViewport.map(left, g, ax, ay);
                view.imageToViewport.map(left, e, bx, by);
            } else {
                view.imageToViewport.map(g, top, ax, ay);
                view.imageToViewport.map(e, top, bx, by);
            }
            const double n = std::round(rows ? ay : ax);
            double m = std::round(rows ? by : bx);
            if (!std::isfinite(n) || !std::isfinite(m))
                continue;
            if (m == n)
                m = n + 1;
            for (int i = 0; i < e - g; ++i) {
                const double p = n + std::round((m - n) * i / (e - g));
                if (!(p >= 0 && p < limit))
                    continue;
                if (rows) {
                    lines.emplace_back(area.left, p);
                    lines.emplace_back(area.right, p);
                } else {
                    lines.emplace_back(p, area.top);
                    lines.emplace_back(p, area.bottom);
                }
            }
        }
    };
    runs(true);
    runs(false);
}

} // namespace Pelor::DataView
