// The oil strokes on small synthetic canvases: where a half stroke paints
// (a band of the stroke's width along its course, rounded off at the end),
// with which weights, where it bends, where the colour stops it, and that
// paint is never painted over; the stroke count in 64 bits; the detail
// pass's cells and its promise that every pixel ends painted.

#include "filter/styles/oil/OilDetailStrokes.h"
#include "filter/styles/oil/OilStrokes.h"

#include "datastorage/core/ProgressData.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <cmath>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OilStrokesTestFile {

using Pelor::MatrixDynamic;

namespace {

struct Canvas {
    int w, h;
    std::vector<float> canvas, working;
    MatrixDynamic<char> painted;

    Canvas(int width, int height, float r, float g, float b)
        : w(width)
        , h(height)
        , canvas(size_t(width) * height * 4, -1.0f)
        , working(size_t(width) * height * 4, 255.0f)
        , painted(width, height)
    {
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            working[4 * i] = r;
            working[4 * i + 1] = g;
            working[4 * i + 2] = b;
        }
    }
    bool at(int x, int y) const { return painted.data[size_t(y) * w + x] != 0; }
    const float* px(int x, int y) const { return &canvas[(size_t(y) * w + x) * 4]; }
    Oil::PaintingPlanes planes() { return {w, h, canvas.data(), working.data(), nullptr, nullptr, painted}; }
    void halfStroke(Oil::Random& random, const float colour[3], float x0, float y0, float x1, float y1, int thickness,
                    const std::vector<float>& profile, int curvature, float tolerance = 200.0f)
    {
        Oil::PaintedMask mask(painted);
        Oil::paintHalfStroke(random, {x0, y0, x1, y1, 0.0f, colour, tolerance, thickness, profile.data()}, curvature,
                             planes(), mask);
    }
};

} // namespace

// A flat profile of 0.5 (intensity 0) paints the mean of the stroke colour
// and the working image; the band is `thickness` wide on either side of the
// course and ends in a half disc of that radius beyond the end point.
TEST(OilStrokes, HalfStrokePaintsABandAlongItsCourse)
{
    Canvas c(60, 40, 100.0f, 100.0f, 100.0f);
    const float colour[3] = {110.0f, 90.0f, 100.0f};
    const int thick = 4;
    const std::vector<float> profile(2 * thick + 2, 0.5f);
    Oil::Random random(0);
    c.halfStroke(random, colour, 10.0f, 20.0f, 40.0f, 20.0f, thick, profile, 0, 1e9f);
    EXPECT_EQ(random.state(), 0u) << "no bend drawn with curvature 0";
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const double along = x - 10.0, across = std::fabs(y - 20.0);
            const double beyond = std::hypot(std::max(0.0, x - 40.0), across);
            const bool inside = along >= 0.5 && x <= 40 && across <= thick - 0.5;
            const bool cap = x > 40 && beyond <= thick - 1.0;
            const bool outside = along < -0.5 || across > thick + 0.5 || beyond > thick + 0.5;
            if (inside || cap) {
                ASSERT_TRUE(c.at(x, y)) << x << ", " << y;
            }
            if (outside) {
                ASSERT_FALSE(c.at(x, y)) << x << ", " << y;
            }
            if (c.at(x, y)) {
                EXPECT_EQ(c.px(x, y)[0], 105.0f);
                EXPECT_EQ(c.px(x, y)[1], 95.0f);
                EXPECT_EQ(c.px(x, y)[2], 100.0f);
                EXPECT_EQ(c.px(x, y)[3], -1.0f) << "the fourth float is not painted";
            }
        }
}

