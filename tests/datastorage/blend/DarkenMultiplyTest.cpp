// Darken and multiply against the double-precision compositing model with
// B = min(cb, cs) and B = cb cs over every type combination (the 8-bit pairs
// exhaustively, and exactly against the closed forms over opaque layers),
// their worked values as exact rows (the operation order of the overlap term
// shows in the last bits of 16-bit results), the integer and float result
// stages they store through, the classification against the per-pixel
// result, the factories, and the mended out-of-range cases.

#include "datastorage/blend/DarkenMultiply.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace DarkenMultiplyTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// The float nearest to 1/255 and to 1/65535.
const float kK8 = std::bit_cast<float>(0x3B808081u);
const float kK16 = std::bit_cast<float>(0x37800080u);

double darkenModel(double cb, double cs)
{
    return std::min(cb, cs);
}

double multiplyModel(double cb, double cs)
{
    return cb * cs;
}

float ulpsAbove(float v, int n)
{
    for (int k = 0; k < n; ++k)
        v = std::nextafter(v, 2.0f);
    return v;
}

const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};
const Codes k16From8{-2, -1, -1, -1};
const Codes k8From16{-1, -2, -2, -2};
const Codes kFFrom8{-3, -1, -1, -1};
const Codes kFFrom16{-3, -2, -2, -2};
const Codes k16FromF{-2, -3, -3, -3};
const Codes k8FromF{-1, -3, -3, -3};

// Rows given plain and inverted for one mode.
struct PlainInverted {
    Codes codes;
    Element e;
    float opacity;
    double plain, inverted;
};

void expectBothWays(const Factory& create, const std::vector<PlainInverted>& rows)
{
    std::vector<WorkedRow> worked;
    for (const PlainInverted& r : rows) {
        worked.push_back({r.codes, r.e, r.opacity, false, r.plain});
        worked.push_back({r.codes, r.e, r.opacity, true, r.inverted});
    }
    expectWorkedRows(create, worked);
}

TEST(DarkenMultiply, EveryTypeCombinationFollowsTheModel)
{
    expectFamilyMatchesModel(createDataProcessing_darken, setCombinerInverted, darkenModel);
    expectFamilyMatchesModel(createDataProcessing_multiply, setCombinerInverted, multiplyModel);
}

TEST(DarkenMultiply, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_darken, setCombinerInverted, darkenModel);
    expectEightBitPairsMatchModel(createDataProcessing_multiply, setCombinerInverted, multiplyModel);
}

// Over opaque layers darken keeps the smaller sample (inverted the larger)
// and multiply stores round(x1 x2 / 255) (inverted the screen), which is
// never a half: exactly, for every 8-bit pair.
TEST(DarkenMultiply, OpaqueEightBitPairsGiveTheClosedFormsExactly)
{
    std::vector<Element> els;
    for (int x1 = 0; x1 < 256; ++x1)
        for (int x2 = 0; x2 < 256; ++x2)
            els.push_back({double(x1), 255, double(x2), 255});
    for (const bool inverted : {false, true}) {
        BaseDataProcessing::ptr_t darken = createDataProcessing_darken(-1, -1, -1, -1, -1);
        BaseDataProcessing::ptr_t multiply = createDataProcessing_multiply(-1, -1, -1, -1, -1);
        setCombinerInverted(*darken, inverted);
        setCombinerInverted(*multiply, inverted);
        const std::vector<double> dark = processAll(*darken, k8, els);
        const std::vector<double> product = processAll(*multiply, k8, els);
        for (size_t i = 0; i < els.size(); ++i) {
            const int x1 = int(els[i].x1), x2 = int(els[i].x2);
            const int smaller = inverted ? std::max(x1, x2) : std::min(x1, x2);
            const int p = inverted ? 255 - ((255 - x1) * (255 - x2) + 127) / 255 : (x1 * x2 + 127) / 255;
            ASSERT_EQ(dark[i], smaller) << x1 << ", " << x2 << (inverted ? " inverted" : "");
            ASSERT_EQ(product[i], p) << x1 << ", " << x2 << (inverted ? " inverted" : "");
        }
    }
}

