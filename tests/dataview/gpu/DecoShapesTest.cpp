// Decoration shapes: pie segment counts and rim points, area outline corners
// in every quarter-turn orientation, culling at the viewport's edges,
// snapping, bounds that are never empty, hit-test tolerances of lines, dots,
// areas, pies and paths against double-precision distances, the ants
// outline of an image shape, its texture filter kinds and the partial copies
// of its content.

#include "dataview/gpu/DecoShapes.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/paths/VPaths.h"
#include "datastorage/planes/PixelPlane.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/channels/DataPalette.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace DecoShapesTestFile {

using namespace Pelor;
using namespace Pelor::GPU;
using Pelor::DataStorage::Region;

const IRect kView(0, 0, 400, 300);

DAffineTransform scaleTranslate(double s, double tx, double ty)
{
    return DAffineTransform(s, 0, 0, 0, s, 0, tx, ty, 1);
}

// Builds every shape of a decoration for the view, as a paint does.
void prepare(Decoration& d, const IRect& view = kView)
{
    Region dirty;
    int animated = 0;
    d.Prepare(nullptr, dirty, view, false, animated);
}

template <class Shape>
Shape& shape(Decoration& d, size_t i)
{
    return static_cast<Shape&>(*d.Shapes()[i]);
}

// The distance from p to the segment a-b, by projection onto the segment's
// direction in double precision.
double distanceToSegment(DPoint p, DPoint a, DPoint b)
{
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    const double along = std::clamp((p.x - a.x) * ux + (p.y - a.y) * uy, 0.0, len);
    return std::hypot(p.x - (a.x + along * ux), p.y - (a.y + along * uy));
}

bool hits(Decoration& d, DPoint viewportPoint, int mode)
{
    return !d.HitTest(viewportPoint, mode).empty();
}

TEST(DecoPie, SegmentCountsFollowTheScaledRadius)
{
    struct Case {
        double scale;
        double radius;
    };
    const Case cases[] = {{1, 1}, {1, 0.1}, {1, 600}, {2, 100}, {0.5, 24}, {3, 7.5}, {1, 1e6}};
    for (const Case& c : cases) {
        // The reference: 250 segments at a scaled radius of 600, growing with
        // the square root of the radius, 6 to 250.
        const double exact = 250.0 * std::sqrt(c.scale * c.radius / 600.0);
        const int want = std::clamp(int(std::floor(exact + 0.5)), 6, 250);
        EXPECT_EQ(cShapePie::segmentCount(c.scale, c.radius), want) << c.scale << " " << c.radius;
        EXPECT_EQ(cShapePie::segmentCount(-c.scale, c.radius), want);
    }
    EXPECT_EQ(cShapePie::segmentCount(std::nan(""), 10), 6);
    EXPECT_EQ(cShapePie::segmentCount(1, std::numeric_limits<double>::infinity()), 250);
}

TEST(DecoPie, RimPointsAndTheClosingPoint)
{
    const double pi = std::numbers::pi;
    struct Case {
        double start;
        double end;
        double scale;
        bool closes; // the last rim point rounds to the first
    };
    for (const Case& c : {Case{0, 2 * pi, 1, true}, Case{0, pi, 1, false}, Case{-pi / 4, pi / 3, 2, false},
                          Case{1, 1 + 2 * pi, 0.5, true}}) {
        Decoration d;
        d.Reset(2, true, 0, 1.0f);
        d.AddPie({150, 120}, false, true, 1, 40, 0.5, c.start, c.end);
        d.UpdateBounds();
        const bool identity = c.scale == 1;
        if (!identity)
            d.SetTransform(scaleTranslate(c.scale, 10, 20));
        prepare(d);
        const cShapePie& pie = shape<cShapePie>(d, 0);
        const int n = cShapePie::segmentCount(c.scale, 40);
        ASSERT_EQ(pie.builtCount, c.closes ? n + 1 : n + 2);
        for (int i = 0; i <= n; ++i) {
            const double a = c.start + i * (c.end - c.start) / n;
            // Counter-clockwise on screen; the vertical radius is half.
            const double x = 150 + 40 * std::cos(a), y = 120 - 0.5 * 40 * std::sin(a);
            const double vx = identity ? x : c.scale * x + 10, vy = identity ? y : c.scale * y + 20;
            EXPECT_NEAR(pie.rim[size_t(i)].x, vx, 1e-3);
            EXPECT_NEAR(pie.rim[size_t(i)].y, vy, 1e-3);
        }
        if (!c.closes) {
            EXPECT_EQ(pie.rim[size_t(n + 1)].x, pie.rim[0].x);
            EXPECT_EQ(pie.rim[size_t(n + 1)].y, pie.rim[0].y);
        }
        const double cx = identity ? 150 : c.scale * 150 + 10, cy = identity ? 120 : c.scale * 120 + 20;
        EXPECT_EQ(pie.builtCentre.x, float(std::round(cx)));
        EXPECT_EQ(pie.builtCentre.y, float(std::round(cy)));
    }
}

