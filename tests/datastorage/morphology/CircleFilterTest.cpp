// The circular dilation and erosion: the structuring element of every radius
// (an impulse dilated) against the Minkowski sum of its segments and against a
// brute-force extremum over that footprint, padding and progress of one
// buffer, and the channel entry points with megatiles, regions, in-place use,
// cancellation and bad arguments.

#include "tests/common/TestSupport.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/core/Region.h"
#include "datastorage/morphology/CircleDecomposition.h"
#include "datastorage/morphology/CircleFilter.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace CircleFilterTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

struct Offset {
    int x, y;
};

// The structuring element as the Minkowski sum of the point sets of its
// segments, built by set dilation on a grid.
std::vector<Offset> minkowskiElement(const CircleDecomposition& c)
{
    const int hw = int(c.halfWidth());
    const int size = 2 * hw + 1;
    std::vector<char> grid(size_t(size) * size, 0), next;
    grid[size_t(hw) * size + hw] = 1;
    auto segment = [&](int dx, int dy, int h) {
        next.assign(grid.size(), 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (!grid[size_t(y) * size + x])
                    continue;
                for (int i = -h; i <= h; ++i) {
                    const int nx = x + i * dx, ny = y + i * dy;
                    if (nx >= 0 && nx < size && ny >= 0 && ny < size)
                        next[size_t(ny) * size + nx] = 1;
                }
            }
        grid.swap(next);
    };
    const int steps[12][3] = {{1, 0, c.h1},  {0, 1, c.h1},  {1, 1, c.h2},  {-1, 1, c.h2},
                              {2, 1, c.h3},  {1, 2, c.h3},  {2, -1, c.h3}, {1, -2, c.h3},
                              {4, 1, c.h4},  {1, 4, c.h4},  {4, -1, c.h4}, {1, -4, c.h4}};
    for (const auto& s : steps)
        if (s[2] > 0)
            segment(s[0], s[1], s[2]);
    std::vector<Offset> e;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (grid[size_t(y) * size + x])
                e.push_back({x - hw, y - hw});
    return e;
}

// Dilates a single bright sample in the middle of a dark buffer large enough
// that no border plays a part, and returns the bright offsets.
std::vector<Offset> elementFromImpulse(int radius, int* extentX = nullptr, int* extentY = nullptr)
{
    const int hw = int(circleDecompositionFor(radius).halfWidth());
    const int size = 4 * hw + 3, centre = 2 * hw + 1;
    std::vector<uint8_t> img(size_t(size) * size, 0);
    img[size_t(centre) * size + centre] = 255;
    WorkBuffers<uint8_t> buffers;
    EXPECT_TRUE((applyCircle<uint8_t, fmax<uint8_t>>(buffers, size, size, img.data(), radius, nullptr)));
    std::vector<Offset> e;
    int ex = 0, ey = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (img[size_t(y) * size + x]) {
                e.push_back({x - centre, y - centre});
                ex = std::max(ex, std::abs(x - centre));
                ey = std::max(ey, std::abs(y - centre));
            }
    if (extentX)
        *extentX = ex;
    if (extentY)
        *extentY = ey;
    return e;
}

template <class T>
std::vector<T> randomSamples(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T& s : v) {
        if constexpr (std::is_same_v<T, float>)
            s = float(rng() % 100000) / 100000.0f;
        else
            s = T(rng() % (size_t(std::numeric_limits<T>::max()) + 1));
    }
    return v;
}

TEST(CircleElement, ImpulseGivesTheMinkowskiSumOfTheSegments)
{
    std::vector<int> radii;
    for (int r = 1; r <= 40; ++r)
        radii.push_back(r);
    for (int r : {63, 97, 134, 137, 148, 205, 250, 251, 300})
        radii.push_back(r);
    for (int r : radii) {
        SCOPED_TRACE(r);
        const std::vector<Offset> got = elementFromImpulse(r);
        const std::vector<Offset> want = minkowskiElement(circleDecompositionFor(r));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y) << i;
    }
    // Radius 1 and 2 are squares, radius 3 the octagon of half-width 3.
    EXPECT_EQ(elementFromImpulse(1).size(), 9u);
    EXPECT_EQ(elementFromImpulse(2).size(), 25u);
    EXPECT_EQ(elementFromImpulse(3).size(), 49u - 4u * 3u);
}

