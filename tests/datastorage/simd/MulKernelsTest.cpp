// The two- and three-factor multiply kernels against the operations' scalar
// loops and an independent model, for every type combination, and the
// shared sixteen-sample groups of KernelPrimitives.h they are built on.

#include "OperationKernelTestSupport.h"

#include "datastorage/interpolation/Multiply3.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/simd/KernelPrimitives.h"
#include "datastorage/simd/Mul3Kernels.h"
#include "datastorage/simd/MulKernels.h"
#include "tests/datastorage/simd/ScalarSwitch.h"

namespace Pelor::DataStorage::KernelTest {
namespace {

// The two-factor product in its working precision, converted to t0.
Modelled mulModel(int t0, const Sample* in, bool vectorPath)
{
    Modelled m;
    // The work type comes from the two factors alone; t0 plays no part in it. Where an integer
    // factor meets a float one, the work is integer: 255 x 0.3f into a float result is expected to
    // come back as 76/255, not 0.3.
    const int w = promoted(in[0].code, in[1].code);
    bool tie = false;
    // The tie flag starts false before each conversion and is added up afterwards, so a tie left
    // by one factor cannot be counted again for the next.
    const Sample a = convertTo(w, in[0], vectorPath, &tie);
    const int tiesA = tie ? 1 : 0;
    tie = false;
    const Sample b = convertTo(w, in[1], vectorPath, &tie);
    m.ties = tiesA + (tie ? 1 : 0);
    m.work.code = w;
    // Adding 127 before dividing by 255 rounds to nearest: 128 x 128 = 16384 gives 16511 / 255 =
    // 64. The divisors 255 and 65535 are odd, so an integer product never lands on an exact half
    // and the division itself adds no tie.
    if (w == ElementType::UInt8)
        m.work.level = (a.level * b.level + 127u) / 255u;
    else if (w == ElementType::UInt16)
        m.work.level = uint32_t((uint64_t(a.level) * b.level + 32767u) / 65535u);
    else
        m.work.value = a.value * b.value;
    tie = false;
    // The product is already rounded to the work type here, so a wider t0 gains no precision. 1 x
    // 1 in 8-bit work is 128 / 255 = 0 and stays 0 in a 16-bit result, though the unrounded value
    // would be about 1.008.
    m.result = convertTo(t0, m.work, vectorPath, &tie);
    m.ties += tie ? 1 : 0;
    return m;
}

// The three-factor product: one rounding with bias 32258 in 8-bit work, two
// in 16-bit work (a b first), (a b) c in float. The scalar loop turns a
// zero float product into +0.0; the kernels keep its sign.
Modelled mul3Model(int t0, const Sample* in, bool vectorPath)
{
    Modelled m;
    // One type serves the whole product, so a 16-bit third factor also moves the multiplication of
    // two 8-bit factors into 16-bit work. That can change the result: 104 x 198 x 210 gives 66 in
    // 8-bit work and 67 when the last factor is the 16-bit 210 x 257.
    const int w = promoted(promoted(in[0].code, in[1].code), in[2].code);
    Sample x[3];
    for (int k = 0; k < 3; ++k) {
        bool tie = false;
        x[k] = convertTo(w, in[k], vectorPath, &tie);
        m.ties += tie ? 1 : 0;
    }
    m.work.code = w;
    if (w == ElementType::UInt8) {
        // A plain nearest rounding would add 32512. With 32258 the first product to give 1 is
        // 32767 (32767 + 32258 = 65025), so a remainder from 32513 to 32766 comes out one below
        // nearest. The largest sum, 255 cubed plus the bias, fits 32 bits.
        m.work.level = (x[0].level * x[1].level * x[2].level + 32258u) / 65025u;
    } else if (w == ElementType::UInt16) {
        // Rounding after the first pair makes the order of factors matter. 1024 x 3000 gives
        // 46.88, rounded to 47, and 47 x 32768 / 65535 is just above 23.5, so the result is 24; a
        // single rounding of the exact 23.44 would give 23.
        const uint64_t p1 = (uint64_t(x[0].level) * x[1].level + 32767u) / 65535u;
        m.work.level = uint32_t((p1 * x[2].level + 32767u) / 65535u);
    } else if (vectorPath) {
        const float ab = x[0].value * x[1].value;
        m.work.value = ab * x[2].value;
    } else {
        // Adding +0.0f turns -0.0 into +0.0 and leaves other values alone. The factors alone are
        // not enough: -1 x 0 makes a new -0.0, which the addition after the last product removes.
        const float ab = (x[0].value + 0.0f) * (x[1].value + 0.0f);
        m.work.value = (ab * (x[2].value + 0.0f) + 0.0f) + 0.0f;
    }
    bool tie = false;
    // As in the two-factor model, this is a further rounding on top of those in the work type,
    // with a tie count of its own.
    m.result = convertTo(t0, m.work, vectorPath, &tie);
    m.ties += tie ? 1 : 0;
    return m;
}

std::string codesName(std::initializer_list<int> codes)
{
    std::string s = "(";
    // A size above 1 means a code already follows the bracket, so the first code gets no
    // separator: "(-1, -2, -3)".
    for (int c : codes)
        s += (s.size() > 1 ? ", " : "") + std::to_string(c);
    return s + ")";
}

TEST(MulKernels, EveryTypeCombinationMatchesTheScalarLoopAndTheModel)
{
    // The check needs the vector path beside the scalar loop, so it is skipped when the switch
    // leaves just the scalar loop.
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    // Each combination gets its own seed in loop order, so a failure repeats from run to run.
    // Reordering the loops or the codes gives the combinations different samples.
    uint32_t seed = 1;
    for (int t0 : kCodes)
        for (int t1 : kCodes)
            for (int t2 : kCodes) {
                BaseDataProcessing::ptr_t op = createDataProcessing_mul(t0, t1, t2);
                // A missing operation must end the test here, because the next statement
                // dereferences op.
                ASSERT_TRUE(op);
                checkOperation(
                    *op, t0, {t1, t2}, [t0](const Sample* in, bool vectorPath) { return mulModel(t0, in, vectorPath); },
                    seed++, "mul " + codesName({t0, t1, t2}));
            }
}

TEST(Mul3Kernels, EveryTypeCombinationMatchesTheScalarLoopAndTheModel)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    uint32_t seed = 100;
    for (int t0 : kCodes)
        for (int t1 : kCodes)
            for (int t2 : kCodes)
                for (int t3 : kCodes) {
                    // The result type comes first and the factor types follow in the order a, b,
                    // c. The model depends on that order, since 16-bit and float work multiply a
                    // and b first.
                    BaseDataProcessing::ptr_t op = createDataProcessing_mul3(t0, t1, t2, t3);
                    ASSERT_TRUE(op);
                    checkOperation(
                        *op, t0, {t1, t2, t3},
                        [t0](const Sample* in, bool vectorPath) { return mul3Model(t0, in, vectorPath); }, seed++,
                        "mul3 " + codesName({t0, t1, t2, t3}), true);
                }
}

// Runs an operation's vector path on one part of 16 samples, every sample
// with the same inputs, and returns sample 0 after checking the others agree.
Sample vectorResult(BaseDataProcessing& op, int t0, const std::vector<Sample>& inputs)
{
    // Sixteen samples in one row make exactly one kernel group. Equal inputs in every lane mean
    // that a lane handled differently from the others shows up in the comparison below.
    const int size[2] = {16, 1};
    std::vector<Buffer> in;
    for (const Sample& s : inputs) {
        in.emplace_back(s.code, size, false);
        for (int i = 0; i < 16; ++i)
            in.back().set(i, s);
    }
    Buffer dst(t0, size, false);
    runProcess(op, dst, in, size);
    // EXPECT is needed rather than ASSERT: the fatal form returns without a value, which does not
    // compile in a function that returns a Sample.
    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE(sameSample(dst.get(i), dst.get(0)));
    return dst.get(0);
}

Sample mulOf(int t0, Sample a, Sample b)
{
    // The factor types are read from the samples, so a caller picks the type combination through
    // level(U8, ...), level(U16, ...) or real(...).
    BaseDataProcessing::ptr_t op = createDataProcessing_mul(t0, a.code, b.code);
    return vectorResult(*op, t0, {a, b});
}

Sample mul3Of(int t0, Sample a, Sample b, Sample c)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_mul3(t0, a.code, b.code, c.code);
    return vectorResult(*op, t0, {a, b, c});
}

