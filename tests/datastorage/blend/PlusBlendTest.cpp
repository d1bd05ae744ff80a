// Plus and plus-ab against the double-precision compositing model over every
// type combination, the closed forms of opaque samples over every 8-bit pair
// (and 8-bit into 16-bit for plus-ab), their worked values as exact rows, the
// classification against the per-pixel result, the factories, results that
// do not depend on the part's width, and the mended out-of-range cases.

#include "datastorage/blend/PlusBlend.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PlusBlendTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

// A float, because setOpacity and classify are given it as one; the worked rows hold doubles and
// convert it explicitly.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// B(cb, cs): the sum of the colours, and the sum of their offsets from the
// middle value 0.5, each limited to 0..1.
double plusModel(double cb, double cs)
{
    // Colours within 0..1 can pass only the upper limit; the lower one matters for float colours
    // below 0, such as -0.5 + 0.25.
    return std::clamp(cb + cs, 0.0, 1.0);
}

double plusAbModel(double cb, double cs)
{
    // A source of 0.5 is neutral and returns the backdrop. In 8-bit terms the offset is 127.5, so
    // opaque integer sums land on a half: 200 + 100 gives 172.5, stored as 173 plain and 172
    // inverted.
    return std::clamp(cb + cs - 0.5, 0.0, 1.0);
}

// The order is result, backdrop (colour and alpha share a type), source colour, source alpha, with
// -1 for 8-bit, -2 for 16-bit and -3 for float. That is why the factories, which take five codes,
// are given the second one twice.
const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};
const Codes k8From16{-1, -2, -2, -2};
const Codes k16From8{-2, -1, -1, -1};
const Codes k8FromF{-1, -3, -3, -3};
const Codes kFFrom8{-3, -1, -1, -1};

// ---------------------------------------------------------------------------
// The sample conversions both families use

float bitsToFloat(uint32_t bits)
{
    float f;
    // Copying the bytes is the defined way to reinterpret the bits; reading the integer through a
    // float pointer would break the aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}

TEST(PlusSamples, LoadsAreProductsWithTheNearestReciprocals)
{
    // Expected values are given as bit patterns because a load that is one float step off must
    // fail here.
    EXPECT_EQ(Blend::unitSample<-1>(1), bitsToFloat(0x3B808081u));
    EXPECT_EQ(Blend::unitSample<-2>(1), bitsToFloat(0x37800080u));
    EXPECT_EQ(Blend::unitSample<-1>(0), 0.0f);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(Blend::unitSample<-1>(0)));
    // Full scale must load as exactly 1: an opaque alpha then makes the factor 1 - alpha exactly
    // 0, and the other colour drops out completely.
    EXPECT_EQ(Blend::unitSample<-1>(255), 1.0f);
    EXPECT_EQ(Blend::unitSample<-2>(65535), 1.0f);
    // 3 x K8, one unit above the quotient 3 / 255.
    EXPECT_EQ(Blend::unitSample<-1>(3), 0.011764707f);
    // This tells a product from a quotient. A load that divided by 255 would still pass the checks
    // on 0, 1 and 255, but would give the next lower float for 3.
    EXPECT_EQ(Blend::unitSample<-1>(3), std::nextafter(3.0f / 255.0f, 1.0f));
    // Complements are taken on the integer, then loaded.
    EXPECT_EQ((Blend::unitColour<-1, true>(1)), 0.9960784912109375f);
    // The order shows in the check on 1 above: 254 loaded gives 0.99607849, while 1 minus the
    // loaded 1 would give 0.99607843, one float step lower.
    EXPECT_EQ((Blend::unitColour<-1, true>(255)), 0.0f);
    EXPECT_EQ((Blend::unitColour<-3, true>(0.25f)), 0.75f);
    // Every integer sample, loaded and stored back by the float rule, is
    // itself.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(Blend::storeUnit<-1>(Blend::unitSample<-1>(uint8_t(v))), v);
    // The loaded product is off by far less than half a level even at 65535, so rounding finds the
    // integer again. An opaque sample can therefore pass through the float arithmetic unchanged.
    for (int v = 0; v < 65536; ++v)
        ASSERT_EQ(Blend::storeUnit<-2>(Blend::unitSample<-2>(uint16_t(v))), v);
}