TEST(DecoPie, DegeneratePiesBuildAndHitNothing)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.AddPie({50, 50}, true, true, -1, 20, 1, 1.0, 1.0);  // no sweep
    d.AddPie({50, 50}, true, true, -2, 0, 1, 0.0, 3.0);   // no radius
    d.AddPie({50, 50}, true, true, -3, 20, 1, 2.0, 1.0);  // reversed
    d.UpdateBounds();
    prepare(d);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(shape<cShapePie>(d, i).builtCount, 0) << i;
    EXPECT_EQ(shape<cShapePie>(d, 1).bounds(), DRect());
    for (int mode : {0, 1})
        EXPECT_TRUE(d.HitTest({50, 40}, mode).empty());

    // A flat ellipse (ratio 0) is a line on the x axis: points on it are
    // measured along x, points off it are infinitely far.
    Decoration flat;
    flat.Reset(2, true, 0, 1.0f);
    flat.AddPie({50, 50}, false, true, -4, 20, 0, 0, 7);
    flat.UpdateBounds();
    EXPECT_EQ(flat.HitTest({68, 50}, 1), (std::vector<int>{-4}));
    EXPECT_TRUE(flat.HitTest({50, 50}, 1).empty());
    EXPECT_EQ(flat.HitTest({50, 50}, 0), (std::vector<int>{-4}));
}

TEST(DecoPie, HitTestsOnTheRimAndInsideTheSegment)
{
    const double pi = std::numbers::pi;
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.AddPie({100, 100}, false, true, -1, 50, 0.5, 0, 2 * pi);
    d.UpdateBounds();
    // Precise: within 3.5 of the radius, distances normalised by the ratio.
    EXPECT_TRUE(hits(d, {146.5, 100}, 1));
    EXPECT_FALSE(hits(d, {146.4, 100}, 1));
    EXPECT_TRUE(hits(d, {100, 100 - 24}, 1)); // 24 / 0.5 = 48
    EXPECT_FALSE(hits(d, {100, 100 - 23}, 1)); // 46
    EXPECT_FALSE(hits(d, {110, 100}, 1));
    // Coarse: the whole disc of a full circle.
    EXPECT_TRUE(hits(d, {110, 100}, 0));
    EXPECT_TRUE(hits(d, {100, 100}, 0));

    // A quarter from 0 to 90 degrees: start (150, 100), end (100, 75). Coarse
    // hits lie on the arc's side of the chord only.
    Decoration q;
    q.Reset(2, true, 0, 1.0f);
    q.AddPie({100, 100}, false, true, -1, 50, 0.5, 0, pi / 2);
    q.UpdateBounds();
    EXPECT_TRUE(hits(q, {140, 90}, 0));
    EXPECT_FALSE(hits(q, {110, 95}, 0));  // between the centre and the chord
    EXPECT_FALSE(hits(q, {60, 110}, 0));  // the opposite quarter
}

