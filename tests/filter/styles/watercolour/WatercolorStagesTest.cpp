// The steps around the washes against brute-force references written here
// (window means, sorted medians, neighbourhood sums, the blend formula in
// double), closed forms of the smearing, and the working sizes including
// the strips that would round to nothing.

#include "filter/styles/watercolour/WatercolorStages.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/watercolour/WatercolorColor.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace WatercolorStagesTestFile {

using Pelor::ISize;

namespace {

// A fixed seed gives the same bytes on every run, since the standard defines the sequence of
// mt19937. Alpha is noise as well, so a reduction that let the fourth byte leak into a colour mean
// would miss the reference.
std::vector<uint8_t> rgbaNoise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w * h * 4));
    for (uint8_t& b : v)
        b = uint8_t(rng() & 0xFF);
    return v;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Negative arguments do
// occur, because at x = 0 the window starts at -1 / q; the callers then clamp the result to 0.
int roundHalfAway(double v) { return int(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

} // namespace

// The table follows the long side of the whole image divided by 800, never less than 1: 1600 / 800
// = 2, and 1001 / 800 = 1.25125. The buffer's sides are divided by that scale, so a 200 x 100 part
// of a 1600 x 1200 image works at 100 x 50. An empty buffer gives 0 x 0; the minimum of 1 applies
// only to sides that hold pixels.
TEST(WatercolorStages, WorkingSizeFollowsTheWholeImage)
{
    const struct {
        ISize buffer, full;
        float scale;
        int w, h;
    } cases[] = {
        {{800, 600}, {800, 600}, 1.0f, 800, 600},     {{640, 427}, {640, 427}, 1.0f, 640, 427},
        {{1600, 1200}, {1600, 1200}, 2.0f, 800, 600}, {{200, 100}, {1600, 1200}, 2.0f, 100, 50},
        {{4000, 3000}, {4000, 3000}, 5.0f, 800, 600}, {{1001, 3}, {1001, 3}, 1.25125f, 800, 2},
        // A thin strip of a large image: its working side is kept at 1.
        {{3, 2000}, {40000, 30000}, 50.0f, 1, 40},    {{30001, 1}, {30001, 1}, 37.50125f, 800, 1},
        {{1, 1}, {1, 1}, 1.0f, 1, 1},                 {{0, 5}, {0, 5}, 1.0f, 0, 0},
        // Sides whose product passes 2^31.
        {{50000, 50000}, {50000, 50000}, 62.5f, 800, 800},
        // A whole image smaller than the buffer counts as the buffer.
        {{2000, 10}, {0, 0}, 2.5f, 800, 4},
    };
    for (const auto& c : cases) {
        const Watercolor::WorkingSize s = Watercolor::workingSize(c.buffer, c.full);
        EXPECT_FLOAT_EQ(s.scale, c.scale) << c.buffer.w << "x" << c.buffer.h;
        EXPECT_EQ(s.width, c.w) << c.buffer.w << "x" << c.buffer.h;
        EXPECT_EQ(s.height, c.h) << c.buffer.w << "x" << c.buffer.h;
    }
}

// Each working pixel is the mean over its source window, the window from
// the rounded positions (x - 1) / q and (x + 1) / q.
TEST(WatercolorStages, ReductionAveragesTheSourceWindows)
{
    // Each row is source width and height, then working width and height. The rows cover equal
    // sizes, ratios that differ between the axes (13 to 5 but 5 to 2) and planes one pixel wide or
    // high, where each window is cut at both ends.
    const int cases[][4] = {{9, 7, 9, 7}, {40, 30, 16, 12}, {13, 5, 5, 2}, {1, 1, 1, 1}, {7, 1, 3, 1}, {1, 6, 1, 6}};
    for (const auto& c : cases) {
        const int W = c[0], H = c[1], rw = c[2], rh = c[3];
        const std::vector<uint8_t> src = rgbaNoise(W, H, unsigned(W * 31 + H));
        // No mean of bytes is negative, so a value the reduction failed to write would still be -1
        // and miss its reference.
        std::vector<float> rgb(size_t(3 * rw * rh), -1.0f);
        ASSERT_TRUE(Watercolor::reduceToWorkingSize(src.data(), W, H, rw, rh, rgb.data(), nullptr));
        const double qx = double(rw) / W, qy = double(rh) / H;
        for (int y = 0; y < rh; ++y)
            for (int x = 0; x < rw; ++x) {
                // For 40 columns reduced to 16, qx is 0.4, and x = 3 averages columns 2 / 0.4 = 5
                // to 4 / 0.4 = 10, both included. At x = 15 the right end would be 40 and is cut
                // to 39. Neighbouring windows overlap.
                const int x0 = std::max(0, roundHalfAway((x - 1) / qx)), x1 = std::min(W - 1, roundHalfAway((x + 1) / qx));
                const int y0 = std::max(0, roundHalfAway((y - 1) / qy)), y1 = std::min(H - 1, roundHalfAway((y + 1) / qy));
                for (int ch = 0; ch < 3; ++ch) {
                    double sum = 0;
                    for (int v = y0; v <= y1; ++v)
                        for (int u = x0; u <= x1; ++u)
                            sum += src[size_t((v * W + u) * 4 + ch)];
                    // The divisor is the number of pixels left after the cut, so border means are
                    // not darkened by positions outside the image.
                    const double mean = sum / ((x1 - x0 + 1) * (y1 - y0 + 1));
                    ASSERT_NEAR(rgb[size_t((y * rw + x) * 3 + ch)], mean, 1e-4)
                        << W << "x" << H << "->" << rw << "x" << rh << " at " << x << "," << y;
                }
            }
    }
    // At scale 1 the 3 x 3 box mean: a single white pixel spreads as 255 / 9
    // to its neighbours and 255 / 4 at a corner.
    std::vector<uint8_t> dot(5 * 5 * 4, 0);
    // Only the red byte of pixel (2, 2) is set, so the checks below read red values, at indices
    // that are multiples of 3.
    dot[(2 * 5 + 2) * 4] = 255;
    std::vector<float> rgb(5 * 5 * 3);
    ASSERT_TRUE(Watercolor::reduceToWorkingSize(dot.data(), 5, 5, 5, 5, rgb.data(), nullptr));
    EXPECT_FLOAT_EQ(rgb[(1 * 5 + 1) * 3], 255.0f / 9.0f);
    EXPECT_FLOAT_EQ(rgb[0], 0.0f);
    // With the dot moved to the corner, the window of pixel (0, 0) is cut to 2 x 2, and the same
    // 255 is shared by four pixels instead of nine.
    dot.assign(dot.size(), 0);
    dot[0] = 255;
    ASSERT_TRUE(Watercolor::reduceToWorkingSize(dot.data(), 5, 5, 5, 5, rgb.data(), nullptr));
    EXPECT_FLOAT_EQ(rgb[0], 255.0f / 4.0f);

    Pelor::DataStorage::ProgressData progress;
    // The cancel is set before the call, so the reduction has to notice it by itself and report
    // false. What it leaves in the output is not checked.
    progress.setCanceled(true);
    EXPECT_FALSE(Watercolor::reduceToWorkingSize(dot.data(), 5, 5, 5, 5, rgb.data(), &progress));
}

TEST(WatercolorStages, SimplificationIsTheExactMedianOfRoundedBytes)
{
    std::mt19937 rng(4);
    // The range reaches past both ends of a byte, so the clamp to 0..255 is exercised as well as
    // the rounding.
    std::uniform_real_distribution<float> u(-3.0f, 258.0f);
    for (int radius : {1, 2, 4}) {
        const int w = 13, h = 9;
        std::vector<float> rgb(size_t(w * h * 3));
        for (float& v : rgb)
            v = u(rng);
        rgb[5] = 127.5f; // rounds up
        // The filter works in place, so the reference needs the values from before the call.
        const std::vector<float> before = rgb;
        Watercolor::simplifyColours(rgb.data(), w, h, radius);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    std::vector<int> window;
                    for (int dy = -radius; dy <= radius; ++dy)
                        for (int dx = -radius; dx <= radius; ++dx) {
                            // Positions outside the plane repeat the nearest border pixel, so each
                            // window holds (2r + 1)^2 values: 9, 25 or 81. The count is odd, which
                            // makes the middle entry the one exact median. For radius 1 at a
                            // corner, the corner pixel counts four times, its two side neighbours
                            // twice and the diagonal one once.
                            const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                            const float v = before[size_t((sy * w + sx) * 3 + ch)];
                            window.push_back(std::clamp(int(std::floor(v + 0.5f)), 0, 255));
                        }
                    std::sort(window.begin(), window.end());
                    ASSERT_EQ(rgb[size_t((y * w + x) * 3 + ch)], float(window[window.size() / 2]))
                        << radius << " " << x << "," << y;
                }
    }
    // Radius 0 must leave even fractions alone: rounding to bytes, as the other radii do, would
    // turn 1.3 into 1.
    std::vector<float> keep = {1.3f, 2.7f, 3.0f};
    Watercolor::simplifyColours(keep.data(), 1, 1, 0);
    EXPECT_EQ(keep, (std::vector<float>{1.3f, 2.7f, 3.0f}));
}