// For every radius the filtered buffer equals the brute-force extremum over
// the element at samples farther than its half-width from the buffer's edges.
template <class T, bool IsMax>
void checkEveryRadius(int firstRadius, int lastRadius, int radiusStep)
{
    constexpr auto OP = IsMax ? &fmax<T> : &fmin<T>;
    WorkBuffers<T> buffers;
    std::mt19937 rng(11);
    for (int r = firstRadius; r <= lastRadius; r += radiusStep) {
        SCOPED_TRACE(r);
        int ex = 0, ey = 0;
        const std::vector<Offset> element = elementFromImpulse(r, &ex, &ey);
        const int hw = int(circleDecompositionFor(r).halfWidth());
        ASSERT_EQ(ex, hw);
        ASSERT_EQ(ey, hw);
        const int size = 2 * hw + 33;
        const std::vector<T> src = randomSamples<T>(size_t(size) * size, unsigned(r));
        std::vector<T> out = src;
        ASSERT_TRUE((applyCircle<T, OP>(buffers, size, size, out.data(), r, nullptr)));
        for (int probe = 0; probe < 12; ++probe) {
            const int x = hw + int(rng() % 33), y = hw + int(rng() % 33);
            T best = src[size_t(y) * size + x];
            for (const Offset& o : element) {
                const T v = src[size_t(y + o.y) * size + x + o.x];
                best = IsMax ? std::max(best, v) : std::min(best, v);
            }
            ASSERT_EQ(out[size_t(y) * size + x], best) << x << "," << y;
        }
    }
}

TEST(CircleFilter, EveryRadiusDilatesUint8LikeBruteForce)
{
    checkEveryRadius<uint8_t, true>(1, 250, Pelor::Test::sweepStride(23));
}
TEST(CircleFilter, ErodesUint16LikeBruteForce) { checkEveryRadius<uint16_t, false>(1, 250, 7 * Pelor::Test::sweepStride(5)); }
TEST(CircleFilter, DilatesAndErodesFloatLikeBruteForce)
{
    checkEveryRadius<float, true>(2, 250, 13 * Pelor::Test::sweepStride(5));
    checkEveryRadius<float, false>(1, 250, 17 * Pelor::Test::sweepStride(5));
}

TEST(CircleFilter, HalfWidthAboveTheTableIsTheRadius)
{
    for (int r : {251, 300, 400}) {
        int ex = 0, ey = 0;
        elementFromImpulse(r, &ex, &ey);
        EXPECT_EQ(ex, r);
        EXPECT_EQ(ey, r);
    }
}

// Near the edges the buffer behaves as extended by its edge samples as far as
// the pad width reaches: a sample whose element sticks out by at most the pad
// width takes the extremum over the edge-extended buffer.
TEST(CircleFilter, EdgesRepeatTheirSamplesWithinThePadWidth)
{
    const int w = 90, h = 70;
    const std::vector<uint8_t> src = randomSamples<uint8_t>(size_t(w) * h, 5);
    for (int r : {1, 2, 3, 7, 8, 11, 25, 30}) {
        const CircleDecomposition c = circleDecompositionFor(r);
        const int reach = int(c.halfWidth() - c.padWidth()); // distance from the edge that is needed
        std::vector<uint8_t> out = src;
        WorkBuffers<uint8_t> buffers;
        ASSERT_TRUE((applyCircle<uint8_t, fmax<uint8_t>>(buffers, w, h, out.data(), r, nullptr)));
        const std::vector<Offset> element = minkowskiElement(c);
        int checked = 0;
        for (int y = std::max(reach, 0); y < h - std::max(reach, 0); ++y)
            for (int x = std::max(reach, 0); x < w - std::max(reach, 0); ++x) {
                uint8_t best = 0;
                for (const Offset& o : element)
                    best = std::max(best, src[size_t(std::clamp(y + o.y, 0, h - 1)) * w + std::clamp(x + o.x, 0, w - 1)]);
                ASSERT_EQ(out[size_t(y) * w + x], best) << "r " << r << " at " << x << "," << y;
                ++checked;
            }
        EXPECT_GT(checked, 0);
    }
}