TEST(PlusSamples, StoresRoundHalvesUpAndInvertedStoresComplement)
{
    struct {
        float q;
        double r8, r16, rF, i8, i16, iF;
    } const table[] = {
        {0.5f, 128, 32768, 0.5, 127, 32767, 0.5},
        {0.99999994f, 255, 65535, 0.99999994, 0, 0, 5.96046448e-08},
        {0.25f, 64, 16384, 0.25, 191, 49151, 0.75},
        {1.0f, 255, 65535, 1.0, 0, 0, 0.0},
    };
    // The value just below 1 checks that rounding reaches full scale: 0.99999994 x 255 stores 255,
    // so the inverted store is 0, while the inverted float keeps the small remainder of about
    // 6e-08.
    for (const auto& t : table) {
        EXPECT_EQ((Blend::storeResult<-1, false>(t.q)), t.r8) << t.q;
        EXPECT_EQ((Blend::storeResult<-2, false>(t.q)), t.r16) << t.q;
        // The table holds doubles, and the double 0.99999994 is not the float of that name, so the
        // expected value is narrowed before comparing.
        EXPECT_EQ((Blend::storeResult<-3, false>(t.q)), float(t.rF)) << t.q;
        EXPECT_EQ((Blend::storeResult<-1, true>(t.q)), t.i8) << t.q;
        EXPECT_EQ((Blend::storeResult<-2, true>(t.q)), t.i16) << t.q;
        EXPECT_EQ((Blend::storeResult<-3, true>(t.q)), float(t.iF)) << t.q;
    }
    // The result for a quotient of 1, without computing it: full scale plain, and 0 once
    // complemented.
    EXPECT_EQ((Blend::fullResult<-1, false>()), 255);
    EXPECT_EQ((Blend::fullResult<-2, true>()), 0);
}

