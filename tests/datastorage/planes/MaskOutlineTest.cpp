// Mask outlines: the traced segments against a brute-force enumeration of the
// pixel edges (with their inside side), the joined polylines covering every
// segment exactly once, the worked examples, and the simplification.

#include "datastorage/planes/MaskOutline.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace Pelor::DataStorage {
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of OutlineSegment. Without it a failed comparison could print raw bytes instead of coordinates
// and flags.
void PrintTo(const OutlineSegment& s, std::ostream* os)
{
    *os << "(" << s.x1 << ", " << s.y1 << ")-(" << s.x2 << ", " << s.y2 << ") f" << s.flags;
}
void PrintTo(const OutlinePoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ") f" << p.flags;
}
} // namespace Pelor::DataStorage

namespace {

// A unit pixel edge: horizontal (at height y, spanning x..x+1) or vertical
// (at x, spanning y..y+1), with the side of the inside pixels: for a
// horizontal edge 2 (inside below) or 3 (inside above), for a vertical one 0
// (inside right) or 1 (inside left).
using UnitEdge = std::tuple<bool, int, int>; // horizontal, x, y
using EdgeMap = std::map<UnitEdge, int>;

// Reference mask of one byte per pixel, stored row by row and zero (outside) at the start. The
// same bytes feed the traced channel and the brute-force model, so the two can't drift apart.
struct OutlineMask {
    int w, h;
    std::vector<uint8_t> v;
    OutlineMask(int width, int height) : w(width), h(height), v(size_t(width * height), 0) {}
    // Does no bounds check, so callers must keep x within 0..w-1 and y within 0..h-1.
    uint8_t& at(int x, int y) { return v[size_t(y * w + x)]; }
    bool inside(int x, int y, int threshold) const
    {
        // The bounds tests come first, so coordinates off the mask count as outside without
        // reading the vector. A set pixel at x 0 therefore has an edge on its left. The comparison
        // is strict: with threshold 127, 127 is outside and 128 inside.
        return x >= 0 && y >= 0 && x < w && y < h && v[size_t(y * w + x)] > threshold;
    }
    DataChannel channel() const
    {
        DataChannel ch(ISize(w, h), ElementType::UInt8);
        // Rows are packed and a sample is one byte, so the stride equals the width.
        setData(ch, ch.rect(), v.data(), unsigned(w));
        return ch;
    }
};

// Computes the expected edges straight from the definition: an edge exists where exactly one of
// its two neighbouring pixels is inside. It knows nothing of tiles or runs, which makes it a fair
// judge of traceOutline.
EdgeMap bruteForceEdges(const OutlineMask& m, const IRect& rect, int threshold)
{
    // Clipping limits which edges are listed, not which pixels are looked at; the neighbour tests
    // below still read mask pixels just beyond the rectangle.
    const IRect r = rect.intersected(IRect(0, 0, m.w, m.h));
    EdgeMap edges;
    if (r.isEmpty())
        return edges;
    // The bottom line is included because h rows of pixels have h + 1 horizontal edge lines. For
    // the vertical edges the right line is included for the same reason.
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const bool above = m.inside(x, y - 1, threshold), below = m.inside(x, y, threshold);
            // A single set pixel at (2, 2) gives {true, 2, 2} with side 2, since the inside lies
            // below its top edge, and {true, 2, 3} with side 3 for its bottom edge.
            if (above != below)
                edges[{true, x, y}] = below ? 2 : 3;
        }
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) {
            const bool left = m.inside(x - 1, y, threshold), right = m.inside(x, y, threshold);
            // For the same pixel (2, 2) the edge at x 2 has the inside on its right and gets 0,
            // and the edge at x 3 gets 1.
            if (left != right)
                edges[{false, x, y}] = left ? 1 : 0;
        }
    return edges;
}