// Bristle weights: the profile entries k and k + 1 blended at u = s + 0.4 +
// thickness (k = trunc(u)); with thickness 1 the bristles sit at -1, -0.6,
// ..., 1.
TEST(OilStrokes, BristleWeightsComeFromTheProfile)
{
    Canvas c(30, 11, 0.0f, 0.0f, 0.0f);
    const float colour[3] = {100.0f, 100.0f, 100.0f};
    const std::vector<float> profile = {0.1f, 0.2f, 0.7f, 1.5f};
    Oil::Random random(0);
    c.halfStroke(random, colour, 5.0f, 5.0f, 25.0f, 5.0f, 1, profile, 0, 1e9f);
    // D = (20, 0) points right, so the normal is reversed to (0, -1): the
    // bristle at s lands on row 5 - s. Each row takes the weight of the
    // first bristle that reaches it: row 6 from s = -1 (u = 0.4: 0.6 p[0] +
    // 0.4 p[1]), row 5 from s = -0.2 (u = 1.2: 0.8 p[1] + 0.2 p[2]), row 4
    // from s = 0.6 (u = 2: p[2]).
    EXPECT_NEAR(c.px(15, 6)[0], 100.0f * (0.1f * 0.6f + 0.2f * 0.4f), 1e-3);
    EXPECT_NEAR(c.px(15, 5)[0], 100.0f * (0.2f * 0.8f + 0.7f * 0.2f), 1e-3);
    EXPECT_NEAR(c.px(15, 4)[0], 100.0f * 0.7f, 1e-3);
    EXPECT_FALSE(c.at(15, 3));
    EXPECT_FALSE(c.at(15, 7));
}

// With a bend b the course leaves the straight line towards (-D.y, D.x) by
// b / 4 at its middle.
TEST(OilStrokes, BendFollowsTheDrawnCurvature)
{
    const float colour[3] = {50.0f, 50.0f, 50.0f};
    const std::vector<float> profile(4, 0.5f);
    for (uint32_t seed : {3u, 77u, 1234u}) {
        Canvas c(90, 60, 50.0f, 50.0f, 50.0f);
        Oil::Random random(seed);
        Oil::Random probe = random;
        const int bend = probe.next() % 100;
        c.halfStroke(random, colour, 10.0f, 20.0f, 80.0f, 20.0f, 1, profile, 100);
        EXPECT_EQ(random.state(), probe.state()) << "one draw per half stroke";
        // D = (70, 0): the bulge goes to +y, b / 4 at x = 45.
        int lo = c.h, hi = -1;
        for (int y = 0; y < c.h; ++y)
            if (c.at(45, y))
                lo = std::min(lo, y), hi = std::max(hi, y);
        ASSERT_LE(lo, hi) << "seed " << seed;
        EXPECT_NEAR((lo + hi) / 2.0, 20.0 + bend / 4.0, 1.0) << "seed " << seed << " bend " << bend;
    }
}

// The half stroke ends where the working image under its centre leaves the
// colour by more than the tolerance; painted pixels are left alone.
TEST(OilStrokes, ColourStopsAndPaintedPixelsBlock)
{
    Canvas c(50, 20, 100.0f, 100.0f, 100.0f);
    for (int y = 0; y < c.h; ++y)
        for (int x = 30; x < c.w; ++x)
            c.working[(size_t(y) * c.w + x) * 4] = 115.0f; // 225 > 200 from the stroke colour
    for (int y = 0; y < c.h; ++y)
        c.painted.data[size_t(y) * c.w + 20] = 1; // a column painted earlier
    const float colour[3] = {100.0f, 100.0f, 100.0f};
    const std::vector<float> profile(2 * 2 + 2, 1.0f);
    Oil::Random random(0);
    c.halfStroke(random, colour, 5.0f, 10.0f, 45.0f, 10.0f, 2, profile, 0);
    EXPECT_TRUE(c.at(29, 10));
    for (int y = 0; y < c.h; ++y) {
        for (int x = 30; x < c.w; ++x)
            ASSERT_FALSE(c.at(x, y)) << x << ", " << y;
        EXPECT_EQ(c.px(20, y)[0], -1.0f) << "painted before: not repainted";
    }
    // A stroke whose start is already past the tolerance paints nothing.
    Canvas d(20, 20, 0.0f, 0.0f, 0.0f);
    d.halfStroke(random, colour, 5.0f, 5.0f, 15.0f, 5.0f, 2, profile, 0);
    for (size_t i = 0; i < d.painted.storage.size(); ++i)
        ASSERT_EQ(d.painted.data[i], 0);
    // A stroke of no length (or a direction that is not a number) paints
    // nothing and ends.
    d.working.assign(d.working.size(), 100.0f);
    d.halfStroke(random, colour, 5.0f, 5.0f, 5.0f, 5.0f, 2, profile, 3);
    d.halfStroke(random, colour, 5.0f, 5.0f, std::nanf(""), 5.0f, 2, profile, 3);
    for (size_t i = 0; i < d.painted.storage.size(); ++i)
        ASSERT_EQ(d.painted.data[i], 0);
}