TEST(WatercolorStages, ConductanceTable)
{
    // The index is a squared difference, and the table ends where the value would fall below
    // 0.0001. Entry 6214 is about 1.0007e-4, while entry 6215 would be about 0.9997e-4, hence 6215
    // entries. Larger differences have no entry and count as no flow at all.
    const std::vector<float>& g = Watercolor::conductanceTable();
    ASSERT_EQ(g.size(), 6215u);
    for (size_t i = 0; i < g.size(); i += 97)
        EXPECT_NEAR(g[i], 0.05 * std::exp(-double(i) / 1000.0101), 1e-8) << i;
    EXPECT_EQ(g[0], 0.05f);
    EXPECT_GE(g.back(), 0.0001f);
    EXPECT_LT(0.05 * std::exp(-6215.0 / 1000.0101), 1.0001e-4);
}

TEST(WatercolorStages, SmearingDiffusesInsideAndStopsAtStrongEdges)
{
    // A 3 x 3 plane: only the centre moves, its neighbours (the border) stay
    // 0, so every step multiplies it by 1 - 4 x 0.05: 10 x 0.8^25.
    std::vector<float> rgb(3 * 3 * 3, 0.0f);
    // This is the green channel of the centre pixel. The centre's neighbours are equal, so its
    // central differences are 0 and the conductance is the first table entry, 0.05, at each of the
    // 25 steps. Red is checked below to stay 0.
    rgb[4 * 3 + 1] = 10.0f;
    ASSERT_TRUE(Watercolor::smearColours(rgb.data(), 3, 3, nullptr));
    EXPECT_NEAR(rgb[4 * 3 + 1], 10.0 * std::pow(0.8, 25), 1e-5);
    EXPECT_EQ(rgb[4 * 3], 0.0f);

    // A step of 100 between two flat halves: the central difference across
    // it is 100^2 > 6215, off the table, so nothing moves; flat parts and the
    // border stay as they are too.
    const int w = 12, h = 6;
    // The halves differ by 100, 101 and 102 in the three channels, so each channel alone is past
    // the end of the table. The comparison is exact: not even a rounding error may appear.
    std::vector<float> step(size_t(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                step[size_t((y * w + x) * 3 + ch)] = x < 6 ? 50.0f : 150.0f + float(ch);
    std::vector<float> smeared = step;
    ASSERT_TRUE(Watercolor::smearColours(smeared.data(), w, h, nullptr));
    EXPECT_EQ(smeared, step);

    // Weak noise is smoothed; the border never changes; all stays in 0..255.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 255.0f);
    std::vector<float> noisy(size_t(w * h * 3));
    for (float& v : noisy)
        v = 120.0f + 0.05f * u(rng);
    // The peak at (3, 2) lies in the interior, where it may move. It alone adds 135^2 = 18225 to
    // the sum before smearing, a large share of the total, so the required halving depends on the
    // peak being spread out.
    noisy[size_t((2 * w + 3) * 3)] = 255.0f;
    std::vector<float> out = noisy;
    ASSERT_TRUE(Watercolor::smearColours(out.data(), w, h, nullptr));
    double before = 0, after = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const size_t i = size_t((y * w + x) * 3 + ch);
                // Border values are compared exactly, as they must be copied through and not
                // recomputed.
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                    ASSERT_EQ(out[i], noisy[i]);
                }
                ASSERT_GE(out[i], 0.0f);
                ASSERT_LE(out[i], 255.0f);
                before += (noisy[i] - 120.0) * (noisy[i] - 120.0);
                after += (out[i] - 120.0) * (out[i] - 120.0);
            }
    EXPECT_LT(after, 0.5 * before);

    // Planes too small for an interior are left alone; a cancel stops it.
    std::vector<float> thin = {1, 2, 3, 4, 5, 6};
    // A plane without an interior still returns true: false is kept for a cancel.
    ASSERT_TRUE(Watercolor::smearColours(thin.data(), 2, 1, nullptr));
    EXPECT_EQ(thin, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(Watercolor::smearColours(out.data(), w, h, &progress));
}

TEST(WatercolorStages, GrainRaisesTheLightness)
{
    const float rgb[] = {128, 64, 32, 0, 0, 0, 255, 255, 255, 10, 200, 90};
    const float noise[] = {0.0f, 1.0f, 0.8f, 0.45f};
    float L[4], a[4], b[4];
    Watercolor::sourceToLab(rgb, noise, 4, L, a, b);
    for (int i = 0; i < 4; ++i) {
        float l, aa, bb;
        Watercolor::rgbToLab(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], l, aa, bb);
        const double n = noise[i];
        // White is mixed in with weight 0.2 n, then the lightness shifts by 10 (n - 0.45). At
        // noise 0.45 the shift vanishes; at noise 0 the lightness drops by 4.5. White under noise
        // 0.8 comes to 84 + 16 + 3.5 = 103.5, which is the clamped case below. The a and b values
        // pass through untouched.
        EXPECT_NEAR(L[i], std::clamp((1 - 0.2 * n) * l + 20 * n + 10 * (n - 0.45), 0.0, 100.0), 1e-4) << i;
        EXPECT_EQ(a[i], aa);
        EXPECT_EQ(b[i], bb);
    }
    EXPECT_NEAR(L[1], 25.5f, 1e-4); // black under full grain: 20 + 10 x 0.55
    EXPECT_EQ(L[2], 100.0f);                         // clamped
}

