// The row converters against the scalar conversions and an independent
// model: counts and their results, canaries after the converted samples,
// aligned and unaligned runs, every 16-bit value, and the edge floats.

#include "OperationKernelTestSupport.h"

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/simd/ConvertRow.h"

namespace Pelor::DataStorage::KernelTest {
namespace {

// Turns the run-time codes into one of six template instances. The last return has no test of its
// own, so an unlisted pair, such as equal codes, would run as U16 from F; callers must keep to the
// pairs in kPairs.
int convert(int dst, int src, int count, void* d, const void* s)
{
    if (dst == U16 && src == U8)
        return Simd::convertRow<U16, U8>(count, d, s);
    if (dst == F && src == U8)
        return Simd::convertRow<F, U8>(count, d, s);
    if (dst == U8 && src == U16)
        return Simd::convertRow<U8, U16>(count, d, s);
    if (dst == F && src == U16)
        return Simd::convertRow<F, U16>(count, d, s);
    if (dst == U8 && src == F)
        return Simd::convertRow<U8, F>(count, d, s);
    return Simd::convertRow<U16, F>(count, d, s);
}

// The scalar conversion of the memory routines, through the library.
Sample scalarConvert(int dst, const Sample& s)
{
    Sample r;
    r.code = dst;
    // The type of the converted value picks the field at compile time: a float goes to value, an
    // integer to level. The other field is left as Sample initialises it.
    auto store = [&](auto v) {
        if constexpr (std::is_same_v<decltype(v), float>)
            r.value = v;
        else
            r.level = v;
    };
    // The source code decides which field of the sample is read, level for U8 and U16, value
    // otherwise. The casts bring the level back to the source type that convertSample takes.
    if (s.code == U8) {
        if (dst == U16)
            store(convertSample<U16, U8>(uint8_t(s.level)));
        else
            store(convertSample<F, U8>(uint8_t(s.level)));
    } else if (s.code == U16) {
        if (dst == U8)
            store(convertSample<U8, U16>(uint16_t(s.level)));
        else
            store(convertSample<F, U16>(uint16_t(s.level)));
    } else if (dst == U8) {
        store(convertSample<U8, F>(s.value));
    } else {
        store(convertSample<U16, F>(s.value));
    }
    return r;
}

struct Pair {
    int dst, src;
};

// Destination first, then source, in the order convert takes them.
constexpr Pair kPairs[6] = {{U16, U8}, {F, U8}, {U8, U16}, {F, U16}, {U8, F}, {U16, F}};

TEST(ConvertRow, CountsGiveTheirResultAndTouchNothingElse)
{
    struct CountCase {
        int count, result;
    };
    // The result is the count cut toward zero to a multiple of 16: 100 gives 96, 4111 gives 4096,
    // and -40 gives -32 rather than -48.
    const CountCase cases[] = {{0, 0},   {1, 0},     {15, 0},    {16, 16},   {17, 16},   {31, 16},
                               {48, 48}, {64, 64},   {100, 96},  {-1, 0},    {-15, 0},   {-16, -16},
                               {-17, -16}, {-40, -32}, {4096, 4096}, {4111, 4096}};
    // The fixed seed makes a failing sample come back on the next run.
    std::mt19937 rng(11);
    for (const Pair& p : kPairs)
        for (const CountCase& c : cases)
            for (int offset = 0; offset < 4; ++offset) {
                // 0: both aligned; 1: source off; 2: destination off; 3: both.
                const int span[2] = {c.count > 0 ? c.count : 0, 1};
                // A negative count gets a span of zero width. The low bit of offset shifts the
                // source by 0 or 1, the next bit shifts the destination by 0 or 2, so the four
                // passes cover each combination.
                Buffer src(p.src, span, offset & 1);
                Buffer canary(p.dst, span, offset & 2);
                fillMixed(src, rng);
                fillMixed(canary, rng);
                // The destination starts as a copy of the random canary, so an element that was
                // not converted can be compared with what it held before.
                Buffer dst = canary;
                ASSERT_EQ(convert(p.dst, p.src, c.count, dst.data(), src.data()), c.result)
                    << p.dst << " " << p.src << " count " << c.count;
                for (int i = 0; i < dst.elements(); ++i) {
                    // With a zero or negative result this is false from i = 0 on, so every element
                    // must still match the canary. For count 17 the check starts at element 16.
                    if (i < c.result) {
                        // Set through the pointer by convertTo; it selects which comparison with
                        // the scalar result applies below.
                        bool tie = false;
                        const Sample expected = convertTo(p.dst, src.get(i), true, &tie);
                        const Sample scalar = scalarConvert(p.dst, src.get(i));
                        ASSERT_TRUE(sameSample(dst.get(i), expected))
                            << p.dst << " " << p.src << " sample " << describe(src.get(i)) << " gave "
                            << describe(dst.get(i)) << ", model " << describe(expected);
                        // Against the scalar conversion: equal but at ties of
                        // the rounding rules, one level apart there.
                        if (tie)
                            ASSERT_EQ(std::llabs(int64_t(dst.get(i).level) - int64_t(scalar.level)), 1);
                        else
                            ASSERT_TRUE(sameSample(dst.get(i), scalar)) << describe(src.get(i));
                    } else {
                        ASSERT_EQ(dst.bytes(i), canary.bytes(i)) << "element " << i << " count " << c.count;
                    }
                }
            }
}

TEST(ConvertRow, EverySixteenBitValueNarrowsAndWidensExactly)
{
    std::vector<uint16_t> words(65536);
    for (int v = 0; v < 65536; ++v)
        words[size_t(v)] = uint16_t(v);
    std::vector<uint8_t> bytes(65536);
    std::vector<float> floats(65536);
    // 65536 is a multiple of 16, so the kernel converts the whole run and no tail is left over.
    ASSERT_EQ(convert(U8, U16, 65536, bytes.data(), words.data()), 65536);
    ASSERT_EQ(convert(F, U16, 65536, floats.data(), words.data()), 65536);
    for (int v = 0; v < 65536; ++v) {
        // 65535 is 255 * 257, so this rounds v / 257. As 257 is odd, no v lies exactly halfway,
        // and the tie rule cannot matter here.
        ASSERT_EQ(bytes[size_t(v)], std::floor(v * 255.0 / 65535.0 + 0.5)) << v;
        // Exact comparison is meant: float holds each 16-bit integer exactly, so only the one
        // multiplication rounds.
        ASSERT_EQ(floats[size_t(v)], float(v) * kInv65535Bits) << v;
    }
    // The step from 0 to 1 lies between 128 / 257 = 0.498 and 129 / 257 = 0.502; 385 / 257 = 1.498
    // still rounds down to 1.
    EXPECT_EQ(bytes[128], 0);
    EXPECT_EQ(bytes[129], 1);
    EXPECT_EQ(bytes[385], 1);
    EXPECT_EQ(floats[65535], 1.0f);
    // Back from the floats: every level returns to itself.
    std::vector<uint16_t> back(65536);
    ASSERT_EQ(convert(U16, F, 65536, back.data(), floats.data()), 65536);
    EXPECT_EQ(back, words);
}

TEST(ConvertRow, EdgeFloatsSaturateAndRoundTiesToEven)
{
    // Sixteen values fill exactly one group, so every one passes through the kernel. 70000 * 65535
    // is beyond 32-bit integers, so it must saturate instead of wrapping.
    alignas(16) float src[16] = {1.0f, 1.002f, std::nanf(""), -0.5f, 0.5f, 2.0f, 1.00001f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 70000.0f, 1.0e-40f, -0.0f, 0.0f, 0.25f, 0.75f, 1.5f};
    alignas(16) uint8_t b[16];
    alignas(16) uint16_t w[16];
    ASSERT_EQ(convert(U8, F, 16, b, src), 16);
    ASSERT_EQ(convert(U16, F, 16, w, src), 16);
    // NaN, negatives and the denormal give 0, and anything above 1 gives 255. 0.5 * 255 = 127.5
    // goes to the even 128, while 0.25 gives 63.75, so 64, and 0.75 gives 191.25, so 191.
    const uint8_t expectedBytes[16] = {255, 255, 0, 0, 128, 255, 255, 255, 0, 255, 0, 0, 0, 64, 191, 255};
    // The same inputs scaled by 65535: 0.5 gives 32767.5, which goes to the even 32768, and 0.75
    // gives 49151.25, so 49151.
    const uint16_t expectedWords[16] = {65535, 65535, 0,     0, 32768, 65535, 65535, 65535,
                                        0,     65535, 0,     0, 0,     16384, 49151, 65535};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(b[i], expectedBytes[i]) << src[i];
        EXPECT_EQ(w[i], expectedWords[i]) << src[i];
    }
    alignas(16) uint8_t levels[16] = {0, 1, 2, 3, 127, 128, 254, 255, 3, 3, 3, 3, 3, 3, 3, 3};
    alignas(16) float f[16];
    ASSERT_EQ(convert(F, U8, 16, f, levels), 16);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[7], 1.0f);
    // The expected value is a product with the reciprocal, as a division by 255 may differ in the
    // last bit.
    EXPECT_EQ(f[3], 3.0f * kInv255Bits);
}

} // namespace
} // namespace Pelor::DataStorage::KernelTest
