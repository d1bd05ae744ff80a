// Bit-row erosion against a brute-force window test; the scratch buffers of a
// blur; weighted strip loading and storing against direct arithmetic.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/blur/BlurStrips.h"
#include "datastorage/blur/BoxBlurBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace BlurStripsTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Character k of the pattern becomes bit k, so a row reads left to right like its text; a
// character other than '1' gives a clear bit.
std::vector<bool> bitsFrom(const char* pattern)
{
    std::vector<bool> row;
    for (const char* p = pattern; *p; ++p)
        row.push_back(*p == '1');
    return row;
}

// dst bit k is set exactly when the source bits within n of k (inside the row) are all set.
std::vector<bool> bruteForce(const std::vector<bool>& src, int count, int n)
{
    // The source must hold at least count bits, as the copy takes that many.
    std::vector<bool> out(src.begin(), src.begin() + count);
    for (int k = 0; k < count; ++k) {
        bool all = true;
        // A negative reach counts as 0, and the window is cut at the row's ends, so positions
        // outside the row never clear a bit. The sum k + n would overflow for a reach near the
        // integer maximum, so this check suits only small reaches.
        for (int m = std::max(0, k - std::max(n, 0)); m <= std::min(count - 1, k + std::max(n, 0)); ++m)
            all = all && src[m];
        out[k] = all;
    }
    return out;
}

TEST(ErodeBitRow, WorkedExamples)
{
    struct Case {
        const char* src;
        int n;
        const char* expected;
    };
    // In the first row the clear bit 4 with reach 2 clears bits 2 to 6. The expected rows are
    // written out because bruteForce cannot take the extreme reaches.
    const Case cases[] = {
        {"1111011111", 2, "1100000111"},
        {"0000000000", 3, "0000000000"},
        {"1111111111", 20, "1111111111"}, // the row's ends do not erode
        {"1101100111", 0, "1101100111"},
        {"1101100111", -4, "1101100111"},
        {"1111111110", 10, "0000000000"},
        // A reach at the end of the integer range stays a reach, not an overflow.
        {"1111011111", 2147483647, "0000000000"},
        {"1111111111", 2147483647, "1111111111"},
        {"1101100111", -2147483647 - 1, "1101100111"},
    };
    for (const Case& c : cases) {
        const std::vector<bool> src = bitsFrom(c.src);
        // The destination starts with its bits set, so a clear bit in the result must have been
        // written by the call.
        std::vector<bool> dst(src.size(), true);
        erodeBitRow(dst, src, int(src.size()), c.n);
        EXPECT_EQ(dst, bitsFrom(c.expected)) << c.src << " n " << c.n;
    }
}

TEST(ErodeBitRow, RandomRowsMatchTheWindowTest)
{
    // The fixed seed repeats the same rows on each run, so a failing trial number can be
    // reproduced.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 2000; ++trial) {
        // Sizes run from 1 to 150 and so pass 64 and 128 bits, count may stop short of the row,
        // and n runs from -2 to 9 to include reaches that must act as 0.
        const int size = 1 + int(rng() % 150);
        const int count = 1 + int(rng() % size);
        const int n = int(rng() % 12) - 2;
        // A source bit is clear about once in density bits, from 2 to 31, which gives rows from
        // heavily broken to nearly solid.
        const unsigned density = 2 + rng() % 30;
        std::vector<bool> src(size), dst(size + int(rng() % 3));
        for (int k = 0; k < size; ++k)
            src[k] = rng() % density != 0;
        for (size_t k = 0; k < dst.size(); ++k)
            dst[k] = rng() % 2;
        // The destination is filled with noise and may be longer than the source; this copy shows
        // whether bits at or past count were disturbed.
        const std::vector<bool> before = dst;
        erodeBitRow(dst, src, count, n);
        const std::vector<bool> want = bruteForce(src, count, n);
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(dst[k], want[k]) << "trial " << trial << " bit " << k;
        for (size_t k = count; k < dst.size(); ++k)
            ASSERT_EQ(dst[k], before[k]) << "bit beyond the count changed";
    }
}