TEST(WatercolorStages, TensorOnlyAtEdgesFromTheCutNeighbourhood)
{
    const int w = 5, h = 4;
    std::vector<float> gx(size_t(w * h)), gy(size_t(w * h));
    for (int i = 0; i < w * h; ++i) {
        gx[size_t(i)] = float((i * 7) % 11) - 4.0f;
        gy[size_t(i)] = float((i * 5) % 9) - 3.0f;
    }
    std::vector<float> T11(gx.size()), T12(gx.size()), T22(gx.size());
    // The mask starts at 9, which is neither of the two valid results, so a pixel that is skipped
    // shows up.
    std::vector<uint8_t> mask(gx.size(), 9);
    ASSERT_TRUE(Watercolor::edgeTensor(gx.data(), gy.data(), w, h, T11.data(), T12.data(), T22.data(), mask.data(),
                                       nullptr));
    int edges = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x);
            // The threshold is strict. Pixel 0 has gx = -4 and gy = -3, so 16 + 9 = 25 is not an
            // edge, and its mask is 1 with a zero tensor.
            const bool edge = gx[i] * gx[i] + gy[i] * gy[i] > 25;
            edges += edge;
            double s11 = 0, s12 = 0, s22 = 0;
            // The sums take in all neighbours within the plane, whether or not they are edges
            // themselves; a corner has four terms. The gradients are whole numbers, so the float
            // sums are exact and can be compared with EXPECT_EQ.
            for (int v = std::max(0, y - 1); v <= std::min(h - 1, y + 1); ++v)
                for (int u = std::max(0, x - 1); u <= std::min(w - 1, x + 1); ++u) {
                    const size_t j = size_t(v * w + u);
                    s11 += gx[j] * gx[j];
                    s12 += gx[j] * gy[j];
                    s22 += gy[j] * gy[j];
                }
            EXPECT_EQ(mask[i], edge ? 0 : 1);
            EXPECT_EQ(T11[i], edge ? float(s11) : 0.0f);
            EXPECT_EQ(T12[i], edge ? float(s12) : 0.0f);
            EXPECT_EQ(T22[i], edge ? float(s22) : 0.0f);
        }
    // The pattern must contain both kinds of pixel, or one branch of the checks above would go
    // untested.
    EXPECT_GT(edges, 3);
    EXPECT_LT(edges, w * h);
}

