// Element-type conversion against double-precision references, over every
// 8- and 16-bit value, on the scalar path and on the vector path.

#include "datastorage/conversions/ConvertMemory.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ConvertMemoryTestFile {

using namespace Pelor::DataStorage;

namespace {

// Runs each test once with the vector converters allowed and once with the
// scalar loops forced.
class ConvertPaths : public testing::TestWithParam<bool> {
protected:
    // The switch is set through a static call, so its state outlives the fixture object; TearDown
    // clears it to keep a scalar run from leaking into the tests that follow.
    void SetUp() override { Simd::setScalarOnly(GetParam()); }
    void TearDown() override { Simd::setScalarOnly(false); }
    // The parameter alone is not enough: a run that allows vectors can still sit at level 0, and
    // the scalar rounding rule then applies to it too.
    bool scalar() const { return GetParam() || Simd::level() == 0; }
};

std::string pathName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "Scalar" : "Vector";
}

// The callers pair T with dstType by hand: uint8_t with -1, uint16_t with -2, float with -3,
// double with -4. Nothing checks the pairing, and a wider dstType would write past the buffer. A
// refused conversion is recorded as a failure and the filler values are returned.
template <class T>
std::vector<T> convertAll(const void* src, int dstType, int srcType, int count)
{
    // The spare element gives data() real storage even for a count of 0. It is dropped again
    // before returning, so the result has exactly count elements and compares directly with a
    // source vector.
    std::vector<T> out(size_t(count) + 1, T(0x5A));
    EXPECT_TRUE(convertMemory(out.data(), src, dstType, srcType, count));
    out.pop_back();
    return out;
}

// Float to an integer by the scalar rule: t + 0.5 truncated, saturated.
double expectedScalar(float v, double full)
{
    // The product is taken in single precision because its rounding decides which values land
    // exactly on a half; a double product would expect different results near ties.
    const float t = v * float(full);
    // NaN has to be caught before the clamp, which compares false both ways and would hand the NaN
    // back, and a NaN equals no result.
    if (std::isnan(t))
        return 0;
    // The half is added in double so that the sum does not round. In float, 0.49999997 + 0.5
    // becomes 1.0 and would give 1 instead of 0. Floor differs from truncation only below zero,
    // where the clamp yields 0 either way.
    const double r = std::floor(double(t) + 0.5);
    return std::clamp(r, 0.0, full);
}

// Float to an integer by the vector rule: nearest, ties to even, saturated.
double expectedVector(float v, double full)
{
    const float t = v * float(full);
    if (std::isnan(t))
        return 0;
    // nearbyint follows the current rounding mode, which by default sends ties to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4. Infinities pass through it and are caught by the
    // clamp.
    return std::clamp(std::nearbyint(double(t)), 0.0, full);
}

} // namespace

TEST(SimdLevel, ProbeAndScalarSwitch)
{
    // Every x86-64 processor has SSE2; the level is 0 only while the scalar
    // paths are forced (as in the run under PELOR_SIMD_SCALAR).
    EXPECT_EQ(Simd::detectLevel(), 1);
    // Read before the scope below opens, so the last check proves that the scope restores the
    // earlier state, forced or not, rather than just switching vectors back on.
    const int unforced = Simd::scalarOnly() ? 0 : 1;
    EXPECT_EQ(Simd::level(), unforced);
    {
        Simd::ScalarOnlyScope scalar;
        EXPECT_EQ(Simd::level(), 0);
        EXPECT_FALSE(Simd::hasSSSE3());
    }
    EXPECT_EQ(Simd::level(), unforced);
}

TEST_P(ConvertPaths, Every8BitValueThroughEveryTypeAndBack)
{
    // 256 values plus a tail of 9, so that both the vector part and the
    // scalar tail of a run are exercised.
    std::vector<uint8_t> src(265);
    // The cast wraps, so elements 256 to 264 repeat the values 0 to 8.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i);
    const int n = int(src.size());

    auto u16 = convertAll<uint16_t>(src.data(), -2, -1, n);
    auto f = convertAll<float>(src.data(), -3, -1, n);
    auto d = convertAll<double>(src.data(), -4, -1, n);
    for (int i = 0; i < n; ++i) {
        // 257 is 65535 / 255, so full value maps to full value and the byte is repeated in both
        // halves: 0x12 becomes 0x1212.
        EXPECT_EQ(u16[i], src[i] * 257);
        // The tolerance is relative, slightly above the 6e-8 that rounding to float can cost, and
        // shrinks to nothing for a source of 0, which must give exactly 0.
        EXPECT_NEAR(f[i], src[i] / 255.0, 1e-7 * (src[i] / 255.0)) << i;
        EXPECT_NEAR(d[i], src[i] / 255.0, 1e-15) << i;
    }
    EXPECT_EQ(f[255], 1.0f);
    EXPECT_EQ(d[255], 1.0);

    // Each widened form must lead back to the identical bytes, so widening followed by narrowing
    // loses nothing.
    EXPECT_EQ(convertAll<uint8_t>(u16.data(), -1, -2, n), src);
    EXPECT_EQ(convertAll<uint8_t>(f.data(), -1, -3, n), src);
    EXPECT_EQ(convertAll<uint8_t>(d.data(), -1, -4, n), src);
}