// The template arguments are the result type, the backdrop type and the inverted flag. Inverted
// conversion complements, converts and complements back, so it differs from the plain one just
// where rounding is not symmetric.
TEST(PlusSamples, KeptBackdropsConvertPlainAndInverted)
{
    // The conversion is v / 257: 128 gives 0.498 and stores 0, 129 gives 0.502 and stores 1. As
    // 257 is odd, no value lands on an exact half, which is why the plain and inverted tables
    // agree.
    const int from16[] = {0, 127, 128, 129, 130, 32896, 65535};
    // The nearest of v x 255 / 65535 either way.
    const int plain8[] = {0, 0, 0, 1, 1, 128, 255};
    const int inverted8[] = {0, 0, 0, 1, 1, 128, 255};
    for (size_t k = 0; k < std::size(from16); ++k) {
        EXPECT_EQ((Blend::keptBackdrop<-1, -2, false>(uint16_t(from16[k]))), plain8[k]) << from16[k];
        EXPECT_EQ((Blend::keptBackdrop<-1, -2, true>(uint16_t(from16[k]))), inverted8[k]) << from16[k];
    }
    // 65535 = 255 x 257, so widening is exact, and (255 - v) x 257 complemented in 16 bits is v x
    // 257 again.
    for (const int v : {1, 128, 255}) {
        EXPECT_EQ((Blend::keptBackdrop<-2, -1, false>(uint8_t(v))), v * 257);
        EXPECT_EQ((Blend::keptBackdrop<-2, -1, true>(uint8_t(v))), v * 257);
    }
    // Of these values only 0.5 gives an exact half. Plain, 127.5 rounds up to 128; inverted, the
    // complement is also 0.5, stores 128 and turns back into 127.
    const float fromF[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    const int plainF8[] = {0, 64, 128, 191, 255};
    const int invertedF8[] = {0, 64, 127, 191, 255};
    for (size_t k = 0; k < std::size(fromF); ++k) {
        EXPECT_EQ((Blend::keptBackdrop<-1, -3, false>(fromF[k])), plainF8[k]) << fromF[k];
        EXPECT_EQ((Blend::keptBackdrop<-1, -3, true>(fromF[k])), invertedF8[k]) << fromF[k];
    }
    // The same split in 16 bits: 0.5 gives 32767.5, stored as 32768 plain and as 65535 - 32768 =
    // 32767 inverted.
    EXPECT_EQ((Blend::keptBackdrop<-2, -3, false>(0.5f)), 32768);
    EXPECT_EQ((Blend::keptBackdrop<-2, -3, true>(0.5f)), 32767);
    // 0.1 is another half, 25.5 in 8 bits and 6553.5 in 16. Inverted, 0.9 gives 229.5, which
    // rounds to 230 and leaves 25.
    EXPECT_EQ((Blend::keptBackdrop<-1, -3, false>(0.1f)), 26);
    EXPECT_EQ((Blend::keptBackdrop<-1, -3, true>(0.1f)), 25);
    EXPECT_EQ((Blend::keptBackdrop<-2, -3, false>(0.1f)), 6554);
    EXPECT_EQ((Blend::keptBackdrop<-2, -3, true>(0.1f)), 6553);
    EXPECT_EQ((Blend::keptBackdrop<-3, -1, false>(1)), bitsToFloat(0x3B808081u));
    // Inverted, the value is 1 minus the loaded 254. The subtraction near 1 drops low bits, so the
    // result is 257/65536 and not the plain load of 1 checked just above.
    EXPECT_EQ((Blend::keptBackdrop<-3, -1, true>(1)), 257.0f / 65536.0f);
    EXPECT_EQ((Blend::keptBackdrop<-3, -2, true>(1)), 1.0f / 65536.0f);
    // Both ends survive the double complement exactly, so black and white backdrops stay black and
    // white in float results.
    EXPECT_EQ((Blend::keptBackdrop<-3, -1, true>(0)), 0.0f);
    EXPECT_EQ((Blend::keptBackdrop<-3, -1, true>(255)), 1.0f);
    // Float into float: bit for bit plain, 1 - (1 - x1) inverted.
    EXPECT_TRUE(std::signbit((Blend::keptBackdrop<-3, -3, false>(-0.0f))));
    EXPECT_FALSE(std::signbit((Blend::keptBackdrop<-3, -3, true>(-0.0f))));
    // 1 - 1e-9 rounds to 1 in single precision, so so small a backdrop vanishes when inverted; 0.1
    // comes back slightly larger for the same reason.
    EXPECT_EQ((Blend::keptBackdrop<-3, -3, true>(1e-9f)), 0.0f);
    EXPECT_EQ((Blend::keptBackdrop<-3, -3, true>(0.1f)), 0.100000024f);
}

// The classification of the combiner operations as the plus family answers it.
TEST(PlusBlend, ClassifyTable)
{
    // The last factory code is the source alpha's type. The three operations differ in it, so the
    // zero test on that sample is tried for 8-bit, float and 16-bit.
    BaseDataProcessing::ptr_t op = createDataProcessing_plus(-1, -1, -1, -1, -1);
    BaseDataProcessing::ptr_t f = createDataProcessing_plus_ab(-1, -1, -1, -1, -3);
    BaseDataProcessing::ptr_t w = createDataProcessing_plus(-1, -1, -1, -1, -2);
    const uint8_t zero8 = 0, some8 = 7;
    const uint16_t one16 = 1;
    const float negZero = -0.0f, nan = kNaN;
    // A null pointer stands for a sample whose value is not given. The answer is 1 for a zero
    // source alpha whatever the rest, -1 when all four samples are given and that alpha is not
    // zero, and 0 when one is missing.
    EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(op->classify(&some8, &some8, &some8, &some8), -1);
    EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, &zero8), 1);
    EXPECT_EQ(op->classify(&some8, &some8, &some8, &zero8), 1);
    // Negative zero compares equal to zero and counts as transparent. NaN does not, so the next
    // two lines answer as for an ordinary alpha.
    EXPECT_EQ(f->classify(nullptr, nullptr, nullptr, &negZero), 1);
    EXPECT_EQ(f->classify(&some8, &some8, &some8, &nan), -1);
    EXPECT_EQ(f->classify(nullptr, &some8, &some8, &nan), 0);
    // The 16-bit alpha of 1 is tiny but not zero, so the backdrop may still change and the answer
    // is not 1.
    EXPECT_EQ(w->classify(nullptr, nullptr, nullptr, &one16), 0);
    EXPECT_EQ(op->argType(1), op->argType(2));
    // Processing changes nothing the classification reads.
    processAll(*op, k8, {{1, 2, 3, 4}});
    EXPECT_EQ(op->classify(&some8, &some8, &some8, &some8), -1);
    // Opacities at or below 0 make the operation trivial, and classify then answers 1 even with no
    // sample given. The getter still returns the value as it was set, here -3.
    for (const float opacity : {0.0f, -0.0f, -3.0f}) {
        op->setOpacity(opacity);
        EXPECT_TRUE(op->isTrivial());
        EXPECT_EQ(op->opacity(), opacity);
        EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(op->classify(&some8, &some8, &some8, &some8), 1);
    }
    op->setOpacity(2.5f);
    // The limit to 1 applies in clampedOpacity, while opacity keeps 2.5. The cast is valid because
    // the object made by this factory is a combiner operation.
    EXPECT_EQ(static_cast<CombinerOperation&>(*op).clampedOpacity(), 1.0f);
    EXPECT_EQ(op->opacity(), 2.5f);
}

TEST(PlusBlend, FactoriesBuildEveryInstanceAndRefuseOthers)
{
    expectCombinerFactoryContract(createDataProcessing_plus);
    expectCombinerFactoryContract(createDataProcessing_plus_ab);
}