TEST(WatercolorStages, BlendPullsTheCanvasBackByTheFormula)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-60.0f, 60.0f);
    const size_t n = 50;
    std::vector<float> cL(n), ca(n), cb(n), sL(n), sa(n), sb(n), noise(n);
    for (size_t i = 0; i < n; ++i) {
        cL[i] = 50 + u(rng) / 2, ca[i] = u(rng), cb[i] = u(rng);
        sL[i] = 50 + u(rng) / 2, sa[i] = u(rng), sb[i] = u(rng);
        noise[i] = (u(rng) + 60) / 120;
    }
    // With equal colours s is 1, and with no noise m is 0, so D is 0 and the canvas value must
    // come back exactly, as the last check requires.
    cL[0] = sL[0], ca[0] = sa[0], cb[0] = sb[0], noise[0] = 0; // equal: kept
    const std::vector<float> L0 = cL, a0 = ca, b0 = cb;
    Watercolor::blendWithSource(n, cL.data(), ca.data(), cb.data(), sL.data(), sa.data(), sb.data(), noise.data());
    for (size_t i = 0; i < n; ++i) {
        const double dE2 = std::pow(sL[i] - L0[i], 2) + std::pow(sa[i] - a0[i], 2) + std::pow(sb[i] - b0[i], 2);
        const double s = std::exp(-dE2 / 1000), m = 0.4 * noise[i];
        // The two pulls combine as 1 - (1 - m) s, so D stays within 0..1. With dE2 = 1000 and
        // noise 0.5, s is 0.368 and m is 0.2, giving D = 0.2 + 0.632 - 0.126 = 0.706: the result
        // is about 71% source.
        const double D = m + (1 - s) - m * (1 - s);
        EXPECT_NEAR(cL[i], L0[i] * (1 - D) + sL[i] * D, 1e-4) << i;
        EXPECT_NEAR(ca[i], a0[i] * (1 - D) + sa[i] * D, 1e-4) << i;
        EXPECT_NEAR(cb[i], b0[i] * (1 - D) + sb[i] * D, 1e-4) << i;
    }
    EXPECT_EQ(cL[0], L0[0]);
}

