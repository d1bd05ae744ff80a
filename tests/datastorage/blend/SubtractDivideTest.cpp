// Subtract and divide, and through them the combiner frame: the opacity,
// triviality, classification and row walk of every combiner operation, the
// factory contract, both modes against the double-precision compositing model
// over every type combination (the 8-bit pairs exhaustively), the worked
// values of the modes as exact rows, the classification against the per-pixel
// result, and the mended out-of-range cases (saturating stores, capped float
// results, finite divide results, NaN opacity).

#include "datastorage/blend/SubtractDivide.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SubtractDivideTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

// Compares unequal to everything, itself included, so the checks below go through std::isnan where
// a NaN has to be recognised.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Single-precision step of an 8-bit sample. Expected float results are built with the same float
// arithmetic, as in 100.0f * kK8, because an expectation rounded in double could differ in the
// last bit.
const float kK8 = 1.0f / 255.0f;

// Mixes two colours scaled to 0..1, cb the backdrop and cs the source. Alpha, opacity and the
// inverted mode have no part here. The floor makes a brighter source give black: 50/255 minus
// 200/255 is 0, not -150/255.
double subtractModel(double cb, double cs)
{
    return std::max(cb - cs, 0.0);
}

// A black backdrop stays black under a black source (0 / cs is 0 for every
// other source): the merged images the editor stores show it so.
double divideModel(double cb, double cs)
{
    // Comparing before dividing keeps a zero divisor out for colours in 0..1, since any cb is >=
    // 0. So 0.3 over 0 gives 1, 0 over 0 gives 0, and only 100 over 200 reaches the division,
    // giving 0.5.
    return cb >= cs ? (cb != 0.0 ? 1.0 : 0.0) : cb / cs;
}

// The codes stand for result, backdrop, source and source alpha, in that order. The backdrop's
// alpha shares the backdrop's code, so the factories receive the second one twice. -1 goes with
// uint8_t buffers, -2 with uint16_t and -3 with float.
const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};

// ---------------------------------------------------------------------------
// The frame

TEST(CombinerFrame, OpacityIsClampedOnceWithNaNAsZero)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_subtract(-1, -1, -1, -1, -1);
    // The clamped opacity is reached through the combiner type, not the base interface. The cast
    // is unchecked, so it holds only while the factory returns a CombinerOperation.
    auto& frame = static_cast<CombinerOperation&>(*op);
    // The edge cases are the point here: 0.99999994f is the largest float below 1 and must not be
    // rounded up to it, while -0.0f and NaN must both come out as plain zero.
    struct {
        float given, clamped;
        bool trivial;
    } const cases[] = {{0.5f, 0.5f, false},  {1.5f, 1.0f, false}, {-0.25f, 0.0f, true},
                       {-0.0f, 0.0f, true},  {kNaN, 0.0f, true},  {0.99999994f, 0.99999994f, false},
                       {1.0f, 1.0f, false}};
    for (const auto& c : cases) {
        op->setOpacity(c.given);
        // opacity() hands back the value as it was given, out of range or not; only
        // clampedOpacity() is limited. The second half is needed for the NaN row, where == is
        // false even for an unchanged value.
        EXPECT_TRUE(op->opacity() == c.given || (std::isnan(c.given) && std::isnan(op->opacity())));
        EXPECT_EQ(frame.clampedOpacity(), c.clamped) << c.given;
        // -0.0f equals 0.0f, so the comparison above would accept a negative zero; only the sign
        // bit tells them apart.
        EXPECT_FALSE(std::signbit(frame.clampedOpacity())) << c.given;
        // Trivial goes with a clamped opacity of zero, not with full opacity: the 1.0f row expects
        // false.
        EXPECT_EQ(op->isTrivial(), c.trivial) << c.given;
    }
}

