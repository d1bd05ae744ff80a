// Half-size reduction against a plain per-pixel reference of the 2 x 2 rules,
// at sizes that are not multiples of 64.

#include "datastorage/resample/ReduceHalf.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace ReduceHalfTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using Pelor::IRect;
using Pelor::ISize;

namespace {

template <class T>
T at(const Image& img, int x, int y)
{
    T v;
    std::memcpy(&v, img.at(x, y), sizeof v);
    return v;
}

// The reference: every destination sample from its block, by the table of
// rules, computed in double for the averages of integers.
template <class T>
T referenceSample(const Image& s, int dx, int dy, bool pick)
{
    // The block starts at twice the destination position. With an odd source extent the last block
    // is cut: at width 197, dx = 98 gives x = 196, which has no right neighbour.
    const int x = 2 * dx, y = 2 * dy;
    const bool hasRight = x + 1 < s.w, hasBelow = y + 1 < s.h;
    auto v = [&](int xx, int yy) { return at<T>(s, xx, yy); };
    if (!hasRight && !hasBelow)
        return v(x, y);
    if (pick) {
        // Integer samples and floats in 0..65535: always the second of the pair
        // or the top-right of the block.
        return hasRight ? v(x + 1, y) : v(x, y + 1);
    }
    // Rounds half up, the same as (sum + 2) >> 2: the samples 1, 2, 2, 2 give 7 / 4 + 0.5 = 2.25,
    // hence 2. Doubles hold these 8 and 16 bit sums exactly.
    if (std::is_integral_v<T>) {
        if (hasRight && hasBelow)
            return T(std::floor((double(v(x, y)) + v(x + 1, y) + v(x, y + 1) + v(x + 1, y + 1)) / 4.0 + 0.5));
        const T a = v(x, y), b = hasRight ? v(x + 1, y) : v(x, y + 1);
        return T(std::floor((double(a) + b) / 2.0 + 0.5));
    }
    // The grouping of the additions is part of the rule: results are compared for equality, and
    // another order could change the last bit of the sum.
    if (hasRight && hasBelow)
        return T((((v(x, y) + v(x + 1, y)) + v(x, y + 1)) + v(x + 1, y + 1)) * T(0.25));
    return T((v(x, y) + (hasRight ? v(x + 1, y) : v(x, y + 1))) * T(0.5));
}

// sizeof(T) sets the layout of the images and the type code that of the channels, so both have to
// name the same sample type. A failed ASSERT leaves this helper but not the calling test, which
// goes on with its next case.
template <class T>
void checkAgainstReference(int type, const ISize& size, bool pick, std::mt19937& rng)
{
    Image src(size.w, size.h, sizeof(T));
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
            T v;
            if constexpr (std::is_integral_v<T>)
                v = T(rng());
            else
                v = T(rng() % 65536) / T(pick ? 1 : 65535); // picks stay in 0..65535
            // Some whole tiles hold one value, to take the uniform shortcut.
            if ((x >> 6) == 1 && (y >> 6) == 0)
                v = T(7);
            std::memcpy(src.at(x, y), &v, sizeof v);
        }
    DataChannel s(size, type);
    setData(s, s.rect(), src.bytes.data(), src.stride());
    const ISize half((size.w + 1) / 2, (size.h + 1) / 2);
    DataChannel d(half, type);
    ASSERT_TRUE(pick ? reduceHalfPick(&d, &s, IRect(half), s.rect(), nullptr)
                     : reduceHalfAverage(&d, &s, IRect(half), s.rect(), nullptr));
    const Image out = readAll(d);
    for (int y = 0; y < half.h; ++y)
        for (int x = 0; x < half.w; ++x)
            ASSERT_EQ(at<T>(out, x, y), referenceSample<T>(src, x, y, pick)) << x << "," << y << " type " << type;
}

} // namespace

TEST(ReduceHalf, MatchesThePerPixelReferenceForEveryTypeAndForm)
{
    std::mt19937 rng(31);
    // Both the vector kernels and the scalar loops.
    for (bool scalar : {false, true}) {
        // Held by pointer so that the scope exists in the second pass alone and spans all its
        // cases; deleting the null pointer of the first pass does nothing.
        Simd::ScalarOnlyScope* forced = scalar ? new Simd::ScalarOnlyScope : nullptr;
        // In turn: odd both ways with cut tiles, one whole tile, a single copied sample, a last
        // column at x = 128 that can pair only downwards, and a narrow source with an odd last
        // row.
        for (const ISize size : {ISize(197, 131), ISize(64, 64), ISize(1, 1), ISize(129, 2), ISize(3, 77)}) {
            for (bool pick : {false, true}) {
                checkAgainstReference<uint8_t>(-1, size, pick, rng);
                checkAgainstReference<uint16_t>(-2, size, pick, rng);
                checkAgainstReference<float>(-3, size, pick, rng);
                checkAgainstReference<double>(-4, size, pick, rng);
            }
        }
        delete forced;
    }
}

