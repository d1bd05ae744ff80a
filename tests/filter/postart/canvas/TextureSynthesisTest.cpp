// The canvas texture synthesis: its coarse FFT search against a brute-force
// sum of squared differences, the refinement's start, and the properties of
// the synthesized texture (centred copy, first patch, constant samples,
// exact copies outside the cross-faded overlaps, determinism).

#include "filter/postart/canvas/TextureSynthesis.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace TextureSynthesisTestFile {

using namespace CanvasSynthesis;
using Pelor::IPoint;

namespace {

std::vector<uint8_t> noise(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (auto& p : v)
        p = uint8_t(gen() & 255);
    return v;
}

Pyramid pyramidOf(const std::vector<uint8_t>& image, int w, int h, int levels)
{
    std::vector<float> f(image.begin(), image.end());
    Pyramid p;
    buildPyramid(p, f.data(), w, h, levels);
    return p;
}

// Full sum of squared differences over the mask at one level, in double.
double ssd(const Pyramid& sample, const Pyramid& patch, const Mask& m, int level, int px, int py)
{
    double s = 0;
    for (int y = 0; y < m.ph; ++y)
        for (int x = 0; x < m.pw; ++x)
            if (m.contains(y, x)) {
                const double d = double(sample.at(level, py + y, px + x)) - double(patch.at(level, y, x));
                s += d * d;
            }
    return s;
}

} // namespace

TEST(TextureSynthesis, PyramidLevelsHoldBlockMeans)
{
    const int w = 12, h = 8;
    const std::vector<uint8_t> img = noise(w, h, 1);
    const Pyramid p = pyramidOf(img, w, h, 2);
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w / 4; ++x) {
            double s = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    s += img[size_t(4 * y + j) * w + size_t(4 * x + i)];
            EXPECT_NEAR(p.at(2, y, x), s / 16, 1e-3);
        }
    EXPECT_EQ(p.at(0, 5, 7), img[5 * w + 7]);
}

// The FFT correlation and the summed-area table find the position of least
// squared difference over the mask, as a direct search over every position.
TEST(TextureSynthesis, CoarseSearchMatchesBruteForce)
{
    struct Case {
        int sw, sh, p, ov, level;
        bool left, top;
    } cases[] = {{40, 32, 16, 4, 1, true, false}, {40, 32, 16, 4, 1, false, true}, {33, 47, 12, 3, 2, true, true},
                 {64, 64, 20, 5, 2, true, true}, {17, 9, 8, 2, 0, true, true}};
    unsigned seed = 20;
    for (const auto& c : cases) {
        const std::vector<uint8_t> sample = noise(c.sw, c.sh, ++seed);
        const Pyramid sp = pyramidOf(sample, c.sw, c.sh, c.level);
        const std::vector<uint8_t> templ = noise(c.p, c.p, ++seed);
        const Pyramid tp = pyramidOf(templ, c.p, c.p, c.level);
        const Mask m = maskAt(c.p, c.p, c.ov, c.ov, c.left, c.top, c.level);
        CoarseSearch search(sp, c.level);
        const IPoint found = search.find(tp, m);
        double best = std::numeric_limits<double>::infinity();
        for (int y = 0; y <= (c.sh >> c.level) - m.ph; ++y)
            for (int x = 0; x <= (c.sw >> c.level) - m.pw; ++x)
                best = std::min(best, ssd(sp, tp, m, c.level, x, y));
        EXPECT_NEAR(ssd(sp, tp, m, c.level, found.x, found.y), best, 1e-6 * (1 + best)) << c.sw << "x" << c.sh;

        // A template cut from the sample is found where it was cut.
        std::vector<uint8_t> cut(size_t(c.p) * c.p);
        const int cx = (c.sw - c.p) / 2 >> c.level << c.level, cy = (c.sh - c.p) / 3 >> c.level << c.level;
        for (int y = 0; y < c.p; ++y)
            for (int x = 0; x < c.p; ++x)
                cut[size_t(y) * c.p + x] = sample[size_t(cy + y) * c.sw + size_t(cx + x)];
        const IPoint exact = search.find(pyramidOf(cut, c.p, c.p, c.level), m);
        EXPECT_EQ(ssd(sp, pyramidOf(cut, c.p, c.p, c.level), m, c.level, exact.x, exact.y), 0.0);
    }
}

