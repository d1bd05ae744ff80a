// Stroke-direction lines as every style that follows them takes them, over
// the family of lines a user can draw or a line file can bring: inside the
// picture, across one edge, across a corner, across two opposite edges,
// wholly outside, of zero length, a million pixels long, and beyond the
// margin within which lines are kept as drawn; on the whole picture and on a
// preview rectangle of it. The judge is a double-precision reference of the
// sampling over the line as drawn: n = trunc(length / 6 + 1) samples at the
// middles of n equal pieces, rounded half away from zero; a pinned pixel
// carries the tensor of the line's own direction.

#include "filter/styles/common/DirectionLines.h"
#include "filter/styles/oil/OilDirectionField.h"
#include "filter/styles/pastel/PastelDirections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace DirectionLinesTestFile {

using Pelor::IRect;
using Pelor::OutlineLine;
using Pelor::OutlineList;

namespace {

constexpr int kPicture = 100; // the whole picture is kPicture x kPicture

struct Member {
    const char* name;
    OutlineLine line;
    // The line lies within the margin: its samples must land exactly where
    // the reference puts them (else only its direction is judged).
    bool asDrawn;
};

const Member kMembers[] = {
    {"inside", {20.3f, 30.2f, 70.6f, 60.1f}, true},
    {"across one edge", {-500.0f, 10.0f, 50.0f, 60.0f}, true},
    {"across a corner", {-40.2f, -30.1f, 60.4f, 70.3f}, true},
    {"through a corner point", {-50.0f, -50.0f, 50.0f, 50.0f}, true},
    {"across two opposite edges", {-300.0f, 20.5f, 400.0f, 70.5f}, true},
    {"wholly outside", {-50.0f, -50.0f, -10.0f, 120.0f}, true},
    {"of zero length", {50.5f, 50.5f, 50.5f, 50.5f}, true},
    {"a million pixels long", {-1e6f, 40.3f, 1e6f, 65.7f}, true},
    {"a million pixels long, diagonal", {-1e6f, -1e6f, 1e6f, 1e6f}, true},
    {"beyond the margin at one end", {-5e6f, -2e6f, 60.0f, 70.0f}, false},
    {"beyond the margin at both ends", {-1e30f, -4e29f, 1e30f, 4e29f}, false},
};

const IRect kRects[] = {IRect(0, 0, kPicture, kPicture), IRect(30, 20, 90, 70)};

struct Sample {
    int x, y;         // the rounded pixel, whole-image coordinates
    bool ambiguous;   // a coordinate lies so near a rounding tie that float sampling may round it either way
};

struct Reference {
    std::vector<Sample> samples;
    double mx = 0, my = 0; // a point of the line: the middle of its ends
    double ux = 0, uy = 0; // unit direction of the line as drawn
    double step2 = 0;      // squared length of one piece
};

bool nearTie(double v) { return std::fabs(std::fabs(v - std::trunc(v)) - 0.5) < 0.15; }
bool nearPicture(double x, double y) { return x >= -10 && y >= -10 && x <= kPicture + 10 && y <= kPicture + 10; }

Reference reference(const Member& m)
{
    const OutlineLine& l = m.line;
    Reference r;
    const double x0 = l.x1, y0 = l.y1, dx = double(l.x2) - x0, dy = double(l.y2) - y0;
    const double length = std::hypot(dx, dy);
    if (length == 0.0)
        return r;
    r.mx = 0.5 * (x0 + double(l.x2));
    r.my = 0.5 * (y0 + double(l.y2));
    r.ux = dx / length;
    r.uy = dy / length;
    const double n = std::trunc(length / 6.0 + 1.0);
    r.step2 = (dx / n) * (dx / n) + (dy / n) * (dy / n);
    if (!m.asDrawn) {
        // Where such a line is sampled along its course is not judged: every
        // 6 pixels of it near the picture stand for its samples.
        const double along = (50.0 - r.mx) * r.ux + (50.0 - r.my) * r.uy;
        for (int j = -40; j <= 40; ++j) {
            const double px = r.mx + (along + 6.0 * j) * r.ux, py = r.my + (along + 6.0 * j) * r.uy;
            if (nearPicture(px, py))
                r.samples.push_back({int(std::round(px)), int(std::round(py)), true});
        }
        return r;
    }
    for (double k = 0; k < n; ++k) {
        const double px = x0 + (k + 0.5) * dx / n, py = y0 + (k + 0.5) * dy / n;
        if (nearPicture(px, py))
            r.samples.push_back({int(std::round(px)), int(std::round(py)), nearTie(px) || nearTie(py)});
    }
    return r;
}

// Distance of the pixel (x, y) from the infinite line.
double distanceFromLine(const Reference& r, int x, int y)
{
    return std::fabs((double(x) - r.mx) * r.uy - (double(y) - r.my) * r.ux);
}

bool inRect(const IRect& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The oil style pins a 7 x 7 block around every sample inside its plane.
void judgeOil(const Member& m, const IRect& rect)
{
    const int w = rect.width(), h = rect.height();
    Oil::TensorPlanes t{Pelor::MatrixDynamic<float>(w, h), Pelor::MatrixDynamic<float>(w, h),
                        Pelor::MatrixDynamic<float>(w, h), Pelor::MatrixDynamic<unsigned char>(w, h)};
    std::fill(t.mask.storage.begin(), t.mask.storage.end(), 1);
    const float scale = 150.0f; // the tensor is the piece's normal squared, x scale / 150
    Oil::pinDirectionLines(t, {m.line}, rect.left, rect.top, scale);

    const Reference r = reference(m);
    std::vector<int> expected(size_t(w) * h, 0); // 2 surely pinned, 1 maybe, 0 free
    for (const Sample& s : r.samples)
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                if (!inRect(rect, s.x + dx, s.y + dy))
                    continue;
                // An ambiguous sample may round to its neighbour.
                const bool sure = !s.ambiguous && inRect(rect, s.x, s.y) && std::abs(dx) <= 3 && std::abs(dy) <= 3;
                const bool maybe = s.ambiguous || (std::abs(dx) <= 3 && std::abs(dy) <= 3 && inRect(rect, s.x, s.y));
                int& e = expected[size_t(s.y + dy - rect.top) * w + size_t(s.x + dx - rect.left)];
                e = std::max(e, sure ? 2 : maybe ? 1 : 0);
            }
    int pinnedCount = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const bool pinned = t.mask.data[i] == 0;
            pinnedCount += pinned;
            if (m.asDrawn) {
                ASSERT_FALSE(expected[i] == 2 && !pinned) << "not pinned: " << x + rect.left << "," << y + rect.top;
                ASSERT_FALSE(expected[i] == 0 && pinned) << "pinned: " << x + rect.left << "," << y + rect.top;
            } else if (pinned) {
                ASSERT_LE(distanceFromLine(r, x + rect.left, y + rect.top), 3 * std::sqrt(2.0) + 1.0)
                    << x + rect.left << "," << y + rect.top;
            }
            if (!pinned)
                continue;
            // The stroke direction the tensor gives runs along the line, and
            // its trace is that of one piece of the line as drawn.
            const double a = t.xx.data[i], b = t.xy.data[i], c = t.yy.data[i];
            const double theta = 0.5 * std::atan2(2 * b, a - c);
            ASSERT_NEAR(std::fabs(std::sin(theta) * r.uy + std::cos(theta) * r.ux), 0.0, 1e-5)
                << x + rect.left << "," << y + rect.top;
            ASSERT_NEAR((a + c) / (r.step2 * scale / 150.0), 1.0, 1e-4);
        }
    const bool anyInside = std::any_of(r.samples.begin(), r.samples.end(),
                                       [&](const Sample& s) { return inRect(rect, s.x, s.y); });
    EXPECT_EQ(pinnedCount > 0, anyInside);
    if (m.asDrawn && anyInside) {
        EXPECT_TRUE(std::count(expected.begin(), expected.end(), 2) > 0) << "some samples are judged exactly";
    }
}