TEST(ErodeBitRow, BitsInTheSecondWord)
{
    // Bit 66 lies past the first 64 bits, and with reach 1 just bits 65, 66 and 67 may clear.
    std::vector<bool> src(70, true), dst(70, false);
    src[66] = false;
    erodeBitRow(dst, src, 70, 1);
    for (int k = 0; k < 70; ++k)
        EXPECT_EQ(dst[k], k < 65 || k > 67) << k;
}

TEST(ErodeBitRow, NonPositiveCountTouchesNothingAndShortRowsAreRefused)
{
    // The source is all clear, so erosion of even one bit would show in the all-set destination.
    std::vector<bool> src(4, false), dst(4, true);
    erodeBitRow(dst, src, 0, 1);
    erodeBitRow(dst, src, -3, 1);
    EXPECT_EQ(dst, std::vector<bool>(4, true));
    EXPECT_THROW(erodeBitRow(dst, src, 5, 1), std::invalid_argument);
    // Here the source is long enough for the count of 4, so the refusal comes from the 2-bit
    // destination alone.
    std::vector<bool> shortDst(2);
    EXPECT_THROW(erodeBitRow(shortDst, src, 4, 1), std::invalid_argument);
}

TEST(BoxBlurBuffers, SizesFollowTheLongerSideAndTheTileRectangle)
{
    struct Case {
        ISize size;
        IRect tiles;
        size_t strip, bits;
    };
    // The strip sizes equal 64 times the longer side rounded up to a multiple of 4, and at least
    // 256: a side of 5 gives 8 * 64 = 512. The bit counts equal the longer side of the tile
    // rectangle: 2..7 by 1..3 gives 5.
    const Case cases[] = {
        {{1, 1}, {}, 256, 0},          {{0, 0}, {}, 256, 0},        {{100, 40}, {}, 6400, 0},
        {{64, 64}, {}, 4096, 0},       {{40, 100}, {2, 1, 7, 3}, 6400, 5}, {{-3, 5}, {0, 0, 1, 9}, 512, 9},
    };
    for (const Case& c : cases) {
        const BoxBlurBuffers<float> f(c.size, c.tiles);
        EXPECT_EQ(f.stripA.size(), c.strip);
        EXPECT_EQ(f.stripB.size(), c.strip);
        EXPECT_EQ(f.accumulators.size(), c.strip);
        EXPECT_TRUE(f.sampleA.empty() && f.sampleB.empty());
        EXPECT_EQ(f.flags1.size(), c.bits);
        EXPECT_EQ(f.flags3.size(), c.bits);
        EXPECT_EQ(f.counts.size(), c.bits);
        // Aligned 128-bit vector loads and stores need addresses that are multiples of 16.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f.stripA.data()) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f.stripB.data()) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f.accumulators.data()) % 16, 0u);
        // Unlike the float buffers, which leave the sample strips empty, the 16-bit ones have them
        // at full strip size.
        const BoxBlurBuffers<uint16_t> u(c.size, c.tiles);
        EXPECT_EQ(u.sampleA.size(), c.strip);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(u.sampleB.data()) % 16, 0u);
    }
    const BoxBlurBuffers<uint8_t> b(ISize(10, 10), IRect());
    EXPECT_EQ(b.stripA[17], 0.0f);
    EXPECT_EQ(b.sampleB[255], 0);
}

// Fixture with a float channel and a float weight, both larger than 64 in each direction so that
// strips can start in a second tile row. The vectors keep the same values as the channels and
// serve as the reference.
class WeightedStrip : public testing::Test {
protected:
    static constexpr int kW = 80, kH = 70;