TEST(DecoArea, OutlineCornersSitOnTheLastCoveredPixels)
{
    // Decoration rectangle: pixels 10..29 by 20..49 (stored exclusive ends
    // 30 and 50), under the four quarter turns, scaled and moved.
    const DAffineTransform transforms[] = {
        DAffineTransform(),
        DAffineTransform(0, 1, 0, -1, 0, 0, 200, 0, 1),  // quarter turn: x' = 200 - y, y' = x
        DAffineTransform(0, -1, 0, 1, 0, 0, 0, 200, 1),  // x' = y, y' = 200 - x
        DAffineTransform(-1, 0, 0, 0, -1, 0, 200, 200, 1),
        DAffineTransform(2, 0, 0, 0, 2, 0, 3, 4, 1),
        DAffineTransform(0, 3, 0, -3, 0, 0, 300, 0, 1),
    };
    for (const DAffineTransform& m : transforms) {
        Decoration d;
        d.Reset(2, true, 0, 1.0f);
        d.AddArea(false, true, 1, 10, 20, 29, 49);
        d.AddArea(true, true, 2, 10, 20, 29, 49);
        d.UpdateBounds();
        d.SetTransform(m);
        prepare(d);
        // The reference: the mapped corners of the exclusive rectangle; the
        // pixels covered run from the smallest coordinate to the largest
        // minus one, so corners on the largest x or y move in by one.
        const DPoint corners[4] = {{10, 20}, {30, 20}, {30, 50}, {10, 50}};
        double mapped[4][2];
        double maxX = -1e9, maxY = -1e9;
        for (int i = 0; i < 4; ++i) {
            const DPoint p = corners[i];
            mapped[i][0] = std::round(m.m11 * p.x + m.m21 * p.y + m.m31);
            mapped[i][1] = std::round(m.m12 * p.x + m.m22 * p.y + m.m32);
            maxX = std::max(maxX, mapped[i][0]);
            maxY = std::max(maxY, mapped[i][1]);
        }
        const cShapeArea& outline = shape<cShapeArea>(d, 0);
        const cShapeArea& filled = shape<cShapeArea>(d, 1);
        ASSERT_EQ(outline.builtCount, 5);
        ASSERT_EQ(filled.builtCount, 5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(outline.built[size_t(i)].x, float(mapped[i][0] - (mapped[i][0] == maxX ? 1 : 0))) << i;
            EXPECT_EQ(outline.built[size_t(i)].y, float(mapped[i][1] - (mapped[i][1] == maxY ? 1 : 0))) << i;
            EXPECT_EQ(filled.built[size_t(i)].x, float(mapped[i][0])) << i;
            EXPECT_EQ(filled.built[size_t(i)].y, float(mapped[i][1])) << i;
        }
        EXPECT_EQ(outline.built[4].x, outline.built[0].x);
        EXPECT_EQ(outline.built[4].y, outline.built[0].y);
    }
}

TEST(DecoArea, HitsNearItsEdgesWhenPrecise)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.AddArea(false, true, -4, 10, 10, 50, 50); // exclusive ends 51
    d.UpdateBounds();
    EXPECT_TRUE(hits(d, {13.5, 30}, 1));
    EXPECT_FALSE(hits(d, {13.6, 30}, 1));
    EXPECT_TRUE(hits(d, {46.5, 30}, 1)); // 3.5 from the far side at 50
    EXPECT_FALSE(hits(d, {46.4, 30}, 1));
    EXPECT_TRUE(hits(d, {30, 46.5}, 1));
    EXPECT_TRUE(hits(d, {30, 30}, 0));
    EXPECT_FALSE(hits(d, {51, 30}, 0));
    EXPECT_FALSE(hits(d, {9.9, 30}, 0));
}

TEST(DecoLine, PreciseHitsWithinTheWidthTolerance)
{
    struct Case {
        double width;
        double tolerance; // max(width / 2 + 1.75, 3.5)
    };
    for (const Case& c : {Case{1, 3.5}, Case{3, 3.5}, Case{6, 4.75}, Case{10, 6.75}}) {
        Decoration d;
        d.Reset(2, true, 0, 1.0f);
        d.SetWidth(c.width);
        d.AddLine(true, -1, {0, 0}, {100, 100});
        d.UpdateBounds();
        const double r = std::sqrt(0.5);
        for (double dist : {c.tolerance - 0.01, c.tolerance + 0.01}) {
            const DPoint p(50 + dist * r, 50 - dist * r);
            ASSERT_NEAR(distanceToSegment(p, {0, 0}, {100, 100}), dist, 1e-9);
            EXPECT_EQ(hits(d, p, 1), dist <= c.tolerance) << c.width << " " << dist;
            EXPECT_TRUE(hits(d, p, 0)); // coarse: inside the bounds
        }
        // Beyond the start point the distance is to the point itself.
        const double h = c.width / 2;
        const DPoint before(-std::min(h, 2.0), -std::min(h, 2.0) * 0.5);
        EXPECT_EQ(hits(d, before, 1), std::hypot(before.x, before.y) <= c.tolerance);
    }
    // A zero-length line is never hit precisely.
    Decoration z;
    z.Reset(2, true, 0, 1.0f);
    z.AddLine(true, -1, {5, 5}, {5, 5});
    z.UpdateBounds();
    EXPECT_FALSE(hits(z, {5, 5}, 1));
    EXPECT_TRUE(hits(z, {5, 5}, 0));
}