TEST_P(ConvertPaths, Every16BitValueThroughEveryTypeAndBack)
{
    std::vector<uint16_t> src(65536 + 5);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint16_t(i);
    const int n = int(src.size());

    auto u8 = convertAll<uint8_t>(src.data(), -1, -2, n);
    auto f = convertAll<float>(src.data(), -3, -2, n);
    auto d = convertAll<double>(src.data(), -4, -2, n);
    for (int i = 0; i < n; ++i) {
        // The scale is a division by 257. As 257 is odd, no source lies exactly on a half, and one
        // expectation serves both paths. ASSERT stops at the first mismatch instead of reporting
        // thousands.
        ASSERT_EQ(u8[i], int(std::floor(src[i] * 255.0 / 65535.0 + 0.5))) << src[i];
        ASSERT_NEAR(f[i], src[i] / 65535.0, 1.2e-7 * (src[i] / 65535.0)) << src[i];
        ASSERT_NEAR(d[i], src[i] / 65535.0, 1e-15) << src[i];
    }
    // These sit right beside a rounding step: 128 / 257 is 0.498 and gives 0, 129 / 257 is 0.502
    // and gives 1, 63351 / 257 is 246.502 and gives 247. A shortcut such as (v + 128) >> 8 would
    // already turn 128 into 1.
    EXPECT_EQ(u8[128], 0);
    EXPECT_EQ(u8[129], 1);
    EXPECT_EQ(u8[63351], 247);
    EXPECT_EQ(u8[65535], 255);
    EXPECT_EQ(f[65535], 1.0f);

    EXPECT_EQ(convertAll<uint16_t>(f.data(), -2, -3, n), src);
    EXPECT_EQ(convertAll<uint16_t>(d.data(), -2, -4, n), src);
}

TEST_P(ConvertPaths, FloatToIntegerSaturatesAndMapsNaNToZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 16 values go through the vector converter when it is allowed.
    const std::vector<float> src = {1.002f, 1.2f, 1e10f, inf, -0.01f, -0.2f, -1e10f, -inf,
                                    nan,    -0.0f, 0.0f, 1.0f, 0.5f, 2.0f, 3e9f, -3e9f};
    // One table serves both paths because 0.5 scales to 127.5 and 32767.5, whose upper neighbours
    // 128 and 32768 are even, so both rules agree. 1.002 scales to 255.51, which would round to
    // 256 without saturation, and 3e9 scales far outside the 32-bit integer range.
    const uint8_t want8[16] = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 128, 255, 255, 0};
    const uint16_t want16[16] = {65535, 65535, 65535, 65535, 0, 0, 0, 0, 0, 0, 0, 65535, 32768, 65535, 65535, 0};
    auto u8 = convertAll<uint8_t>(src.data(), -1, -3, 16);
    auto u16 = convertAll<uint16_t>(src.data(), -2, -3, 16);
    // Widening the same floats keeps their exact values, infinities and NaN included, so the
    // double sources share the tables.
    std::vector<double> dsrc(src.begin(), src.end());
    auto du8 = convertAll<uint8_t>(dsrc.data(), -1, -4, 16);
    auto du16 = convertAll<uint16_t>(dsrc.data(), -2, -4, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(u8[i], want8[i]) << src[i];
        EXPECT_EQ(u16[i], want16[i]) << src[i];
        EXPECT_EQ(du8[i], want8[i]) << src[i];
        EXPECT_EQ(du16[i], want16[i]) << src[i];
    }
}