// The pastel style sets single pixels; after the fill a pinned pixel keeps
// its tensor, so its angle is that of the line (strokes run along
// (-sin a, cos a)).
void judgePastel(const Member& m, const IRect& rect)
{
    const int w = rect.width(), h = rect.height();
    const std::vector<float> flat(size_t(w) * h, 0.5f);
    std::vector<float> angle, none;
    ASSERT_TRUE(Pastel::directionField(flat, rect, {m.line}, angle, nullptr));
    ASSERT_TRUE(Pastel::directionField(flat, rect, {}, none, nullptr));
    const Reference r = reference(m);
    int judged = 0;
    bool anyInside = false;
    for (const Sample& s : r.samples) {
        if (!inRect(rect, s.x, s.y))
            continue;
        anyInside = true;
        const float a = angle[size_t(s.y - rect.top) * w + size_t(s.x - rect.left)];
        const double along = std::fabs(-std::sin(a) * r.ux + std::cos(a) * r.uy);
        if (m.asDrawn && !s.ambiguous) {
            ASSERT_NEAR(along, 1.0, 1e-5) << s.x << "," << s.y;
            ++judged;
        } else {
            ASSERT_GT(along, 0.99) << s.x << "," << s.y;
        }
    }
    if (!anyInside) {
        EXPECT_EQ(angle, none) << "a line that leaves nothing in the rectangle changes nothing";
    }
    if (m.asDrawn && anyInside) {
        EXPECT_GT(judged, 0);
    }
}

} // namespace

TEST(DirectionLinesFamily, EveryStyleFollowsTheLineAsDrawn)
{
    for (const Member& m : kMembers)
        for (const IRect& rect : kRects) {
            SCOPED_TRACE(testing::Message() << m.name << ", rectangle " << rect.left << "," << rect.top);
            judgeOil(m, rect);
            judgePastel(m, rect);
        }
}

// The shared rule: a line keeps its direction and the part of it within the
// margin; lines within it are kept bit for bit.
TEST(DirectionLinesFamily, UsableLinesKeepTheirDirection)
{
    const IRect picture(0, 0, kPicture, kPicture);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        const OutlineList usable = Pelor::usableDirectionLines({m.line}, picture);
        if (m.asDrawn) {
            ASSERT_EQ(usable.size(), 1);
            EXPECT_EQ(usable[0], m.line);
            continue;
        }
        ASSERT_EQ(usable.size(), 1);
        const Reference r = reference(m), u = reference({m.name, usable[0], true});
        EXPECT_NEAR(r.ux * u.uy - r.uy * u.ux, 0.0, 1e-6);
        EXPECT_GT(r.ux * u.ux + r.uy * u.uy, 0.0);
        EXPECT_LE(distanceFromLine(r, int(usable[0].x1), int(usable[0].y1)), 2.0);
        for (auto [x, y] : {std::pair{usable[0].x1, usable[0].y1}, std::pair{usable[0].x2, usable[0].y2}}) {
            EXPECT_LE(std::max(-double(x), double(x) - kPicture), Pelor::kDirectionLineMargin + 1.0);
            EXPECT_LE(std::max(-double(y), double(y) - kPicture), Pelor::kDirectionLineMargin + 1.0);
        }
    }
    // Wholly beyond the margin: nothing of it is left.
    EXPECT_TRUE(Pelor::usableDirectionLines({{-3e6f, -3e6f, -2e6f, 3e6f}}, picture).isEmpty());
}

} // namespace DirectionLinesTestFile
