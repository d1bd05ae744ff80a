#include "dataview/GridLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace GridLinesTestFile {

using namespace Pelor;
using namespace Pelor::DataView;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Positions of the lines of one direction in a list of point pairs: y of the
// horizontal ones (both ends at one y) or x of the vertical ones.
std::vector<double> positions(const std::vector<DPoint>& list, bool horizontal)
{
    std::vector<double> out;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const DPoint& a = list[i];
        const DPoint& b = list[i + 1];
        if (horizontal && a.y == b.y && a.x != b.x)
            out.push_back(a.y);
        if (!horizontal && a.x == b.x && a.y != b.y)
            out.push_back(a.x);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The lattice a grid anchored at o (viewport pixels) with drawn step s and
// n divisions gives between lo and hi: majors strictly inside (lo, min(end, hi)),
// minors strictly inside (lo, hi) from majors that start before min(end, hi);
// every line one pixel before its exact place.
void lattice(double o, double s, int n, double lo, double hi, double end, std::vector<double>& major,
             std::vector<double>& minor)
{
    major.clear();
    minor.clear();
    const double stop = std::min(end, hi);
    for (long j = long(std::floor((lo - o) / s)) - 2; o + j * s - 1 < stop; ++j) {
        const double p = o + j * s - 1;
        if (p > lo)
            major.push_back(p);
        for (int i = 1; i < n; ++i) {
            const double m = p + i * s / n;
            if (m > lo && m < hi)
                minor.push_back(m);
        }
    }
    std::sort(minor.begin(), minor.end());
}

// The positions within [lo, hi]: lines off the viewport do not count.
std::vector<double> within(std::vector<double> list, double lo, double hi)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](double p) { return p < lo || p > hi; }), list.end());
    return list;
}

void expectSame(const std::vector<double>& got, const std::vector<double>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << what << " line " << i;
}

TEST(GridLines, DrawnStepAndSubdivisions)
{
    struct Case {
        double step;
        int subdivisions;
        double drawn;
        int divisions;
    } cases[] = {
        {100, 4, 100, 4},
        {4, 4, 8, 1},       // below 5: doubles, no minor lines
        {0.04 * 100, 4, 8, 1},
        {10, 4, 10, 1},     // 2.5 and 5 are not above 5
        {20, 6, 20, 3},     // 3.33 no; 6 / 3 = 2 divisions of 6.67
        {12, 3, 12, 1},     // fewer than 4 subdivisions: all or nothing
        {30, 8, 30, 4},     // 3.75 no; 8 / 4 gives 7.5
        {30, 7, 30, 1},     // 7 has no divisor from 3 down to 2
        {100, 1, 100, 1},
        {30, 0, 30, 1},     // no subdivisions: no division by zero
        {30, -4, 30, 1},
        {5, 4, 5, 1},
        {1, 4, 8, 1},
    };
    for (const Case& c : cases) {
        int divisions = -1;
        EXPECT_EQ(drawnGridStep(c.step, c.subdivisions, divisions), c.drawn) << c.step << " " << c.subdivisions;
        EXPECT_EQ(divisions, c.divisions) << c.step << " " << c.subdivisions;
    }
    // Tiny positive steps double until they reach 5; unusable ones come back.
    int divisions = -1;
    const double tiny = drawnGridStep(std::numeric_limits<double>::denorm_min(), 4, divisions);
    EXPECT_GE(tiny, 5);
    EXPECT_LT(tiny, 10);
    EXPECT_EQ(drawnGridStep(0, 4, divisions), 0);
    EXPECT_EQ(divisions, 1);
    EXPECT_TRUE(std::isnan(drawnGridStep(kNaN, 4, divisions)));
    EXPECT_EQ(divisions, 1);
}

struct GridCase {
    const char* name;
    GridGeometry grid;
    GridView view;
    double stepX, stepY;  // drawn steps, viewport pixels
    int divisionsX, divisionsY;
};

GridGeometry geometry(int unit, double spacing, int subdivisions, IPoint origin = {}, DPoint resolution = {72, 72})
{
    GridGeometry g;
    g.unit = unit;
    g.spacing = spacing;
    g.subdivisions = subdivisions;
    g.origin = origin;
    g.resolution = resolution;
    return g;
}