TEST(PlusBlend, EveryTypeCombinationFollowsTheModel)
{
    // Inverted plus is 1 - min(1, (1 - cb) + (1 - cs)) = max(cb + cs - 1, 0): it darkens where the
    // plain variant lightens. Plus-ab is its own complement apart from rounding.
    expectFamilyMatchesModel(createDataProcessing_plus, setCombinerInverted, plusModel);
    expectFamilyMatchesModel(createDataProcessing_plus_ab, setCombinerInverted, plusAbModel);
}

TEST(PlusBlend, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_plus, setCombinerInverted, plusModel);
    expectEightBitPairsMatchModel(createDataProcessing_plus_ab, setCombinerInverted, plusAbModel);
}

TEST(PlusBlend, ClassificationAgreesWithThePerPixelResult)
{
    expectClassificationMatchesProcess(createDataProcessing_plus, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_plus_ab, setCombinerInverted);
}

// Opaque samples, every pair: the closed forms the modes reduce to, exactly
// (the model above leaves a unit of slack at halves, these leave none).
TEST(PlusBlend, OpaqueEightBitPairsGiveTheClosedFormsExactly)
{
    // Plain function pointers suffice here because the lambdas in the table capture nothing and
    // convert to them.
    struct Form {
        BaseDataProcessing::ptr_t (*create)(int, int, int, int, int);
        Codes codes;
        bool inverted;
        double (*expected)(int x1, int x2);
    };
    // For plus-ab the exact 8-bit value is x1 + x2 - 127.5, a half for any integer sum. Plain
    // rounding goes up, hence - 127; the inverted store rounds the complement up, hence - 128. The
    // 16-bit forms split 32767.5 into 32767 and 32768 in the same way.
    const Form forms[] = {
        {createDataProcessing_plus, k8, false, [](int x1, int x2) { return double(std::min(x1 + x2, 255)); }},
        {createDataProcessing_plus, k8, true, [](int x1, int x2) { return double(std::max(x1 + x2 - 255, 0)); }},
        {createDataProcessing_plus_ab, k8, false,
         [](int x1, int x2) { return double(std::clamp(x1 + x2 - 127, 0, 255)); }},
        {createDataProcessing_plus_ab, k8, true,
         [](int x1, int x2) { return double(std::clamp(x1 + x2 - 128, 0, 255)); }},
        {createDataProcessing_plus_ab, k16From8, false,
         [](int x1, int x2) { return double(std::clamp(257 * (x1 + x2) - 32767, 0, 65535)); }},
        {createDataProcessing_plus_ab, k16From8, true,
         [](int x1, int x2) { return double(std::clamp(257 * (x1 + x2) - 32768, 0, 65535)); }},
    };
    for (const Form& f : forms) {
        // The inputs are 8-bit in all the forms, so only the result code comes from the table.
        BaseDataProcessing::ptr_t op = f.create(f.codes.t0, -1, -1, -1, -1);
        setCombinerInverted(*op, f.inverted);
        std::vector<Element> els;
        for (int x1 = 0; x1 < 256; ++x1)
            for (int x2 = 0; x2 < 256; ++x2)
                els.push_back({double(x1), 255, double(x2), 255});
        // All 65,536 pairs go through one call, and the results come back in the order of els,
        // which lets the loop below recover each pair by index.
        const std::vector<double> got = processAll(*op, f.codes, els);
        for (size_t i = 0; i < els.size(); ++i)
            ASSERT_EQ(got[i], f.expected(int(els[i].x1), int(els[i].x2)))
                << name(f.codes) << (f.inverted ? " inverted" : "") << " x1 " << els[i].x1 << " x2 " << els[i].x2;
    }
}