TEST(CircleFilter, OneRowAndOneColumnBuffers)
{
    for (auto [w, h] : {std::pair{1, 37}, std::pair{37, 1}, std::pair{1, 1}}) {
        const std::vector<float> src = randomSamples<float>(size_t(w) * h, 9);
        for (int r : {1, 3, 8, 25}) {
            std::vector<float> out = src;
            WorkBuffers<float> buffers;
            ASSERT_TRUE((applyCircle<float, fmin<float>>(buffers, w, h, out.data(), r, nullptr)));
            // Along a single row or column the element reaches its half-width.
            const int hw = int(circleDecompositionFor(r).halfWidth());
            for (int i = 0; i < w * h; ++i) {
                float best = src[size_t(i)];
                for (int j = std::max(0, i - hw); j <= std::min(w * h - 1, i + hw); ++j)
                    best = std::min(best, src[size_t(j)]);
                ASSERT_EQ(out[size_t(i)], best) << w << "x" << h << " r " << r << " at " << i;
            }
        }
    }
}

class CountingProgress : public ProgressData {
public:
    explicit CountingProgress(int cancelAtStep = -1)
        : cancelAt_(cancelAtStep)
    {
    }
    void step() override
    {
        ++steps;
        if (done() == 0) // the first line of a pass
            totals.push_back(total());
        if (steps == cancelAt_)
            setCanceled(true);
        ProgressData::step();
    }
    int steps = 0;
    std::vector<int> totals;

private:
    int cancelAt_;
};

TEST(CircleFilter, ProgressCountsTheLinesOfEveryPass)
{
    // Radius 3 on 7 x 5 pads to 11 x 9: rows, columns and two diagonal passes.
    std::vector<uint8_t> img = randomSamples<uint8_t>(35, 4);
    WorkBuffers<uint8_t> buffers;
    CountingProgress progress;
    EXPECT_TRUE((applyCircle<uint8_t, fmax<uint8_t>>(buffers, 7, 5, img.data(), 3, &progress)));
    EXPECT_EQ(progress.totals, (std::vector<int>{9, 11, 19, 19}));
    EXPECT_EQ(progress.steps, 58);
    EXPECT_EQ(progress.stageDepth(), 0);
    EXPECT_NEAR(progress.value(), 1.0, 1e-9);
}

TEST(CircleFilter, CancellationLeavesTheBufferAsItWas)
{
    for (int r : {3, 8, 11, 25}) {
        const std::vector<uint16_t> src = randomSamples<uint16_t>(40 * 30, 2);
        WorkBuffers<uint16_t> buffers;
        // Raised before the filter starts: no pass runs.
        {
            std::vector<uint16_t> img = src;
            CountingProgress progress;
            progress.setCanceled(true);
            EXPECT_FALSE((applyCircle<uint16_t, fmax<uint16_t>>(buffers, 40, 30, img.data(), r, &progress)));
            EXPECT_EQ(img, src);
            EXPECT_EQ(progress.steps, 0);
            EXPECT_EQ(progress.stageDepth(), 0);
        }
        // Raised during the very last line: every pass ran, nothing is written.
        {
            std::vector<uint16_t> img = src;
            CountingProgress counter;
            applyCircle<uint16_t, fmax<uint16_t>>(buffers, 40, 30, img.data(), r, &counter);
            img = src;
            CountingProgress progress(counter.steps);
            EXPECT_FALSE((applyCircle<uint16_t, fmax<uint16_t>>(buffers, 40, 30, img.data(), r, &progress)));
            EXPECT_EQ(img, src);
            EXPECT_EQ(progress.steps, counter.steps);
        }
    }
    std::vector<uint8_t> img(4, 1);
    WorkBuffers<uint8_t> buffers;
    EXPECT_FALSE((applyCircle<uint8_t, fmax<uint8_t>>(buffers, 2, 2, img.data(), 0, nullptr)));
}