TEST(WatercolorStages, CanvasToRgbClampsAndChangesSaturationOnlyWhenAsked)
{
    const float L[] = {50, 100, 0, 60, 50, 70};
    const float a[] = {20, 0, 0, 90, 0, -30};
    const float b[] = {-10, 0, 0, -100, 0, 40};
    float plain[18], saturated[18];
    Watercolor::canvasToRgb(6, L, a, b, 0.0f, plain);
    Watercolor::canvasToRgb(6, L, a, b, 0.1f, saturated);
    for (int i = 0; i < 6; ++i) {
        float R, G, B;
        Watercolor::labToRgb(L[i], a[i], b[i], R, G, B);
        // labToRgb gives channels on a 0..1 scale. The canvas values are scaled to 255 and clamped
        // but not rounded, so fractions survive. With saturation 0 the match is exact, which shows
        // that no saturation step touches the colours then.
        const float expected[3] = {std::clamp(255 * R, 0.0f, 255.0f), std::clamp(255 * G, 0.0f, 255.0f),
                                   std::clamp(255 * B, 0.0f, 255.0f)};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(plain[3 * i + k], expected[k]) << i;
            EXPECT_GE(saturated[3 * i + k], 0.0f);
            EXPECT_LE(saturated[3 * i + k], 255.0f);
        }
    }
    // The pink first pixel gains saturation: its channels spread apart.
    EXPECT_GT(saturated[0] - saturated[1], plain[0] - plain[1]);
    // White and black stay (their channels differ only by the matrix's
    // rounding).
    for (int k = 3; k < 9; ++k)
        EXPECT_NEAR(saturated[k], plain[k], 0.5f) << k;
}

} // namespace WatercolorStagesTestFile