// Opaque 16-bit and float layers under darken keep the smaller value itself.
TEST(Darken, OpaqueSixteenBitAndFloatLayersKeepTheSmallerValue)
{
    std::mt19937 rng(5);
    std::vector<Element> els16, elsF;
    for (int i = 0; i < 20000 / Pelor::Test::sweepStride(8); ++i) {
        els16.push_back({double(rng() & 0xFFFF), 65535, double(rng() & 0xFFFF), 65535});
        elsF.push_back({randomRaw(-3, rng), 1.0, randomRaw(-3, rng), 1.0});
    }
    BaseDataProcessing::ptr_t op16 = createDataProcessing_darken(-2, -2, -2, -2, -2);
    BaseDataProcessing::ptr_t opF = createDataProcessing_darken(-3, -3, -3, -3, -3);
    const std::vector<double> got16 = processAll(*op16, k16, els16);
    const std::vector<double> gotF = processAll(*opF, kF, elsF);
    for (size_t i = 0; i < els16.size(); ++i) {
        ASSERT_EQ(got16[i], std::min(els16[i].x1, els16[i].x2)) << els16[i].x1 << ", " << els16[i].x2;
        ASSERT_EQ(gotF[i], std::min(elsF[i].x1, elsF[i].x2)) << elsF[i].x1 << ", " << elsF[i].x2;
    }
    setCombinerInverted(*op16, true);
    const std::vector<double> inverted16 = processAll(*op16, k16, els16);
    for (size_t i = 0; i < els16.size(); ++i)
        ASSERT_EQ(inverted16[i], std::max(els16[i].x1, els16[i].x2)) << els16[i].x1 << ", " << els16[i].x2;
}

TEST(Darken, WorkedValues)
{
    const Codes k16From8And16{-2, -1, -2, -1};
    expectBothWays(createDataProcessing_darken,
                   {
                       {k8, {200, 255, 100, 255}, 1.0f, 100, 200},
                       {k8, {100, 255, 200, 255}, 1.0f, 100, 200},
                       {k8, {255, 255, 255, 255}, 1.0f, 255, 255},
                       {k8, {254, 255, 254, 255}, 1.0f, 254, 254},
                       {k8, {1, 255, 1, 255}, 1.0f, 1, 1},
                       {k8, {0, 255, 180, 255}, 1.0f, 0, 180},
                       {k8, {255, 255, 77, 255}, 1.0f, 77, 255},
                       {k8, {90, 0, 180, 255}, 1.0f, 180, 180},
                       {k8, {90, 255, 180, 0}, 1.0f, 90, 90},
                       {k8, {77, 0, 33, 0}, 1.0f, 77, 77},
                       {k8, {200, 128, 100, 128}, 1.0f, 133, 167},
                       {k8, {200, 255, 100, 128}, 1.0f, 150, 200},
                       {k8, {100, 255, 200, 128}, 1.0f, 100, 150},
                       {k8, {100, 128, 200, 255}, 1.0f, 150, 200},
                       {k8, {200, 255, 100, 255}, 0.5f, 150, 200},
                       {kF, {0.5, 1, 0.25, 1}, 1.0f, 0.25, 0.5},
                       {kF, {1, 1, 1, 1}, 1.0f, 1.0, 1.0},
                       {kF, {0, 1, 0, 1}, 1.0f, 0.0, 0.0},
                       // The larger input does not come back itself: 1 - (1 - 0.1)
                       // in single precision.
                       {kF, {double(0.1f), 1, double(0.05f), 1}, 1.0f, double(0.05f), double(ulpsAbove(0.1f, 3))},
                       {k16, {40000, 65535, 30000, 65535}, 1.0f, 30000, 40000},
                       {k16, {32768, 65535, 32768, 65535}, 1.0f, 32768, 32768},
                       // Opaque layers across types: the smaller colour,
                       // converted.
                       {k16From8, {200, 255, 100, 255}, 1.0f, 25700, 51400},
                       {k8From16, {40000, 65535, 30000, 65535}, 1.0f, 117, 156},
                       {k16From8And16, {100, 255, 30000, 255}, 1.0f, 25700, 30000},
                       {k16From8And16, {200, 255, 30000, 255}, 1.0f, 30000, 51400},
                   });
    expectWorkedRows(createDataProcessing_darken,
                     {
                         // Exactly 36.5 before the rounding: the scalar loop
                         // rounds the half up.
                         {k8, {2, 170, 140, 170}, 1.0f, false, 37},
                         {k8, {200, 128, 100, 255}, 1.0f, false, 100},
                         {k8, {100, 128, 200, 255}, 0.5f, false, 133},
                         // The grouping of the candidates (one alpha times one
                         // premultiplied colour) shows here: the exact values
                         // are 602.0008 and 5778.0025 before the truncation;
                         // the alpha product times the colour gives 601 and
                         // 5778.
                         {k16From8, {1, 249, 91, 160}, 1.0f, false, 602},
                         {k16From8, {6, 235, 220, 250}, 1.0f, false, 5777},
                     });
}