TEST(MulKernels, WorkedValues)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    EXPECT_EQ(mulOf(U8, level(U8, 128), level(U8, 128)).level, 64u);
    // This and the next case sit on either side of the rounding step: 128 + 127 = 255 gives 1, 127
    // + 127 = 254 gives 0.
    EXPECT_EQ(mulOf(U8, level(U8, 1), level(U8, 128)).level, 1u);
    EXPECT_EQ(mulOf(U8, level(U8, 1), level(U8, 127)).level, 0u);
    EXPECT_EQ(mulOf(U16, level(U8, 255), level(U8, 255)).level, 65535u);
    // 64 x 257 = 16448: the product is rounded to 8 bits first and widened afterwards. Unrounded
    // it would be about 16512.5.
    EXPECT_EQ(mulOf(U16, level(U8, 128), level(U8, 128)).level, 16448u);
    EXPECT_EQ(mulOf(U16, level(U8, 1), level(U8, 1)).level, 0u); // formed at 8-bit precision
    EXPECT_EQ(mulOf(F, level(U8, 255), level(U8, 255)).value, 1.0f);
    // The bit pattern is the float 1/255. The product rounds up to level 1 before it becomes a
    // float, so the result is about twice the exact 128/65025.
    EXPECT_EQ(std::bit_cast<uint32_t>(mulOf(F, level(U8, 1), level(U8, 128)).value), 0x3B808081u);
    EXPECT_EQ(mulOf(U8, level(U16, 65535), level(U16, 65535)).level, 255u);
    // The 16-bit product is 129, and 129 / 257 = 0.502 narrows to 1.
    EXPECT_EQ(mulOf(U8, level(U16, 129), level(U16, 65535)).level, 1u);
    EXPECT_EQ(mulOf(U8, level(U16, 65535), level(U8, 1)).level, 1u);
    EXPECT_EQ(mulOf(U16, level(U16, 32768), level(U16, 32768)).level, 16384u);
    EXPECT_EQ(mulOf(U16, level(U16, 1), level(U16, 32767)).level, 0u);
    EXPECT_EQ(mulOf(U16, level(U16, 1), level(U16, 32768)).level, 1u);
    // The float factor becomes an 8-bit level first: 0.5 x 255 = 127.5 goes to the even 128, and
    // 255 x 128 / 255 is 128.
    EXPECT_EQ(mulOf(U8, level(U8, 255), real(0.5f)).level, 128u);
    EXPECT_EQ(mulOf(U8, level(U8, 255), real(std::nanf(""))).level, 0u);
    // 0.3 x 255 is 76.5 in single precision, 76 to even: level 76 comes back.
    EXPECT_EQ(mulOf(F, level(U8, 255), real(0.3f)).value, 76.0f * kInv255Bits);
    EXPECT_EQ(mulOf(U8, real(1.0f), real(1.0f)).level, 255u);
    EXPECT_EQ(mulOf(F, real(2.0f), real(3.0f)).value, 6.0f);
    EXPECT_TRUE(std::isnan(mulOf(F, real(std::nanf("")), real(1.0f)).value));
    // Out-of-range floats saturate instead of wrapping.
    EXPECT_EQ(mulOf(U8, level(U8, 200), real(1.002f)).level, 200u);
    // Two float factors keep the work in float, so 1.1 survives until the result conversion, where
    // 280.5 is capped at 255.
    EXPECT_EQ(mulOf(U8, real(1.1f), real(1.0f)).level, 255u);
    EXPECT_EQ(mulOf(U16, real(2.0f), real(1.0f)).level, 65535u);
    EXPECT_EQ(mulOf(U8, real(-0.5f), level(U8, 255)).level, 0u);
    // The plain product, as in the scalar loop: the sign of a zero stays.
    EXPECT_EQ(std::bit_cast<uint32_t>(mulOf(F, real(-0.0f), real(1.0f)).value), 0x80000000u);
}