TEST(Plus, WorkedValues)
{
    // Half opacity over an opaque backdrop averages backdrop and blend: 200 under 100 gives (200 +
    // 255) / 2 = 227.5, stored as 228. With partial alphas the sum is divided by the union alpha:
    // four float samples of 0.5 give (0.125 + 0.125 + 0.25) / 0.75 = 0.6667.
    const std::vector<WorkedRow> rows = {
        {k8, {200, 255, 100, 255}, 1.0f, false, 255},
        {k8, {100, 255, 50, 255}, 1.0f, false, 150},
        {k8, {200, 255, 100, 255}, 1.0f, true, 45},
        {k8, {100, 255, 50, 255}, 1.0f, true, 0},
        // A transparent source keeps the backdrop, a transparent backdrop
        // takes the source, in both variants.
        {k8, {77, 255, 200, 0}, 1.0f, false, 77},
        {k8, {77, 255, 200, 0}, 1.0f, true, 77},
        {k8, {200, 0, 77, 255}, 1.0f, false, 77},
        {k8, {200, 0, 77, 255}, 1.0f, true, 77},
        {k8, {200, 255, 100, 255}, 0.5f, false, 228},
        {k8, {200, 255, 100, 255}, 0.5f, true, 122},
        {k8, {0, 255, 255, 255}, 0.5f, false, 128},
        {k8, {0, 255, 255, 255}, 0.5f, true, 0},
        {k8, {255, 255, 0, 255}, 0.5f, false, 255},
        {k8, {255, 255, 0, 255}, 0.5f, true, 127},
        {k8, {128, 255, 128, 255}, 0.5f, false, 192},
        {k8, {128, 255, 128, 255}, 0.5f, true, 64},
        {k8, {200, 128, 100, 128}, 1.0f, false, 185},
        {k8, {200, 128, 100, 128}, 1.0f, true, 115},
        {k8, {10, 64, 20, 64}, 1.0f, false, 17},
        {k8, {10, 64, 20, 64}, 1.0f, true, 13},
        {k8, {0, 1, 255, 1}, 1.0f, false, 128},
        {k8, {0, 1, 255, 1}, 1.0f, true, 127},
        // Opacity 1 leaves the product out; the float just below 1 does not.
        {k8, {0, 204, 255, 204}, 1.0f, false, 213},
        {k8, {0, 204, 255, 204}, 0.99999994f, false, 212},
        // The blend term grouped as (B A1) A2: B (A1 A2) gives 178, 97 and
        // 186 (values of a single-precision rendering of the sample steps).
        {k8, {182, 204, 27, 108}, 1.0f, false, 177},
        {k8, {148, 84, 3, 68}, 1.0f, false, 98},
        {k8, {211, 60, 181, 68}, 1.0f, true, 187},
        {k8, {91, 0, 13, 0}, 1.0f, false, 91},
        {k8, {91, 0, 13, 0}, 1.0f, true, 91},
        {k8, {91, 0, 13, 255}, 0.0f, false, 91},
        {k8From16, {30000, 65535, 20000, 65535}, 1.0f, false, 195},
        {k8From16, {60000, 65535, 20000, 65535}, 1.0f, false, 255},
        {k8From16, {60000, 65535, 20000, 65535}, 1.0f, true, 56},
        {k16, {30000, 65535, 20000, 65535}, 1.0f, false, 50000},
        {k16, {30000, 65535, 20000, 65535}, 1.0f, true, 0},
        {k16, {60000, 65535, 20000, 65535}, 1.0f, false, 65535},
        {k16, {60000, 65535, 20000, 65535}, 1.0f, true, 14465},
        {k16, {30000, 65535, 20000, 65535}, 0.5f, false, 40000},
        {k16, {30000, 65535, 20000, 65535}, 0.5f, true, 15000},
        {k16, {40000, 30000, 10000, 20000}, 1.0f, false, 34276},
        {k16, {40000, 30000, 10000, 20000}, 1.0f, true, 23069},
        // The lower bound of B: float colours may sum below 0.
        {k8FromF, {-0.5, 1, 0.25, 1}, 1.0f, false, 0},
        {k8FromF, {-0.5, 1, 0.25, 1}, 1.0f, true, 0},
        {k8FromF, {0.25, 1, 0.5, 1}, 1.0f, false, 191},
        {k8FromF, {0.25, 1, 0.5, 1}, 1.0f, true, 0},
        {kF, {0.25, 1, 0.5, 1}, 1.0f, false, 0.75},
        {kF, {0.25, 1, 0.5, 1}, 1.0f, true, 0.0},
        {kF, {0.75, 1, 0.5, 1}, 1.0f, false, 1.0},
        {kF, {0.75, 1, 0.5, 1}, 1.0f, true, 0.25},
        {kF, {0.2, 1, 0.4, 1}, 0.5f, false, 0.400000006},
        {kF, {0.5, 0.5, 0.5, 0.5}, 1.0f, false, 0.666666687},
        {kF, {0.5, 0.5, 0.5, 0.5}, 1.0f, true, 0.333333313},
        {kFFrom8, {100, 255, 50, 255}, 1.0f, false, 0.588235378},
        {kFFrom8, {100, 255, 50, 255}, 1.0f, true, 0.0},
        {kFFrom8, {200, 255, 100, 255}, 1.0f, false, 1.0},
        {kFFrom8, {200, 255, 100, 255}, 1.0f, true, 0.176470518},
        // The kept backdrop, converted (plain and inverted differ for 16-bit
        // into 8-bit and float into integer types).
        {k8From16, {128, 0, 9, 0}, 1.0f, false, 0},
        {k8From16, {128, 0, 9, 0}, 1.0f, true, 0},
        {k8From16, {32896, 0, 9, 0}, 1.0f, false, 128},
        {k8From16, {32896, 0, 9, 0}, 1.0f, true, 128},
        {k16From8, {128, 0, 9, 0}, 1.0f, true, 32896},
        {k8FromF, {0.5, 0, 0.1, 0}, 1.0f, false, 128},
        {k8FromF, {0.5, 0, 0.1, 0}, 1.0f, true, 127},
        {k8FromF, {0.75, 0, 0.1, 0}, 1.0f, true, 191},
    };
    expectWorkedRows(createDataProcessing_plus, rows);
}