// Costs far above 2e8 (a large mask over a bright sample against a dark
// template): the refinement still picks the cheapest of the nine doubled
// candidates, never the undoubled position of the level above. Here the
// sample is darkest from column 21 and row 19 on, so of the candidates
// 19..21 x 19..21 the first of the column 21 is the cheapest.
TEST(TextureSynthesis, RefinementStartsFromInfiniteCost)
{
    const int sw = 200, sh = 200, p = 80, ov = 40;
    std::vector<uint8_t> sample(size_t(sw) * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            sample[size_t(y) * sw + x] = x >= 21 && y >= 19 ? 230 : 255;
    const Pyramid sp = pyramidOf(sample, sw, sh, 1);
    const Pyramid tp = pyramidOf(std::vector<uint8_t>(size_t(p) * p, 0), p, p, 1);
    const Mask m = maskAt(p, p, ov, ov, true, true, 0);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            ASSERT_GT(ssd(sp, tp, m, 0, 20 + dx, 20 + dy), 2e8);
    const IPoint got = refinePosition(sp, tp, m, 0, IPoint(10, 10));
    EXPECT_EQ(got.x, 21);
    EXPECT_EQ(got.y, 19);
}

TEST(TextureSynthesis, LargeSampleGivesItsCentre)
{
    const std::vector<uint8_t> sample = noise(300, 200, 4);
    std::vector<uint8_t> out(200 * 100, 0);
    ASSERT_TRUE(synthesizeTexture(nullptr, 300, 200, 200, 100, 64, 64, 16, 16, 2, sample.data(), out.data()));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(out[size_t(y) * 200 + x], sample[size_t(y + 50) * 300 + size_t(x + 50)]);
}

TEST(TextureSynthesis, ConstantSampleGivesConstantOutput)
{
    const std::vector<uint8_t> sample(64 * 64, 137);
    std::vector<uint8_t> out(150 * 120, 0);
    ASSERT_TRUE(synthesizeTexture(nullptr, 64, 64, 150, 120, 64, 64, 16, 16, 2, sample.data(), out.data()));
    for (uint8_t v : out)
        ASSERT_EQ(v, 137);
}

// Every patch pastes an exact block of the sample outside its overlap bands
// (seams only inside the cross-fade); the first is the sample's corner; two
// runs agree.
TEST(TextureSynthesis, PatchesAreSampleBlocksOutsideTheOverlaps)
{
    const int sw = 64, sh = 64, ow = 100, oh = 100, p = 64, ov = 16, step = p - ov;
    std::vector<uint8_t> sample = noise(sw, sh, 8);
    std::vector<uint8_t> out(size_t(ow) * oh, 0), again(size_t(ow) * oh, 255);
    ASSERT_TRUE(synthesizeTexture(nullptr, sw, sh, ow, oh, p, p, ov, ov, 2, sample.data(), out.data()));
    ASSERT_TRUE(synthesizeTexture(nullptr, sw, sh, ow, oh, p, p, ov, ov, 2, sample.data(), again.data()));
    EXPECT_EQ(out, again);
    // The first patch's part that later patches leave alone.
    for (int y = 0; y < step; ++y)
        for (int x = 0; x < step; ++x)
            ASSERT_EQ(out[size_t(y) * ow + x], sample[size_t(y) * sw + x]) << "first patch";

    for (int i = 0; i * step < oh; ++i)
        for (int j = 0; j * step < ow; ++j) {
            if (i == 0 && j == 0)
                continue;
            // The part of the patch that no later patch covers and that is
            // not its own overlap.
            const int x0 = j * step + (j > 0 ? ov : 0), y0 = i * step + (i > 0 ? ov : 0);
            const int x1 = std::min({ow, j * step + p, (j + 1) * step}), y1 = std::min({oh, i * step + p, (i + 1) * step});
            if (x1 <= x0 || y1 <= y0)
                continue;
            bool found = false;
            for (int by = 0; by + p <= sh && !found; ++by)
                for (int bx = 0; bx + p <= sw && !found; ++bx) {
                    bool same = true;
                    for (int y = y0; y < y1 && same; ++y)
                        for (int x = x0; x < x1 && same; ++x)
                            same = out[size_t(y) * ow + x] ==
                                   sample[size_t(by + y - i * step) * sw + size_t(bx + x - j * step)];
                    found = same;
                }
            EXPECT_TRUE(found) << "patch " << i << "," << j;
        }
}

TEST(TextureSynthesis, UnusableSizesAreRefused)
{
    const std::vector<uint8_t> sample(16, 9);
    std::vector<uint8_t> out(64, 1);
    // Patch sides below 2^levels would give empty coarse levels.
    EXPECT_FALSE(synthesizeTexture(nullptr, 4, 4, 8, 8, 3, 3, 1, 1, 2, sample.data(), out.data()));
    // An overlap as wide as the patch would never advance.
    EXPECT_FALSE(synthesizeTexture(nullptr, 4, 4, 8, 8, 4, 4, 4, 1, 1, sample.data(), out.data()));
    EXPECT_FALSE(synthesizeTexture(nullptr, 0, 4, 8, 8, 4, 4, 1, 1, 1, sample.data(), out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(64, 1));
    EXPECT_TRUE(synthesizeTexture(nullptr, 4, 4, 8, 8, 4, 4, 1, 1, 1, sample.data(), out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(64, 9));
    // A coarsest level of one pixel: transforms of size 1.
    const std::vector<uint8_t> ramp = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
    std::vector<uint8_t> big(13 * 11, 0);
    EXPECT_TRUE(synthesizeTexture(nullptr, 4, 4, 13, 11, 4, 4, 1, 1, 2, ramp.data(), big.data()));
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(big[13 * 2 + 2], 100);
}

} // namespace TextureSynthesisTestFile