TEST(MultiplyBlend, WorkedValues)
{
    const Codes k16Over8Alpha{-2, -2, -2, -1};
    expectBothWays(createDataProcessing_multiply,
                   {
                       {k8, {200, 255, 100, 255}, 1.0f, 78, 222},
                       {k8, {128, 255, 128, 255}, 1.0f, 64, 192},
                       {k8, {255, 255, 255, 255}, 1.0f, 255, 255},
                       {k8, {254, 255, 254, 255}, 1.0f, 253, 255},
                       {k8, {1, 255, 1, 255}, 1.0f, 0, 2},
                       {k8, {255, 255, 77, 255}, 1.0f, 77, 255},
                       {k8, {0, 255, 180, 255}, 1.0f, 0, 180},
                       {k8, {90, 0, 180, 255}, 1.0f, 180, 180},
                       {k8, {90, 255, 180, 0}, 1.0f, 90, 90},
                       {k8, {77, 0, 33, 0}, 1.0f, 77, 77},
                       {k8, {200, 128, 100, 128}, 1.0f, 126, 174},
                       {k8, {200, 255, 100, 128}, 1.0f, 139, 211},
                       {k8, {200, 255, 100, 255}, 0.5f, 139, 211},
                       {kF, {0.5, 1, 0.5, 1}, 1.0f, 0.25, 0.75},
                       {kF, {0.5, 1, 0.25, 1}, 1.0f, 0.125, 0.625},
                       {kF, {1, 1, 1, 1}, 1.0f, 1.0, 1.0},
                       {kF, {1, 1, 0, 1}, 1.0f, 0.0, 1.0},
                       {kF, {0.25, 1, double(0.8f), 1}, 1.0f, 0.200000003, 0.850000024},
                       {k16, {40000, 65535, 30000, 65535}, 1.0f, 18311, 51689},
                       {k16, {32768, 65535, 32768, 65535}, 1.0f, 16384, 49152},
                       {k16, {16384, 65535, 49152, 65535}, 1.0f, 12288, 53248},
                       {k16, {65535, 65535, 65535, 65535}, 1.0f, 65535, 65535},
                       {k16, {65535, 65535, 0, 65535}, 1.0f, 0, 65535},
                   });
    expectWorkedRows(createDataProcessing_multiply,
                     {
                         // Exactly 162.5 before the rounding: the scalar loop
                         // rounds the half up.
                         {k8, {97, 31, 190, 96}, 1.0f, false, 163},
                         // The grouping of the overlap term (the product of the
                         // two premultiplied colours, added last) shows here;
                         // the exact values are 39568.4994 and 29387.5018.
                         {k16From8, {93, 77, 200, 180}, 1.0f, false, 39569},
                         {k16From8, {104, 200, 237, 100}, 1.0f, false, 29387},
                         {k8, {93, 77, 200, 180}, 1.0f, false, 154},
                         {k8, {104, 200, 237, 100}, 1.0f, false, 114},
                         {k8, {200, 128, 100, 255}, 1.0f, false, 89},
                         {k8, {100, 128, 200, 255}, 0.5f, false, 126},
                         {kF, {double(0.4f), 0.5, double(0.6f), 0.5}, 1.0f, false, 0.413333327},
                         // Full colours under partial alphas: just short of 1 in
                         // a float result, exactly 1 where the sum reaches the
                         // union alpha.
                         {kF, {1, 0.75, 1, 0.1}, 1.0f, false, 0.999999821},
                         {kF, {1, 1, 1, 0.5}, 1.0f, false, 1.0},
                         {k16Over8Alpha, {65535, 65535, 0, 255}, 0.5f, false, 32768},
                         // The backdrop along the blended path (a1 > 0, a2 = 0)
                         // and along the kept path (both alphas 0).
                         {k8From16, {45361, 65535, 9, 0}, 1.0f, false, 177},
                         {k8From16, {45361, 0, 9, 0}, 1.0f, false, 177},
                         {kF, {double(0.3f), 0.5, 0.7, 0.0}, 1.0f, false, double(0.3f)},
                         {kF, {0.7, 0.0, double(0.3f), 0.6}, 1.0f, false, double(0.3f)},
                     });
}