TEST(PlusAb, WorkedValues)
{
    // The 8-bit rows 100 + 27 and 100 + 28 surround the lower limit: -0.5 is cut to 0, and 0.5
    // rounds up to 1. The 16-bit rows also fall on halves, but single precision can land on either
    // side: 40000 + 30000 is 37232.5 and stores 37232 plain, 37233 inverted.
    const std::vector<WorkedRow> rows = {
        {k8, {200, 255, 100, 255}, 1.0f, false, 173},
        {k8, {64, 255, 64, 255}, 1.0f, false, 1},
        {k8, {128, 255, 128, 255}, 1.0f, false, 129},
        {k8, {100, 255, 27, 255}, 1.0f, false, 0},
        {k8, {100, 255, 28, 255}, 1.0f, false, 1},
        {k8, {200, 255, 100, 255}, 1.0f, true, 172},
        {k16From8, {128, 255, 128, 255}, 1.0f, false, 33025},
        {k16From8, {128, 255, 128, 255}, 1.0f, true, 33024},
        {k16, {40000, 65535, 30000, 65535}, 1.0f, false, 37232},
        {k16, {40000, 65535, 30000, 65535}, 1.0f, true, 37233},
        {k16, {32768, 65535, 0, 65535}, 1.0f, false, 0},
        {k16, {65535, 65535, 32768, 65535}, 1.0f, false, 65535},
        {k16, {16448, 65535, 16448, 65535}, 1.0f, false, 128},
        {k16, {40000, 65535, 30000, 65535}, 0.5f, false, 38616},
        {k16, {40000, 65535, 30000, 65535}, 0.5f, true, 38616},
        {kFFrom8, {128, 255, 128, 255}, 1.0f, false, 0.503921628},
        {kFFrom8, {128, 255, 128, 255}, 1.0f, true, 0.503921509},
        {k8FromF, {0.25, 1, 0.25, 1}, 1.0f, false, 0},
        {k8FromF, {0.25, 1, 0.25, 1}, 1.0f, true, 0},
        {k8FromF, {0.75, 1, 0.75, 1}, 1.0f, false, 255},
        {k8FromF, {0.75, 1, 0.75, 1}, 1.0f, true, 255},
        {kF, {0.5, 1, 0.5, 1}, 1.0f, false, 0.5},
        {kF, {0.5, 1, 0.5, 1}, 1.0f, true, 0.5},
        {kF, {0.25, 1, 0.5, 1}, 1.0f, false, 0.25},
        {kF, {0.25, 1, 0.5, 1}, 1.0f, true, 0.25},
        {kF, {0.0, 1, 0.0, 1}, 1.0f, false, 0.0},
        {kF, {0.0, 1, 0.0, 1}, 1.0f, true, 0.0},
        {kF, {0.75, 1, 0.875, 1}, 1.0f, false, 1.0},
        {kF, {0.75, 1, 0.875, 1}, 1.0f, true, 1.0},
        {kF, {0.25, 0.5, 0.75, 0.5}, 1.0f, false, 0.5},
        {k8, {200, 255, 100, 255}, 0.5f, false, 186},
        {k8, {200, 255, 100, 255}, 0.5f, true, 186},
        {k8, {0, 255, 255, 255}, 0.5f, false, 64},
        {k8, {0, 255, 255, 255}, 0.5f, true, 64},
        {k8, {255, 255, 0, 255}, 0.5f, false, 191},
        {k8, {255, 255, 0, 255}, 0.5f, true, 191},
        {k8, {128, 255, 128, 255}, 0.5f, false, 128},
        {k8, {128, 255, 128, 255}, 0.5f, true, 128},
        {k8, {200, 128, 100, 128}, 1.0f, false, 158},
        {k8, {10, 64, 20, 64}, 1.0f, false, 13},
        {k8, {0, 1, 255, 1}, 1.0f, false, 128},
        {k8, {0, 1, 255, 1}, 1.0f, true, 127},
        {k8, {77, 255, 200, 0}, 1.0f, false, 77},
        {k8, {77, 255, 200, 0}, 1.0f, true, 77},
        {k8, {200, 0, 77, 255}, 1.0f, false, 77},
        {k8, {200, 0, 77, 255}, 1.0f, true, 77},
        {k8, {91, 0, 13, 0}, 1.0f, false, 91},
        {k8, {91, 0, 13, 255}, 0.0f, true, 91},
    };
    expectWorkedRows(createDataProcessing_plus_ab, rows);

    // A float source of 0.5 over an opaque backdrop of an 8-bit level k
    // leaves k, in both variants.
    for (const bool inverted : {false, true}) {
        // The source must be float, as no integer sample is exactly 0.5. The complement of 0.5 is
        // 0.5, so the source stays neutral in the inverted variant too.
        BaseDataProcessing::ptr_t op = createDataProcessing_plus_ab(-1, -3, -3, -3, -3);
        setCombinerInverted(*op, inverted);
        std::vector<Element> els;
        for (int k = 0; k < 256; ++k)
            els.push_back({double(float(k) * Blend::unitSample<-1>(1)), 1.0, 0.5, 1.0});
        const std::vector<double> got = processAll(*op, k8FromF, els);
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(got[size_t(k)], k) << (inverted ? "inverted " : "") << k;
    }
}