GridView view(double zoom, IRect image, DRect visible)
{
    GridView v;
    v.zoom = zoom;
    v.imageInViewport = image;
    v.visibleArea = visible;
    return v;
}

TEST(GridLines, LatticeAnchoredAtTheOrigin)
{
    const GridCase cases[] = {
        {"pixels at zoom 1", geometry(0, 100, 4), view(1, {0, 0, 1000, 800}, {0, 0, 1000, 800}), 100, 100, 4, 4},
        {"pixels at zoom 0.04", geometry(0, 100, 4), view(0.04, {0, 0, 400, 200}, {0, 0, 400, 200}), 8, 8, 1, 1},
        {"spacing 10", geometry(0, 10, 4), view(1, {0, 0, 300, 200}, {0, 0, 300, 200}), 10, 10, 1, 1},
        {"six subdivisions", geometry(0, 20, 6), view(1, {0, 0, 300, 200}, {0, 0, 300, 200}), 20, 20, 3, 3},
        {"inches", geometry(1, 1, 4, {}, {300, 150}), view(0.5, {0, 0, 900, 700}, {0, 0, 640, 480}), 150, 75, 4, 4},
        {"millimetres", geometry(2, 10, 4, {3, 5}, {254, 254}), view(1, {0, 0, 700, 500}, {0, 0, 640, 480}), 100,
         100, 4, 4},
        {"centimetres", geometry(3, 1, 5, {}, {254, 127}), view(2, {0, 0, 900, 900}, {0, 0, 640, 480}), 200, 100, 5,
         5},
        {"points", geometry(4, 36, 2, {}, {72, 144}), view(1, {0, 0, 600, 600}, {0, 0, 600, 600}), 36, 72, 2, 2},
        {"picas", geometry(5, 2, 4, {}, {72, 72}), view(3, {0, 0, 900, 900}, {0, 0, 640, 480}), 72, 72, 4, 4},
        {"percent", geometry(6, 10, 4), view(1, {20, 10, 520, 260}, {20, 10, 520, 260}), 50, 25, 4, 4},
        {"origin beyond the visible area", geometry(0, 100, 4, {900, 700}),
         view(1, {0, 0, 1000, 800}, {0, 0, 400, 300}), 100, 100, 4, 4},
        {"image smaller than the viewport", geometry(0, 100, 4), view(1, {100, 50, 300, 250}, {100, 50, 300, 250}),
         100, 100, 4, 4},
        {"image scrolled far", geometry(0, 100, 4, {17, 3}), view(1, {-1234, -5678, 8766, 4322}, {0, 0, 640, 480}),
         100, 100, 4, 4},
        {"negative origin", geometry(0, 50, 2, {-30, -70}), view(1.5, {10, 20, 610, 470}, {10, 20, 610, 470}), 75,
         75, 2, 2},
        {"bad resolution", geometry(1, 1, 4, {}, {0, kNaN}), view(1, {0, 0, 600, 400}, {0, 0, 600, 400}), 72, 72, 4,
         4},
        {"negative resolution", geometry(1, 1, 4, {}, {-300, -1}), view(1, {0, 0, 600, 400}, {0, 0, 600, 400}), 72,
         72, 4, 4},
        {"no subdivisions", geometry(0, 100, 0), view(1, {0, 0, 600, 400}, {0, 0, 600, 400}), 100, 100, 1, 1},
    };
    for (const GridCase& c : cases) {
        std::vector<DPoint> major, minor;
        gridLines(c.grid, c.view, major, minor);
        const IRect& e = c.view.imageInViewport;
        const DRect& v = c.view.visibleArea;
        std::vector<double> wantMajor, wantMinor;
        // Horizontal lines.
        lattice(e.top + c.grid.origin.y * c.view.zoom, c.stepY, c.divisionsY, e.top, e.bottom, v.bottom, wantMajor,
                wantMinor);
        expectSame(within(positions(major, true), v.top, v.bottom), within(wantMajor, v.top, v.bottom),
                   std::string(c.name) + ": horizontal majors");
        expectSame(within(positions(minor, true), v.top, v.bottom), within(wantMinor, v.top, v.bottom),
                   std::string(c.name) + ": horizontal minors");
        // Vertical lines.
        lattice(e.left + c.grid.origin.x * c.view.zoom, c.stepX, c.divisionsX, e.left, e.right, v.right, wantMajor,
                wantMinor);
        expectSame(within(positions(major, false), v.left, v.right), within(wantMajor, v.left, v.right),
                   std::string(c.name) + ": vertical majors");
        expectSame(within(positions(minor, false), v.left, v.right), within(wantMinor, v.left, v.right),
                   std::string(c.name) + ": vertical minors");
        // Lines outside the viewport are few: at most about two steps' worth
        // on either side.
        const double cellsY = (v.bottom - v.top) / c.stepY + 4;
        const double cellsX = (v.right - v.left) / c.stepX + 4;
        EXPECT_LE(major.size() / 2.0, cellsX + cellsY) << c.name;
        EXPECT_LE(minor.size() / 2.0, cellsX * c.divisionsX + cellsY * c.divisionsY) << c.name;
        // Every line spans the visible area.
        for (size_t i = 0; i + 1 < major.size(); i += 2) {
            const bool horizontal = major[i].y == major[i + 1].y;
            if (horizontal) {
                EXPECT_EQ(major[i].x, v.left) << c.name;
                EXPECT_EQ(major[i + 1].x, v.right) << c.name;
            } else {
                EXPECT_EQ(major[i].y, v.top) << c.name;
                EXPECT_EQ(major[i + 1].y, v.bottom) << c.name;
            }
        }
        EXPECT_FALSE(major.empty()) << c.name;
    }
}