TEST(DecoLines, SegmentsInPairsAndDots)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    const DPoint segments[] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}, {7, 7}};
    d.AddLines(segments, 5, true, -1);
    d.SetWidth(2);
    const DPoint dots[] = {{200, 200}, {250, 250}};
    d.AddDots(dots, 2, true, -2);
    d.UpdateBounds();
    // Near the second segment, not between the pairs.
    EXPECT_EQ(d.HitTest({50, 47}, 1), (std::vector<int>{-1}));
    EXPECT_TRUE(d.HitTest({50, 25}, 1).empty());
    EXPECT_EQ(d.HitTest({50, 25}, 0), (std::vector<int>{-1}));
    // Dots: within width / 2 + 3.5 of a point.
    EXPECT_EQ(d.HitTest({203, 203}, 1), (std::vector<int>{-2})); // 4.24
    EXPECT_TRUE(d.HitTest({203.5, 203}, 1).empty());              // 4.61
    prepare(d);
    EXPECT_EQ(shape<cShapeLines>(d, 0).builtCount, 5);
    // Only dots inside the viewport are kept.
    d.SetTransform(DAffineTransform()); // geometry to rebuild
    prepare(d, IRect(0, 0, 240, 240));
    EXPECT_EQ(shape<cShapeDots>(d, 1).builtCount, 1);
}

TEST(DecoShapes, CullingIsStrictAtTheViewportEdges)
{
    struct Case {
        double end;      // x of the line's right end; its bounds end at end + 1.5
        double scale;    // 1: identity
        bool built;
    };
    for (const Case& c : {Case{-1.5, 1, false}, Case{-1.4, 1, true}, Case{-1.5, 2, false}, Case{-1.4, 2, true}}) {
        Decoration d;
        d.Reset(2, true, 0, 1.0f);
        d.AddLine(true, 1, {-10, 50}, {c.end, 50});
        d.UpdateBounds();
        if (c.scale != 1)
            d.SetTransform(scaleTranslate(c.scale, 0, 0));
        prepare(d);
        EXPECT_EQ(shape<cShapeLine>(d, 0).builtCount, c.built ? 2 : 0) << c.end << " " << c.scale;
    }
    // Hidden shapes build nothing and have no bounds.
    Decoration h;
    h.Reset(2, true, 0, 1.0f);
    h.AddLine(false, 1, {10, 10}, {20, 20});
    h.UpdateBounds();
    prepare(h);
    EXPECT_EQ(shape<cShapeLine>(h, 0).builtCount, 0);
    EXPECT_EQ(shape<cShapeLine>(h, 0).bounds(), DRect());
}

TEST(DecoShapes, PointsSnapHalfAwayFromZero)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.AddLine(true, 1, {2.5, 3.5}, {-2.5, 100.49});
    d.UpdateBounds();
    prepare(d, IRect(-50, -50, 400, 300));
    const cShapeLine& line = shape<cShapeLine>(d, 0);
    EXPECT_EQ(line.built[0].x, 3.0f);
    EXPECT_EQ(line.built[0].y, 4.0f);
    EXPECT_EQ(line.built[1].x, -3.0f);
    EXPECT_EQ(line.built[1].y, 100.0f);
    // Through a transform: mapped first, then rounded.
    d.SetTransform(DAffineTransform(1, 0, 0, 0, 1, 0, 0.25, -0.5, 1));
    prepare(d, IRect(-50, -50, 400, 300));
    EXPECT_EQ(line.built[0].x, 3.0f);  // 2.75
    EXPECT_EQ(line.built[0].y, 3.0f);  // 3.0
    EXPECT_EQ(line.built[1].x, -2.0f); // -2.25
}

TEST(DecoShapes, BoundsAreNeverEmptyByRounding)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.SetWidth(0);
    const DPoint far[] = {{1e17, 5}};
    d.AddDots(far, 1, true, 1);
    d.AddDots(nullptr, 0, true, 2);
    d.UpdateBounds();
    const DRect b = shape<cShapeDots>(d, 0).bounds();
    EXPECT_EQ(b.left, 1e17);
    EXPECT_EQ(b.right, std::nextafter(1e17, 1e300));
    EXPECT_EQ(b.bottom, 6);
    EXPECT_FALSE(b.isEmpty());
    EXPECT_EQ(shape<cShapeDots>(d, 1).bounds(), DRect());
}

