// The arithmetic primitives of the vector kernels against their integer and
// double-precision definitions, exhaustively where the domain is small.

#include "datastorage/simd/KernelPrimitives.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace Pelor::DataStorage::Simd {
namespace {

// Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal, and it shows a difference
// in the last place.
uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Round half to even of a value already on the integer scale, saturated to
// 0..full, NaN as 0, in double precision.
int referenceRound(double t, int full)
{
    // The negated comparison also catches NaN, for which every ordered comparison is false; t <=
    // 0.0 would let it through to the int conversion.
    if (!(t > 0.0))
        return 0;
    // Saturating before the cast keeps infinity and large values away from int, where the
    // conversion would be undefined.
    if (t >= full)
        return full;
    const double f = std::floor(t);
    const double diff = t - f;
    // An exact half goes up only from an odd floor: 127.5 gives 128, while 76.5 stays at 76.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0))
        return int(f) + 1;
    return int(f);
}

TEST(KernelPrimitives, InverseConstantsHaveTheirBitPatterns)
{
    // The conversion tests below compare bit for bit with products of these constants, so even a
    // change in the last bit matters.
    EXPECT_EQ(bitsOf(kInv255), 0x3B808081u);
    EXPECT_EQ(bitsOf(kInv65535), 0x37800080u);
}

TEST(KernelPrimitives, MulDiv255OverAllPairsInBothForms)
{
    // Each a is paired with sixteen consecutive b at a time, so the vector form sees all 65536
    // pairs too.
    for (unsigned a = 0; a < 256; ++a) {
        alignas(16) uint8_t va[16], vb[16], out[16];
        for (unsigned b0 = 0; b0 < 256; b0 += 16) {
            for (int k = 0; k < 16; ++k) {
                va[k] = uint8_t(a);
                vb[k] = uint8_t(b0 + k);
            }
            storeBits<Store::Aligned>(out, mulDiv255Bytes(loadBits<true>(va), loadBits<true>(vb)));
            for (int k = 0; k < 16; ++k) {
                const unsigned b = b0 + k;
                // Adding 127 before the truncating division rounds to nearest: a remainder up to
                // 127 stays below the next multiple of 255, and 128 or more reaches it.
                const unsigned expected = (a * b + 127) / 255;
                ASSERT_EQ(mulDiv255(a, b), expected) << a << " " << b;
                ASSERT_EQ(out[k], expected) << a << " " << b;
                // To nearest: no ties, 255 being odd.
                ASSERT_LE(std::abs(double(expected) - a * b / 255.0), 0.5);
            }
        }
    }
    // 128 x 128 = 16384, which is 64.25 x 255, so the result is 64.
    EXPECT_EQ(mulDiv255(128, 128), 64);
}

TEST(KernelPrimitives, MulDiv65535AgainstTheWideFormula)
{
    std::mt19937 rng(7);
    // The edge values stand first, so the block at j0 = 0 pairs the first eight of them with every
    // entry of the list.
    std::vector<uint16_t> xs = {0, 1, 2, 127, 128, 255, 256, 32767, 32768, 65534, 65535};
    for (int i = 0; i < 2000; ++i)
        xs.push_back(uint16_t(rng()));
    alignas(16) uint16_t va[8], vb[8], out[8];
    for (size_t i = 0; i < xs.size(); ++i) {
        // The step of 296 takes seven blocks of eight partners out of the 2011 entries, which
        // keeps the run short compared with some four million pairs.
        for (size_t j0 = 0; j0 < xs.size(); j0 += 8 * 37) {
            for (int k = 0; k < 8; ++k) {
                va[k] = xs[i];
                vb[k] = xs[(j0 + k) % xs.size()];
            }
            storeBits<Store::Aligned>(out, mulDiv65535Words(loadBits<true>(va), loadBits<true>(vb)));
            for (int k = 0; k < 8; ++k) {
                // The cast comes before the product because uint16_t operands promote to int,
                // where 65535 x 65535 overflows.
                const uint64_t expected = (uint64_t(va[k]) * vb[k] + 32767) / 65535;
                ASSERT_EQ(out[k], expected) << va[k] << " " << vb[k];
                ASSERT_EQ(mulDiv65535(va[k], vb[k]), expected);
            }
        }
    }
    // Full scale is the neutral factor: (65535 x + 32767) / 65535 truncates back to x.
    for (unsigned x : {0u, 1u, 1000u, 65535u})
        EXPECT_EQ(mulDiv65535(65535, x), x);
}

TEST(KernelPrimitives, Div65535ShiftAddIsExactUpToTheLargestProduct)
{
    // r = a b + 32767 reaches 65535^2 + 32767; check every multiple of 65535
    // and its neighbours, where a wrong form would be off by one.
    for (uint64_t q = 0; q <= 65535; ++q) {
        alignas(16) uint32_t r[4];
        const uint64_t base = q * 65535;
        // At -1 the quotient must still be q - 1, at 0 it must already be q, and 32767 is the
        // rounding term added to a product that is an exact multiple.
        const int64_t offsets[4] = {-1, 0, 1, 32767};
        for (int k = 0; k < 4; ++k) {
            const int64_t v = int64_t(base) + offsets[k];
            // Only q = 0 falls below zero. At q = 65535 the last offset lands exactly on the
            // limit, 4294868992, which still fits an unsigned 32-bit lane.
            r[k] = uint32_t(v < 0 ? 0 : std::min<int64_t>(v, 65535LL * 65535 + 32767));
        }
        alignas(16) uint32_t out[4];
        storeBits<Store::Aligned>(out, div65535Dwords(loadBits<true>(r)));
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(out[k], r[k] / 65535u) << r[k];
    }
}

TEST(KernelPrimitives, WidenAndNarrowOverEveryValue)
{
    for (unsigned x = 0; x < 65536; x += 16) {
        alignas(16) uint16_t in[16];
        alignas(16) uint8_t out[16];
        for (int k = 0; k < 16; ++k)
            in[k] = uint16_t(x + k);
        // The first argument fills the low eight bytes and the second the high eight, so out[k]
        // belongs to in[k].
        storeBits<Store::Aligned>(out, narrow16to8(loadBits<true>(in), loadBits<true>(in + 8)));
        for (int k = 0; k < 16; ++k) {
            // The nearest of v x 255 / 65535, in double precision.
            const unsigned nearest = unsigned(std::floor((x + k) * 255.0 / 65535.0 + 0.5));
            ASSERT_EQ(out[k], nearest) << x + k;
            ASSERT_EQ(narrow16to8(x + k), nearest);
        }
    }
    // One 8-bit step is 257 wide in 16 bits, so the result changes between remainders 128 and 129.
    // 63351 is 246 x 257 + 129 and therefore goes up to 247.
    EXPECT_EQ(narrow16to8(128), 0);
    EXPECT_EQ(narrow16to8(129), 1);
    EXPECT_EQ(narrow16to8(63351), 247);
    EXPECT_EQ(narrow16to8(65535), 255);

    alignas(16) uint8_t bytes[16];
    alignas(16) uint16_t wide[16];
    for (unsigned x0 = 0; x0 < 256; x0 += 16) {
        for (int k = 0; k < 16; ++k)
            bytes[k] = uint8_t(x0 + k);
        const __m128i v = loadBits<true>(bytes);
        // The low and high halves together restore the order of the bytes. Multiplying by 257
        // repeats a byte in both halves of the word, so 255 becomes 65535.
        storeBits<Store::Aligned>(wide, widen8to16Low(v));
        storeBits<Store::Aligned>(wide + 8, widen8to16High(v));
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(wide[k], (x0 + k) * 257);
    }
}

TEST(KernelPrimitives, FloatToIntegerSaturatesAndRoundsTiesToEven)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        int to8;
        int to16;
    };
    const Case cases[] = {
        {0.0f, 0, 0},       {-0.0f, 0, 0},          {1.0f, 255, 65535},      {0.5f, 128, 32768},
        {1.002f, 255, 65535}, {1.5f, 255, 65535},   {2.0f, 255, 65535},      {-0.5f, 0, 0},
        {70000.0f, 255, 65535}, {nan, 0, 0},        {inf, 255, 65535},       {-inf, 0, 0},
        {1e-45f, 0, 0},     {-1.0f / 65535, 0, 0},
    };
    // These cases go through the scalar forms only; the sweep below checks the vector forms as
    // well.
    for (const Case& c : cases) {
        EXPECT_EQ(floatTo8(c.x), c.to8) << c.x;
        EXPECT_EQ(floatTo16(c.x), c.to16) << c.x;
    }

    // A sweep over the whole 8-bit and 16-bit scales, ties included, in both
    // forms, against the double-precision rule on the single-precision product.
    std::mt19937 rng(11);
    // The range passes 0..1 on both sides, so random samples also reach the saturation at each
    // end.
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    std::vector<float> xs;
    for (int v = 0; v <= 510; ++v)
        xs.push_back(float(v) / 510.0f); // halves of the 8-bit steps
    for (int i = 0; i < 4000; ++i)
        xs.push_back(wide(rng));
    xs.push_back(nan);
    xs.push_back(inf);
    // The loop below loads sixteen floats at a time, so the list is padded to keep the last load
    // inside it.
    while (xs.size() % 16)
        xs.push_back(0.25f);
    for (size_t i = 0; i < xs.size(); i += 16) {
        // The unaligned load is used because a vector of floats need not start on a 16-byte
        // boundary.
        Lanes16 lanes = loadLanes<ElementType::Float, false>(&xs[i]);
        alignas(16) uint8_t out8[16];
        alignas(16) uint16_t out16[16];
        storeLanes<ElementType::UInt8, Store::Aligned>(out8, lanes);
        storeLanes<ElementType::UInt16, Store::Aligned>(out16, lanes);
        for (int k = 0; k < 16; ++k) {
            const float x = xs[i + k];
            // The product is formed in single precision, as the comment above says, and only then
            // widened. A product in double could fall on the other side of a tie.
            const int e8 = referenceRound(double(x * 255.0f), 255);
            const int e16 = referenceRound(double(x * 65535.0f), 65535);
            ASSERT_EQ(floatTo8(x), e8) << x;
            ASSERT_EQ(out8[k], e8) << x;
            ASSERT_EQ(floatTo16(x), e16) << x;
            ASSERT_EQ(out16[k], e16) << x;
        }
    }
}