TEST(GridLines, KnownPositions)
{
    // Pixels at zoom 1, spacing 100, 4 subdivisions: majors 100 apart, three
    // minors between them, each one pixel before its place.
    std::vector<DPoint> major, minor;
    gridLines(geometry(0, 100, 4), view(1, {0, 0, 400, 300}, {0, 0, 400, 300}), major, minor);
    EXPECT_EQ(positions(major, true), (std::vector<double>{99, 199, 299}));
    EXPECT_EQ(positions(major, false), (std::vector<double>{99, 199, 299, 399}));
    EXPECT_EQ(positions(minor, true),
              (std::vector<double>{24, 49, 74, 124, 149, 174, 224, 249, 274}));
    // At zoom 0.04 the 4-pixel step doubles to 8 and no minor lines are drawn.
    gridLines(geometry(0, 100, 4), view(0.04, {0, 0, 40, 20}, {0, 0, 40, 20}), major, minor);
    EXPECT_EQ(positions(major, true), (std::vector<double>{7, 15}));
    EXPECT_EQ(positions(major, false), (std::vector<double>{7, 15, 23, 31, 39}));
    EXPECT_TRUE(minor.empty());
}

TEST(GridLines, NothingWithoutImageOrUsableSettings)
{
    std::vector<DPoint> major = {{1, 1}}, minor = {{2, 2}};
    gridLines(geometry(0, 100, 4), view(1, {0, 0, 0, 300}, {0, 0, 400, 300}), major, minor);
    EXPECT_TRUE(major.empty());
    EXPECT_TRUE(minor.empty());
    for (double spacing : {0.0, -100.0, kNaN, std::numeric_limits<double>::infinity()}) {
        gridLines(geometry(0, spacing, 4), view(1, {0, 0, 400, 300}, {0, 0, 400, 300}), major, minor);
        EXPECT_TRUE(major.empty()) << spacing;
        EXPECT_TRUE(minor.empty()) << spacing;
    }
    for (double zoom : {0.0, -2.0, kNaN}) {
        gridLines(geometry(0, 100, 4), view(zoom, {0, 0, 400, 300}, {0, 0, 400, 300}), major, minor);
        EXPECT_TRUE(major.empty()) << zoom;
    }
    // A huge spacing at a tiny zoom still ends with a few lines.
    gridLines(geometry(0, 1e-300, 4), view(0.01, {0, 0, 400, 300}, {0, 0, 400, 300}), major, minor);
    EXPECT_LE(major.size(), 2u * (400 / 5 + 300 / 5 + 4));
}