TEST(Mul3Kernels, WorkedValues)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    auto u8 = [](uint32_t v) { return level(U8, v); };
    auto u16 = [](uint32_t v) { return level(U16, v); };
    EXPECT_EQ(mul3Of(U8, u8(255), u8(255), u8(255)).level, 255u);
    EXPECT_EQ(mul3Of(U8, u8(1), u8(255), u8(255)).level, 1u);
    EXPECT_EQ(mul3Of(U8, u8(254), u8(255), u8(255)).level, 254u);
    EXPECT_EQ(mul3Of(U8, u8(255), u8(128), u8(1)).level, 0u); // 0.502, below the biased threshold
    EXPECT_EQ(mul3Of(U8, u8(7), u8(31), u8(151)).level, 1u);  // product 32767
    EXPECT_EQ(mul3Of(U8, u8(6), u8(43), u8(127)).level, 0u);  // product 32766
    // The product is 32513, the smallest that nearest rounding would take to 1; the bias leaves it
    // at 0.
    EXPECT_EQ(mul3Of(U8, u8(13), u8(41), u8(61)).level, 0u);
    EXPECT_EQ(mul3Of(U8, u8(128), u8(128), u8(128)).level, 32u);
    EXPECT_EQ(mul3Of(U8, u8(104), u8(198), u8(210)).level, 66u);
    EXPECT_EQ(mul3Of(U8, u8(104), u8(198), u16(210 * 257)).level, 67u);
    EXPECT_EQ(mul3Of(U8, real(0.5f), real(0.5f), u8(255)).level, 64u);
    EXPECT_EQ(mul3Of(U8, u16(65535), u16(65535), u16(129)).level, 1u);
    EXPECT_EQ(mul3Of(U8, u16(65535), u16(65535), u16(130)).level, 1u);
    EXPECT_EQ(mul3Of(U8, u16(514), u16(33000), u16(32768)).level, 1u);
    // 1 widens to 257, and 257 x 44000 rounds to 173, which gives 16-bit 130. With the same
    // factors in the next case's order the 16-bit value is 129; both narrow to 1.
    EXPECT_EQ(mul3Of(U8, u8(1), u16(44000), u16(49152)).level, 1u);
    EXPECT_EQ(mul3Of(U8, u16(44000), u16(49152), u8(1)).level, 1u); // 16-bit 129
    EXPECT_EQ(mul3Of(U8, u8(255), u16(32768), u16(32768)).level, 64u);
    EXPECT_EQ(mul3Of(U8, real(0.5f), real(0.5f), real(0.5f)).level, 32u);
    EXPECT_EQ(mul3Of(U16, u8(104), u8(198), u8(210)).level, 16962u);
    EXPECT_EQ(mul3Of(U16, u8(128), u8(128), u8(128)).level, 8224u);
    EXPECT_EQ(mul3Of(U16, u16(1024), u16(3000), u16(32768)).level, 24u);
    EXPECT_EQ(mul3Of(U16, u16(32768), u16(32768), u16(32768)).level, 8192u);
    // Both roundings go up: 1 x 32896 / 65535 = 0.502 becomes 1, and the same step again gives 1,
    // although the exact product is about 0.25.
    EXPECT_EQ(mul3Of(U16, u16(1), u8(128), u8(128)).level, 1u);
    EXPECT_EQ(mul3Of(U16, u16(65535), u8(128), u8(128)).level, 16513u);
    EXPECT_EQ(mul3Of(U16, u8(104), u8(198), u16(210 * 257)).level, 17092u);
    EXPECT_EQ(mul3Of(U16, u8(255), u8(128), u16(257)).level, 129u);
    EXPECT_EQ(mul3Of(U16, u8(255), u8(255), real(0.5f)).level, 32896u);
    EXPECT_EQ(mul3Of(U16, real(0.5f), real(0.5f), real(0.5f)).level, 8192u);
    EXPECT_EQ(mul3Of(F, u8(255), u8(255), u8(255)).value, 1.0f);
    EXPECT_EQ(mul3Of(F, u8(255), u8(255), u8(3)).value, 3.0f * kInv255Bits);
    // The float result is exactly zero because 8-bit work has already rounded 32513 / 65025 down
    // to level 0.
    EXPECT_EQ(mul3Of(F, u8(13), u8(41), u8(61)).value, 0.0f);
    EXPECT_EQ(mul3Of(F, u8(255), real(0.5f), real(1.0f)).value, 128.0f * kInv255Bits);
    EXPECT_EQ(mul3Of(F, u16(65535), real(0.5f), real(1.0f)).value, 32768.0f * kInv65535Bits);
    EXPECT_EQ(mul3Of(F, u16(1), u16(32768), u16(32768)).value, kInv65535Bits);
    // The float product is grouped (a b) c: 2^100 2^100 overflows first.
    EXPECT_EQ(mul3Of(F, real(0x1p100f), real(0x1p100f), real(0x1p-100f)).value,
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(mul3Of(F, real(-1.0f), real(2.0f), real(0.5f)).value, -1.0f);
    EXPECT_TRUE(std::isnan(mul3Of(F, real(0.0f), real(std::numeric_limits<float>::infinity()), real(1.0f)).value));
    // The kernels keep the sign of a zero product; the scalar loop gives +0.0.
    EXPECT_EQ(std::bit_cast<uint32_t>(mul3Of(F, real(-0.0f), real(1.0f), real(1.0f)).value), 0x80000000u);
    // Out-of-range floats saturate instead of wrapping; NaN gives 0.
    EXPECT_EQ(mul3Of(U8, u8(255), u8(255), real(2.0f)).level, 255u);
    // -0.002 x 255 = -0.51 lies nearer to -1 than to 0, so this case depends on the lower cap.
    EXPECT_EQ(mul3Of(U8, u8(255), u8(255), real(-0.002f)).level, 0u);
    EXPECT_EQ(mul3Of(U8, u8(255), u8(255), real(std::nanf(""))).level, 0u);
    EXPECT_EQ(mul3Of(U16, real(2.0f), real(1.0f), real(1.0f)).level, 65535u);
    EXPECT_EQ(mul3Of(U16, real(-0.5f), real(1.0f), real(1.0f)).level, 0u);
    // -0.00001 x 65535 = -0.66 would round to -1; capped at 0, it makes the whole product zero.
    EXPECT_EQ(mul3Of(F, u16(65535), u16(65535), real(-0.00001f)).value, 0.0f);
}