TEST_P(ConvertPaths, FloatToIntegerMatchesTheRoundingRuleOfItsPath)
{
    // Quarter steps of the integer scale from below 0 to above full value,
    // exact in single precision, so that every half is hit.
    for (const double full : {255.0, 65535.0}) {
        std::vector<float> src;
        // The coarser step of 7.25 keeps the 16-bit sweep short while its fractions still cycle
        // through 0, 0.25, 0.5 and 0.75.
        for (double t = -8; t <= full + 8; t += (full > 255 ? 7.25 : 0.25))
            src.push_back(float(t / full));
        // Leftover elements would go through the scalar tail and break the vector expectation. For
        // 255 the sweep has 1085 values, of which 1072 are kept, still reaching 259.75.
        const int n = int(src.size()) / 16 * 16; // all through the vector part
        const int type = full > 255 ? -2 : -1;
        std::vector<uint16_t> out(n);
        if (type == -1) {
            auto u8 = convertAll<uint8_t>(src.data(), -1, -3, n);
            std::copy(u8.begin(), u8.end(), out.begin());
        } else {
            out = convertAll<uint16_t>(src.data(), -2, -3, n);
        }
        for (int i = 0; i < n; ++i) {
            // The expectation starts from the stored float, not from t, so rounding in t / full
            // cannot cause a false mismatch.
            const double want = scalar() ? expectedScalar(src[i], full) : expectedVector(src[i], full);
            ASSERT_EQ(out[i], want) << "v=" << src[i] << " full=" << full;
        }
    }
}

TEST(ConvertMemory, ScalarAndVectorAgreeExceptAtExactHalves)
{
    std::mt19937 rng(7);
    // The range reaches past both 0 and 1, so saturation at either end is compared as well.
    std::uniform_real_distribution<float> dist(-0.25f, 1.25f);
    std::vector<float> src(4096);
    for (float& v : src)
        v = dist(rng);
    for (const auto& [type, full] : {std::pair{-1, 255.0}, std::pair{-2, 65535.0}}) {
        std::vector<uint16_t> vec(4096), sca(4096);
        std::vector<uint8_t> v8(4096), s8(4096);
        // The output buffer must match the element type being written; the other pair of vectors
        // stays unused in that round.
        void* vOut = type == -1 ? static_cast<void*>(v8.data()) : vec.data();
        void* sOut = type == -1 ? static_cast<void*>(s8.data()) : sca.data();
        ASSERT_TRUE(convertMemory(vOut, src.data(), type, -3, 4096));
        {
            // The inner block ends the forced state before the next type, whose first conversion
            // must again run at the normal level.
            Simd::ScalarOnlyScope scalar;
            ASSERT_TRUE(convertMemory(sOut, src.data(), type, -3, 4096));
        }
        for (int i = 0; i < 4096; ++i) {
            const int a = type == -1 ? v8[i] : vec[i];
            const int b = type == -1 ? s8[i] : sca[i];
            const float t = src[i] * float(full);
            // Only on an exact half do the two rules part, and then by one at most: 2.5 gives 2 or
            // 3, while 3.5 gives 4 under both.
            if (t - std::floor(t) == 0.5f)
                EXPECT_LE(std::abs(a - b), 1);
            else
                EXPECT_EQ(a, b) << src[i];
        }
    }
}

TEST(ConvertMemory, ExactHalfRoundsByThePathThatTakesIt)
{
    // 2.5/255 times 255 is exactly 2.5: ties to even in the vector part,
    // upwards in the scalar tail.
    float v = 2.5f / 255.0f;
    // The division rounds, so the product may miss 2.5 slightly. The loops move v one
    // representable float at a time, and the assertion after them guards against stepping over the
    // value.
    while (v * 255.0f > 2.5f)
        v = std::nextafter(v, 0.0f);
    while (v * 255.0f < 2.5f)
        v = std::nextafter(v, 1.0f);
    ASSERT_EQ(v * 255.0f, 2.5f);
    // Sixteen equal values fill the vector part and the seventeenth is left for the tail, so one
    // call can show both roundings of the same input.
    std::vector<float> src(17, v);
    std::vector<uint8_t> out(17);
    ASSERT_TRUE(convertMemory(out.data(), src.data(), -1, -3, 17));
    const int vectorPart = Simd::level() > 0 ? 2 : 3;
    EXPECT_EQ(out[0], vectorPart);
    EXPECT_EQ(out[15], vectorPart);
    EXPECT_EQ(out[16], 3);
}