// The result stages both modes store through, with their worked values: the
// integer rounding, the saturated and complemented results and the backdrop
// kept where the union alpha is 0, from and into every type.
TEST(DarkenMultiply, ResultStagesStoreTheWorkedValues)
{
    for (const Factory& create : {Factory(createDataProcessing_darken), Factory(createDataProcessing_multiply)}) {
        expectBothWays(create,
                       {
                           // A float backdrop of 0.5 through the computed path.
                           {k16FromF, {0.5, 1, 0.9, 0}, 1.0f, 32768, 32767},
                           {k8FromF, {0.5, 1, 0.9, 0}, 1.0f, 128, 127},
                           {k16FromF, {0.25, 1, 0.9, 0}, 1.0f, 16384, 16384},
                           // The backdrop kept where both alphas are 0.
                           {k16, {40000, 0, 9, 0}, 1.0f, 40000, 40000},
                           {k16From8, {200, 0, 9, 0}, 1.0f, 51400, 51400},
                           {k8From16, {130, 0, 9, 0}, 1.0f, 1, 1},
                           {k8From16, {128, 0, 9, 0}, 1.0f, 0, 0},
                           {k16FromF, {double(std::bit_cast<float>(0x3EAAAAABu)), 0, 0.2, 0}, 1.0f, 21845, 21845},
                           {kFFrom8, {128, 0, 9, 0}, 1.0f, double(128.0f * kK8),
                            double(std::nextafter(128.0f * kK8, 0.0f))},
                           {kFFrom16, {1, 0, 9, 0}, 1.0f, double(kK16), 1.52587890625e-05},
                           {kF, {double(0.1f), 0, 0.5, 0}, 1.0f, double(0.1f), double(ulpsAbove(0.1f, 3))},
                           {kF, {std::ldexp(1.0, -25), 0, 0.5, 0}, 1.0f, std::ldexp(1.0, -25), 0.0},
                           // Saturation: the sum reaches the union alpha.
                           {kF, {1, 1, 0.3, 0}, 1.0f, 1.0, 1.0},
                           {k8, {255, 255, 9, 0}, 1.0f, 255, 255},
                           // A uint16 backdrop of 129: kept, (129 + 128) / 257
                           // gives 1, as computed, 129 x k16 x 255 + 0.5, does.
                           {k8From16, {129, 0, 9, 0}, 1.0f, 1, 1},
                           {k8From16, {129, 65535, 9, 0}, 1.0f, 1, 1},
                           // The opacity only scales the source alpha.
                           {k8, {77, 0, 180, 255}, 0.0f, 77, 77},
                       });
        expectWorkedRows(create, {{kF, {0.0, 1, 0.0, 1}, 1.0f, true, 0.0}});
    }
    // Signed zeros: a kept float backdrop of -0.0 stays -0.0 (inverted +0.0);
    // a computed zero is +0.0.
    BaseDataProcessing::ptr_t op = createDataProcessing_darken(-3, -3, -3, -3, -3);
    EXPECT_TRUE(std::signbit(processOne(*op, kF, {-0.0, 0.0, 0.5, 0.0})));
    EXPECT_TRUE(std::signbit(processOne(*op, kF, {-0.0, -0.0, 0.5, 0.0})));
    EXPECT_FALSE(std::signbit(processOne(*op, kF, {-0.0, 1.0, -0.0, 1.0})));
    setCombinerInverted(*op, true);
    EXPECT_FALSE(std::signbit(processOne(*op, kF, {-0.0, 0.0, 0.5, 0.0})));
}