// Every pair of 8-bit factors, as one row of 4096 samples a call.
TEST(MulKernels, EveryEightBitPairMatchesTheRoundedProduct)
{
    const int size[2] = {4096, 1};
    for (int t0 : kCodes) {
        BaseDataProcessing::ptr_t op = createDataProcessing_mul(t0, U8, U8);
        std::vector<Buffer> in;
        in.emplace_back(U8, size, false);
        in.emplace_back(U8, size, true);
        Buffer dst(t0, size, false);
        // One call covers 16 values of a with all 256 of b, so 16 calls cover the 65536 pairs.
        // With a0 = 16, sample 300 holds 17 and 44.
        for (int a0 = 0; a0 < 256; a0 += 16) {
            for (int i = 0; i < 4096; ++i) {
                in[0].set(i, level(U8, uint32_t(a0 + i / 256)));
                in[1].set(i, level(U8, uint32_t(i % 256)));
            }
            runProcess(*op, dst, in, size);
            for (int i = 0; i < 4096; ++i) {
                const uint32_t r = (uint32_t(a0 + i / 256) * uint32_t(i % 256) + 127u) / 255u;
                // The expected value is the rounded 8-bit product converted to t0, not the exact
                // product in t0's precision.
                const Sample expected = convertTo(t0, level(U8, r), true);
                ASSERT_TRUE(sameSample(dst.get(i), expected)) << a0 + i / 256 << " x " << i % 256;
            }
        }
    }
}