// The unit edges the segments cover; a unit edge covered twice fails.
EdgeMap segmentEdges(const std::vector<OutlineSegment>& segments)
{
    EdgeMap edges;
    for (const auto& s : segments) {
        if (s.y1 == s.y2 && s.x1 != s.x2) {
            EXPECT_LT(s.x1, s.x2);
            // The mask keeps just the side bits, so segments can still be compared after
            // joinOutlineSegments has marked them as used. The emplace reports false for a key
            // already present, which is how a doubly covered edge is caught.
            for (int x = s.x1; x < s.x2; ++x)
                EXPECT_TRUE(edges.emplace(UnitEdge{true, x, s.y1}, s.flags & 3).second) << x << "," << s.y1;
        } else {
            EXPECT_EQ(s.x1, s.x2);
            EXPECT_LE(s.y1, s.y2);
            for (int y = s.y1; y < s.y2; ++y)
                EXPECT_TRUE(edges.emplace(UnitEdge{false, s.x1, y}, s.flags & 1).second) << s.x1 << "," << y;
        }
    }
    return edges;
}

// The polylines with the drawing shift undone, as lists of points.
std::vector<std::vector<OutlinePoint>> unshifted(const std::vector<OutlinePoint>& list)
{
    // The list is a chain: the y of a separator is the index just past its last point, which is
    // where the next separator stands. In the square example the separator at 0 holds 6, its
    // points are 1 to 5, and the walk ends at 6.
    std::vector<std::vector<OutlinePoint>> lines;
    size_t s = 0;
    while (s < list.size()) {
        EXPECT_EQ(list[s].x, Outline::kSeparatorX);
        EXPECT_EQ(list[s].flags, Outline::kSeparatorFlags);
        const size_t e = size_t(list[s].y);
        EXPECT_GT(e, s);
        // The expectations above don't stop the function, so this break does: a bad end index
        // would otherwise loop forever or build iterators past the end.
        if (e <= s || e > list.size())
            break;
        std::vector<OutlinePoint> line(list.begin() + long(s) + 1, list.begin() + long(e));
        // Flags of a point describe the segment that leaves it, so the last point's flags are not
        // consulted. Bit 0 says the segment was drawn one pixel lower in coordinate, and bit 1
        // chooses between y (horizontal) and x (vertical).
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (line[i].flags & 1) {
                if (line[i].flags & 2) {
                    ++line[i].y;
                    ++line[i + 1].y;
                } else {
                    // Both ends move, so a corner between two shifted segments is moved once in x
                    // and once in y. For the square, (4, 2) becomes (5, 2), (4, 4) becomes (5, 5)
                    // and (2, 4) becomes (2, 5), the true corners again.
                    ++line[i].x;
                    ++line[i + 1].x;
                }
            }
        lines.push_back(line);
        s = e;
    }
    return lines;
}

OutlineMask randomMask(std::mt19937& rng, int w, int h)
{
    OutlineMask m(w, h);
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1), len(1, 40);
    // Blobs of random rectangles, some salt, and one whole tile set.
    for (int i = 0; i < 25; ++i) {
        const int x = px(rng), y = py(rng), rw = len(rng), rh = len(rng);
        // Both values are inside at thresholds 0 and 127, but 128 is outside at 254, so the
        // highest threshold sees a different shape.
        const uint8_t value = uint8_t(rng() % 2 ? 255 : 128);
        for (int yy = y; yy < std::min(h, y + rh); ++yy)
            for (int xx = x; xx < std::min(w, x + rw); ++xx)
                m.at(xx, yy) = value;
    }
    // The draws may hit a pixel twice and may write any byte, 0 included, so the salt also punches
    // holes into the rectangles.
    for (int i = 0; i < w * h / 20; ++i)
        m.at(px(rng), py(rng)) = uint8_t(rng());
    // Done last so that the salt can't break the block up. It needs more than 64 pixels both ways;
    // at width 65 it is a single column, at 150 it covers x 64 to 127. The value 200 is inside at
    // 127 and outside at 254.
    if (w > 64 && h > 64)
        for (int y = 0; y < 64; ++y)
            for (int x = 64; x < std::min(w, 128); ++x)
                m.at(x, y) = 200;
    return m;
}

} // namespace