TEST(PixelGrid, VisibilityAndOpacity)
{
    const IRect image(0, 0, 100, 100);
    EXPECT_FALSE(pixelGridVisible(true, 5.99, 6.0, image));
    EXPECT_TRUE(pixelGridVisible(true, 6.0, 6.0, image));
    EXPECT_FALSE(pixelGridVisible(false, 8.0, 6.0, image));
    EXPECT_FALSE(pixelGridVisible(true, 8.0, 6.0, IRect(0, 0, 100, 0)));
    EXPECT_EQ(pixelGridOpacity(6.0, 6.0, 0.25), 0.125);
    EXPECT_EQ(pixelGridOpacity(9.0, 6.0, 0.25), 0.1875);
    EXPECT_EQ(pixelGridOpacity(12.0, 6.0, 0.25), 0.25);
    EXPECT_EQ(pixelGridOpacity(64.0, 6.0, 0.25), 0.25);
    // A minimum zoom of 0 would divide by zero: full opacity instead.
    EXPECT_EQ(pixelGridOpacity(0.0, 0.0, 0.25), 0.25);
    EXPECT_EQ(pixelGridOpacity(3.0, kNaN, 0.25), 0.25);
    EXPECT_EQ(pixelGridOpacity(kNaN, 6.0, 0.25), 0.125);
}

// A view at `zoom` with the whole-number offset (ox, oy): v = zoom p - offset.
PixelGridView pixelView(double zoom, double ox, double oy, ISize image, ISize viewport)
{
    PixelGridView v;
    v.zoom = zoom;
    v.imageToViewport = DAffineTransform(zoom, 0, 0, 0, zoom, 0, -ox, -oy, 1);
    v.imageSize = image;
    v.viewportSize = viewport;
    const double l = std::max(0.0, ox / zoom), t = std::max(0.0, oy / zoom);
    const double r = std::min(double(image.w), (viewport.w + ox) / zoom);
    const double b = std::min(double(image.h), (viewport.h + oy) / zoom);
    v.visibleImage = DRect(l, t, r, b);
    v.visibleArea = DRect(l * zoom - ox, t * zoom - oy, r * zoom - ox, b * zoom - oy);
    return v;
}

TEST(PixelGrid, OneLinePerVisiblePixelBoundary)
{
    struct Case {
        double zoom, ox, oy;
        ISize image, viewport;
    } cases[] = {
        {8, 3, 5, {300, 200}, {100, 80}},
        {6.5, 0, 0, {300, 200}, {640, 480}},
        {6.5, 100, 200, {300, 300}, {640, 480}},
        {12, -40, -30, {20, 10}, {640, 480}},   // image smaller than the viewport
        {6, 1000, 900, {1000, 1000}, {500, 400}},
        {16, 4000, 3000, {1000, 1000}, {500, 400}},  // rows across a 128-row run boundary
    };
    for (const Case& c : cases) {
        const PixelGridView v = pixelView(c.zoom, c.ox, c.oy, c.image, c.viewport);
        std::vector<DPoint> lines;
        pixelGridLines(v, lines);
        // Every row boundary 0 .. height - 1 whose rounded position lies in
        // the viewport, as the transform places it directly.
        std::vector<double> wantRows, wantCols;
        for (int r = 0; r < c.image.h; ++r) {
            const double p = std::round(c.zoom * r - c.oy);
            if (p >= 0 && p < c.viewport.h && r >= std::floor(v.visibleImage.top) && r < std::ceil(v.visibleImage.bottom))
                wantRows.push_back(p);
        }
        for (int col = 0; col < c.image.w; ++col) {
            const double p = std::round(c.zoom * col - c.ox);
            if (p >= 0 && p < c.viewport.w && col >= std::floor(v.visibleImage.left) &&
                col < std::ceil(v.visibleImage.right))
                wantCols.push_back(p);
        }
        const std::string what = std::to_string(c.zoom) + " at " + std::to_string(c.ox);
        expectSame(positions(lines, true), wantRows, what + " rows");
        expectSame(positions(lines, false), wantCols, what + " columns");
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            if (lines[i].y == lines[i + 1].y) {
                EXPECT_EQ(lines[i].x, v.visibleArea.left);
                EXPECT_EQ(lines[i + 1].x, v.visibleArea.right);
            }
        }
    }
}

TEST(PixelGrid, NonFiniteVisibleAreaDrawsNothing)
{
    PixelGridView v = pixelView(8, 0, 0, {100, 100}, {400, 400});
    v.visibleImage.left = kNaN;
    std::vector<DPoint> lines = {{1, 1}};
    pixelGridLines(v, lines);
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace GridLinesTestFile
