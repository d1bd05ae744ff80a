// The stencil's tone layers: window sums of the tone mask against brute
// force at every worker count, label upscaling against a brute-force scan,
// hatching against a double-precision reference (and the zero-centre case),
// pop-art grids fixed to the whole image, and the tone previews.

#include "filter/styles/StencilParams.h"
#include "filter/styles/stencil/Hatching.h"
#include "filter/styles/stencil/PopArt.h"
#include "filter/styles/stencil/ScalingNum.h"
#include "filter/styles/stencil/StencilJobs.h"
#include "filter/styles/stencil/ToneMask.h"
#include "filter/styles/stencil/TonePreview.h"

#include "StencilTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PatternTestFile {

using namespace StencilTest;

namespace {

std::vector<int32_t> bruteBox(int w, int h, int r, const std::vector<int8_t>& m)
{
    std::vector<int32_t> out(m.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int32_t s = 0;
            for (int yy = std::max(y - r, 0); yy <= std::min(y + r, h - 1); ++yy)
                for (int xx = std::max(x - r, 0); xx <= std::min(x + r, w - 1); ++xx)
                    s += m[size_t(yy * w + xx)];
            out[size_t(y * w + x)] = s;
        }
    return out;
}

// The hatch direction from its hash, in 64-bit arithmetic cut to 32 bits.
double referenceAngle(double centre, int seed, bool cross)
{
    const uint64_t k = uint64_t(int64_t(std::floor(float(centre) * 64.0f + 0.5f)));
    const uint64_t u = ((k * 1013 + uint64_t(seed) * 117 + 31) * 2851891209ull + 505908858ull) & 0xFFFFFFFFull;
    double a = (double((u >> 15) & 65534) / 32767 - 1) * std::numbers::pi;
    if (cross) {
        const uint64_t v = (((u * 214013 + 2531011) & 0xFFFFFFFFull) >> 16) & 32767;
        a += double(v) / 32767 * std::numbers::pi * 0.5 + std::numbers::pi / 8;
    }
    return a;
}

} // namespace

TEST(StencilToneBox, SumsMatchBruteForceAtEveryWorkerCount)
{
    // An all-ones mask: 49 inside, 16 in the corners, 28 along the edges.
    std::vector<int8_t> ones(size_t(20 * 15), 1);
    std::vector<int32_t> sums(ones.size());
    Stencil::Box(20, 15, 3, ones.data(), sums.data());
    EXPECT_EQ(sums[size_t(7 * 20 + 10)], 49);
    EXPECT_EQ(sums[0], 16);
    EXPECT_EQ(sums[size_t(14 * 20 + 19)], 16);
    EXPECT_EQ(sums[10], 28);
    EXPECT_EQ(sums[size_t(7 * 20)], 28);

    struct Case {
        int w, h, r;
    } cases[] = {{37, 53, 3}, {1, 40, 3}, {40, 1, 3}, {13, 3, 2}, {25, 29, 0}, {9, 11, 50}, {64, 100, 7}};
    for (const Case& c : cases) {
        std::mt19937 rng(unsigned(c.w * c.h + c.r));
        std::vector<int8_t> mask(size_t(c.w * c.h));
        for (int8_t& v : mask)
            v = int8_t(int(rng() % 3) - 1);
        const std::vector<int32_t> ref = bruteBox(c.w, c.h, c.r, mask);
        for (unsigned workers : {1u, 3u, 8u}) {
            Stencil::WorkerLimit limit(workers);
            std::vector<int32_t> out(mask.size(), 999);
            Stencil::Box(c.w, c.h, c.r, mask.data(), out.data());
            EXPECT_EQ(out, ref) << c.w << "x" << c.h << " r " << c.r << " workers " << workers;
        }
    }
}