// Neither family depends on the width of the part: rows of 17, 16 and 64
// give the same results, and so does a whole tile passed as one row. The
// scalar loops at every width: widths of 16 and 64 would take plus's vector
// kernels, which round exact halves to even (the simd tests check
// them against these loops).
TEST(PlusBlend, ResultsDoNotDependOnThePartWidth)
{
    // Must stay a named object: it lasts to the end of the test and so covers the runs in both
    // loops and the two direct process calls. A temporary would end at once.
    Simd::ScalarOnlyScope scalarOnly;
    // The fixed seed makes a failure repeatable. The generator runs on through all the loops, so
    // adding or reordering combinations changes the samples of the later ones.
    std::mt19937 rng(5);
    for (auto create : {createDataProcessing_plus, createDataProcessing_plus_ab}) {
        // Besides 8-bit alone and 8-bit into 16-bit, the last entry mixes all three types: float
        // result, 16-bit backdrop, 8-bit source colour and float source alpha.
        for (const Codes& c : {k8, k16From8, Codes{-3, -2, -1, -3}}) {
            BaseDataProcessing::ptr_t op = create(c.t0, c.t1, c.t1, c.t3, c.t4);
            // An opacity other than 1 brings the product with the source alpha into the
            // computation, which opacity 1 leaves out.
            op->setOpacity(0.8f);
            const std::vector<Element> els = randomElements(c, 4096, rng);
            std::vector<double> reference;
            // 17 comes first and so supplies the reference. It does not divide 4096 (240 rows
            // leave 16 elements over), while 16 and 64 do.
            for (const int width : {17, 16, 64}) {
                Buffers b(c, 4096, width);
                for (int i = 0; i < 4096; ++i)
                    b.set(i, els[size_t(i)]);
                // The results are read back by element index, so they can be compared whatever the
                // width of the rows.
                b.run(*op);
                std::vector<double> got(4096);
                for (int i = 0; i < 4096; ++i)
                    got[size_t(i)] = b.result(i);
                // The comparison is exact, floats included: a width may not change even the last
                // bit. The results hold no reference before the first width has run.
                if (reference.empty())
                    reference = got;
                else
                    EXPECT_EQ(got, reference) << name(c) << " width " << width;
            }
        }
        // A fresh operation with no opacity set, all 8-bit, so that the raw arrays can be passed
        // to process directly.
        BaseDataProcessing::ptr_t op = create(-1, -1, -1, -1, -1);
        // The single-row output has one byte more than the tile, filled with a marker, to show a
        // write past the end. The two outputs also start with different fill, so elements left
        // unwritten in both would not compare equal.
        std::vector<uint8_t> x1(4096), a1(4096), x2(4096), a2(4096), rows(4096, 0), oneRow(4097, 0xAB);
        for (size_t i = 0; i < x1.size(); ++i) {
            x1[i] = uint8_t(rng());
            a1[i] = uint8_t(rng());
            x2[i] = uint8_t(rng());
            a2[i] = uint8_t(rng());
        }
        // The sizes are width, then height: 64 x 64 and 4096 x 1 describe the same 4096 elements,
        // so the arrays can be shared.
        const int tile[2] = {64, 64};
        const int whole[2] = {4096, 1};
        op->process(rows.data(), x1.data(), a1.data(), x2.data(), a2.data(), tile, 0);
        op->process(oneRow.data(), x1.data(), a1.data(), x2.data(), a2.data(), whole, 0);
        // The range is that of rows, so the marker byte at the end of oneRow takes no part and is
        // checked on its own below.
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), oneRow.begin()));
        EXPECT_EQ(oneRow[4096], 0xAB);
    }
}