// A radius whose padded buffer would exceed 2^31 - 1 samples is refused before
// anything is allocated or written.
TEST(CircleFilter, OversizedPaddingIsRefusedBeforeAllocating)
{
    std::vector<float> img(16, 0.5f);
    WorkBuffers<float> buffers;
    EXPECT_THROW((applyCircle<float, fmax<float>>(buffers, 4, 4, img.data(), 200000, nullptr)), std::length_error);
    EXPECT_THROW((applyCircle<float, fmax<float>>(buffers, 4, 4, img.data(), std::numeric_limits<int>::max(), nullptr)),
                 std::length_error);
    EXPECT_TRUE(buffers.padded.empty());
    EXPECT_EQ(img, std::vector<float>(16, 0.5f));
}

TEST(CircleFilter, Polygon24WritesAnotherBufferAndLeavesTheSource)
{
    const std::vector<float> src = randomSamples<float>(50 * 40, 8);
    std::vector<float> dst(src.size(), -1.0f), inPlace = src;
    WorkBuffers<float> buffers;
    applyPolygon24<float, fmax<float>>(buffers, 50, 40, src.data(), 3, 3, 1, 1, dst.data(), nullptr);
    applyCircle<float, fmax<float>>(buffers, 50, 40, inPlace.data(), 25, nullptr);
    EXPECT_EQ(dst, inPlace);
    EXPECT_EQ(src, randomSamples<float>(50 * 40, 8));
}

// --- Channel entry points -------------------------------------------------

template <class T>
DataChannel makeChannel(int w, int h, int type, const std::vector<T>& samples)
{
    DataChannel c(ISize(w, h), type);
    setData(c, c.rect(), samples.data(), unsigned(w * sizeof(T)));
    return c;
}

template <class T>
std::vector<T> samplesOf(const DataChannel& c)
{
    std::vector<T> v(size_t(c.width()) * c.height());
    getData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
    return v;
}

// Radii 1 and 2 filter by the square directly; the scalar switch keeps the
// line passes. Both give the same samples over buffers of every small shape
// (rows shorter and longer than a vector), parts touching the edges or not,
// and the megatiles of a channel.
template <class T, bool Dilate>
void checkSquareAgainstLinePasses(int type)
{
    constexpr auto OP = Dilate ? &fmax<T> : &fmin<T>;
    const ISize sizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {17, 3}, {65, 66}, {130, 67}};
    unsigned seed = 3;
    for (const int r : {1, 2})
        for (const ISize& size : sizes) {
            const IRect all(0, 0, size.w, size.h);
            const IRect parts[] = {all, IRect(1, 1, size.w - 1, size.h - 1).intersected(all),
                                   IRect(size.w / 2, 0, size.w, size.h / 2 + 1)};
            for (const IRect& part : parts) {
                if (part.isEmpty())
                    continue;
                const std::vector<T> src = randomSamples<T>(size_t(size.w) * size.h, seed++);
                std::vector<T> fast = src, lines = src;
                WorkBuffers<T> buffers;
                ASSERT_TRUE((applyCircle<T, OP>(buffers, size.w, size.h, fast.data(), r, nullptr, &part)));
                {
                    Simd::ScalarOnlyScope scalar;
                    ASSERT_TRUE((applyCircle<T, OP>(buffers, size.w, size.h, lines.data(), r, nullptr, &part)));
                }
                ASSERT_EQ(fast, lines) << "radius " << r << " size " << size.w << "x" << size.h << " part "
                                       << part.left << "," << part.top << "," << part.right << "," << part.bottom;
            }
        }
    // Two megatiles side by side, a region that leaves the edges out.
    const int w = 2100, h = 40;
    const std::vector<T> src = randomSamples<T>(size_t(w) * h, 77);
    for (const int r : {1, 2}) {
        const DataChannel in = makeChannel(w, h, type, src);
        DataChannel fast(ISize(w, h), type), lines(ISize(w, h), type);
        const Region region(IRect(3, 1, 2090, 39));
        (Dilate ? dilateCircle : erodeCircle)(r, &in, &fast, &region, nullptr);
        {
            Simd::ScalarOnlyScope scalar;
            (Dilate ? dilateCircle : erodeCircle)(r, &in, &lines, &region, nullptr);
        }
        EXPECT_EQ(samplesOf<T>(fast), samplesOf<T>(lines)) << "channel, radius " << r;
    }
}