TEST(DecoPath, BoundsBuildAndHits)
{
    using namespace Pelor::DataStorage;
    VPath::shared_ptr_t square(new VPath);
    square->moveTo(20, 20);
    square->lineTo(80, 20);
    square->lineTo(80, 60);
    square->lineTo(20, 60);
    square->lineTo(20, 20);
    VPaths::shared_ptr_t paths(new VPaths);
    paths->push_back(square);

    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.SetWidth(4);
    d.AddPath(paths, true, -9);
    d.UpdateBounds();
    EXPECT_EQ(d.Bounds(), DRect(18, 18, 82, 62));
    d.SetTransform(scaleTranslate(2, 0.25, 0));
    prepare(d);
    const cShapePath& path = shape<cShapePath>(d, 0);
    ASSERT_EQ(path.built.size(), 1u);
    ASSERT_GE(path.built[0].size(), 5u);
    for (const FPoint& p : path.built[0]) {
        EXPECT_EQ(p.x, std::round(p.x));
        EXPECT_TRUE(p.x == 40 || p.x == 160) << p.x; // 40.25 and 160.25 rounded
    }
    // Inside: mode 2 asks the path; modes 0 and 1 measure to the built lines
    // in viewport pixels (tolerance max(2 + 1.75, 3.5) = 3.75).
    EXPECT_EQ(d.HitTest({100, 80}, 2), (std::vector<int>{-9}));
    EXPECT_TRUE(d.HitTest({100, 80}, 1).empty());
    EXPECT_EQ(d.HitTest({100, 43.75}, 1), (std::vector<int>{-9}));
    EXPECT_TRUE(d.HitTest({100, 43.8}, 1).empty());
    EXPECT_TRUE(d.HitTest({100, 200}, 2).empty());

    // Polylines outside the viewport are dropped.
    d.SetTransform(scaleTranslate(2, 0.25, 0));
    prepare(d, IRect(500, 500, 600, 600));
    EXPECT_TRUE(path.built.empty());
}

TEST(DecoImage, AntsOutlineOfTheMask)
{
    using namespace Pelor::DataStorage;
    PixelPlane plane(ChannelSet::of({ChannelId::Alpha}), ElementType::UInt8, ISize(40, 30));
    std::vector<uint8_t> mask(40 * 30, 0);
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 30; ++x)
            mask[size_t(y * 40 + x)] = 255;
    setData(*plane.channelForWrite(ChannelId::Alpha), IRect(0, 0, 40, 30), mask.data(), 40);

    Decoration d;
    d.Reset(8, true, 0, 1.0f);
    d.AddImage(plane, plane.rect(), {5, 5}, true, -3);
    d.UpdateBounds();
    EXPECT_EQ(d.Bounds(), DRect(-5, -5, 35, 25));
    EXPECT_EQ(d.HitTest({0, 0}, 0), (std::vector<int>{-3}));
    d.SetTransform(scaleTranslate(2, 100, 50));
    Region dirty;
    int animated = 0;
    ASSERT_TRUE(d.Prepare(nullptr, dirty, kView, false, animated));
    EXPECT_EQ(animated, 1);
    const cShapeImage& image = shape<cShapeImage>(d, 0);
    EXPECT_EQ(image.notReady, 0);
    ASSERT_EQ(image.outline.Buckets().size(), 1u);
    // Image pixel p shows at 2 (p - origin) + (100, 50).
    EXPECT_EQ(image.outline.Buckets()[0].box, IRect(110, 50, 150, 70));

    // A source rectangle keeps only its part.
    Decoration part;
    part.Reset(8, true, 0, 1.0f);
    part.AddImage(plane, IRect(20, 0, 60, 10), {0, 0}, true, 1);
    part.UpdateBounds();
    EXPECT_EQ(part.Bounds(), DRect(0, 0, 20, 10));
    double x0, y0, x1, y1;
    shape<cShapeImage>(part, 0).outline.Bounds(x0, y0, x1, y1);
    EXPECT_EQ(std::make_tuple(x0, y0, x1, y1), std::make_tuple(0.0, 5.0, 10.0, 10.0));

    // A plane that no pyramid can hold (a VMask channel) shows nothing.
    Decoration odd;
    odd.Reset(2, true, 0, 1.0f);
    odd.AddImage(PixelPlane(ChannelSet::of({ChannelId::VMask}), ElementType::UInt8, ISize(8, 8)), IRect(0, 0, 8, 8),
                 {0, 0}, true, 1);
    odd.UpdateBounds();
    EXPECT_TRUE(odd.Bounds().isEmpty());

    // An empty plane has no content.
    Decoration none;
    none.Reset(8, true, 0, 1.0f);
    none.AddImage(PixelPlane(), IRect(), {0, 0}, true, 1);
    none.UpdateBounds();
    EXPECT_TRUE(none.Bounds().isEmpty());
}