// Every triple of 8-bit factors: floor((a b c + 32258) / 65025).
TEST(Mul3Kernels, EveryEightBitTripleMatchesTheBiasedQuotient)
{
    const int size[2] = {4096, 1};
    BaseDataProcessing::ptr_t op = createDataProcessing_mul3(U8, U8, U8, U8);
    std::vector<Buffer> in;
    for (int k = 0; k < 3; ++k)
        in.emplace_back(U8, size, false);
    Buffer dst(U8, size, false);
    for (int i = 0; i < 4096; ++i)
        in[1].set(i, level(U8, uint32_t(i % 256)));
    // Counts the triples where the bias, rather than the exact quotient, decides the result. It
    // fails to match if the kernel and the formula above were both changed to nearest rounding.
    long lowered = 0;
    // The second factor's row depends on neither c nor a0, so it is filled once before the loops;
    // the other two are refilled as their loop variable moves.
    for (int c = 0; c < 256; c += Pelor::Test::sweepStride(15)) {
        for (int i = 0; i < 4096; ++i)
            in[2].set(i, level(U8, uint32_t(c)));
        for (int a0 = 0; a0 < 256; a0 += 16) {
            for (int i = 0; i < 4096; ++i)
                in[0].set(i, level(U8, uint32_t(a0 + i / 256)));
            runProcess(*op, dst, in, size);
            for (int i = 0; i < 4096; ++i) {
                const uint32_t p = uint32_t(a0 + i / 256) * uint32_t(i % 256) * uint32_t(c);
                const uint32_t expected = (p + 32258u) / 65025u;
                ASSERT_EQ(dst.get(i).level, expected) << a0 + i / 256 << " " << i % 256 << " " << c;
                // The comparison binds tighter than +=, so this adds 0 or 1. For 13 x 41 x 61 =
                // 32513 the biased quotient is 0 and the nearest one 65025 / 65025 = 1, which
                // counts.
                lowered += expected + 1 == (p + 32512u) / 65025u;
            }
        }
    }
    // The total depends on which values of c the stride visits, so it is compared just in builds
    // that are not sanitized.
    if (!Pelor::Test::kSanitized) {
        EXPECT_EQ(lowered, 62692); // the triples the bias rounds one below nearest
    }
}