TEST(ConvertMemory, SignedZeroBecomesPositiveAcrossFloatTypesButNotInACopy)
{
    const double dz = -0.0;
    float f = 1;
    ASSERT_TRUE(convertMemory(&f, &dz, -3, -4, 1));
    // signbit is needed here because -0.0 compares equal to 0.0.
    EXPECT_FALSE(std::signbit(f));
    const float fz = -0.0f;
    double d = 1;
    ASSERT_TRUE(convertMemory(&d, &fz, -4, -3, 1));
    EXPECT_FALSE(std::signbit(d));
    float copy = 1;
    ASSERT_TRUE(convertMemory(&copy, &fz, -3, -3, 1));
    EXPECT_TRUE(std::signbit(copy));
}

TEST(ConvertMemory, ZeroCountWritesNothing)
{
    uint8_t dst = 9;
    const float src = 1;
    EXPECT_TRUE(convertMemory(&dst, &src, -1, -3, 0));
    EXPECT_EQ(dst, 9);
    // The arguments after the types are width, height, destination and source step, then
    // destination and source stride, the last four in bytes. A width of 0 with 5 rows is still a
    // success that touches nothing.
    EXPECT_TRUE(convertMemory2D(&dst, &src, -1, -3, 0, 5, 1, 4, 1, 4));
    EXPECT_EQ(dst, 9);
}

// Type codes in the order convertMemory takes them. The pairs below cover user types of unequal
// size, a one-byte user type mixed with a built-in type, zero, and a code below -4.
struct UnsupportedPair {
    int dst;
    int src;
};

class ConvertUnsupported : public testing::TestWithParam<UnsupportedPair> {};

