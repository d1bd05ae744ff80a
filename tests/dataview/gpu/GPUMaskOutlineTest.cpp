// Mask outline geometry: the traced polylines against an independent
// enumeration of the pixel edges of mask > 127, bounding boxes, the choice of
// the mask channel, bucket packing for 49, 50 and 120 polylines, the shift of
// flagged segments at several zooms, the view key, the simplified set, and
// repaint regions.

#include "dataview/gpu/MaskOutline.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace GPUMaskOutlineTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Pelor::GPU::cMaskOutline;

struct Mask {
    int w, h;
    std::vector<uint8_t> v;
    Mask(int width, int height) : w(width), h(height), v(size_t(width * height), 0) {}
    uint8_t& at(int x, int y) { return v[size_t(y * w + x)]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && v[size_t(y * w + x)] > 127; }
    DataChannel channel() const
    {
        DataChannel ch(ISize(w, h), ElementType::UInt8);
        setData(ch, ch.rect(), v.data(), unsigned(w));
        return ch;
    }
};

// A unit pixel edge: (horizontal, x, y) with the inside on the side given by
// the value: horizontal 0 inside below, 1 inside above; vertical 0 inside
// right, 1 inside left.
using UnitEdge = std::tuple<bool, int, int>;
using EdgeMap = std::map<UnitEdge, int>;

EdgeMap maskEdges(const Mask& m)
{
    EdgeMap edges;
    for (int y = 0; y <= m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.inside(x, y - 1) != m.inside(x, y))
                edges[{true, x, y}] = m.inside(x, y - 1) ? 1 : 0;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x <= m.w; ++x)
            if (m.inside(x - 1, y) != m.inside(x, y))
                edges[{false, x, y}] = m.inside(x - 1, y) ? 1 : 0;
    return edges;
}

// The points of a polyline with the drawing shift undone: a flagged segment
// lies one pixel before its boundary, so its two points move back by +1
// along its axis.
std::vector<OutlinePoint> unshifted(const cMaskOutline& outline, const cMaskOutline::sPolyline& line)
{
    const auto& pts = outline.Points();
    std::vector<OutlinePoint> out(pts.begin() + line.first, pts.begin() + line.first + line.count);
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i].flags & 1) {
            if (out[i].flags & 2)
                ++out[i].y, ++out[i + 1].y;
            else
                ++out[i].x, ++out[i + 1].x;
        }
    return out;
}

// The unit edges the outline's polylines cover, with the side of the inside
// from the segment's flag. Unit edges covered twice fail the test.
EdgeMap outlineEdges(const cMaskOutline& outline)
{
    EdgeMap edges;
    for (const auto& line : outline.Polylines()) {
        const std::vector<OutlinePoint> p = unshifted(outline, line);
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            const OutlinePoint &a = p[i], &b = p[i + 1];
            const int side = a.flags & 1;
            if (a.y == b.y) {
                for (int x = std::min(a.x, b.x); x < std::max(a.x, b.x); ++x)
                    EXPECT_TRUE(edges.emplace(UnitEdge{true, x, a.y}, side).second) << x << "," << a.y;
            } else {
                EXPECT_EQ(a.x, b.x);
                for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y)
                    EXPECT_TRUE(edges.emplace(UnitEdge{false, a.x, y}, side).second) << a.x << "," << y;
            }
        }
        // Unshifted, the polyline is closed.
        EXPECT_EQ(p.front().x, p.back().x);
        EXPECT_EQ(p.front().y, p.back().y);
    }
    return edges;
}

Mask randomMask(uint32_t seed, int w, int h)
{
    std::mt19937 rng(seed);
    Mask m(w, h);
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1), len(1, 12);
    for (int i = 0; i < 30; ++i) {
        const int x = px(rng), y = py(rng), rw = len(rng), rh = len(rng);
        const uint8_t value = uint8_t(rng() % 3 == 0 ? 127 : 128 + rng() % 128);
        for (int yy = y; yy < std::min(h, y + rh); ++yy)
            for (int xx = x; xx < std::min(w, x + rw); ++xx)
                m.at(xx, yy) = value;
    }
    for (int i = 0; i < w * h / 25; ++i)
        m.at(px(rng), py(rng)) = uint8_t(rng());
    return m;
}