    void SetUp() override
    {
        std::mt19937 rng(3);
        // Samples reach below 0 and above 1 so that clamping has something to do; weights are
        // shifted to 0..2.
        std::uniform_real_distribution<float> dist(-0.5f, 1.5f);
        samples.resize(size_t(kW) * kH);
        weights.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = dist(rng);
            weights[i] = dist(rng) + 0.5f;
        }
        // Three weights sit around the 1e-6 limit for division: zero, a negative one at the limit,
        // and one just above it. They are set before setData so that channel and vector agree, and
        // they lie inside the rectangle of the store test.
        weights[size_t(3) * kW + 20] = 0.0f;
        weights[size_t(4) * kW + 21] = -1e-6f;
        weights[size_t(5) * kW + 22] = 2e-6f;
        setData(channel, channel.rect(), samples.data(), kW * sizeof(float));
        setData(weight, weight.rect(), weights.data(), kW * sizeof(float));
    }

    float sample(int x, int y) const { return samples[size_t(y) * kW + x]; }
    float weightAt(int x, int y) const { return weights[size_t(y) * kW + x]; }

    DataChannel channel{ISize(kW, kH), -3};
    DataChannel weight{ISize(kW, kH), -3};
    std::vector<float> samples, weights;
    BoxBlurBuffers<float> buffers{ISize(kW, kH), IRect()};
};

TEST_F(WeightedStrip, LoadWithoutWeightFillsRowsOf64AndLeavesB)
{
    // The rectangle is 48 wide, yet its rows are expected 64 floats apart, starting at offset
    // 4096. The -9 fill reveals a write to strip B.
    const IRect rect(16, 64, 64, 70); // the second tile row of a column strip
    std::fill(buffers.stripB.begin(), buffers.stripB.end(), -9.0f);
    loadWeightedStrip(channel, nullptr, buffers, rect, 4096);
    for (int i = 0; i < rect.height(); ++i)
        for (int j = 0; j < rect.width(); ++j)
            ASSERT_EQ(buffers.stripA[4096 + size_t(i) * 64 + j], sample(rect.left + j, rect.top + i));
    EXPECT_TRUE(std::all_of(buffers.stripB.begin(), buffers.stripB.end(), [](float v) { return v == -9.0f; }));
}

TEST_F(WeightedStrip, LoadWithWeightMultiplies)
{
    const IRect rect(0, 0, 64, 64);
    loadWeightedStrip(channel, &weight, buffers, rect, 0);
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            // With a weight, strip B receives the weight itself and strip A the premultiplied
            // sample.
            ASSERT_EQ(buffers.stripB[size_t(i) * 64 + j], weightAt(j, i));
            ASSERT_EQ(buffers.stripA[size_t(i) * 64 + j], weightAt(j, i) * sample(j, i));
        }
}