TEST(CircleChannel, SquareOfRadiiOneAndTwoEqualsTheLinePasses)
{
    checkSquareAgainstLinePasses<uint8_t, true>(-1);
    checkSquareAgainstLinePasses<uint8_t, false>(-1);
    checkSquareAgainstLinePasses<uint16_t, true>(-2);
    checkSquareAgainstLinePasses<uint16_t, false>(-2);
    checkSquareAgainstLinePasses<float, true>(-3);
    checkSquareAgainstLinePasses<float, false>(-3);
}

// A channel smaller than a megatile is filtered as one buffer.
TEST(CircleChannel, SmallChannelEqualsTheBufferFilter)
{
    const int w = 200, h = 150;
    const std::vector<uint16_t> src = randomSamples<uint16_t>(size_t(w) * h, 21);
    for (int r : {1, 8, 25}) {
        const DataChannel in = makeChannel(w, h, -2, src);
        DataChannel out(ISize(w, h), -2);
        const Region region(in.rect());
        erodeCircle(r, &in, &out, &region, nullptr);
        std::vector<uint16_t> want = src;
        WorkBuffers<uint16_t> buffers;
        applyCircle<uint16_t, fmin<uint16_t>>(buffers, w, h, want.data(), r, nullptr);
        EXPECT_EQ(samplesOf<uint16_t>(out), want) << r;
        EXPECT_EQ(samplesOf<uint16_t>(in), src);
    }
}

TEST(CircleChannel, InPlaceEqualsOutOfPlace)
{
    const int w = 700, h = 300;
    const std::vector<float> src = randomSamples<float>(size_t(w) * h, 31);
    for (int r : {4, 12, 60}) {
        DataChannel a = makeChannel(w, h, -3, src);
        DataChannel b = makeChannel(w, h, -3, src);
        const Region region(IRect(5, 7, 690, 290));
        dilateCircle(r, &a, &b, &region, nullptr);
        dilateCircle(r, &a, &a, &region, nullptr);
        EXPECT_EQ(samplesOf<float>(a), samplesOf<float>(b)) << r;
    }
}

// Samples outside the region's bounding rectangle keep the destination's
// content; inside one megatile the whole bounding rectangle of the region's
// part is written.
TEST(CircleChannel, WritesTheBoundingRectangleOfTheRegion)
{
    const int w = 120, h = 90;
    const std::vector<uint8_t> src = randomSamples<uint8_t>(size_t(w) * h, 41);
    const DataChannel in = makeChannel(w, h, -1, src);
    DataChannel out(ISize(w, h), -1);
    const uint8_t sentinel = 7;
    out.fillRect(out.rect(), &sentinel);
    Region region;
    region.addRect(IRect(10, 10, 20, 20));
    region.addRect(IRect(60, 50, 70, 80));
    dilateCircle(5, &in, &out, &region, nullptr);
    std::vector<uint8_t> full = src;
    WorkBuffers<uint8_t> buffers;
    applyCircle<uint8_t, fmax<uint8_t>>(buffers, w, h, full.data(), 5, nullptr);
    const std::vector<uint8_t> got = samplesOf<uint8_t>(out);
    const IRect bounds(10, 10, 70, 80);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(got[size_t(y) * w + x], bounds.contains(x, y) ? full[size_t(y) * w + x] : sentinel)
                << x << "," << y;
}