TEST(StencilScalingNum, TakesTheNearestLightnessOfTheNeighbourhood)
{
    // Equal sizes and planes: the labels come back.
    const std::vector<float> light = randomPlane(9, 7, 31);
    std::vector<int32_t> labels(light.size());
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i] = int32_t(i * 7 % 13);
    std::vector<int32_t> out(labels.size(), -5);
    Stencil::ScalingNum(9, 7, light.data(), labels.data(), 9, 7, light.data(), out.data(), nullptr);
    EXPECT_EQ(out, labels);

    // Upscaling: a brute-force scan of the rule.
    const int sw = 11, sh = 7, dw = 30, dh = 19;
    const std::vector<float> small = randomPlane(sw, sh, 32), big = randomPlane(dw, dh, 33);
    std::vector<int32_t> srcLabels(size_t(sw * sh));
    for (size_t i = 0; i < srcLabels.size(); ++i)
        srcLabels[i] = int32_t(i);
    std::vector<int32_t> dst(size_t(dw * dh), -5);
    CountingProgress progress;
    Stencil::ScalingNum(sw, sh, small.data(), srcLabels.data(), dw, dh, big.data(), dst.data(), &progress);
    EXPECT_EQ(progress.steps, dh);
    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j) {
            const int cy = int(double(i) * sh / dh), cx = int(double(j) * sw / dw);
            const float target = big[size_t(i * dw + j)];
            int best = cy * sw + cx;
            for (int y = std::max(cy - 1, 0); y <= std::min(cy + 2, sh - 1); ++y)
                for (int x = std::max(cx - 1, 0); x <= std::min(cx + 2, sw - 1); ++x)
                    if (std::fabs(small[size_t(y * sw + x)] - target) < std::fabs(small[size_t(best)] - target))
                        best = y * sw + x;
            ASSERT_EQ(dst[size_t(i * dw + j)], best) << j << "," << i;
        }
}

TEST(StencilHatching, DirectionsFollowCentreAndSeed)
{
    for (int seed : {0, 1, 1071, 9999})
        for (int c = 0; c <= 64; ++c) {
            const float centre = float(c) / 64.0f;
            for (bool cross : {false, true})
                ASSERT_NEAR(Stencil::hatchAngle(centre, seed, cross), referenceAngle(centre, seed, cross), 1e-6)
                    << centre << " seed " << seed;
            const double turn = Stencil::hatchAngle(centre, seed, true) - Stencil::hatchAngle(centre, seed, false);
            EXPECT_GE(turn, std::numbers::pi / 8 - 1e-6);
            EXPECT_LE(turn, std::numbers::pi / 8 + std::numbers::pi / 2 + 1e-6);
            // Another seed turns every segment.
            EXPECT_NE(Stencil::hatchAngle(centre, seed, false), Stencil::hatchAngle(centre, seed + 1, false));
        }
    EXPECT_EQ(Stencil::hatchAngle(0.5f, 3, false), Stencil::hatchAngle(0.5f + 1e-4f, 3, false));
}

TEST(StencilHatching, LayerMatchesTheDoubleReference)
{
    const int w = 48, h = 40;
    // Three segments: left half, right half and a square in the middle.
    std::vector<int32_t> labels(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            labels[size_t(y * w + x)] = (x > 18 && x < 30 && y > 12 && y < 26) ? 2 : (x < w / 2 ? 0 : 1);
    const float centres[] = {0.45f, 0.6f, 0.3f};
    const float step = 9.0f, thickness = 2.0f, medium = 0.75f;
    for (bool cross : {false, true}) {
        std::vector<float> layer(labels.size(), 1.0f);
        Stencil::Hatching(w, h, step, thickness, medium, layer.data(), labels.data(), centres, 3, 17, cross, nullptr);
        const int D = int(std::sqrt(double(w * w + h * h))) + 4;
        int inked = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int s = labels[size_t(y * w + x)];
                const double c = centres[s];
                const double a = Stencil::hatchAngle(centres[s], 17, cross);
                const double e = c / medium, g = step * e * e, lw = thickness * e * e;
                double f = (x - w / 2) * std::cos(a) + (y - h / 2) * std::sin(a) + D / 2;
                f = std::fabs(f - std::round(f / g) * g);
                const double cover = f <= lw / 2 ? 0 : (f > 0.75 * lw ? 1 : (f - lw / 2) * 4 / lw);
                const double expected = c + (1 - c) * cover;
                ASSERT_NEAR(layer[size_t(y * w + x)], expected, 2e-3) << x << "," << y;
                inked += layer[size_t(y * w + x)] < 0.99f;
            }
        EXPECT_GT(inked, w * h / 10);
    }
}