// The sixteen-sample groups: loads, stores and conversions between every
// pair of types against the scalar primitives.
TEST(SampleGroups, ConvertBetweenEveryPairOfTypesLikeTheScalarPrimitives)
{
    // The aligned and streaming stores below need 16-byte addresses. The output arrays are reused
    // within a round, so each group of stores must be checked before the next one overwrites it.
    alignas(16) uint8_t bytes[16];
    alignas(16) uint16_t words[16];
    alignas(16) float floats[16];
    alignas(16) uint8_t outBytes[16];
    alignas(16) uint16_t outWords[16];
    alignas(16) float outFloats[16];
    std::mt19937 rng(7);
    const std::vector<Sample> edges = edgeSamples(F);
    for (int round = 0; round < 64; ++round) {
        for (int i = 0; i < 16; ++i) {
            bytes[i] = uint8_t(rng());
            words[i] = uint16_t(rng());
            // Odd rounds draw from the edge values, even rounds from multiples of 1/999 between 0
            // and 1, both ends included.
            floats[i] = round % 2 ? edges[rng() % edges.size()].value : float(rng() % 1000) / 999.0f;
        }
        using namespace Simd;
        storeSamples<U16, Store::Aligned>(outWords, loadSamplesAs<U16, U8, true>(bytes));
        storeSamples<F, Store::Unaligned>(outFloats, loadSamplesAs<F, U8, false>(bytes));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(outWords[i], widen8to16(bytes[i]));
            EXPECT_EQ(outFloats[i], u8ToFloat(bytes[i]));
        }
        storeSamples<U8, Store::Stream>(outBytes, loadSamplesAs<U8, U16, true>(words));
        // Streaming stores are weakly ordered, and the fence puts them ahead of later stores. This
        // thread would read its own bytes back without it; another thread might not.
        storeFence();
        storeSamples<F, Store::Aligned>(outFloats, loadSamplesAs<F, U16, true>(words));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(outBytes[i], narrow16to8(words[i]));
            EXPECT_EQ(outFloats[i], u16ToFloat(words[i]));
        }
        storeSamples<U8, Store::Aligned>(outBytes, loadSamplesAs<U8, F, true>(floats));
        storeSamples<U16, Store::Aligned>(outWords, loadSamplesAs<U16, F, false>(floats));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(outBytes[i], floatTo8(floats[i])) << floats[i];
            EXPECT_EQ(outWords[i], floatTo16(floats[i])) << floats[i];
        }
        // The bytes are widened to 16 bits while loading, so both operands of the product are in
        // the same type, as in the kernels' mixed-type work.
        const Samples16<U16> product =
            mulSamples<U16>(loadSamples<U16, true>(words), loadSamplesAs<U16, U8, true>(bytes));
        storeSamples<U16, Store::Aligned>(outWords, product);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(outWords[i], mulDiv65535(words[i], widen8to16(bytes[i])));
    }
}