TEST(CircleChannel, NonPositiveRadiusCopiesTheRegion)
{
    const std::vector<uint8_t> src = randomSamples<uint8_t>(64 * 64, 3);
    DataChannel in = makeChannel(64, 64, -1, src);
    DataChannel out(ISize(64, 64), -1);
    const Region region(IRect(8, 8, 40, 30));
    erodeCircle(0, &in, &out, &region, nullptr);
    const std::vector<uint8_t> got = samplesOf<uint8_t>(out);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(got[size_t(y) * 64 + x], region.boundingRect().contains(x, y) ? src[size_t(y) * 64 + x] : 0);
    dilateCircle(-3, &in, &in, &region, nullptr);
    EXPECT_EQ(samplesOf<uint8_t>(in), src);
}

TEST(CircleChannel, UniformWindowsAreCopiedWithoutFiltering)
{
    DataChannel in(ISize(300, 200), -3);
    const float value = 0.75f;
    in.fillRect(in.rect(), &value);
    DataChannel out(ISize(300, 200), -3);
    const Region region(in.rect());
    CountingProgress progress;
    dilateCircle(30, &in, &out, &region, &progress);
    EXPECT_EQ(progress.steps, 0);
    float got = 0;
    EXPECT_TRUE(out.isUniform(&got));
    EXPECT_EQ(got, value);
}

TEST(CircleChannel, BadArgumentsAndOtherElementTypes)
{
    DataChannel u8(ISize(32, 32), -1), f32(ISize(32, 32), -3), f64(ISize(32, 32), -4);
    const Region region(IRect(0, 0, 32, 32));
    EXPECT_THROW(dilateCircle(3, &u8, &f32, &region, nullptr), std::invalid_argument);
    EXPECT_THROW(dilateCircle(3, nullptr, &f32, &region, nullptr), std::invalid_argument);
    EXPECT_THROW(erodeCircle(3, &f32, nullptr, &region, nullptr), std::invalid_argument);
    EXPECT_THROW(erodeCircle(3, &f32, &f32, nullptr, nullptr), std::invalid_argument);
    // A double channel is not filtered: nothing is written.
    const double one = 1.0;
    DataChannel f64src(ISize(32, 32), -4);
    f64src.fillRect(IRect(10, 10, 11, 11), &one);
    dilateCircle(3, &f64src, &f64, &region, nullptr);
    double value = -1;
    EXPECT_TRUE(f64.isUniform(&value));
    EXPECT_EQ(value, 0.0);
}

// A destination smaller than the source receives the part it covers and
// nothing is written or read outside it.
TEST(CircleChannel, SmallerDestinationIsClipped)
{
    const std::vector<uint8_t> src = randomSamples<uint8_t>(100 * 80, 51);
    const DataChannel in = makeChannel(100, 80, -1, src);
    DataChannel out(ISize(50, 30), -1);
    const Region region(in.rect());
    dilateCircle(6, &in, &out, &region, nullptr);
    std::vector<uint8_t> full = src;
    WorkBuffers<uint8_t> buffers;
    applyCircle<uint8_t, fmax<uint8_t>>(buffers, 100, 80, full.data(), 6, nullptr);
    const std::vector<uint8_t> got = samplesOf<uint8_t>(out);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(got[size_t(y) * 50 + x], full[size_t(y) * 100 + x]) << x << "," << y;
}

// Radii beyond the largest any caller offers filter as that radius.
TEST(CircleChannel, RadiusIsCapped)
{
    const std::vector<uint8_t> src = randomSamples<uint8_t>(90 * 70, 61);
    const DataChannel in = makeChannel(90, 70, -1, src);
    DataChannel capped(ISize(90, 70), -1), huge(ISize(90, 70), -1);
    const Region region(in.rect());
    erodeCircle(kMaxCircleRadius, &in, &capped, &region, nullptr);
    erodeCircle(1000000, &in, &huge, &region, nullptr);
    EXPECT_EQ(samplesOf<uint8_t>(huge), samplesOf<uint8_t>(capped));
}