// A segment of tone 1 is not hatched; one of tone 0 or below (light equal to
// shadow gives such a band) leaves the layer as it was instead of dividing
// by a zero period; labels that name no segment too.
TEST(StencilHatching, WhiteAndZeroCentresLeaveTheLayer)
{
    const int w = 16, h = 9;
    std::vector<int32_t> labels(size_t(w * h));
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i] = int32_t(i % 5) - 1; // -1 .. 3
    const float centres[] = {1.0f, 0.0f, -0.2f};
    std::vector<float> layer(labels.size(), 0.9f);
    CountingProgress progress;
    Stencil::Hatching(w, h, 5.0f, 1.0f, 0.75f, layer.data(), labels.data(), centres, 3, 0, true, &progress);
    for (float v : layer)
        EXPECT_EQ(v, 0.9f);
    EXPECT_EQ(progress.steps, h);
    // Cancelled before the start with one worker: the first row only.
    Stencil::WorkerLimit one(1);
    const float grey[] = {0.5f};
    std::vector<int32_t> zeros(labels.size(), 0);
    CountingProgress cancelled;
    cancelled.setCanceled(true);
    Stencil::Hatching(w, h, 3.0f, 1.0f, 0.75f, layer.data(), zeros.data(), grey, 1, 0, false, &cancelled);
    EXPECT_TRUE(std::any_of(layer.begin(), layer.begin() + w, [](float v) { return v != 0.9f; }));
    EXPECT_TRUE(std::all_of(layer.begin() + w, layer.end(), [](float v) { return v == 0.9f; }));
}