// The block counts never claim paint that is not there: whenever a box is
// judged painted, every pixel of it (clipped to the picture) holds paint,
// and for boxes of whole blocks the judgement is exact.
TEST(OilStrokes, PaintedBlocksAgreeWithTheMask)
{
    std::mt19937 rng(4);
    for (auto [w, h] : {std::pair{37, 23}, std::pair{1, 9}, std::pair{9, 1}, std::pair{8, 8}}) {
        MatrixDynamic<char> mask(w, h);
        for (size_t i = 0; i < mask.storage.size(); ++i)
            mask.data[i] = char(rng() % 8 != 0); // mostly painted, so whole blocks occur
        Oil::PaintedMask painted(mask);
        for (int n = 0; n < 400; ++n) {
            if (n % 3 == 0) { // paint one more pixel through the counts
                const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
                if (!painted.painted(size_t(y) * w + x))
                    painted.paint(size_t(y) * w + x, x, y);
            }
            const int x0 = int(rng() % unsigned(w + 8)) - 4, y0 = int(rng() % unsigned(h + 8)) - 4;
            const int x1 = x0 + int(rng() % 9), y1 = y0 + int(rng() % 9);
            bool all = true;
            for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y)
                for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x)
                    all = all && mask.data[size_t(y) * w + x];
            if (painted.allPainted(x0, y0, x1, y1)) {
                ASSERT_TRUE(all) << w << " x " << h << " box " << x0 << "," << y0 << " - " << x1 << "," << y1;
            }
            const int bx = int(rng() % unsigned((w + 3) / 4)) * 4, by = int(rng() % unsigned((h + 3) / 4)) * 4;
            bool block = true;
            for (int y = by; y < std::min(h, by + 4); ++y)
                for (int x = bx; x < std::min(w, bx + 4); ++x)
                    block = block && mask.data[size_t(y) * w + x];
            ASSERT_EQ(painted.allPainted(bx, by, bx + 3, by + 3), block);
        }
        EXPECT_TRUE(painted.allPainted(-9, -9, -1, -1)) << "a box outside holds no empty pixel";
    }
}

namespace {

// A half stroke exactly as its rules read: every step tested for its colour,
// every bristle tested for paint, no shortcuts.
void referenceHalfStroke(Oil::Random& random, const float colour[3], int w, int h, std::vector<float>& canvas,
                         const std::vector<float>& working, float x0, float y0, float x1, float y1, float tolerance,
                         int thickness, const std::vector<float>& profile, int curvature, std::vector<char>& mask)
{
    const float Dx = x1 - x0, Dy = y1 - y0;
    const float len = std::sqrt(Dx * Dx + Dy * Dy);
    float b = 0.0f;
    if (curvature > 0)
        b = float(random.next() % curvature);
    const float thick = float(thickness);
    const float tEnd = (thick + 1.0f) / len + 1.0f;
    if (!(tEnd >= 0.0f))
        return;
    const float Bx = b * Dx / len, By = b * Dy / len;
    const float dt = 0.5f / len;
    const auto round = [](float v) { return int(std::round(double(v))); };
    for (float t = 0.0f; t <= tEnd; t += dt) {
        const float mx = x0 + t * Dx + t * (1.0f - t) * -By;
        const float my = y0 + t * Dy + t * (1.0f - t) * Bx;
        const int cx = std::clamp(round(mx), 0, w - 1), cy = std::clamp(round(my), 0, h - 1);
        const float* wc = &working[(size_t(cy) * w + cx) * 4];
        const float dr = wc[0] - colour[0], dg = wc[1] - colour[1], db = wc[2] - colour[2];
        if (dr * dr + dg * dg + db * db > tolerance)
            return;
        const float Tx = Dx + (1.0f - 2.0f * t) * -By, Ty = Dy + (1.0f - 2.0f * t) * Bx;
        const float tl = std::sqrt(Tx * Tx + Ty * Ty);
        float Nx = -Ty / tl, Ny = Tx / tl;
        if (Dx > 0.0f)
            Nx = -Nx, Ny = -Ny;
        for (float s = -thick; s <= thick; s += 0.4f) {
            const float qx = mx + s * Nx, qy = my + s * Ny;
            if (t > 1.0f && !((qx - x1) * (qx - x1) + (qy - y1) * (qy - y1) <= thick * thick))
                continue;
            const int px = round(qx), py = round(qy);
            if (px < 0 || px >= w || py < 0 || py >= h || mask[size_t(py) * w + px])
                continue;
            const float u = s + 0.4f + thick;
            const int k = int(u);
            const float f = u - float(k);
            const float K = profile[size_t(k)] * (1.0f - f) + profile[size_t(k) + 1] * f;
            float* c = &canvas[(size_t(py) * w + px) * 4];
            const float* wk = &working[(size_t(py) * w + px) * 4];
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = colour[ch] * K + wk[ch] * (1.0f - K);
            mask[size_t(py) * w + px] = 1;
        }
    }
}

} // namespace