// Megatiles: clipped bounds of 1536 and 2560 samples split into 768 + 768 and
// 854 + 854 + 852, 1535 stays one. Radius 12 reaches one sample beyond its
// radius along x, at the tip (13, 0) of its element: a megatile's window ends
// twelve samples beyond its target, so a bright sample thirteen samples beyond
// a seam reaches the column before the seam in a whole-buffer filter but not
// through the megatiles (and likewise thirteen samples before a seam).
TEST(CircleChannel, MegatileSeamsLieWhereTheSplitPutsThem)
{
    ASSERT_EQ(circleDecompositionFor(12).halfWidth(), 13);
    for (auto [width, seams] : {std::pair{1536, std::set<int>{768}}, std::pair{2560, std::set<int>{854, 1708}},
                                std::pair{1535, std::set<int>{}}}) {
        const int h = 48;
        std::vector<uint8_t> src(size_t(width) * h, 0);
        int row = 5;
        for (int s : seams) {
            src[size_t(row) * width + s + 12] = 200;
            src[size_t(row + 20) * width + s - 13] = 200;
            row += 2;
        }
        src[size_t(40) * width + 100] = 100; // one more sample, so no window is uniform
        src[size_t(40) * width + width - 100] = 100;
        const DataChannel in = makeChannel(width, h, -1, src);
        DataChannel out(ISize(width, h), -1);
        const Region region(in.rect());
        dilateCircle(12, &in, &out, &region, nullptr);
        std::vector<uint8_t> whole = src;
        WorkBuffers<uint8_t> buffers;
        applyCircle<uint8_t, fmax<uint8_t>>(buffers, width, h, whole.data(), 12, nullptr);
        const std::vector<uint8_t> got = samplesOf<uint8_t>(out);
        std::set<int> differing;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < width; ++x)
                if (got[size_t(y) * width + x] != whole[size_t(y) * width + x])
                    differing.insert(x);
        std::set<int> expected;
        for (int s : seams) {
            expected.insert(s - 1);
            expected.insert(s);
        }
        EXPECT_EQ(differing, expected) << width;
    }
}

// A cancellation during the second megatile leaves the first written and the
// rest of the destination as it was.
TEST(CircleChannel, CancellationKeepsEarlierMegatiles)
{
    const int w = 2560, h = 40, r = 10;
    std::vector<float> src = randomSamples<float>(size_t(w) * h, 71);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 854 + r; ++x)
            src[size_t(y) * w + x] = 0.5f; // the first megatile's window holds one value
    const DataChannel in = makeChannel(w, h, -3, src);
    DataChannel out(ISize(w, h), -3);
    const float sentinel = -1.0f;
    out.fillRect(out.rect(), &sentinel);
    const Region region(in.rect());
    CountingProgress progress(1); // the first counted line is in the second megatile
    dilateCircle(r, &in, &out, &region, &progress);
    const std::vector<float> got = samplesOf<float>(out);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(got[size_t(y) * w + x], x < 854 ? 0.5f : sentinel) << x << "," << y;
    EXPECT_EQ(progress.stageDepth(), 0);
}

TEST(CircleChannel, ProgressReachesTheEnd)
{
    const std::vector<uint8_t> src = randomSamples<uint8_t>(1600 * 100, 81);
    const DataChannel in = makeChannel(1600, 100, -1, src);
    DataChannel out(ISize(1600, 100), -1);
    const Region region(in.rect());
    ProgressData progress;
    dilateCircle(30, &in, &out, &region, &progress);
    EXPECT_NEAR(progress.value(), 1.0, 1e-6);
    EXPECT_EQ(progress.stageDepth(), 0);
}

} // namespace

} // namespace CircleFilterTestFile