// ---------------------------------------------------------------------------
// Out-of-range inputs: stores saturate, float results stay within 0..1

TEST(PlusFaults, OutOfRangeFloatsSaturateAndFloatResultsStayInRange)
{
    const Codes k16FromF{-2, -3, -3, -3};
    // First row: B is cut to 0 and the union alpha is 0.75, so (0.25 x 0.3 - 0.25 x 0.6) / 0.75 =
    // -0.1, which the final limit raises to 0. The inverted NaN row expects 255 because NaN stores
    // as 0 before the integer is complemented.
    expectWorkedRows(createDataProcessing_plus,
                     {
                         // The clamp bounds only B: the result fell to -0.1.
                         {kF, {0.3, 0.5, -0.6, 0.5}, 1.0f, false, 0.0},
                         // A union alpha of -1 made 3.0.
                         {kF, {3.0, -1.0, 0.0, 0.0}, 1.0f, false, 1.0},
                         // A kept float backdrop of 1.5 wrapped to 127 and
                         // 32767.
                         {k8FromF, {1.5, 0, 0.2, 0}, 1.0f, false, 255},
                         {k16FromF, {1.5, 0, 0.2, 0}, 1.0f, false, 65535},
                         // A quotient of -0.5 wrapped to 129 and 32769.
                         {k8FromF, {-1.0, 1.0, 0.0, 0.5}, 1.0f, false, 0},
                         {k16FromF, {-1.0, 1.0, 0.0, 0.5}, 1.0f, false, 0},
                         // NaN samples store 0, and NaN no longer reaches a
                         // float result.
                         {k8FromF, {double(kNaN), 1, 0.5, 1}, 1.0f, false, 0},
                         {k8FromF, {double(kNaN), 1, 0.5, 1}, 1.0f, true, 255},
                         {kF, {0.5, 1, double(kNaN), 1}, 1.0f, false, 0.0},
                     });
    // The first two rows cut B to 0 just as in plus and so end on the same negative quotients. The
    // third has zero alphas and tests the conversion of the kept backdrop 2.0 instead.
    expectWorkedRows(createDataProcessing_plus_ab,
                     {
                         {kF, {0.3, 0.5, -0.6, 0.5}, 1.0f, false, 0.0},
                         {k8FromF, {-1.0, 1.0, 0.0, 0.5}, 1.0f, false, 0},
                         {k16FromF, {2.0, 0, 0.2, 0}, 1.0f, false, 65535},
                     });
}

TEST(PlusFaults, NaNOpacityComputesAsZeroOpacity)
{
    for (auto create : {createDataProcessing_plus, createDataProcessing_plus_ab}) {
        BaseDataProcessing::ptr_t op = create(-1, -1, -1, -1, -1);
        // Comparisons with NaN are false, so a plain test for opacity <= 0 would let it through;
        // it has to be caught explicitly.
        op->setOpacity(kNaN);
        EXPECT_TRUE(op->isTrivial());
        // The source alpha 9 is not zero, so the answer 1 can come only from the opacity.
        const uint8_t v = 9;
        EXPECT_EQ(op->classify(&v, &v, &v, &v), 1);
        // Computed anyway, every element keeps its backdrop (NaN made every
        // element 0).
        EXPECT_EQ(processOne(*op, k8, {200, 128, 50, 255}), 200);
        EXPECT_EQ(processOne(*op, k8, {77, 0, 50, 0}), 77);
    }
}

// The kept backdrop of the same float type is copied bit for bit.
TEST(PlusBlend, KeptFloatBackdropIsCopiedBitForBit)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_plus(-3, -3, -3, -3, -3);
    // Both alphas are 0, so the union alpha is 0 and no arithmetic touches the backdrop. Widening
    // the float to double keeps its sign.
    const double kept = processOne(*op, kF, {-0.0, 0.0, 0.5, 0.0});
    EXPECT_EQ(kept, 0.0);
    EXPECT_TRUE(std::signbit(kept));
    // A kept NaN stays NaN, unlike a computed one, which the limits turn into 0.
    EXPECT_TRUE(std::isnan(processOne(*op, kF, {double(kNaN), 0.0, 0.5, 0.0})));
    setCombinerInverted(*op, true);
    // Inverted, the backdrop passes through 1 - (1 - x1), and 1 - 1 is positive zero, so the sign
    // is lost.
    const double invertedKept = processOne(*op, kF, {-0.0, 0.0, 0.5, 0.0});
    EXPECT_EQ(invertedKept, 0.0);
    EXPECT_FALSE(std::signbit(invertedKept));
}

} // namespace

} // namespace PlusBlendTestFile