// The stroke pass's shortcuts (whole painted blocks passed over, colour tests
// of such steps put off) change nothing: random strokes on pictures with
// colour patches and half-painted masks come out bit for bit as the plain
// rules paint them.
TEST(OilStrokes, ShortcutsPaintExactlyAsThePlainRules)
{
    std::mt19937 rng(21);
    const int w = 90, h = 70;
    for (int trial = 0; trial < (Pelor::Test::kSanitized ? 60 : 400); ++trial) {
        Canvas c(w, h, 0, 0, 0);
        const int patch = 3 + int(rng() % 20);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* p = &c.working[(size_t(y) * w + x) * 4];
                const unsigned v = unsigned((x / patch) * 7 + (y / patch) * 13);
                p[0] = float(100 + (v % 3) * 9);
                p[1] = float(90 + (v % 5) * 4);
                p[2] = float(80 + (v % 2) * 15);
            }
        // Paint lies in solid rectangles (whole blocks and cut ones) and
        // scattered dots.
        for (int r = 0; r < 6; ++r) {
            const int rx = int(rng() % w), ry = int(rng() % h), rw = int(rng() % 30), rh = int(rng() % 30);
            for (int y = ry; y < std::min(h, ry + rh); ++y)
                for (int x = rx; x < std::min(w, rx + rw); ++x)
                    c.painted.data[size_t(y) * w + x] = 1;
        }
        for (int d = 0; d < 300; ++d)
            c.painted.data[rng() % (size_t(w) * h)] = 1;
        std::vector<float> canvas = c.canvas;
        std::vector<char> mask(c.painted.storage.begin(), c.painted.storage.end());

        const int thickness = 1 + int(rng() % 20);
        std::vector<float> profile(size_t(2 * thickness + 2));
        for (float& v : profile)
            v = float(rng() % 121) / 60.0f - 0.5f;
        const float angle = float(rng() % 6283) / 1000.0f, length = float(3 + rng() % 120);
        const float x0 = float(rng() % w), y0 = float(rng() % h);
        const float x1 = x0 + std::cos(angle) * length, y1 = y0 + std::sin(angle) * length;
        const int curvature = int(rng() % 101);
        const float tolerance = float(rng() % 400);
        const float* start = &c.working[(size_t(y0) * w + size_t(x0)) * 4];
        const float colour[3] = {start[0], start[1], start[2]};

        // The same stroke painted band by band, as the pass on several
        // workers paints it: bands of 1 to 24 rows, in an order of their own.
        Canvas bands = c;
        Oil::Random a{uint32_t(trial)}, b{uint32_t(trial)}, r{uint32_t(trial)};
        c.halfStroke(a, colour, x0, y0, x1, y1, thickness, profile, curvature, tolerance);
        referenceHalfStroke(b, colour, w, h, canvas, c.working, x0, y0, x1, y1, tolerance, thickness, profile,
                            curvature, mask);
        ASSERT_EQ(a.state(), b.state()) << "trial " << trial;
        ASSERT_EQ(std::vector<char>(c.painted.storage.begin(), c.painted.storage.end()), mask) << "trial " << trial;
        ASSERT_EQ(c.canvas, canvas) << "trial " << trial;

        const float bend = curvature > 0 ? float(r.next() % uint32_t(curvature)) : 0.0f;
        std::vector<std::pair<int, int>> rows;
        for (int from = 0; from < h;) {
            const int to = std::min(h, from + 1 + int(rng() % 24));
            rows.emplace_back(from, to);
            from = to;
        }
        std::shuffle(rows.begin(), rows.end(), rng);
        Oil::PaintedMask painted(bands.painted);
        const Oil::HalfStroke stroke{x0, y0, x1, y1, bend, colour, tolerance, thickness, profile.data()};
        for (const auto& [from, to] : rows) {
            Oil::PaintedMask::BlockQuery query;
            Oil::paintHalfStrokeRows(stroke, bands.planes(), from, to, painted, query);
        }
        ASSERT_EQ(std::vector<char>(bands.painted.storage.begin(), bands.painted.storage.end()), mask)
            << "trial " << trial << " in bands";
        ASSERT_EQ(bands.canvas, canvas) << "trial " << trial << " in bands";
    }
}