// The row loop visits offsets r 64 + i and leaves the height when it is 0 or
// negative.
TEST(SampleGroups, RowLoopVisitsEveryStepOfEveryRow)
{
    std::vector<long> seen;
    const int size[2] = {48, 3};
    // Rows start 64 samples apart whatever the width: with width 48 the second row begins at 64,
    // not 48. The return value is the height left over, 0 after a full run.
    EXPECT_EQ(Simd::forEachStep(size, 16, [&](long o) { seen.push_back(o); }), 0);
    EXPECT_EQ(seen, (std::vector<long>{0, 16, 32, 64, 80, 96, 128, 144, 160}));
    const int none[2] = {48, -2};
    // With no rows to visit the callback must not run, and the height comes back unchanged as -2.
    EXPECT_EQ(Simd::forEachStep(none, 16, [&](long) { ADD_FAILURE(); }), -2);
}

// The entries and row kernels called directly: step 16 in applyStep gives
// what apply gives.
TEST(MulKernels, RowKernelWithStepSixteenIsTheEntry)
{
    const int size[2] = {64, 3};
    std::vector<Buffer> in;
    std::mt19937 rng(3);
    in.emplace_back(U16, size, false);
    in.emplace_back(F, size, false);
    in.emplace_back(U8, size, true);
    for (Buffer& b : in)
        fillMixed(b, rng);
    Buffer a(U8, size, false), b(U8, size, false);
    // The kernel learns the sample types from the template arguments, result first, so these must
    // match the codes the buffers were built with.
    Simd::MulFn::apply<U8, U16, F>(size, a.data(), in[0].data(), in[1].data());
    Simd::MulFn::applyStep<U8, U16, F>(size, 16, b.data(), in[0].data(), in[1].data());
    for (int i = 0; i < a.elements(); ++i)
        ASSERT_TRUE(sameSample(a.get(i), b.get(i)));
    // The two destinations are reused, so the two-factor results have to be compared before this
    // call.
    Simd::Mul3Fn::apply<U8, U16, F, U8>(size, a.data(), in[0].data(), in[1].data(), in[2].data());
    Simd::Mul3Fn::applyStep<U8, U16, F, U8>(size, 16, b.data(), in[0].data(), in[1].data(), in[2].data());
    for (int i = 0; i < a.elements(); ++i)
        ASSERT_TRUE(sameSample(a.get(i), b.get(i)));
}

// The 16-bit-lane form of mulDiv65535 against the 64-bit formula: every
// first factor with edge, random and near-multiple second factors.
TEST(SampleGroups, MulDiv65535WordsOverEveryFirstFactor)
{
    std::vector<uint16_t> bs = {0, 1, 2, 127, 128, 255, 256, 257, 32767, 32768, 32769, 65280, 65534, 65535};
    std::mt19937 rng(9);
    for (int i = 0; i < (Pelor::Test::kSanitized ? 40 : 600); ++i)
        bs.push_back(uint16_t(rng()));
    alignas(16) uint16_t va[8], vb[8], out[8];
    for (uint16_t b : bs) {
        for (int k = 0; k < 8; ++k)
            vb[k] = b;
        // a0 is an int because a 16-bit counter would wrap before reaching 65536 and the loop
        // would not end. Steps of 8 fill the eight lanes with consecutive factors, so every lane
        // position is exercised.
        for (int a0 = 0; a0 < 65536; a0 += 8) {
            for (int k = 0; k < 8; ++k)
                va[k] = uint16_t(a0 + k);
            Simd::storeBits<Simd::Store::Aligned>(
                out, Simd::mulDiv65535Words(Simd::loadBits<true>(va), Simd::loadBits<true>(vb)));
            for (int k = 0; k < 8; ++k)
                ASSERT_EQ(out[k], (uint64_t(va[k]) * b + 32767u) / 65535u) << va[k] << " x " << b;
        }
    }
}

} // namespace
} // namespace Pelor::DataStorage::KernelTest