TEST(ReduceHalf, OddEdgesAndTheRectangleRule)
{
    DataChannel s(ISize(5, 3), -1), d(ISize(3, 2), -1);
    const uint8_t vals[15] = {1, 2, 3, 4, 10, 5, 6, 7, 8, 30, 100, 101, 102, 103, 50};
    setData(s, s.rect(), vals, 5);
    const uint8_t before = 99;
    d.fillRect(d.rect(), &before);
    // Half of 5 x 3 is 3 x 2, rounded up, so a 2 x 1 destination is refused. The 99s filled in
    // beforehand show that the refusal wrote nothing.
    EXPECT_FALSE(reduceHalfAverage(&d, &s, IRect(0, 0, 2, 1), IRect(0, 0, 5, 3), nullptr));
    EXPECT_EQ(readAll(d).bytes, std::vector<uint8_t>(6, 99));
    ASSERT_TRUE(reduceHalfAverage(&d, &s, IRect(0, 0, 3, 2), IRect(0, 0, 5, 3), nullptr));
    const Image out = readAll(d);
    EXPECT_EQ(*out.at(2, 0), 20);  // (10 + 30 + 1) >> 1
    EXPECT_EQ(*out.at(0, 1), 101); // (100 + 101 + 1) >> 1
    EXPECT_EQ(*out.at(2, 1), 50);  // copied
    EXPECT_EQ(*out.at(0, 0), 4);   // (1 + 2 + 5 + 6 + 2) >> 2
}

TEST(ReduceHalf, CombiningRules)
{
    DataChannel s8(ISize(2, 2), -1), d8(ISize(1, 1), -1);
    // The sum is 7, so (7 + 2) >> 2 gives 2 where plain truncation would give 1.
    const uint8_t a[4] = {1, 2, 2, 2};
    setData(s8, s8.rect(), a, 2);
    reduceHalfAverage(&d8, &s8, IRect(0, 0, 1, 1), IRect(0, 0, 2, 2), nullptr);
    uint8_t v;
    readElement(d8, 0, 0, &v);
    EXPECT_EQ(v, 2);
    const uint8_t p[4] = {10, 20, 30, 40};
    setData(s8, s8.rect(), p, 2);
    reduceHalfPick(&d8, &s8, IRect(0, 0, 1, 1), IRect(0, 0, 2, 2), nullptr);
    readElement(d8, 0, 0, &v);
    EXPECT_EQ(v, 20);

    DataChannel sf(ISize(2, 2), -3), df(ISize(1, 1), -3);
    const float f[4] = {1, 2, 3, 4};
    setData(sf, sf.rect(), f, 8);
    reduceHalfAverage(&df, &sf, IRect(0, 0, 1, 1), IRect(0, 0, 2, 2), nullptr);
    float fv;
    readElement(df, 0, 0, &fv);
    EXPECT_EQ(fv, 2.5f);
    // 65536 lies just outside 0..65535, and here the top-left sample comes back instead of the
    // top-right 0 that the in-range rule would take.
    const float big[4] = {65536, 0, 0, 0};
    setData(sf, sf.rect(), big, 8);
    reduceHalfPick(&df, &sf, IRect(0, 0, 1, 1), IRect(0, 0, 2, 2), nullptr);
    readElement(df, 0, 0, &fv);
    EXPECT_EQ(fv, 65536.0f);
    // Non-finite samples do not upset the pick.
    const float odd[4] = {NAN, INFINITY, -1e30f, 3};
    setData(sf, sf.rect(), odd, 8);
    EXPECT_TRUE(reduceHalfPick(&df, &sf, IRect(0, 0, 1, 1), IRect(0, 0, 2, 2), nullptr));
}

TEST(ReduceHalf, RefusesOtherTypesAndRectanglesOutsideTheChannels)
{
    DataChannel s(ISize(64, 64), 12), d(ISize(32, 32), 12);
    EXPECT_FALSE(reduceHalfAverage(&d, &s, IRect(0, 0, 32, 32), IRect(0, 0, 64, 64), nullptr));
    DataChannel a(ISize(64, 64), -1), b(ISize(32, 32), -1), c(ISize(32, 32), -2);
    EXPECT_FALSE(reduceHalfAverage(&c, &a, IRect(0, 0, 32, 32), IRect(0, 0, 64, 64), nullptr));
    EXPECT_FALSE(reduceHalfAverage(&b, &a, IRect(0, 0, 64, 64), IRect(0, 0, 128, 128), nullptr));
    // 33 x 32 from 66 x 64 obeys the halving rule; the negative left edges are what put these
    // rectangles outside.
    EXPECT_FALSE(reduceHalfAverage(&b, &a, IRect(-1, 0, 32, 32), IRect(-2, 0, 64, 64), nullptr));
}

TEST(ReduceHalf, CancelledAfterTheFirstTile)
{
    DataChannel s(ISize(256, 64), -1), d(ISize(128, 32), -1);
    const uint8_t v = 9;
    s.fillRect(s.rect(), &v);
    ProgressData progress;
    // Set before the call, yet the first 64 x 64 source tile is still reduced: sample 0 holds 9,
    // while sample 40 comes from source column 80 in the second tile and stays 0. The stage depth
    // of 0 shows that no progress stage is left open.
    progress.setCanceled(true);
    EXPECT_FALSE(reduceHalfAverage(&d, &s, d.rect(), s.rect(), &progress));
    uint8_t got;
    readElement(d, 0, 0, &got);
    EXPECT_EQ(got, 9);
    readElement(d, 40, 0, &got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(progress.stageDepth(), 0);
}

TEST(ReduceHalf, ProgressCountsTheSourceTiles)
{
    // The source spans 4 x 2 tiles of 64, cut at the right and bottom, and the progress must still
    // end at 1.
    DataChannel s(ISize(200, 100), -2), d(ISize(100, 50), -2);
    ProgressData progress;
    ASSERT_TRUE(reduceHalfAverage(&d, &s, d.rect(), s.rect(), &progress));
    EXPECT_DOUBLE_EQ(progress.value(), 1.0);
}

} // namespace ReduceHalfTestFile