TEST(OilStrokes, StrokeCountIn64Bits)
{
    EXPECT_EQ(Oil::strokeCount(100, 50, 100), 5000);
    EXPECT_EQ(Oil::strokeCount(100, 50, 1), 50);
    EXPECT_EQ(Oil::strokeCount(100, 50, 60), 5000 / 41);
    EXPECT_EQ(Oil::strokeCount(100, 50, 0), 50) << "density limited to 1..100";
    EXPECT_EQ(Oil::strokeCount(100, 50, 500), 5000);
    // Sides above 46,340 overflow a 32-bit product.
    EXPECT_EQ(Oil::strokeCount(50000, 50000, 60), 2500000000ll / 41);
    EXPECT_EQ(Oil::strokeCount(46341, 46341, 100), 46341ll * 46341ll);
    EXPECT_EQ(Oil::strokeCount(0, 50, 100), 0);
    EXPECT_EQ(Oil::strokeCount(-5, 50, 100), 0);
}

TEST(OilDetailStrokes, CellsFollowTheSquareRoots)
{
    const struct {
        int w, h, cw, ch, nx, ny;
    } cases[] = {{100, 100, 10, 10, 11, 11}, {99, 50, 9, 7, 12, 8}, {1, 1, 1, 1, 2, 2}, {30001, 1, 173, 1, 174, 2},
                 {2, 3, 1, 1, 3, 4}};
    for (const auto& c : cases) {
        const Oil::DetailCells cells = Oil::detailCells(c.w, c.h);
        EXPECT_EQ(cells.width, c.cw) << c.w;
        EXPECT_EQ(cells.height, c.ch) << c.h;
        EXPECT_EQ(cells.columns, c.nx) << c.w;
        EXPECT_EQ(cells.rows, c.ny) << c.h;
    }
}

namespace {

struct Planes {
    Canvas c;
    std::vector<float> dx, dy;
    Oil::PaintingPlanes planes() { return {c.w, c.h, c.canvas.data(), c.working.data(), dx.data(), dy.data(), c.painted}; }
};

Planes noisyPlanes(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 255.0f), a(0.0f, 6.2831853f);
    Planes p{Canvas(w, h, 0, 0, 0), std::vector<float>(size_t(w) * h), std::vector<float>(size_t(w) * h)};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        // Blocks of colour so that detail strokes have somewhere to run.
        const size_t x = i % size_t(w), y = i / size_t(w);
        const float v = float(((x / 5) * 37 + (y / 4) * 91) % 256);
        p.c.working[4 * i] = v;
        p.c.working[4 * i + 1] = 255.0f - v;
        p.c.working[4 * i + 2] = u(rng);
        const float angle = a(rng);
        p.dx[i] = std::cos(angle);
        p.dy[i] = std::sin(angle);
        p.c.canvas[4 * i] = p.c.canvas[4 * i + 1] = p.c.canvas[4 * i + 2] = 0.0f;
    }
    return p;
}

} // namespace

// After the detail pass every pixel holds paint; with microdetails 0 every
// stroke pixel that differs from the working image was repainted, and with
// 100 the pixels of small error keep the stroke's paint.
TEST(OilDetailStrokes, EveryPixelEndsPainted)
{
    for (auto [w, h] : {std::pair{37, 23}, std::pair{1, 30}, std::pair{30, 1}, std::pair{1, 1}, std::pair{64, 64}}) {
        Planes p = noisyPlanes(w, h, unsigned(w * h));
        Oil::Random random(5);
        OilstrParams params;
        params.density = 30;
        ASSERT_TRUE(Oil::strokePass(p.planes(), params, random, nullptr, nullptr));
        const std::vector<float> strokes = p.c.canvas;
        const MatrixDynamic<char> afterStrokes = p.c.painted;
        ASSERT_TRUE(Oil::detailPass(p.planes(), 75.0f, 100, random, nullptr));
        size_t kept = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            ASSERT_EQ(p.c.painted.data[i], 1) << w << " x " << h << " pixel " << i;
            if (afterStrokes.data[i] && p.c.canvas[4 * i] == strokes[4 * i])
                ++kept;
        }
        if (w * h > 100) {
            EXPECT_GT(kept, 0u) << "some stroke paint survives a tolerance of 10,000";
        }
    }
}