// With a full backdrop alpha and no source, the computed path gives every
// 8-bit and 16-bit backdrop back (8-bit into 16-bit as v x 257), plain and
// inverted.
TEST(DarkenMultiply, ComputedPathGivesEveryIntegerBackdropBack)
{
    const int stride = Pelor::Test::sweepStride(7);
    for (const Factory& create : {Factory(createDataProcessing_darken), Factory(createDataProcessing_multiply)}) {
        for (const bool inverted : {false, true}) {
            struct {
                Codes codes;
                int count;
                double scale;
            } const cases[] = {{k8, 256, 1.0}, {k16, 65536, 1.0}, {k16From8, 256, 257.0}};
            for (const auto& c : cases) {
                std::vector<Element> els;
                for (int v = 0; v < c.count; v += (c.count > 256 ? stride : 1))
                    els.push_back({double(v), fullOf(c.codes.t1), 17, 0});
                BaseDataProcessing::ptr_t op = create(c.codes.t0, c.codes.t1, c.codes.t1, c.codes.t3, c.codes.t4);
                setCombinerInverted(*op, inverted);
                const std::vector<double> got = processAll(*op, c.codes, els);
                for (size_t i = 0; i < els.size(); ++i)
                    ASSERT_EQ(got[i], els[i].x1 * c.scale) << name(c.codes) << (inverted ? " inverted" : "");
            }
        }
    }
}

TEST(DarkenMultiply, OnlyThePartIsWritten)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_multiply(-1, -1, -1, -1, -1);
    std::vector<uint8_t> dst(64 * 4, 0xAB), x1(64 * 4, 200), a1(64 * 4, 255), x2(64 * 4, 100), a2(64 * 4, 255);
    const int size[2] = {7, 3};
    op->process(dst.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(dst[size_t(y * 64 + x)], y < 3 && x < 7 ? 78 : 0xAB) << x << ", " << y;
}

TEST(DarkenMultiply, OpacityAndClassification)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_darken(-1, -1, -1, -1, -3);
    auto& frame = static_cast<CombinerOperation&>(*op);
    const uint8_t some = 9;
    const float zero = 0.0f, negZero = -0.0f, nan = kNaN, half = 0.5f;
    op->setOpacity(-0.5f);
    EXPECT_EQ(op->opacity(), -0.5f);
    EXPECT_EQ(frame.clampedOpacity(), 0.0f);
    EXPECT_TRUE(op->isTrivial());
    EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(op->classify(&some, &some, &some, &half), 1);
    EXPECT_EQ(processOne(*op, {-1, -1, -1, -3}, {77, 255, 9, 1.0}), 77);
    op->setOpacity(1.7f);
    EXPECT_EQ(op->opacity(), 1.7f);
    EXPECT_EQ(frame.clampedOpacity(), 1.0f);
    op->setOpacity(-0.0f);
    EXPECT_FALSE(std::signbit(frame.clampedOpacity()));
    EXPECT_TRUE(op->isTrivial());
    op->setOpacity(0.5f);
    EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, &zero), 1);
    EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, &negZero), 1);
    EXPECT_EQ(op->classify(&some, &some, &some, &nan), -1);
    EXPECT_EQ(op->classify(&some, &some, &some, &half), -1);
    EXPECT_EQ(op->classify(&some, nullptr, &some, &half), 0);
}