TEST(TraceOutline, ASquareGivesFourSegmentsAndOneBorderPolyline)
{
    OutlineMask m(10, 10);
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x)
            m.at(x, y) = 255;
    std::vector<OutlineSegment> segments;
    traceOutline(m.channel(), IRect(0, 0, 10, 10), 127, segments);
    // The comparison fixes the order of the segments as well as their content; the joined result
    // below depends on that order.
    EXPECT_EQ(segments, (std::vector<OutlineSegment>{
                            {2, 2, 5, 2, 2}, {2, 2, 2, 5, 0}, {5, 2, 5, 5, 1}, {2, 5, 5, 5, 3}}));
    std::vector<OutlinePoint> points;
    EXPECT_EQ(joinOutlineSegments(segments, points), 1);
    // The separator's 6 is the index past its five points. The right and bottom sides lie on the
    // grid lines at 5 but are drawn at 4, on the last inside pixels.
    EXPECT_EQ(points, (std::vector<OutlinePoint>{{-777, 6, Outline::kSeparatorFlags},
                                                 {2, 2, 2},
                                                 {4, 2, 1},
                                                 {4, 4, 3},
                                                 {2, 4, 0},
                                                 {2, 2, 0}}));
    // Joining marks the segments in place, which is why the vector is passed after its contents
    // have been compared.
    for (const auto& s : segments)
        EXPECT_TRUE(s.flags & Outline::kUsedMark);
}

TEST(TraceOutline, PixelsTouchingAtACornerGiveTwoClosedPolylines)
{
    OutlineMask m(8, 8);
    m.at(2, 2) = 255;
    m.at(3, 3) = 255;
    std::vector<OutlineSegment> segments;
    traceOutline(m.channel(), IRect(0, 0, 8, 8), 127, segments);
    // Nothing merges across the shared corner: four sides for either pixel.
    EXPECT_EQ(segments.size(), 8u);
    std::vector<OutlinePoint> points;
    EXPECT_EQ(joinOutlineSegments(segments, points), 2);
    const auto lines = unshifted(points);
    ASSERT_EQ(lines.size(), 2u);
    // The walk around the first pixel turns at the shared corner (3, 3)
    // onto the lowest-numbered unused segment there, its own bottom edge.
    EXPECT_EQ(lines[0], (std::vector<OutlinePoint>{{2, 2, 2}, {3, 2, 1}, {3, 3, 3}, {2, 3, 0}, {2, 2, 0}}));
    EXPECT_EQ(lines[1], (std::vector<OutlinePoint>{{3, 3, 2}, {4, 3, 1}, {4, 4, 3}, {3, 4, 0}, {3, 3, 0}}));
    // Drawn, each outline sits on its pixel.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ(std::make_pair(points[i].x, points[i].y), std::make_pair(2, 2));
    for (size_t i = 7; i < 12; ++i)
        EXPECT_EQ(std::make_pair(points[i].x, points[i].y), std::make_pair(3, 3));
}

TEST(TraceOutline, AValueEqualToTheThresholdIsOutside)
{
    OutlineMask m(4, 4);
    m.at(1, 1) = 127;
    m.at(2, 2) = 128;
    std::vector<OutlineSegment> segments;
    traceOutline(m.channel(), IRect(0, 0, 4, 4), 127, segments);
    EXPECT_EQ(segmentEdges(segments), bruteForceEdges(m, IRect(0, 0, 4, 4), 127));
    // Four sides mean that just the pixel of 128 counted; had 127 been inside too, there would be
    // eight.
    EXPECT_EQ(segments.size(), 4u);
}