TEST(OilDetailStrokes, MicrodetailsZeroRepaintsEveryDifference)
{
    Planes p = noisyPlanes(40, 30, 8);
    // Paint every pixel with a stroke colour 1 away from the working image.
    for (size_t i = 0; i < 40 * 30; ++i) {
        p.c.canvas[4 * i] = p.c.working[4 * i] + 1.0f;
        p.c.canvas[4 * i + 1] = p.c.working[4 * i + 1];
        p.c.canvas[4 * i + 2] = p.c.working[4 * i + 2];
        p.c.painted.data[i] = 1;
    }
    const std::vector<float> before = p.c.canvas;
    Oil::Random random(0);
    ASSERT_TRUE(Oil::detailPass(p.planes(), 30.0f, 1, random, nullptr));
    EXPECT_EQ(p.c.canvas, before) << "1 < 100: nothing to correct";
    ASSERT_TRUE(Oil::detailPass(p.planes(), 30.0f, 0, random, nullptr));
    size_t repainted = 0;
    for (size_t i = 0; i < 40 * 30; ++i)
        repainted += p.c.canvas[4 * i] != before[4 * i];
    EXPECT_GT(repainted, 40u * 30u * 9 / 10) << "all were emptied and painted again";

    Pelor::DataStorage::ProgressData cancelled;
    cancelled.setCanceled(true);
    EXPECT_FALSE(Oil::detailPass(p.planes(), 30.0f, 0, random, &cancelled));
    EXPECT_FALSE(Oil::strokePass(p.planes(), OilstrParams(), random, nullptr, &cancelled));
}

namespace {

// The detail pass as its rules read, step by step, with plain scans: the
// correction, the cell table scanned pixel by pixel, the cell of the largest
// error scanned cell by cell, the two traces, the two draws, the dabs along
// the line (or at the point), and the seed's cell scanned again. The one
// addition of the filter is kept: a dab on the seed when the stroke's blocks
// left it empty.
struct PlainDetailPass {
    int w, h;
    float* canvas;
    const float* working;
    const float* dirX;
    const float* dirY;
    MatrixDynamic<char>& painted;