TEST(KernelPrimitives, IntegerToFloatMultipliesByTheInverseConstant)
{
    alignas(16) uint8_t bytes[16];
    alignas(16) float out[16];
    for (unsigned x0 = 0; x0 < 256; x0 += 16) {
        for (int k = 0; k < 16; ++k)
            bytes[k] = uint8_t(x0 + k);
        storeLanes<ElementType::Float, Store::Aligned>(out, loadLanes<ElementType::UInt8, true>(bytes));
        for (int k = 0; k < 16; ++k) {
            ASSERT_EQ(bitsOf(out[k]), bitsOf(float(x0 + k) * kInv255));
            ASSERT_EQ(bitsOf(u8ToFloat(x0 + k)), bitsOf(out[k]));
        }
    }
    // The product with the rounded inverse comes out as exactly 1.0, so full scale stays full
    // scale in float.
    EXPECT_EQ(u8ToFloat(255), 1.0f);
    EXPECT_EQ(u16ToFloat(65535), 1.0f);
    // 3 times the constant, not 3/255 correctly rounded.
    EXPECT_EQ(bitsOf(u8ToFloat(3)), bitsOf(3.0f * kInv255));

    alignas(16) uint16_t words[16];
    // All 65536 words are covered, with the vector conversion compared to the scalar one bit for
    // bit.
    for (unsigned x0 = 0; x0 < 65536; x0 += 16) {
        for (int k = 0; k < 16; ++k)
            words[k] = uint16_t(x0 + k);
        storeLanes<ElementType::Float, Store::Aligned>(out, loadLanes<ElementType::UInt16, true>(words));
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(bitsOf(out[k]), bitsOf(u16ToFloat(x0 + k)));
    }
}