TEST(StencilPopArt, ElementShapes)
{
    const int s = 5, side = 11;
    auto at = [&](const std::vector<float>& e, int dx, int dy) { return e[size_t((dy + s) * side + dx + s)]; };
    const std::vector<float> dot = Stencil::popArtElement(1, s);
    EXPECT_EQ(at(dot, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(at(dot, 3, 4), 1.0f);
    EXPECT_FLOAT_EQ(at(dot, 2, 1), 0.2f);
    EXPECT_EQ(at(dot, -5, -5), 1.0f); // capped
    EXPECT_EQ(Stencil::popArtElement(7, s), dot);
    const std::vector<float> square = Stencil::popArtElement(2, s);
    EXPECT_FLOAT_EQ(at(square, 4, -2), 0.8f);
    EXPECT_FLOAT_EQ(at(square, -5, 1), 1.0f);
    const std::vector<float> diamond = Stencil::popArtElement(3, s);
    EXPECT_FLOAT_EQ(at(diamond, 2, -2), 0.8f);
    const std::vector<float> ramp = Stencil::popArtElement(4, s);
    EXPECT_EQ(at(ramp, -5, -5), 0.0f);
    EXPECT_FLOAT_EQ(at(ramp, 0, 0), 1.0f);
    const std::vector<float> cross = Stencil::popArtElement(5, s);
    EXPECT_EQ(at(cross, 3, -3), 0.0f);
    EXPECT_EQ(at(cross, 3, 3), 0.0f);
    EXPECT_FLOAT_EQ(at(cross, 1, 0), std::min(1 / 1.5f, 1 / 0.75f));
    const std::vector<float> dollar = Stencil::popArtElement(6, s);
    for (float v : dollar)
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    EXPECT_LT(at(dollar, 0, 0), 0.3f); // the strokes pass the centre
    EXPECT_EQ(at(dollar, -5, -5), 1.0f);
    EXPECT_TRUE(Stencil::popArtElement(1, 0).empty());
}

// Ink (strength 0) stamps zero at every cell centre of the grid.
TEST(StencilPopArt, GridsAreFixedToTheWholeImage)
{
    struct Case {
        int left, top, step, size, type;
        bool staggered;
        int pitchX, pitchY, firstX, firstY; // whole-image residues of the first grid
        int secondX, secondY;               // and of the second (staggered)
    } cases[] = {
        {7, 3, 12, 5, 1, false, 12, 12, 6, 6, -1, -1},
        {0, 0, 3, 5, 1, false, 5, 5, 2, 2, -1, -1},    // step below size: pitch = size
        {7, 30, 12, 5, 1, true, 12, 22, 0, 0, 6, 11},  // sqrt(3): 20.78 rounds to 21, made even
        {13, 5, 12, 5, 2, true, 12, 24, 0, 0, 6, 12},  // squares: twice the step
        {2, 9, 13, 4, 3, true, 14, 24, 0, 0, 7, 12},   // odd pitches made even (22.5 rounds to 23)
    };
    for (const Case& c : cases) {
        const int w = 90, h = 70;
        std::vector<float> layer(size_t(w * h), 1.0f);
        Stencil::doPopArt(Pelor::IRect(c.left, c.top, c.left + w, c.top + h), c.step, c.size, c.type, c.staggered,
                          layer.data(), 0.0f, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int X = x + c.left, Y = y + c.top;
                const bool centre1 = X % c.pitchX == c.firstX && Y % c.pitchY == c.firstY;
                const bool centre2 = c.staggered && X % c.pitchX == c.secondX && Y % c.pitchY == c.secondY;
                if (centre1 || centre2) {
                    ASSERT_EQ(layer[size_t(y * w + x)], 0.0f) << "case step " << c.step << " at " << X << "," << Y;
                }
            }
        // Between the cells of a regular grid the layer is untouched.
        if (!c.staggered && c.step >= 2 * c.size + 1) {
            const int x = (c.pitchX - c.left % c.pitchX) % c.pitchX, y = (c.pitchY - c.top % c.pitchY) % c.pitchY;
            EXPECT_EQ(layer[size_t(y * w + x)], 1.0f);
        }
    }
}

TEST(StencilPopArt, StrengthAndProgress)
{
    const int w = 40, h = 30;
    std::vector<float> layer(size_t(w * h), 0.7f);
    Stencil::doPopArt(Pelor::IRect(0, 0, w, h), 10, 4, 1, true, layer.data(), 1.0f, nullptr);
    for (float v : layer)
        EXPECT_FLOAT_EQ(v, 0.7f);
    // PlaceElements steps once per row of cells: (s + 2 pitch + h - offset - 1) / pitch.
    const std::vector<float> e = Stencil::popArtElement(1, 4);
    CountingProgress progress;
    Stencil::PlaceElements(3, 5, 10, 10, 4, e.data(), 0.5f, w, h, layer.data(), &progress);
    EXPECT_EQ(progress.steps, (4 + 20 + h - 5 - 1) / 10);
    // A cancelled staggered run stamps at most the first row of cells.
    std::fill(layer.begin(), layer.end(), 1.0f);
    CountingProgress cancelled;
    cancelled.setCanceled(true);
    Stencil::doPopArt(Pelor::IRect(0, 0, w, h), 10, 4, 1, true, layer.data(), 0.0f, &cancelled);
    for (int y = 10; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(layer[size_t(y * w + x)], 1.0f) << x << "," << y;
}

TEST(StencilTonePreview, LightnessAndToneColours)
{
    StencilParams p;
    p.paintColor = QColor(10, 20, 30);
    p.backgroundColor = QColor(250, 200, 100);
    const float light[] = {1.0f, 0.0f, 0.5f, 2.0f, -1.0f, std::nanf("")};
    std::vector<uint8_t> img(6 * 4, 77);
    Stencil::ShowLuminance(p, rgba(), light, img.data(), 6, 1);
    const std::vector<uint8_t> expected = {250, 200, 100, 77, 10, 20, 30, 77, 130, 110, 65, 77,
                                           250, 200, 100, 77, 10, 20, 30, 77, 10, 20, 30, 77};
    EXPECT_EQ(img, expected);

    // Tone sums -24 and 24 without contours give the two colours; 0 gives
    // the medium mix; a contour on a dark tone lightens it.
    const int32_t sums[] = {-24, 24, 0, -49, 49, -24};
    const float edge[] = {0, 0, 0, 0, 0, 200};
    std::vector<uint8_t> tone(6 * 4, 77);
    Stencil::ShowTone(p, rgba(), sums, edge, tone.data(), 49, 0.75f, 6, 1, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(tone.begin(), tone.begin() + 8), (std::vector<uint8_t>{10, 20, 30, 77, 250, 200, 100, 77}));
    EXPECT_EQ(tone[8], uint8_t(250 * 0.75f + 10 * 0.25f));
    EXPECT_EQ(tone[12], 10);
    EXPECT_EQ(tone[16], 250);
    const float h = 0.8f * 200 / 255;
    EXPECT_EQ(tone[20], uint8_t(250 * h + 10 * (1 - h)));
    // Colouring by the source: white keeps, black blackens.
    p.colorize = 1;
    const uint8_t source[] = {255, 255, 255, 0, 0, 0, 0, 0};
    Stencil::ShowTone(p, rgba(), sums, edge, tone.data(), 49, 0.75f, 2, 1, source);
    EXPECT_EQ(std::vector<uint8_t>(tone.begin(), tone.begin() + 8), (std::vector<uint8_t>{10, 20, 30, 77, 0, 0, 0, 77}));
}

} // namespace PatternTestFile