// An 8-bit plane of the channels whose sample at (x, y), channel k, is
// (x * 3 + y * 5 + k * 11) modulo 256.
DataStorage::PixelPlane patternPlane(std::initializer_list<int> ids, const ISize& size)
{
    using namespace Pelor::DataStorage;
    const PixelFormat f(ids, ElementType::UInt8);
    PixelPlane plane(f, size);
    const int n = int(ids.size());
    std::vector<uint8_t> px(size_t(size.w) * size_t(size.h) * size_t(n));
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
            for (int k = 0; k < n; ++k)
                px[(size_t(y) * size_t(size.w) + size_t(x)) * size_t(n) + size_t(k)] = uint8_t(x * 3 + y * 5 + k * 11);
    setData(plane, IRect(size), px.data(), unsigned(size.w * n), f);
    return plane;
}

TEST(DecoImage, FilterKindsFollowScaleRotationAndPalette)
{
    using namespace Pelor::DataStorage;
    Pelor::GPU::Test::UploadContext uploads;
    FastViewport viewport;
    const PixelPlane rgb = patternPlane({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ISize(600, 500));
    PixelPlane indexed = patternPlane({ChannelId::Indexed}, ISize(600, 500));
    DataPalette::ptr palette(new DataPalette);
    palette->count = 256;
    palette->flag = 2;
    indexed.setPalette(palette);

    // Minification 0 only at a relative scale of 1 or more without rotation
    // or shear (|m12|, |m21| <= 1e-6); otherwise 1 for a smoothing filter
    // mode, the palette's flag byte with a palette. Magnification 1 strictly
    // between scales 1 and 2 (the larger axis scale); the decoration's
    // smoothing byte is never set.
    struct Case {
        bool paletted;
        DAffineTransform t;
        int minKind;
        int magKind;
    };
    const Case cases[] = {
        {false, DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, 1), 0, 0},
        {false, DAffineTransform(0.6, 0, 0, 0, 0.6, 0, 0, 0, 1), 1, 0},
        {false, DAffineTransform(0.5, 0, 0, 0, 0.5, 0, 0, 0, 1), 0, 0},   // level 1 at 1
        {false, DAffineTransform(0, 1, 0, -1, 0, 0, 300, 0, 1), 1, 0},    // a quarter turn
        {false, DAffineTransform(3, 2e-6, 0, 0, 3, 0, 0, 0, 1), 1, 0},    // shear beyond the tolerance
        {false, DAffineTransform(3, 0, 0, 1e-7, 3, 0, 0, 0, 1), 0, 0},    // within it
        {false, DAffineTransform(1.5, 0, 0, 0, 1.5, 0, 0, 0, 1), 0, 1},
        {false, DAffineTransform(1, 0, 0, 0, 1.25, 0, 0, 0, 1), 0, 1},    // the larger axis counts
        {false, DAffineTransform(2, 0, 0, 0, 2, 0, 0, 0, 1), 0, 0},
        {false, DAffineTransform(1.5, 0, 0, 0.5, 1.5, 0, 0, 0, 1), 1, 1}, // sheared, 1.58 at most
        {true, DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, 1), 0, 0},
        {true, DAffineTransform(0.6, 0, 0, 0, 0.6, 0, 0, 0, 1), 2, 0},
        {true, DAffineTransform(0, 1, 0, -1, 0, 0, 300, 0, 1), 2, 0},
        {true, DAffineTransform(1.5, 0, 0, 0, 1.5, 0, 0, 0, 1), 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << (k.paletted ? "paletted " : "rgb ") << k.t.m11 << " " << k.t.m12 << " "
                                          << k.t.m21 << " " << k.t.m22);
        Decoration d;
        d.Reset(2, true, 0, 1.0f);
        d.AddImage(k.paletted ? indexed : rgb, IRect(0, 0, 600, 500), {0, 0}, true, 1);
        d.UpdateBounds();
        d.SetTransform(k.t);
        ASSERT_EQ(d.Smoothing(), 0);
        cShapeImage& image = shape<cShapeImage>(d, 0);
        ASSERT_EQ(image.content.smoothReduction(), 1);
        ASSERT_EQ(bool(image.content.palette()), k.paletted);
        EXPECT_FALSE(image.upload(&viewport, kView));
        EXPECT_EQ(image.notReady, 0);
        EXPECT_EQ(image.grid.minKind(), k.minKind);
        EXPECT_EQ(image.grid.magKind(), k.magKind);
    }
}