TEST(TraceOutline, PixelsOutsideTheRectangleDecideItsEdges)
{
    OutlineMask m(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 5; x < 20; ++x)
            m.at(x, y) = 255;
    std::vector<OutlineSegment> segments;
    // The inside continues past the rectangle: only the edge at x 5 is
    // inside it, clipped to its rows.
    traceOutline(m.channel(), IRect(3, 4, 12, 9), 127, segments);
    // Pixels 11 and 12 are both inside, so the right border of the rectangle is no edge, and rows
    // 3 and 4 agree at the top as well. An edge along the border would mean the neighbours beyond
    // it had been ignored.
    EXPECT_EQ(segments, (std::vector<OutlineSegment>{{5, 4, 5, 9, 0}}));
    EXPECT_EQ(segmentEdges(segments), bruteForceEdges(m, IRect(3, 4, 12, 9), 127));
    // The vector still holds the segment from the previous call, so an empty result shows that it
    // is cleared even when the rectangle misses the channel.
    traceOutline(m.channel(), IRect(30, 30, 40, 40), 127, segments);
    EXPECT_TRUE(segments.empty());
}

TEST(TraceOutline, MatchesTheBruteForceEdgesOnRandomMasks)
{
    std::mt19937 rng(31);
    // The sizes sit around the tile side of 64: a single pixel, a narrow strip, exactly one tile,
    // one column or row more, and several partly filled tiles.
    const std::vector<std::pair<int, int>> sizes = {{1, 1}, {3, 70}, {64, 64}, {65, 129}, {150, 97}, {200, 140}};
    for (auto [w, h] : sizes) {
        for (int trial = 0; trial < 6; ++trial) {
            const OutlineMask m = randomMask(rng, w, h);
            const DataChannel ch = m.channel();
            std::uniform_int_distribution<int> px(-5, w + 5), py(-5, h + 5);
            IRect rect = trial == 0 ? IRect(0, 0, w, h) : IRect(px(rng), py(rng), px(rng), py(rng));
            // Sorting the corners and adding one gives a rectangle of at least one pixel. It may
            // hang over the mask or miss it, in which case both edge maps are empty.
            rect = IRect(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                         std::max(rect.left, rect.right) + 1, std::max(rect.top, rect.bottom) + 1);
            for (int threshold : {127, 0, 254}) {
                std::vector<OutlineSegment> segments;
                traceOutline(ch, rect, threshold, segments);
                EXPECT_EQ(segmentEdges(segments), bruteForceEdges(m, rect, threshold))
                    << w << "x" << h << " trial " << trial << " threshold " << threshold;

                // Joined, every segment is walked exactly once; over the
                // whole channel every polyline closes.
                std::vector<OutlinePoint> points;
                const int count = joinOutlineSegments(segments, points);
                const auto lines = unshifted(points);
                EXPECT_EQ(size_t(count), lines.size());
                std::vector<OutlineSegment> walked;
                for (const auto& line : lines) {
                    ASSERT_GE(line.size(), 2u);
                    // A smaller rectangle can cut a contour at its border and leave an open
                    // polyline, so closing is demanded just for the whole channel.
                    if (trial == 0) {
                        EXPECT_EQ(line.front().x, line.back().x);
                        EXPECT_EQ(line.front().y, line.back().y);
                    }
                    for (size_t i = 0; i + 1 < line.size(); ++i) {
                        const auto& a = line[i];
                        const auto& b = line[i + 1];
                        // The walk may follow a segment in either direction, while segmentEdges
                        // expects the smaller coordinate first. The flags come from the starting
                        // point, which describes the segment to the next one.
                        walked.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                          std::max(a.y, b.y), a.flags});
                    }
                }
                // The count shows that segments were not split or merged by the walk; the edge
                // maps below can't tell that.
                EXPECT_EQ(walked.size(), segments.size());
                EXPECT_EQ(segmentEdges(walked), segmentEdges(segments));
            }
        }
    }
}

TEST(TraceOutline, ConvertsWiderSamplesToEightBits)
{
    std::mt19937 rng(3);
    const OutlineMask m = randomMask(rng, 130, 70);
    const DataChannel eight = m.channel();
    std::vector<OutlineSegment> want;
    traceOutline(eight, IRect(0, 0, 130, 70), 127, want);
    for (int type : {ElementType::UInt16, ElementType::Float, ElementType::Double}) {
        // The constructor converts the 8-bit samples to the wider type, so tracing must bring back
        // the same bytes to give identical segments.
        const DataChannel wide(eight, type);
        std::vector<OutlineSegment> got;
        traceOutline(wide, IRect(0, 0, 130, 70), 127, got);
        EXPECT_EQ(got, want) << type;
    }
    EXPECT_THROW(traceOutline(DataChannel(ISize(4, 4), 3), IRect(0, 0, 4, 4), 127, want), std::invalid_argument);
}