TEST(KernelPrimitives, StreamedLanesRoundTripAndAlignmentIsTestedOnEveryPointer)
{
    alignas(16) float src[17];
    alignas(16) float dst[16];
    // Sixteenths are exact in float, so the round trip can be compared with plain equality.
    for (int k = 0; k < 17; ++k)
        src[k] = float(k) / 16.0f;
    // Streaming stores need a 16-byte aligned destination, which alignas gives dst.
    storeLanes<ElementType::Float, Store::Stream>(dst, loadLanes<ElementType::Float, true>(src));
    // Streamed stores are weakly ordered, so the fence completes them ahead of any later store.
    storeFence();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(dst[k], src[k]);
    EXPECT_TRUE(allAligned16(src, dst));
    // src + 1 lies four bytes past the boundary; a single misaligned pointer, here the last, must
    // make the whole test false.
    EXPECT_FALSE(allAligned16(src, dst, src + 1));
}

TEST(SimdLevel, HidingSsse3KeepsTheSse2Level)
{
    // The level is read before hiding and compared with itself, so the test does not depend on
    // which level the machine has.
    const int level = Simd::level();
    {
        Ssse3HiddenScope hidden;
        EXPECT_FALSE(hasSSSE3());
        EXPECT_EQ(Simd::level(), level);
    }
    // The scope has ended here, so this checks that its destructor lifted the hiding and later
    // tests are not affected.
    EXPECT_FALSE(ssse3Hidden());
}

} // namespace
} // namespace Pelor::DataStorage::Simd