    static int rounded(float v) { return int(v >= 0.0f ? std::floor(double(v) + 0.5) : std::ceil(double(v) - 0.5)); }
    float error(size_t i) const
    {
        float e = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float d = canvas[4 * i + size_t(k)] - working[4 * i + size_t(k)];
            e += d * d;
        }
        return e;
    }
    float colourDistance(size_t i, const float* colour) const
    {
        float e = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float d = working[4 * i + size_t(k)] - colour[k];
            e += d * d;
        }
        return e;
    }

    void run(float L, int microdetails, Oil::Random& random)
    {
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            if (error(i) > float(microdetails * 100))
                painted.data[i] = 0;
        const Oil::DetailCells cells = Oil::detailCells(w, h);
        const int nx = cells.columns, ny = cells.rows, cw = cells.width, ch = cells.height;
        std::vector<float> best(size_t(nx) * size_t(ny));
        std::vector<int> bestX(best.size()), bestY(best.size());
        auto evaluate = [&](int cx, int cy) {
            const size_t cell = size_t(cy) * size_t(nx) + size_t(cx);
            best[cell] = -1.0f;
            for (int y = cy * ch; y < std::min(h, (cy + 1) * ch); ++y)
                for (int x = cx * cw; x < std::min(w, (cx + 1) * cw); ++x) {
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    if (painted.data[i])
                        continue;
                    const float e = error(i);
                    if (e > best[cell]) {
                        best[cell] = e;
                        bestX[cell] = x;
                        bestY[cell] = y;
                    }
                }
        };
        for (int cy = 0; cy < ny; ++cy)
            for (int cx = 0; cx < nx; ++cx)
                evaluate(cx, cy);
        for (;;) {
            float largest = -1.0f;
            size_t chosen = 0;
            for (size_t cell = 0; cell < best.size(); ++cell)
                if (best[cell] > largest) {
                    largest = best[cell];
                    chosen = cell;
                }
            if (largest < 0.0f)
                return;
            const int sx = bestX[chosen], sy = bestY[chosen];
            const size_t seed = size_t(sy) * size_t(w) + size_t(sx);
            const float colour[3] = {working[4 * seed], working[4 * seed + 1], working[4 * seed + 2]};
            const float dx = dirX[seed], dy = dirY[seed];
            auto trace = [&](float sign, float& ex, float& ey) {
                float px = float(sx), py = float(sy), walked = 0.0f;
                for (;;) {
                    const int qx = rounded(px), qy = rounded(py);
                    if (qx < 0 || qx >= w || qy < 0 || qy >= h || walked > L)
                        break;
                    const size_t q = size_t(qy) * size_t(w) + size_t(qx);
                    if (colourDistance(q, colour) >= 300.0f || painted.data[q])
                        break;
                    walked += 0.4f;
                    px += 0.4f * (sign * dx);
                    py += 0.4f * (sign * dy);
                }
                ex = px;
                ey = py;
            };
            float ux, uy, vx, vy;
            trace(1.0f, ux, uy);
            trace(-1.0f, vx, vy);
            const int a1 = 1 + (random.next() & 7);
            const int a2 = 1 + (random.next() & 7);
            auto block = [&](int cx, int cy, const std::function<float(int, int)>& weight) {
                for (int y = std::max(0, cy - 1); y <= std::min(h - 1, cy + 1); ++y)
                    for (int x = std::max(0, cx - 1); x <= std::min(w - 1, cx + 1); ++x) {
                        const size_t i = size_t(y) * size_t(w) + size_t(x);
                        const float wt = weight(x, y);
                        const float o = float(a1 * std::abs(x - cx) + a2 * std::abs(y - cy) - 8);
                        for (int k = 0; k < 3; ++k)
                            canvas[4 * i + size_t(k)] = (colour[k] - o) * wt + working[4 * i + size_t(k)] * (1.0f - wt);
                        painted.data[i] = 1;
                    }
            };
            auto point = [&](float px, float py) {
                const int cx = rounded(px), cy = rounded(py);
                const float ex = px - float(cx), ey = py - float(cy);
                const float wt = std::exp(-0.9f * std::sqrt(ex * ex + ey * ey));
                block(cx, cy, [wt](int, int) { return wt; });
            };
            if (ux != vx || uy != vy) {
                const float lx = vx - ux, ly = vy - uy;
                const float len = std::sqrt(lx * lx + ly * ly);
                for (float g = 0.0f; g <= 1.0f; g += 1.0f / len)
                    block(rounded(ux + g * lx), rounded(uy + g * ly), [&](int x, int y) {
                        return std::exp(-0.9f * (std::abs((float(x) - ux) * ly - (float(y) - uy) * lx) / len));
                    });
            } else {
                point(ux, uy);
            }
            if (!painted.data[seed])
                point(float(sx), float(sy));
            evaluate(sx / cw, sy / ch);
        }
    }
};

} // namespace

// The detail pass against the plain reading of its rules, after a stroke
// pass on pictures of colour blocks and random directions, at three
// tolerances: the same canvas, bit for bit, the same mask and the same draws.
TEST(OilDetailStrokes, MatchesThePlainRules)
{
    for (auto [w, h, microdetails] : {std::tuple{37, 23, 100}, std::tuple{64, 48, 0}, std::tuple{50, 70, 15}}) {
        Planes p = noisyPlanes(w, h, unsigned(w + h));
        Oil::Random random(3);
        OilstrParams params;
        params.density = 20;
        ASSERT_TRUE(Oil::strokePass(p.planes(), params, random, nullptr, nullptr));
        Planes q = p;
        Oil::Random plainRandom = random;
        const size_t empty = size_t(std::count(p.c.painted.storage.begin(), p.c.painted.storage.end(), 0));
        ASSERT_GT(empty, size_t(w * h / 10)) << "detail strokes to lay";
        ASSERT_TRUE(Oil::detailPass(p.planes(), 45.0f, microdetails, random, nullptr));
        PlainDetailPass{w, h, q.c.canvas.data(), q.c.working.data(), q.dx.data(), q.dy.data(), q.c.painted}.run(
            45.0f, microdetails, plainRandom);
        EXPECT_EQ(p.c.canvas, q.c.canvas) << w << " x " << h;
        EXPECT_EQ(p.c.painted.storage, q.c.painted.storage) << w << " x " << h;
        EXPECT_EQ(random.state(), plainRandom.state()) << w << " x " << h;
    }
}

} // namespace OilStrokesTestFile