TEST(JoinOutlineSegments, NoSegmentsGiveNoPolylines)
{
    std::vector<OutlineSegment> none;
    // Starts with a stale point to show that joining clears the output even when there is nothing
    // to join.
    std::vector<OutlinePoint> out{{1, 2, 3}};
    EXPECT_EQ(joinOutlineSegments(none, out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(SimplifyOutline, KeepsAStraightRunAsItsTwoEnds)
{
    std::vector<OutlinePoint> line{{-777, 0, Outline::kSeparatorFlags}};
    for (int x = 0; x <= 500; ++x)
        line.push_back({x, 7, 0});
    // The separator can be completed once the length is known: 501 points and itself make 502. In
    // the result it becomes 3, itself and the two ends.
    line[0].y = int(line.size());
    std::vector<OutlinePoint> out;
    EXPECT_EQ(simplifyOutline(out, line, 0), 1);
    EXPECT_EQ(out, (std::vector<OutlinePoint>{{-777, 3, Outline::kSeparatorFlags}, {0, 7, 0}, {500, 7, 0}}));
}

TEST(SimplifyOutline, KeepsEveryPolylineWithinAboutOnePixel)
{
    std::mt19937 rng(17);
    const OutlineMask m = randomMask(rng, 200, 140);
    std::vector<OutlineSegment> segments;
    traceOutline(m.channel(), IRect(0, 0, 200, 140), 127, segments);
    // The output starts with an unrelated point because simplifyOutline appends, whereas
    // joinOutlineSegments clears. That is why t starts at 1, and the separators in the output
    // count from the start of the whole vector.
    std::vector<OutlinePoint> joined, simple{{5, 5, 5}};
    const int count = joinOutlineSegments(segments, joined);
    EXPECT_EQ(simplifyOutline(simple, joined, count), count);
    EXPECT_EQ(simple[0], (OutlinePoint{5, 5, 5})); // appended after what was there
    size_t s = 0, t = 1;
    size_t kept = 0;
    for (int n = 0; n < count; ++n) {
        const size_t e = size_t(joined[s].y), f = size_t(simple[t].y);
        ASSERT_LE(f, simple.size());
        // The difference counts the separator as well, so 2 means a single point was kept.
        ASSERT_GE(f - t, 2u);
        EXPECT_EQ(simple[t + 1], joined[s + 1]);
        EXPECT_EQ(simple[f - 1], joined[e - 1]);
        kept += f - t - 1;
        // Every original point lies close to the simplified polyline.
        for (size_t i = s + 1; i < e; ++i) {
            double best = 1e9;
            for (size_t j = t + 1; j + 1 < f; ++j) {
                const double ax = simple[j].x, ay = simple[j].y, bx = simple[j + 1].x, by = simple[j + 1].y;
                const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
                // Projects the point onto the segment and clamps to its ends. For (0, 0)-(4, 0)
                // and the point (5, 1), u is 20 / 16 = 1.25, clamped to 1, and the distance is
                // hypot(1, 1), about 1.41. A segment of no length uses its start.
                double u = len2 > 0 ? ((joined[i].x - ax) * dx + (joined[i].y - ay) * dy) / len2 : 0;
                u = std::clamp(u, 0.0, 1.0);
                best = std::min(best, std::hypot(joined[i].x - (ax + u * dx), joined[i].y - (ay + u * dy)));
            }
            // With one kept point there is no segment to measure against and best is still 1e9, so
            // the check is skipped.
            if (f - t > 2) {
                EXPECT_LE(best, 1.5) << "polyline " << n;
            }
        }
        s = e;
        t = f;
    }
    EXPECT_EQ(t, simple.size());
    // Neither side counts separators. The strict comparison demands that some points were really
    // dropped.
    EXPECT_LT(kept, joined.size() - size_t(count));
}