// n single pixels on a grid of step 3, so that no two touch.
Mask isolatedPixels(int n)
{
    const int perRow = 20;
    Mask m(perRow * 3, (n + perRow - 1) / perRow * 3 + 1);
    for (int i = 0; i < n; ++i)
        m.at(1 + (i % perRow) * 3, 1 + (i / perRow) * 3) = 255;
    return m;
}

// Points as x, y, x, y, ...
std::vector<float> flat(const std::vector<Pelor::GPU::FPoint>& points)
{
    std::vector<float> out;
    for (const auto& p : points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

DAffineTransform scaleTranslate(double s, double tx, double ty)
{
    return DAffineTransform(s, 0, 0, 0, s, 0, tx, ty, 1);
}

// The reference screen points of a polyline: each point moved by e along
// the axis of its own flagged segment and by e along the axis of the flagged
// segment ending at it, then scaled and translated, in double precision.
std::vector<double> referencePoints(const cMaskOutline& outline, const cMaskOutline::sPolyline& line, double s,
                                    double tx, double ty)
{
    const double e = std::abs(s - 1) <= 1e-6 ? 0.0 : 1 - 1 / s;
    const auto& pts = outline.Points();
    std::vector<double> out;
    for (int i = 0; i < line.count; ++i) {
        const OutlinePoint& p = pts[size_t(line.first + i)];
        double x = p.x, y = p.y;
        auto shiftBy = [&](const OutlinePoint& f) {
            if (f.flags & 1)
                (f.flags & 2 ? y : x) += e;
        };
        if (i + 1 < line.count)
            shiftBy(p);
        if (i > 0)
            shiftBy(pts[size_t(line.first + i - 1)]);
        out.push_back(x * s + tx);
        out.push_back(y * s + ty);
    }
    return out;
}

TEST(MaskOutlineGPU, TracedPolylinesCoverExactlyTheEdgesOfTheMaskAbove127)
{
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        const Mask m = randomMask(seed, 70, 50);
        cMaskOutline outline;
        const DataChannel ch = m.channel();
        ASSERT_TRUE(outline.Build(&ch)) << seed;
        EXPECT_EQ(outline.State(), 0);
        EXPECT_EQ(outlineEdges(outline), maskEdges(m)) << seed;
        // Every polyline opens with a header pointing one past its end.
        for (const auto& line : outline.Polylines()) {
            ASSERT_GT(line.count, 1);
            const auto& pts = outline.Points();
            EXPECT_EQ(pts[size_t(line.first - 1)].x, -777);
            EXPECT_EQ(pts[size_t(line.first - 1)].y, line.first + line.count);
            EXPECT_EQ(pts[size_t(line.first - 1)].flags, int(0x80000000u));
        }
    }
}

TEST(MaskOutlineGPU, PolylineBoxesAndBoundsAreThoseOfTheirPoints)
{
    Mask m(40, 30);
    for (int y = 3; y < 9; ++y)
        for (int x = 5; x < 12; ++x)
            m.at(x, y) = 200;
    for (int y = 20; y < 22; ++y)
        for (int x = 30; x < 33; ++x)
            m.at(x, y) = 255;
    cMaskOutline outline;
    double x0 = 1, y0 = 1, x1 = 1, y1 = 1;
    outline.Bounds(x0, y0, x1, y1);
    EXPECT_EQ(std::make_tuple(x0, y0, x1, y1), std::make_tuple(0.0, 0.0, 0.0, 0.0)) << "dirty outline";
    const DataChannel ch = m.channel();
    ASSERT_TRUE(outline.Build(&ch));
    ASSERT_EQ(outline.Polylines().size(), 2u);
    // Points sit on the last inside row or column on the flagged sides, so a
    // box spans the inside pixels exactly.
    std::set<std::tuple<int, int, int, int>> boxes;
    for (const auto& l : outline.Polylines())
        boxes.insert({l.x0, l.y0, l.x1, l.y1});
    EXPECT_EQ(boxes, (std::set<std::tuple<int, int, int, int>>{{5, 3, 12, 9}, {30, 20, 33, 22}}));
    outline.Bounds(x0, y0, x1, y1);
    EXPECT_EQ(std::make_tuple(x0, y0, x1, y1), std::make_tuple(5.0, 3.0, 33.0, 22.0));
}

TEST(MaskOutlineGPU, EmptyMaskAndMissingChannel)
{
    Mask m(10, 10);
    m.at(3, 3) = 127; // not above the threshold
    const DataChannel ch = m.channel();
    cMaskOutline outline;
    EXPECT_FALSE(outline.Build(&ch));
    EXPECT_TRUE(outline.Polylines().empty());

    cMaskOutline none;
    EXPECT_TRUE(none.Build(nullptr));
    EXPECT_TRUE(none.Polylines().empty());
    EXPECT_EQ(none.State(), 0);
}

TEST(MaskOutlineGPU, TheMaskChannelIsChosenByTheRules)
{
    using namespace ChannelId;
    struct Case {
        std::vector<int> ids;
        int traced; // the id whose channel holds the square
    };
    const Case cases[] = {
        {{Gray, Alpha}, Gray},
        {{Red, Green, Blue, Alpha}, Red},
        {{ChannelId::Mask, Selection}, ChannelId::Mask},
        {{Alpha}, Alpha},
        {{Red, Green, Blue, Alpha, ChannelId::Mask}, Alpha},
    };
    for (const Case& c : cases) {
        ChannelSet set;
        for (int id : c.ids)
            set.insert(id);
        PixelPlane plane(set, ElementType::UInt8, ISize(16, 16));
        // Only the expected channel holds a square; tracing any other one
        // finds nothing.
        Mask square(16, 16);
        for (int y = 4; y < 8; ++y)
            for (int x = 2; x < 9; ++x)
                square.at(x, y) = 255;
        setData(*plane.channelForWrite(c.traced), IRect(0, 0, 16, 16), square.v.data(), 16);
        cMaskOutline outline;
        EXPECT_TRUE(outline.SetSource(plane)) << c.traced;
        double x0, y0, x1, y1;
        outline.Bounds(x0, y0, x1, y1);
        EXPECT_EQ(std::make_tuple(x0, y0, x1, y1), std::make_tuple(2.0, 4.0, 9.0, 8.0)) << c.traced;
        // Traced once: a second call does not trace again.
        EXPECT_TRUE(outline.SetSource(plane));
    }
}

TEST(MaskOutlineGPU, APyramidIsTracedOnItsMaskChannel)
{
    DataPyramid pyramid(ElementType::UInt8, ISize(100, 80)); // one Alpha channel
    Mask square(100, 80);
    for (int y = 20; y < 50; ++y)
        for (int x = 30; x < 90; ++x)
            square.at(x, y) = 200;
    setData(*pyramid.channelForWrite(ChannelId::Alpha), IRect(0, 0, 100, 80), square.v.data(), 100);
    cMaskOutline outline;
    ASSERT_TRUE(outline.SetSource(pyramid));
    double x0, y0, x1, y1;
    outline.Bounds(x0, y0, x1, y1);
    EXPECT_EQ(std::make_tuple(x0, y0, x1, y1), std::make_tuple(30.0, 20.0, 90.0, 50.0));
    // Marked dirty, it traces again; an empty pyramid gives an empty outline.
    outline.Invalidate();
    DataPyramid empty;
    EXPECT_TRUE(outline.SetSource(empty));
    EXPECT_TRUE(outline.Polylines().empty());
}

TEST(MaskOutlineGPU, AChannelThatCannotBeTracedGivesAnEmptyOutline)
{
    // A user element type of two bytes has no 8-bit samples.
    DataChannel wide(ISize(8, 8), 2);
    cMaskOutline outline;
    Pelor::Test::LogCapture log("lib.dv");
    EXPECT_FALSE(outline.Build(&wide));
    EXPECT_EQ(log.criticals().size(), 1);
    EXPECT_TRUE(outline.Polylines().empty());
    EXPECT_EQ(outline.State(), 0);
}

TEST(MaskOutlineGPU, BucketsForFortyNineFiftyAndOneHundredTwentyPolylines)
{
    struct Case {
        int polylines;
        int buckets;
        int perBucket; // polylines per used bucket
        bool strips;
    };
    for (const Case& c : {Case{49, 49, 1, true}, Case{50, 50, 1, false}, Case{120, 50, 3, false}}) {
        const Mask m = isolatedPixels(c.polylines);
        const DataChannel ch = m.channel();
        cMaskOutline outline;
        ASSERT_TRUE(outline.Build(&ch));
        ASSERT_EQ(int(outline.Polylines().size()), c.polylines);
        outline.UpdateGeometry(IRect(0, 0, m.w, m.h), IRect(), scaleTranslate(2, 10, 20));
        const auto& buckets = outline.Buckets();
        ASSERT_EQ(int(buckets.size()), c.buckets) << c.polylines;
        int used = 0;
        for (size_t b = 0; b < buckets.size(); ++b) {
            const auto& bucket = buckets[b];
            const int first = int(b) * c.perBucket;
            const int count = std::max(0, std::min(c.polylines - first, c.perBucket));
            if (count == 0) {
                EXPECT_EQ(bucket.hasLines, 0) << b;
                EXPECT_TRUE(bucket.linePairs.empty() && bucket.lineStrip.empty());
                EXPECT_TRUE(bucket.box.isEmpty());
                continue;
            }
            ++used;
            EXPECT_EQ(bucket.hasLines, 1) << b;
            // A single pixel is a closed polyline of five points: a strip of
            // five points or four segments of two points.
            if (c.strips) {
                EXPECT_EQ(bucket.lineStrip.size(), 5u);
                EXPECT_TRUE(bucket.linePairs.empty());
            } else {
                EXPECT_TRUE(bucket.lineStrip.empty());
                EXPECT_EQ(bucket.linePairs.size(), size_t(count) * 8);
            }
            // The screen box: the pixels of its polylines scaled by 2 and
            // moved by (10, 20).
            IRect want;
            for (int i = first; i < first + count; ++i) {
                const int px = 1 + (i % 20) * 3, py = 1 + (i / 20) * 3;
                want = want.united(IRect(px * 2 + 10, py * 2 + 20, px * 2 + 12, py * 2 + 22));
            }
            EXPECT_EQ(bucket.box, want) << b;
        }
        EXPECT_EQ(used, (c.polylines + c.perBucket - 1) / c.perBucket);
    }
}

TEST(MaskOutlineGPU, FlaggedSegmentsEndOneScreenPixelBeforeTheirBoundary)
{
    const Mask m = randomMask(99, 40, 40);
    const DataChannel ch = m.channel();
    struct Case {
        double zoom;
        double shift; // how far flagged segments move from their stored place
    };
    for (const Case& c : {Case{4, 0.75}, Case{0.5, -1}, Case{1, 0}, Case{2, 0.5}, Case{1.0000004, 0}}) {
        cMaskOutline outline;
        ASSERT_TRUE(outline.Build(&ch));
        outline.UpdateGeometry(IRect(0, 0, 40, 40), IRect(), scaleTranslate(c.zoom, 3, -7));
        ASSERT_FALSE(outline.IsSimplified());
        EXPECT_DOUBLE_EQ(std::abs(c.zoom - 1) <= 1e-6 ? 0.0 : 1 - 1 / c.zoom, c.shift);
        const auto& lines = outline.Polylines();
        const auto& buckets = outline.Buckets();
        for (size_t i = 0; i < lines.size() && lines.size() <= 49; ++i) {
            const std::vector<double> want = referencePoints(outline, lines[i], c.zoom, 3, -7);
            ASSERT_EQ(flat(buckets[i].lineStrip).size(), want.size());
            for (size_t k = 0; k < want.size(); ++k)
                EXPECT_FLOAT_EQ(flat(buckets[i].lineStrip)[k], float(want[k])) << c.zoom << " " << i << " " << k;
        }
        if (lines.size() > 49) {
            // Packed: the pairs of each bucket are the consecutive points of
            // its polylines.
            const size_t k = (lines.size() + 49) / 50;
            for (size_t b = 0; b < 50; ++b) {
                std::vector<float> want;
                for (size_t i = b * k; i < std::min(lines.size(), (b + 1) * k); ++i) {
                    const std::vector<double> p = referencePoints(outline, lines[i], c.zoom, 3, -7);
                    for (size_t j = 0; j + 3 < p.size(); j += 2)
                        for (size_t q = 0; q < 4; ++q)
                            want.push_back(float(p[j + q]));
                }
                const std::vector<float> got = flat(buckets[b].linePairs);
                ASSERT_EQ(got.size(), want.size()) << b;
                for (size_t q = 0; q < want.size(); ++q)
                    EXPECT_FLOAT_EQ(got[q], want[q]);
            }
        }
    }
}

TEST(MaskOutlineGPU, ADegenerateScaleShiftsNothing)
{
    const Mask m = isolatedPixels(3);
    const DataChannel ch = m.channel();
    cMaskOutline outline;
    ASSERT_TRUE(outline.Build(&ch));
    // Everything maps to one point: no shift of 1 - 1/0.
    outline.UpdateGeometry(IRect(0, 0, 60, 4), IRect(), DAffineTransform(0, 0, 0, 0, 0, 0, 5, 6, 1));
    for (const auto& bucket : outline.Buckets())
        for (const auto& p : bucket.lineStrip) {
            EXPECT_EQ(p.x, 5.0f);
            EXPECT_EQ(p.y, 6.0f);
        }
}

TEST(MaskOutlineGPU, ATinyViewChangeKeepsTheGeometry)
{
    Mask m(64, 64);
    for (int y = 30; y < 50; ++y)
        for (int x = 30; x < 60; ++x)
            m.at(x, y) = 255;
    const DataChannel ch = m.channel();
    cMaskOutline outline;
    ASSERT_TRUE(outline.Build(&ch));
    outline.UpdateGeometry(IRect(0, 0, 64, 64), IRect(), scaleTranslate(3, 0, 0));
    const std::vector<float> before = flat(outline.Buckets()[0].lineStrip);
    // 5e-7 of scale moves points near 60 * 3 by about 1e-4 when rebuilt.
    outline.UpdateGeometry(IRect(0, 0, 64, 64), IRect(), scaleTranslate(3 + 5e-7, 0.2, 0));
    EXPECT_EQ(flat(outline.Buckets()[0].lineStrip), before);
    // A larger change rebuilds.
    outline.UpdateGeometry(IRect(0, 0, 64, 64), IRect(), scaleTranslate(3 + 5e-6, 0, 0));
    EXPECT_NE(flat(outline.Buckets()[0].lineStrip), before);
    // So does a translation that rounds differently.
    const std::vector<float> second = flat(outline.Buckets()[0].lineStrip);
    outline.UpdateGeometry(IRect(0, 0, 64, 64), IRect(), scaleTranslate(3 + 5e-6, 0.6, 0));
    EXPECT_NE(flat(outline.Buckets()[0].lineStrip), second);
}

TEST(MaskOutlineGPU, BelowHalfZoomTheSimplifiedPolylinesAreUsed)
{
    Mask m(200, 200);
    // A disc: a staircase outline that simplification thins.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if ((x - 100) * (x - 100) + (y - 100) * (y - 100) < 80 * 80)
                m.at(x, y) = 255;
    const DataChannel ch = m.channel();
    cMaskOutline outline;
    ASSERT_TRUE(outline.Build(&ch));
    const int fullPoints = outline.Polylines()[0].count;
    outline.UpdateGeometry(IRect(0, 0, 200, 200), IRect(), scaleTranslate(0.5, 0, 0));
    EXPECT_FALSE(outline.IsSimplified());
    EXPECT_EQ(outline.Polylines()[0].count, fullPoints);
    outline.UpdateGeometry(IRect(0, 0, 200, 200), IRect(), scaleTranslate(0.4, 0, 0));
    EXPECT_TRUE(outline.IsSimplified());
    ASSERT_EQ(outline.Polylines().size(), 1u);
    EXPECT_LT(outline.Polylines()[0].count, fullPoints);
    EXPECT_EQ(outline.Buckets()[0].lineStrip.size(), size_t(outline.Polylines()[0].count));
    outline.UpdateGeometry(IRect(0, 0, 200, 200), IRect(), scaleTranslate(1, 0, 0));
    EXPECT_FALSE(outline.IsSimplified());
    EXPECT_EQ(outline.Polylines()[0].count, fullPoints);
}

TEST(MaskOutlineGPU, PolylinesOutsideTheVisibleRectangleGetNoLines)
{
    const Mask m = isolatedPixels(10); // pixels at x 1, 4, 7, ... on row 1
    const DataChannel ch = m.channel();
    cMaskOutline outline;
    ASSERT_TRUE(outline.Build(&ch));
    outline.UpdateGeometry(IRect(5, 0, 9, 5), IRect(), scaleTranslate(1, 0, 0));
    std::vector<int> withLines;
    for (size_t i = 0; i < outline.Buckets().size(); ++i)
        if (outline.Buckets()[i].hasLines)
            withLines.push_back(int(i));
    EXPECT_EQ(withLines, (std::vector<int>{2})); // the pixel at x 7
}

TEST(MaskOutlineGPU, RemovedGeometryIsRepaintedOnce)
{
    const Mask m = isolatedPixels(3); // pixels at (1, 1), (4, 1), (7, 1)
    const DataChannel ch = m.channel();
    cMaskOutline outline;
    ASSERT_TRUE(outline.Build(&ch));
    outline.UpdateGeometry(IRect(0, 0, 60, 4), IRect(), scaleTranslate(4, 0, 0));
    Region collected;
    EXPECT_TRUE(outline.CollectRegion(collected, IRect(0, 0, 1000, 1000)));
    EXPECT_EQ(collected.boundingRect(), IRect(4, 4, 32, 8));

    outline.Invalidate();
    EXPECT_EQ(outline.State(), 1);
    EXPECT_TRUE(outline.Buckets().empty());
    // The clip leaves part of the old boxes; they are taken once.
    Region region;
    EXPECT_TRUE(outline.TakeRepaintRegion(region, IRect(0, 0, 20, 100)));
    Region want;
    want.addRect(IRect(4, 4, 8, 8));
    want.addRect(IRect(16, 4, 20, 8));
    Region diff = region;
    diff.subtract(want);
    EXPECT_TRUE(diff.isEmpty());
    Region back = want;
    back.subtract(region);
    EXPECT_TRUE(back.isEmpty());
    EXPECT_FALSE(outline.TakeRepaintRegion(region, IRect(0, 0, 1000, 1000)));

    // A clip that misses the old boxes leaves nothing.
    cMaskOutline other;
    ASSERT_TRUE(other.Build(&ch));
    other.UpdateGeometry(IRect(0, 0, 60, 4), IRect(), scaleTranslate(4, 0, 0));
    other.Invalidate();
    Region none;
    EXPECT_FALSE(other.TakeRepaintRegion(none, IRect(100, 100, 200, 200)));
    EXPECT_TRUE(none.isEmpty());
}

} // namespace GPUMaskOutlineTestFile