TEST_F(WeightedStrip, StoreDividesByTheWeightExceptNearZeroAndClamps)
{
    const IRect rect(10, 2, 30, 9);
    // The stride differs from both 64 and the rectangle's width of 20, so a store that assumed
    // either would read the wrong values.
    const int stride = 72;
    for (bool clamp : {false, true}) {
        std::vector<float> blurred(buffers.stripB.size());
        // The expectation uses its own copy, so it does not depend on what the call leaves in
        // strip B. Values run from -0.5 to 1.9, and both are refilled for each clamp setting.
        for (size_t i = 0; i < blurred.size(); ++i)
            blurred[i] = buffers.stripB[i] = float(i % 97) / 40.0f - 0.5f;
        buffers.stripB[size_t(3) * stride + 5] = std::numeric_limits<float>::quiet_NaN();
        blurred[size_t(3) * stride + 5] = buffers.stripB[size_t(3) * stride + 5];
        DataChannel out(ISize(kW, kH), -3);
        storeWeightedStrip(out, &weight, buffers, rect, 0, stride, clamp);
        std::vector<float> got(size_t(kW) * kH);
        getData(out, out.rect(), got.data(), kW * sizeof(float));
        for (int i = 0; i < rect.height(); ++i)
            for (int j = 0; j < rect.width(); ++j) {
                const float m = weightAt(rect.left + j, rect.top + i);
                ASSERT_EQ(buffers.stripA[size_t(i) * stride + j], m); // A now holds the weight
                float want = blurred[size_t(i) * stride + j];
                // The limit itself is not divided: the weight -1e-6 at (21,4) leaves 0.95 as it
                // is, while 2e-6 at (22,5) turns 0.35 into about 175000, which clamping brings to
                // 1.
                if (std::fabs(m) > 1e-6f)
                    want = want / m;
                // Both comparisons are false for NaN, so the NaN placed in the strip must come
                // through even when clamping.
                if (clamp && want < 0.0f)
                    want = 0.0f;
                if (clamp && want > 1.0f)
                    want = 1.0f;
                const float have = got[size_t(rect.top + i) * kW + rect.left + j];
                // NaN never equals itself, so it needs its own test.
                if (std::isnan(want))
                    ASSERT_TRUE(std::isnan(have));
                else
                    ASSERT_EQ(have, want) << i << "," << j;
            }
        EXPECT_EQ(got[0], 0.0f); // outside the rectangle
    }
}

TEST_F(WeightedStrip, StoreWithoutWeightOnlyClamps)
{
    buffers.stripB[0] = 1.5f;
    buffers.stripB[1] = -0.25f;
    buffers.stripB[2] = 0.5f;
    DataChannel out(ISize(kW, kH), -3);
    storeWeightedStrip(out, nullptr, buffers, IRect(0, 0, 3, 1), 0, 4, true);
    float got[3];
    getData(out, IRect(0, 0, 3, 1), got, sizeof(got));
    EXPECT_EQ(got[0], 1.0f);
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_EQ(got[2], 0.5f);
}

TEST_F(WeightedStrip, WrongTypesAndRectanglesAreRefused)
{
    DataChannel bytes(ISize(kW, kH), -1);
    DataChannel doubles(ISize(kW, kH), -4);
    EXPECT_THROW(loadWeightedStrip(bytes, nullptr, buffers, IRect(0, 0, 8, 8), 0), std::invalid_argument);
    EXPECT_THROW(loadWeightedStrip(channel, &doubles, buffers, IRect(0, 0, 8, 8), 0), std::invalid_argument);
    EXPECT_THROW(storeWeightedStrip(doubles, nullptr, buffers, IRect(0, 0, 8, 8), 0, 64, false),
                 std::invalid_argument);
    // A width of 65 exceeds the 64-float row of a strip; the next rectangle ends at 90 in a
    // channel 80 wide.
    EXPECT_THROW(loadWeightedStrip(channel, nullptr, buffers, IRect(0, 0, 65, 8), 0), std::invalid_argument);
    EXPECT_THROW(loadWeightedStrip(channel, nullptr, buffers, IRect(70, 0, 90, 8), 0), std::invalid_argument);
    // This offset leaves room for a single row of 64, while the rectangle needs 64 rows.
    EXPECT_THROW(loadWeightedStrip(channel, nullptr, buffers, IRect(0, 0, 64, 64), int(buffers.stripA.size()) - 64),
                 std::invalid_argument);
    EXPECT_THROW(storeWeightedStrip(channel, nullptr, buffers, IRect(0, 0, 64, 64), -1, 64, false),
                 std::invalid_argument);
    // Empty rectangles do nothing, whatever else is wrong.
    loadWeightedStrip(bytes, nullptr, buffers, IRect(5, 5, 5, 9), 0);
    // One rectangle has no width and the other no height. The 8-bit load was refused above, so the
    // emptiness check has to come before the type check.
    storeWeightedStrip(bytes, nullptr, buffers, IRect(5, 5, 9, 5), 0, 64, true);
}

} // namespace

} // namespace BlurStripsTestFile