TEST(DecoImage, UpdateWithAPartOfThePlaneCopiesThatPart)
{
    using namespace Pelor::DataStorage;
    const PixelPlane first = patternPlane({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ISize(20, 20));
    const PixelPlane rgb = patternPlane({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ISize(64, 48));
    PixelPlane indexed = patternPlane({ChannelId::Indexed}, ISize(64, 48));
    DataPalette::ptr palette(new DataPalette);
    palette->count = 256;
    palette->flag = 1;
    for (int i = 0; i < 256; ++i)
        palette->colors[i] = 0xFF000000u | uint32_t(i * 0x010203);
    indexed.setPalette(palette);

    struct Case {
        const PixelPlane* plane;
        IRect source;
        IRect copied; // the source rectangle clipped to the plane
    };
    const Case cases[] = {
        {&rgb, IRect(10, 20, 50, 45), IRect(10, 20, 50, 45)},
        {&rgb, IRect(50, 40, 100, 100), IRect(50, 40, 64, 48)},
        {&rgb, IRect(-5, -3, 7, 9), IRect(0, 0, 7, 9)},
        {&indexed, IRect(3, 4, 35, 44), IRect(3, 4, 35, 44)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << (k.plane == &indexed ? "indexed " : "rgb ") << k.source.left << ","
                                          << k.source.top << "," << k.source.right << "," << k.source.bottom);
        Decoration d;
        d.Reset(2, true, 0, 1.0f);
        d.AddImage(first, first.rect(), {0, 0}, true, 7);
        cShapeImage& image = shape<cShapeImage>(d, 0);
        const int stampBefore = image.grid.stamp();
        d.UpdateImage(7, *k.plane, k.source, {2, 3});
        d.UpdateBounds();

        const ISize size = k.copied.size();
        EXPECT_EQ(image.imageRect, DRect(0, 0, size.w, size.h));
        EXPECT_EQ(image.origin, DPoint(2, 3));
        EXPECT_EQ(d.Bounds(), DRect(-2, -3, size.w - 2, size.h - 3));
        ASSERT_GT(image.content.levelCount(), 0);
        EXPECT_EQ(image.content.level(0).size(), size);
        // A new generation: the grid looks its entry up again.
        EXPECT_TRUE(image.grid.needsReconnect());
        EXPECT_NE(image.grid.stamp(), 0);
        EXPECT_NE(image.grid.stamp(), stampBefore);

        const ChannelSet present = k.plane->presentChannels(ChannelSet(0x3FFFEu));
        EXPECT_EQ(image.content.presentChannels(ChannelSet(0x3FFFEu)), present);
        if (k.plane == &indexed) {
            ASSERT_TRUE(image.content.palette());
            EXPECT_TRUE(*image.content.palette() == *palette);
        } else {
            EXPECT_FALSE(image.content.palette());
        }
        // Every sample of the part, moved to the origin.
        const std::vector<int> ids = k.plane == &indexed
            ? std::vector<int>{ChannelId::Indexed}
            : std::vector<int>{ChannelId::Red, ChannelId::Green, ChannelId::Blue};
        for (size_t ch = 0; ch < ids.size(); ++ch) {
            const DataChannel* c = image.content.channel(int(ids[ch]));
            ASSERT_NE(c, nullptr);
            std::vector<uint8_t> got(size_t(size.w) * size_t(size.h), 0);
            getData(*c, IRect(size), got.data(), unsigned(size.w));
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x) {
                    const int sx = x + k.copied.left, sy = y + k.copied.top;
                    ASSERT_EQ(got[size_t(y * size.w + x)], uint8_t(sx * 3 + sy * 5 + int(ch) * 11))
                        << "channel " << ch << " at " << x << "," << y;
                }
        }
    }
}

} // namespace DecoShapesTestFile