// Each pointer gives the value of an input that is uniform, in the order backdrop, backdrop alpha,
// source, source alpha; null means the input varies. The answer is 1 to take the first input as it
// is, -1 to compute one pixel for the whole area, and 0 to process every pixel.
TEST(CombinerFrame, ClassifyTakesTheBackdropAtZeroOpacityOrZeroSourceAlphaAndComputesAllUniformOnce)
{
    BaseDataProcessing::ptr_t u8 = createDataProcessing_subtract(-1, -1, -1, -1, -1);
    // Only the source alpha is float, which lets the negative zero and NaN cases be tried on the
    // one input that can trigger the shortcut by itself.
    BaseDataProcessing::ptr_t f = createDataProcessing_divide(-2, -2, -2, -2, -3);
    const uint8_t zero8 = 0, some8 = 7;
    const uint16_t some16 = 9;
    const float zeroF = 0.0f, negZero = -0.0f, nan = kNaN, half = 0.5f;
    EXPECT_EQ(u8->classify(nullptr, nullptr, nullptr, &zero8), 1);
    EXPECT_EQ(u8->classify(&some8, &some8, &some8, &some8), -1);
    EXPECT_EQ(u8->classify(&some8, nullptr, &some8, &some8), 0);
    EXPECT_EQ(u8->classify(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(f->classify(nullptr, nullptr, nullptr, &zeroF), 1);
    EXPECT_EQ(f->classify(nullptr, nullptr, nullptr, &negZero), 1);
    // NaN is not equal to zero, so it must not pass for a transparent source; with the other
    // inputs uniform it is computed once, like any other alpha.
    EXPECT_EQ(f->classify(nullptr, nullptr, nullptr, &nan), 0);
    EXPECT_EQ(f->classify(&some16, &some16, &some16, &nan), -1);
    EXPECT_EQ(f->classify(&some16, &some16, &some16, &half), -1);
    // Clamps to zero, which decides before the inputs are looked at: all-null gives 1 instead of
    // 0, and all-uniform gives 1 instead of -1.
    u8->setOpacity(-0.25f);
    EXPECT_EQ(u8->classify(nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(u8->classify(&some8, &some8, &some8, &some8), 1);
    // The five-input classification is not the four-input operation's.
    EXPECT_EQ(u8->classify(&some8, &some8, &some8, &some8, &some8), -1);
}

TEST(CombinerFrame, ProcessWritesExactlyTheWidthOfEveryRowAndNothingForEmptySizes)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_subtract(-1, -1, -1, -1, -1);
    // Four rows of 64 elements, of which a 5 by 3 area is processed. The 0xAB fill shows any write
    // right of column 4 or below row 2. Inside the area opaque 200 minus 50 gives 150.
    std::vector<uint8_t> dst(64 * 4, 0xAB), x1(64 * 4, 200), a1(64 * 4, 255), x2(64 * 4, 50), a2(64 * 4, 255);
    const int size[2] = {5, 3};
    op->process(dst.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(dst[size_t(y * 64 + x)], y < 3 && x < 5 ? 150 : 0xAB) << x << ", " << y;
    std::vector<uint8_t> untouched(64 * 4, 0xAB);
    // Zero width, zero height and a negative width must each leave the buffer alone; a row loop
    // testing for != instead of < would run away on -2.
    for (const auto& empty : {std::vector<int>{0, 3}, std::vector<int>{5, 0}, std::vector<int>{-2, 3}}) {
        op->process(untouched.data(), x1.data(), a1.data(), x2.data(), a2.data(), empty.data(), 0);
        EXPECT_EQ(untouched, std::vector<uint8_t>(64 * 4, 0xAB));
    }
}

// Result and backdrop share a type here, so one buffer can serve as both. Each backdrop sample
// must then be read before its result is stored, or the blend would take in its own output.
TEST(CombinerFrame, InPlaceOverTheBackdropGivesTheSameResult)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_divide(-2, -2, -2, -1, -1);
    op->setOpacity(0.7f);
    // The fixed seed gives the same samples on each run, so a failure can be reproduced.
    std::mt19937 rng(3);
    std::vector<uint16_t> x1(64 * 8), a1(64 * 8);
    std::vector<uint8_t> x2(64 * 8), a2(64 * 8);
    for (size_t i = 0; i < x1.size(); ++i) {
        x1[i] = uint16_t(rng());
        a1[i] = uint16_t(rng());
        x2[i] = uint8_t(rng());
        a2[i] = uint8_t(rng());
    }
    // The in-place buffer is a copy, because x1 has to stay intact as the input of the separate
    // run it is compared with.
    std::vector<uint16_t> apart(x1.size()), inPlace = x1;
    // All 512 elements form a single row, so the distance between rows plays no part in the
    // comparison.
    const int size[2] = {64 * 8, 1};
    op->process(apart.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
    op->process(inPlace.data(), inPlace.data(), a1.data(), x2.data(), a2.data(), size, 0);
    EXPECT_EQ(apart, inPlace);
}

TEST(CombinerFrame, FactoriesBuildEveryInstanceAndRefuseOthers)
{
    expectCombinerFactoryContract(createDataProcessing_subtract);
    expectCombinerFactoryContract(createDataProcessing_divide);
}

TEST(CombinerFrame, InPlaceDriverRunsGiveThePerPixelResult)
{
    for (const Codes& c : allCodes()) {
        // The backdrop buffer can double as the result only if both have the same element type.
        if (c.t0 != c.t1)
            continue;
        for (const Factory& create : {Factory(createDataProcessing_subtract), Factory(createDataProcessing_divide)}) {
            BaseDataProcessing::ptr_t op = create(c.t0, c.t1, c.t1, c.t3, c.t4);
            op->setOpacity(0.7f);
            // Ties the inverted mode to the source type, so both modes are run without doubling
            // the number of combinations.
            setCombinerInverted(*op, c.t3 == -2);
            expectDriverMatchesPerPixel(*op, c, 0.0);
        }
    }
}

TEST(CombinerFrame, ClassificationAgreesWithThePerPixelResult)
{
    expectClassificationMatchesProcess(createDataProcessing_subtract, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_divide, setCombinerInverted);
}

// ---------------------------------------------------------------------------
// Subtract

TEST(Subtract, EveryTypeCombinationFollowsTheModel)
{
    // The model supplies the colour mix alone; the inversion setter is passed along so that the
    // helper can switch modes on the operations it creates.
    expectFamilyMatchesModel(createDataProcessing_subtract, setCombinerInverted, subtractModel);
}

TEST(Subtract, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_subtract, setCombinerInverted, subtractModel);
}

TEST(Subtract, WorkedValues)
{
    // Mixed types bring out the conversion of a kept backdrop. From 8 to 16 bits 200 becomes 200 *
    // 257 = 51400; from 16 to 8 bits 128 / 257 rounds to 0 and 129 / 257 to 1.
    const Codes k16From8{-2, -1, -1, -1};
    const Codes k8From16{-1, -2, -2, -2};
    const Codes k16FromF{-2, -3, -3, -3};
    const Codes kFFrom8{-3, -1, -1, -1};
    // A row holds the type codes, then backdrop, its alpha, source, its alpha, then opacity,
    // inverted mode and the expected result. Inverted mode complements both colours, subtracts and
    // complements back: 50 and 200 become 205 and 55, their difference is 150, and 255 - 150 =
    // 105. With both alphas at 128, the weights for backdrop alone, source alone and overlap are
    // about 0.25 each, so (200 + 50 + 150) / 3 gives about 133. Inverting a float twice loses low
    // bits, hence 0.100000024 for 0.1 and 0 for 1e-9.
    expectWorkedRows(createDataProcessing_subtract,
               {
                   {k16, {40000, 65535, 10000, 65535}, 1.0f, false, 30000},
                   {k16, {10000, 65535, 40000, 65535}, 1.0f, false, 0},
                   {k16, {40000, 65535, 10000, 65535}, 1.0f, true, 65535},
                   {k16, {10000, 65535, 40000, 65535}, 1.0f, true, 35535},
                   {k16, {40000, 65535, 9, 0}, 1.0f, false, 40000},
                   {k16, {40000, 65535, 9, 0}, 1.0f, true, 40000},
                   {k16, {9, 0, 12345, 65535}, 1.0f, false, 12345},
                   {k16, {9, 0, 12345, 65535}, 1.0f, true, 12345},
                   {k16, {65535, 65535, 0, 65535}, 1.0f, false, 65535},
                   {k8, {200, 255, 50, 255}, 1.0f, false, 150},
                   {k8, {200, 255, 50, 255}, 0.5f, false, 175},
                   {k8, {50, 255, 200, 255}, 1.0f, false, 0},
                   {k8, {200, 255, 50, 255}, 1.0f, true, 255},
                   {k8, {50, 255, 200, 255}, 1.0f, true, 105},
                   {k8, {200, 128, 50, 128}, 1.0f, false, 133},
                   // Transparent elements keep the backdrop, converted.
                   {k16From8, {200, 0, 9, 0}, 1.0f, false, 51400},
                   {k16From8, {200, 0, 9, 0}, 1.0f, true, 51400},
                   {k8From16, {128, 0, 9, 0}, 1.0f, false, 0},
                   {k8From16, {129, 0, 9, 0}, 1.0f, false, 1},
                   {k8From16, {128, 0, 9, 0}, 1.0f, true, 0},
                   {k8From16, {129, 0, 9, 0}, 1.0f, true, 1},
                   {k8From16, {130, 0, 9, 0}, 1.0f, false, 1},
                   {k8From16, {130, 0, 9, 0}, 1.0f, true, 1},
                   {k16FromF, {0.5, 0, 0.1, 0}, 1.0f, false, 32768},
                   {k16FromF, {0.5, 0, 0.1, 0}, 1.0f, true, 32767},
                   {k16FromF, {0.5516822934150696, 0, 0.1, 0}, 1.0f, false, 36155},
                   {k16FromF, {0.5516822934150696, 0, 0.1, 0}, 1.0f, true, 36154},
                   // Float results.
                   {kF, {0.75, 1, 0.25, 1}, 1.0f, false, 0.5},
                   {kF, {0.5, 1, 0.5, 1}, 1.0f, false, 0.0},
                   {kF, {0.25, 1, 0.75, 1}, 1.0f, false, 0.0},
                   {kF, {0.75, 1, 0.25, 0.5}, 1.0f, false, 0.625},
                   {kF, {0.75, 1, 0.25, 1}, 0.5f, false, 0.625},
                   {kFFrom8, {200, 255, 100, 255}, 1.0f, false, double(100.0f * kK8)},
                   {kFFrom8, {200, 255, 100, 255}, 1.0f, true, 1.0},
                   {kFFrom8, {1, 0, 9, 0}, 1.0f, false, double(kK8)},
                   {kFFrom8, {1, 0, 9, 0}, 1.0f, true, 0.00392150879},
                   {kF, {0.1, 0, 0.3, 0}, 1.0f, true, 0.100000024},
                   {kF, {1e-9, 0, 0.3, 0}, 1.0f, true, 0.0},
               });
}

// ---------------------------------------------------------------------------
// Divide

TEST(Divide, EveryTypeCombinationFollowsTheModel)
{
    expectFamilyMatchesModel(createDataProcessing_divide, setCombinerInverted, divideModel);
}

TEST(Divide, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_divide, setCombinerInverted, divideModel);
}

TEST(Divide, WorkedValues)
{
    const Codes k16From8{-2, -1, -1, -1};
    const Codes kFFrom8{-3, -1, -1, -1};
    // One 8-bit input serves two result depths, r8 and r16. Inverted 200 over 100 becomes 55 / 155
    // = 0.3548, and its complement 0.6452 gives 165 or 42281. At half opacity, 100 and 127.5
    // average 113.75, stored as 114.
    struct {
        Element e;
        float opacity;
        bool inverted;
        double r8, r16;
    } const table[] = {
        {{100, 255, 200, 255}, 1.0f, false, 128, 32768}, {{100, 255, 200, 255}, 1.0f, true, 0, 0},
        {{100, 255, 200, 255}, 0.5f, false, 114, -1},    {{200, 255, 100, 255}, 1.0f, false, 255, 65535},
        {{200, 255, 100, 255}, 1.0f, true, 165, 42281},  {{100, 255, 0, 255}, 1.0f, false, 255, 65535},
        {{0, 255, 0, 255}, 1.0f, false, 0, 0},           {{100, 255, 200, 128}, 1.0f, false, 114, 29248},
        {{100, 128, 200, 255}, 1.0f, false, 164, 42047}, {{100, 0, 200, 255}, 1.0f, false, 200, 51400},
        {{100, 255, 200, 0}, 1.0f, false, 100, 25700},   {{1, 255, 255, 255}, 1.0f, false, 1, 257},
    };
    std::vector<WorkedRow> rows;
    for (const auto& t : table) {
        rows.push_back({k8, t.e, t.opacity, t.inverted, t.r8});
        // A negative r16 marks an input with no 16-bit expectation; without the test, -1 would be
        // taken as an expected result.
        if (t.r16 >= 0)
            rows.push_back({k16From8, t.e, t.opacity, t.inverted, t.r16});
    }
    // Float results, and further zero-over-zero cases, are added by hand because the table expects
    // integers at two depths.
    rows.push_back({kF, {0.25, 1, 0.5, 1}, 1.0f, false, 0.5});
    rows.push_back({kFFrom8, {100, 255, 200, 255}, 1.0f, false, 0.5});
    rows.push_back({kF, {0.3, 1, 0.0, 1}, 1.0f, false, 1.0});
    rows.push_back({kF, {0.0, 1, 0.0, 1}, 1.0f, false, 0.0});
    // White over white becomes 0 over 0 once inverted. That mixes to 0, and the complement brings
    // back 1.
    rows.push_back({kFFrom8, {255, 255, 255, 255}, 1.0f, true, 1.0});
    rows.push_back({k8, {0, 255, 0, 128}, 1.0f, false, 0});
    rows.push_back({k8, {255, 255, 255, 255}, 1.0f, true, 255});
    expectWorkedRows(createDataProcessing_divide, rows);
}

// ---------------------------------------------------------------------------
// Out-of-range inputs: stores saturate, float results stay within 0..1

TEST(CombinerFaults, OutOfRangeFloatsSaturateInsteadOfWrappingAndFloatResultsStayInRange)
{
    // Float inputs can lie outside 0..1 while the result type cannot, so these pairs exercise the
    // limit applied on storing.
    const Codes k16FromF{-2, -3, -3, -3};
    const Codes k8FromF{-1, -3, -3, -3};
    // In the half-transparent row, -1.0 minus -0.5 is floored to 0, and mixing that evenly with
    // the backdrop of -1.0 leaves -0.5, stored as 0. The last row expects 255 because a NaN counts
    // as 0 before the final inversion, not after it.
    expectWorkedRows(createDataProcessing_subtract,
               {
                   // A kept float backdrop of 1.5 wrapped to 32767, -0.25 to 49153.
                   {k16FromF, {1.5, 0, 0.2, 0}, 1.0f, false, 65535},
                   {k16FromF, {1.5, 0, 0.2, 0}, 1.0f, true, 65535},
                   {k16FromF, {-0.25, 0, 0.2, 0}, 1.0f, false, 0},
                   {k8FromF, {-0.25, 0, 0.2, 0}, 1.0f, false, 0},
                   // A negative quotient stored -0.5 in a float result.
                   {kF, {-1.0, 1, -0.5, 0.5}, 1.0f, false, 0.0},
                   // Alphas outside 0..1: a negative union alpha lifted the
                   // result above 1.
                   {kF, {3.0, -0.5, 0.0, 0.0}, 1.0f, false, 1.0},
                   // NaN samples store 0 (NaN before, or the wrapped
                   // indefinite integer).
                   {kF, {0.5, 1, 0.5, double(kNaN)}, 1.0f, false, 0.0},
                   {k8FromF, {0.5, 1, 0.5, double(kNaN)}, 1.0f, false, 0},
                   {k8FromF, {0.5, 1, 0.5, double(kNaN)}, 1.0f, true, 255},
               });
    // Inverted, 1.25 and 1 become -0.25 and 0, so the comparison fails and the division meets a
    // zero divisor; limiting the quotient to 0 before inverting back gives 1. A backdrop of 0.25
    // over -0.5 is already the larger one and gives full 255 without dividing.
    expectWorkedRows(createDataProcessing_divide,
               {
                   // A negative backdrop over a zero source divided to -inf.
                   {kF, {-0.25, 1, 0.0, 1}, 1.0f, false, 0.0},
                   // Inverted, 1.25 over 1 divided to +inf.
                   {kF, {1.25, 1, 1.0, 1}, 1.0f, true, 1.0},
                   // -0.25 over 0.5 wrapped to 129 (32769).
                   {k8FromF, {-0.25, 1, 0.5, 1}, 1.0f, false, 0},
                   {k16FromF, {-0.25, 1, 0.5, 1}, 1.0f, false, 0},
                   {k8FromF, {0.25, 1, -0.5, 1}, 1.0f, false, 255},
               });
}

// NaN has to act as zero on both paths: classification takes the backdrop, and a pixel that is
// processed regardless yields the backdrop too.
TEST(CombinerFaults, NaNOpacityComputesAsZeroOpacity)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_subtract(-1, -1, -1, -1, -1);
    op->setOpacity(kNaN);
    EXPECT_TRUE(op->isTrivial());
    const uint8_t v = 9;
    EXPECT_EQ(op->classify(&v, &v, &v, &v), 1);
    // A part computed anyway keeps the backdrop instead of turning NaN.
    EXPECT_EQ(processOne(*op, k8, {200, 128, 50, 255}), 200);
    // Both alphas are zero, so there is no coverage to divide by; the backdrop colour 77 must
    // still come through.
    EXPECT_EQ(processOne(*op, k8, {77, 0, 50, 0}), 77);
}

} // namespace

} // namespace SubtractDivideTestFile