TEST(DarkenMultiply, FactoriesAndClassification)
{
    expectCombinerFactoryContract(createDataProcessing_darken);
    expectCombinerFactoryContract(createDataProcessing_multiply);
    expectClassificationMatchesProcess(createDataProcessing_darken, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_multiply, setCombinerInverted);
    // Each combination is its own class.
    BaseDataProcessing::ptr_t a = createDataProcessing_multiply(-3, -2, -2, -1, -3);
    EXPECT_NE((dynamic_cast<DataProcessing_multiply<-3, -2, -2, -1, -3>*>(a.get())), nullptr);
    EXPECT_EQ((dynamic_cast<DataProcessing_multiply<-3, -2, -2, -1, -1>*>(a.get())), nullptr);
    BaseDataProcessing::ptr_t d = createDataProcessing_darken(-1, -1, -1, -1, -1);
    EXPECT_NE((dynamic_cast<DataProcessing_darken<-1, -1, -1, -1, -1>*>(d.get())), nullptr);
}

// ---------------------------------------------------------------------------
// Out-of-range inputs: stores saturate, float results stay within 0..1, a NaN
// opacity computes as 0.

TEST(DarkenMultiplyFaults, OutOfRangeFloatsGiveResultsWithinTheResultRange)
{
    for (const Factory& create : {Factory(createDataProcessing_darken), Factory(createDataProcessing_multiply)}) {
        expectWorkedRows(create,
                         {
                             // A kept float backdrop of 1.5 wrapped to 32767,
                             // -0.25 to 49153.
                             {k16FromF, {1.5, 0, 0.2, 0}, 1.0f, false, 65535},
                             {k16FromF, {-0.25, 0, 0.2, 0}, 1.0f, false, 0},
                             {k16FromF, {-0.25, 0, 0.2, 0}, 1.0f, true, 0},
                             // A source of -1 over a transparent backdrop: the
                             // quotient -1 wrapped to 2.
                             {k16FromF, {0.5, 0, -1.0, 1}, 1.0f, false, 0},
                             {k8FromF, {0.5, 0, -1.0, 1}, 1.0f, false, 0},
                             // A negative backdrop stored -1.0 in a float result.
                             {kF, {-1.0, 1, 0.5, 0}, 1.0f, false, 0.0},
                             // NaN alphas make a NaN quotient: 0 (the full value
                             // inverted) instead of NaN or the indefinite integer.
                             {kF, {0.5, 1, 0.5, double(kNaN)}, 1.0f, false, 0.0},
                             {kF, {0.5, 1, 0.5, double(kNaN)}, 1.0f, true, 1.0},
                             {k16FromF, {0.5, double(kNaN), 0.5, 1}, 1.0f, false, 0},
                             {k16FromF, {0.5, double(kNaN), 0.5, 1}, 1.0f, true, 65535},
                         });
    }
    // A negative union alpha (alphas 3 and 2) divided a sum below it to 3.
    expectWorkedRows(createDataProcessing_multiply, {{kF, {1.0, 3.0, 0.0, 2.0}, 1.0f, false, 1.0}});
}

TEST(DarkenMultiplyFaults, NaNOpacityComputesAsZeroOpacity)
{
    for (const Factory& create : {Factory(createDataProcessing_darken), Factory(createDataProcessing_multiply)}) {
        BaseDataProcessing::ptr_t op = create(-3, -1, -1, -1, -1);
        op->setOpacity(kNaN);
        EXPECT_TRUE(op->isTrivial());
        const uint8_t v = 9;
        EXPECT_EQ(op->classify(&v, &v, &v, &v), 1);
        // Every computed element was NaN, the kept ones included.
        EXPECT_EQ(processOne(*op, kFFrom8, {200, 255, 50, 255}), double(200.0f * kK8));
        EXPECT_EQ(processOne(*op, kFFrom8, {77, 0, 50, 0}), double(77.0f * kK8));
    }
}

} // namespace

} // namespace DarkenMultiplyTestFile