TEST_P(ConvertUnsupported, IsRefusedAndWritesNothing)
{
    // The leading source bytes are non-zero, so a stray copy would show up in the zeroed
    // destination.
    uint8_t src[64] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dst[64] = {};
    EXPECT_FALSE(convertMemory(dst, src, GetParam().dst, GetParam().src, 2));
    EXPECT_FALSE(convertMemory2D(dst, src, GetParam().dst, GetParam().src, 2, 2, 8, 8, 16, 16));
    for (uint8_t b : dst)
        EXPECT_EQ(b, 0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConvertUnsupported,
                         testing::Values(UnsupportedPair{4, 3}, UnsupportedPair{1, -1}, UnsupportedPair{-1, 1},
                                         UnsupportedPair{0, 0}, UnsupportedPair{-5, -5}, UnsupportedPair{-1, -5}));

TEST(ConvertMemory2D, InterleavedDestinationKeepsTheOtherBytes)
{
    // A contiguous float source into the first byte of 4-byte pixels.
    std::vector<float> src = {0.0f, 0.5f, 1.0f, 0.25f, 2.0f};
    std::vector<uint8_t> dst(5 * 4 * 2, 0xEE);
    // Starting at byte 1 with a step of 4, the call writes bytes 1, 5, 9, 13 and 17. The height is
    // 1, so the second row of 20 bytes must keep its filler.
    ASSERT_TRUE(convertMemory2D(dst.data() + 1, src.data(), -1, -3, 5, 1, 4, 4, 40, 20));
    const uint8_t want[5] = {0, 128, 255, 64, 255};
    for (int i = 0; i < 40; ++i) {
        if (i < 20 && i % 4 == 1)
            EXPECT_EQ(dst[i], want[i / 4]);
        else
            EXPECT_EQ(dst[i], 0xEE) << i;
    }
}

TEST(ConvertMemory2D, UserTypeOfThreeBytesCopiesWithItsSteps)
{
    const uint8_t src[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    uint8_t dst[18];
    std::memset(dst, 0xAA, sizeof dst);
    // Positive type 3 moves three raw bytes per element. The source step of 4 skips each zero byte
    // and the destination step of 6 leaves three filler bytes after each element.
    ASSERT_TRUE(convertMemory2D(dst, src, 3, 3, 3, 1, 6, 4, 18, 12));
    const uint8_t want[] = {1, 2, 3, 0xAA, 0xAA, 0xAA, 4, 5, 6, 0xAA, 0xAA, 0xAA, 7, 8, 9, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(0, std::memcmp(dst, want, sizeof dst));
}

namespace {

// The extras are relative to the element size, so one layout fits every type pair: an extra of 3
// gives a step of 4 for bytes and 7 for floats.
struct Layout {
    const char* name;
    int dstStepExtra; // bytes added to the element size
    int srcStepExtra;
    int dstRowExtra; // bytes added to the packed row size
    int srcRowExtra;
};

// Random source elements of a type; floats stay clear of exact halves.
std::vector<uint8_t> randomElements(int type, int count, std::mt19937& rng)
{
    const int size = elementTypeSize(type);
    std::vector<uint8_t> out(size_t(count) * size);
    std::uniform_real_distribution<double> dist(-0.1, 1.1);
    for (int i = 0; i < count; ++i) {
        uint8_t* p = out.data() + size_t(i) * size;
        switch (type) {
        case -1: {
            // Elements are stored with memcpy because the buffer is plain bytes shared by all
            // types.
            const uint8_t v = uint8_t(rng());
            std::memcpy(p, &v, 1);
            break;
        }
        case -2: {
            const uint16_t v = uint16_t(rng());
            std::memcpy(p, &v, 2);
            break;
        }
        case -3: {
            const float v = float(dist(rng));
            std::memcpy(p, &v, 4);
            break;
        }
        case -4: {
            const double v = dist(rng);
            std::memcpy(p, &v, 8);
            break;
        }
        }
    }
    return out;
}

} // namespace

class ConvertLayouts : public testing::TestWithParam<Layout> {};

// Every pair and layout gives each element what a single-element conversion
// gives it, and leaves the bytes between elements alone.
TEST_P(ConvertLayouts, EveryElementAsASingleConversionWouldGiveIt)
{
    Simd::ScalarOnlyScope scalar; // single elements always take the scalar formulas
    const Layout& layout = GetParam();
    std::mt19937 rng(11);
    const int w = 37, h = 5;
    for (int dt = -1; dt >= -4; --dt) {
        for (int st = -1; st >= -4; --st) {
            const int ds = elementTypeSize(dt), ss = elementTypeSize(st);
            // Steps need not be multiples of the element size: a float with one extra byte
            // advances by 5, so elements also land on unaligned addresses.
            const int dstStep = ds + layout.dstStepExtra, srcStep = ss + layout.srcStepExtra;
            const int dstStride = w * dstStep + layout.dstRowExtra, srcStride = w * srcStep + layout.srcRowExtra;
            const auto values = randomElements(st, w * h, rng);
            std::vector<uint8_t> src(size_t(srcStride) * h, 0x33);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    std::memcpy(&src[size_t(y) * srcStride + size_t(x) * srcStep], &values[size_t(y * w + x) * ss],
                                size_t(ss));
            std::vector<uint8_t> dst(size_t(dstStride) * h, 0xC5);
            ASSERT_TRUE(convertMemory2D(dst.data(), src.data(), dt, st, w, h, dstStep, srcStep, dstStride, srcStride));
            // The expected buffer starts with the same filler as dst, so comparing whole buffers
            // also checks the gaps within and after the rows.
            std::vector<uint8_t> want(dst.size(), 0xC5);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_TRUE(convertMemory(&want[size_t(y) * dstStride + size_t(x) * dstStep],
                                              &values[size_t(y * w + x) * ss], dt, st, 1));
            ASSERT_EQ(dst, want) << layout.name << " dst " << dt << " src " << st;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ConvertLayouts,
                         testing::Values(Layout{"packed", 0, 0, 0, 0}, Layout{"rows", 0, 0, 8, 24},
                                         Layout{"interleavedDst", 3, 0, 0, 0}, Layout{"interleavedSrc", 0, 5, 0, 4},
                                         Layout{"bothInterleaved", 1, 2, 16, 0}),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(ConvertMemory2D, VectorAndScalarAgreeForIntegerSourcesOnEveryLayout)
{
    std::mt19937 rng(3);
    const int w = 64, h = 64;
    for (int dt = -1; dt >= -3; --dt) {
        for (int st = -1; st >= -2; --st) {
            // Equal types are plain copies and are skipped. The four remaining pairs never meet an
            // exact half, so the outputs can be compared byte for byte.
            if (dt == st)
                continue;
            const auto src = randomElements(st, w * h, rng);
            const size_t dsz = size_t(elementTypeSize(dt)) * w * h;
            std::vector<uint8_t> a(dsz), b(dsz);
            ASSERT_TRUE(convertMemory2D(a.data(), src.data(), dt, st, w, h, elementTypeSize(dt),
                                        elementTypeSize(st), w * elementTypeSize(dt), w * elementTypeSize(st)));
            // Declared after the first conversion, so only the second one is forced to scalar; it
            // ends with the iteration and leaves the next pair's first call unforced.
            Simd::ScalarOnlyScope scalar;
            ASSERT_TRUE(convertMemory2D(b.data(), src.data(), dt, st, w, h, elementTypeSize(dt),
                                        elementTypeSize(st), w * elementTypeSize(dt), w * elementTypeSize(st)));
            EXPECT_EQ(a, b) << dt << " from " << st;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ConvertPaths, testing::Values(false, true), pathName);

} // namespace ConvertMemoryTestFile
