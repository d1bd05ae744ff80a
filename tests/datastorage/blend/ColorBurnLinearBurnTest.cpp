// Colour burn and linear burn against the double-precision compositing model
// with the W3C colour burn B (1 for a white backdrop, 0 for a black source,
// else 1 - min(1, (1 - cb) / cs); steep for dark sources, so it is checked
// over the reading error of the colours) and B = clamp(cb + cs - 1, 0, 1),
// over every type combination (the 8-bit pairs exhaustively, and exactly
// against the closed forms over opaque layers), their worked values as exact
// rows, the sample conversions they read and store through, the
// classification against the per-pixel result, the factories, and the mended
// out-of-range cases.

#include "datastorage/blend/ColorBurnLinearBurn.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorBurnLinearBurnTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// The float nearest to 1/255 and to 1/65535.
const float kK8 = std::bit_cast<float>(0x3B808081u);
const float kK16 = std::bit_cast<float>(0x37800080u);
// How far the single-precision reading and complement of a unit colour may
// lie from its exact value (a few units in the last place of 1).
const double kReadingSlack = 4e-7;

double colorBurnModel(double cb, double cs)
{
    if (cb >= 1.0)
        return 1.0;
    if (cs <= 0.0)
        return 0.0;
    return 1.0 - std::min(1.0, (1.0 - cb) / cs);
}

double linearBurnModel(double cb, double cs)
{
    return std::clamp(cb + cs - 1.0, 0.0, 1.0);
}

const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};
const Codes k16From8{-2, -1, -1, -1};
const Codes k8From16{-1, -2, -2, -2};
const Codes kFFrom8{-3, -1, -1, -1};
const Codes k16FromF{-2, -3, -3, -3};
const Codes k8FromF{-1, -3, -3, -3};

TEST(ColorBurnLinearBurn, EveryTypeCombinationFollowsTheModel)
{
    expectFamilyMatchesSteepModel(createDataProcessing_color_burn, setCombinerInverted, colorBurnModel,
                                  kReadingSlack);
    expectFamilyMatchesModel(createDataProcessing_linear_burn, setCombinerInverted, linearBurnModel);
}

TEST(ColorBurnLinearBurn, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchSteepModel(createDataProcessing_color_burn, setCombinerInverted, colorBurnModel,
                                       kReadingSlack);
    expectEightBitPairsMatchModel(createDataProcessing_linear_burn, setCombinerInverted, linearBurnModel);
}

// Over opaque 8-bit layers linear burn stores max(0, x1 + x2 - 255) and,
// inverted, min(255, x1 + x2); colour burn keeps a white backdrop, burns to
// black under a black source and leaves the backdrop under a white source.
TEST(ColorBurnLinearBurn, OpaqueEightBitPairsGiveTheClosedFormsExactly)
{
    std::vector<Element> els;
    for (int x1 = 0; x1 < 256; ++x1)
        for (int x2 = 0; x2 < 256; ++x2)
            els.push_back({double(x1), 255, double(x2), 255});
    for (const bool inverted : {false, true}) {
        BaseDataProcessing::ptr_t linear = createDataProcessing_linear_burn(-1, -1, -1, -1, -1);
        BaseDataProcessing::ptr_t color = createDataProcessing_color_burn(-1, -1, -1, -1, -1);
        setCombinerInverted(*linear, inverted);
        setCombinerInverted(*color, inverted);
        const std::vector<double> sum = processAll(*linear, k8, els);
        const std::vector<double> burn = processAll(*color, k8, els);
        for (size_t i = 0; i < els.size(); ++i) {
            const int x1 = int(els[i].x1), x2 = int(els[i].x2);
            ASSERT_EQ(sum[i], inverted ? std::min(255, x1 + x2) : std::max(0, x1 + x2 - 255))
                << x1 << ", " << x2 << (inverted ? " inverted" : "");
            // The edges: the value itself where one holds, -1 elsewhere.
            int edge = -1;
            if (!inverted)
                edge = x1 == 255 ? 255 : x2 == 255 ? x1 : x1 == 0 || x2 == 0 ? 0 : -1;
            else
                edge = x1 == 0 ? 0 : x2 == 255 ? 255 : -1;
            if (edge >= 0) {
                ASSERT_EQ(burn[i], edge) << x1 << ", " << x2 << (inverted ? " inverted" : "");
            }
        }
    }
}

// The same edges over opaque 16-bit layers, every value on the other side.
TEST(ColorBurn, OpaqueSixteenBitEdgesHoldForEveryValue)
{
    const int stride = Pelor::Test::sweepStride(7);
    std::vector<Element> els;
    for (int v = 0; v < 65536; v += stride) {
        els.push_back({double(v), 65535, 0, 65535});
        els.push_back({65535, 65535, double(v), 65535});
        els.push_back({0, 65535, double(v), 65535});
        els.push_back({double(v), 65535, 65535, 65535});
    }
    BaseDataProcessing::ptr_t op = createDataProcessing_color_burn(-2, -2, -2, -2, -2);
    const std::vector<double> plain = processAll(*op, k16, els);
    setCombinerInverted(*op, true);
    const std::vector<double> inverted = processAll(*op, k16, els);
    for (size_t i = 0; i < els.size(); i += 4) {
        const double v = els[i].x1;
        ASSERT_EQ(plain[i], v == 65535 ? 65535 : 0) << v;
        ASSERT_EQ(plain[i + 1], 65535) << v;
        ASSERT_EQ(plain[i + 2], 0) << v;
        ASSERT_EQ(plain[i + 3], v) << v;
        ASSERT_EQ(inverted[i + 2], 0) << v;
        ASSERT_EQ(inverted[i + 3], v == 0 ? 0 : 65535) << v;
    }
}

// An opaque 8-bit backdrop under a half-covering 8-bit source: the union
// alpha is 0.99999994, not 1. A white backdrop saturates under colour burn
// for every source colour (inverted, the backdrop that is white once
// complemented, 0, stores the complemented full value 0); under linear burn
// only for a white source.
TEST(ColorBurnLinearBurn, WhiteBackdropUnderAHalfCoveringSource)
{
    std::vector<Element> els, black;
    for (int x2 = 0; x2 < 256; ++x2) {
        els.push_back({255, 255, double(x2), 128});
        black.push_back({0, 255, double(x2), 128});
    }
    BaseDataProcessing::ptr_t color = createDataProcessing_color_burn(-1, -1, -1, -1, -1);
    const std::vector<double> white = processAll(*color, k8, els);
    setCombinerInverted(*color, true);
    const std::vector<double> complemented = processAll(*color, k8, black);
    for (size_t i = 0; i < els.size(); ++i) {
        ASSERT_EQ(white[i], 255) << i;
        ASSERT_EQ(complemented[i], 0) << i;
    }
    BaseDataProcessing::ptr_t linear = createDataProcessing_linear_burn(-1, -1, -1, -1, -1);
    const std::vector<double> got = processAll(*linear, k8, els);
    EXPECT_EQ(got[0], 127);
    EXPECT_EQ(got[128], 191);
    for (size_t i = 0; i < els.size(); ++i)
        EXPECT_EQ(got[i] == 255, i == 255) << i;
}

TEST(ColorBurn, WorkedValues)
{
    const Codes k16From8And16{-2, -1, -2, -1};
    const Codes k16OverFloatSource{-2, -2, -3, -3};
    expectWorkedRows(
        createDataProcessing_color_burn,
        {
            {k8, {200, 255, 100, 128}, 1.0f, false, 157},
            {k8, {200, 255, 100, 128}, 0.5f, false, 179},
            {k8, {255, 255, 128, 128}, 1.0f, false, 255},
            {k8, {200, 0, 100, 0}, 1.0f, false, 200},
            {k8, {200, 0, 100, 0}, 1.0f, true, 200},
            {k8, {200, 255, 100, 128}, 1.0f, true, 228},
            {k16From8And16, {200, 255, 40000, 128}, 1.0f, false, 46871},
            {k16From8And16, {200, 255, 40000, 128}, 0.5f, false, 49135},
            {k8, {128, 255, 128, 255}, 1.0f, false, 2},
            {k8, {200, 128, 100, 200}, 0.75f, false, 131},
            {k16From8, {128, 255, 128, 255}, 1.0f, false, 512},
            {k16From8, {200, 128, 100, 200}, 0.75f, false, 33790},
            {k16From8, {77, 255, 255, 255}, 1.0f, false, 77 * 257},
            {k16From8, {77, 255, 9, 0}, 1.0f, false, 77 * 257},
            {k16, {32768, 65535, 32768, 65535}, 1.0f, false, 2},
            {k16, {40000, 65535, 40000, 65535}, 0.5f, false, 31850},
            {k16, {51400, 32896, 25700, 51400}, 0.75f, false, 33790},
            {k16, {12345, 65535, 9, 0}, 1.0f, false, 12345},
            {k16, {9, 0, 12345, 30000}, 1.0f, false, 12345},
            {k16OverFloatSource, {65535, 65535, 0.0, 1.0}, 1.0f, false, 65535},
            {k16OverFloatSource, {65534, 65535, 0.0, 1.0}, 1.0f, false, 0},
            {k8From16, {40000, 0, 9, 0}, 1.0f, false, 156},
            // Float inputs into a 16-bit result.
            {k16FromF, {0.75, 1, 0.5, 1}, 1.0f, false, 32768},
            {k16FromF, {0.25, 1, 0.5, 1}, 1.0f, true, 32767},
            {k16FromF, {0.5, 1, 0.25, 1}, 1.0f, false, 0},
            {k16FromF, {0.5, 1, 0.25, 1}, 1.0f, true, 43690},
            {k16FromF, {1.0, 1, 0.0, 1}, 1.0f, false, 65535},
            {k16FromF, {double(std::nextafter(1.0f, 0.0f)), 1, 0.0, 1}, 1.0f, false, 0},
            {k16FromF, {1.0, 0.5, 0.0, 0.5}, 1.0f, false, 43690},
            {k16FromF, {double(0.99f), 0.5, 0.0, 0.5}, 1.0f, false, 21627},
            // The order of the numerator shows here: exactly 38372.9983 and
            // 23046.9978 before the truncation; subtracting the alpha product
            // first and adding (1 - m) times it back gives 38372 and 23047.
            {k16From8, {2, 67, 253, 130}, 1.0f, false, 38373},
            {k16From8, {4, 95, 253, 80}, 1.0f, false, 23046},
        });
    // Float results: the quotient r / a of the worked numerators.
    const float r4 = 0.425000012f, a4 = 0.75f;
    expectWorkedRows(createDataProcessing_color_burn,
                     {
                         {kF, {0.5, 1, 0.5, 1}, 1.0f, false, 0.0},
                         {kF, {double(0.2f), 1, 0.5, 1}, 1.0f, false, 0.0},
                         {kF, {0.75, 1, 0.5, 0.5}, 1.0f, false, 0.625},
                         {kF, {double(0.8f), 0.5, double(0.4f), 0.5}, 1.0f, false, double(r4 / a4)},
                         {kF, {1, 1, 0, 0.5}, 1.0f, false, 1.0},
                         {kF, {0.75, 1, 0, 0.5}, 1.0f, false, 0.375},
                         {kF, {double(0.3f), 0, double(0.6f), 0.5}, 1.0f, false, 0.600000024},
                         {kF, {1.5, 1, 0.5, 1}, 1.0f, false, 1.0},
                         {kF, {1, 1, 0, 1}, 1.0f, false, 1.0},
                         {kF, {0.5, 1, 0, 1}, 1.0f, false, 0.0},
                         {kF, {0.75, 1, 0.5, 1}, 1.0f, false, 0.5},
                         {kF, {0.75, 1, 0.5, 1}, 1.0f, true, 1.0},
                         {kF, {0.5, 1, 0.25, 1}, 1.0f, false, 0.0},
                         {kF, {0.5, 1, 0.25, 1}, 1.0f, true, 0.6666667},
                         {kF, {0.75, 0.5, 0.5, 1}, 1.0f, false, 0.5},
                         {kF, {1, 0.5, 0, 0.5}, 1.0f, false, 0.6666667},
                         {kF, {double(0.99f), 0.5, 0, 0.5}, 1.0f, false, 0.33000001},
                         // Opacity 0 computes the backdrop through the
                         // quotient, one unit in the last place off.
                         {kF, {double(0.9f), double(0.7f), 0.3, 1}, 0.0f, false, 0.90000004},
                         {kF, {0.3, 0, double(0.7f), double(0.6f)}, 1.0f, false, double(0.7f)},
                         {kF, {0.3, 0, 0, double(0.6f)}, 1.0f, false, 0.0},
                         // A source of -0.0 adds no colour: no division.
                         {kF, {0.5, 1, -0.0, 0.5}, 1.0f, false, 0.25},
                         {kF, {0.5, 0.0, 0.5, 0.0}, 1.0f, false, 0.5},
                         {kF, {1e-10, 0.0, 0.5, 0.0}, 1.0f, true, 0.0},
                         {kF, {0.5, -0.0, 0.5, 0.0}, 1.0f, false, 0.5},
                     });
}

TEST(LinearBurn, WorkedValues)
{
    const float aBelow = (0.6f + 0.5f) - (0.6f * 0.5f + 0.0f);
    expectWorkedRows(createDataProcessing_linear_burn,
                     {
                         {kF, {double(0.8f), 1, double(0.4f), 0.5}, 1.0f, false, 0.5},
                         {kF, {double(0.3f), double(0.6f), double(0.4f), 0.5}, 1.0f, false,
                          double(0.170000002f / aBelow)},
                         {kF, {0.75, 0.5, 0.25, 0.5}, 1.0f, false, double(0.25f / 0.75f)},
                         {kF, {double(0.9f), 1, double(0.6f), 1}, 1.0f, false, 0.5},
                         {kF, {1.5, 1, double(0.9f), 1}, 1.0f, false, 1.0},
                         {k8, {200, 255, 100, 128}, 1.0f, false, 122},
                         // A white backdrop gives (1 + x2) - 1, which is x2
                         // rounded to a multiple of 2^-23.
                         {kFFrom8, {255, 255, 100, 255}, 1.0f, false, 0.392156839},
                         // No source: the backdrop; no backdrop: the source.
                         {kF, {double(0.6f), 1, 0.3, 0}, 1.0f, false, double(0.6f)},
                         {kF, {0.3, 0, double(0.6f), 1}, 1.0f, false, double(0.6f)},
                         {k8, {200, 255, 100, 255}, 1.0f, false, 45},
                         {k8, {200, 255, 100, 255}, 1.0f, true, 255},
                         {k8, {100, 255, 50, 255}, 1.0f, true, 150},
                         {k16, {40000, 65535, 30000, 65535}, 1.0f, false, 4465},
                         {k16, {40000, 65535, 30000, 65535}, 1.0f, true, 65535},
                         {k16From8, {200, 0, 100, 0}, 1.0f, true, 51400},
                         // The blend term is (B A1) A2, not B times the alpha
                         // product: exactly 18355.9993 and 44528.9949 before
                         // the truncation; B times the product gives 18355
                         // and 44529.
                         {k16From8, {9, 144, 247, 125}, 1.0f, false, 18356},
                         {k16From8, {22, 60, 253, 150}, 1.0f, false, 44528},
                     });
}

// The sample conversions the burn blends read and store through, with their
// worked values: readings by multiplication with the float nearest 1/255
// and 1/65535, complements taken in the stored type, stores by + 0.5 and
// truncation, and the backdrop carried where the union alpha is 0.
TEST(BurnSampleConversions, ReadingComplementStoreAndCarry)
{
    using namespace Blend;
    EXPECT_EQ(std::bit_cast<uint32_t>(unitSample<-1>(1)), 0x3B808081u);
    EXPECT_EQ(std::bit_cast<uint32_t>(unitSample<-2>(1)), 0x37800080u);
    EXPECT_EQ(unitSample<-1>(0), 0.0f);
    EXPECT_FALSE(std::signbit(unitSample<-1>(0)));
    EXPECT_EQ(unitSample<-1>(255), 1.0f);
    EXPECT_EQ(unitSample<-2>(65535), 1.0f);
    EXPECT_EQ(unitSample<-1>(128), 0.501960814f);
    EXPECT_EQ(unitSample<-1>(200), 0.784313798f);
    EXPECT_EQ(unitSample<-2>(32768), 0.500007629f);
    EXPECT_EQ(unitSample<-1>(3), std::nextafter(float(3.0 / 255.0), 1.0f));
    EXPECT_EQ(unitSample<-2>(257), std::nextafter(kK8, 0.0f));
    EXPECT_EQ(unitSample<-3>(1.5f), 1.5f);

    // A multiplication, not a division; a complement of the stored sample,
    // not 1 minus its reading.
    int differ8 = 0, differ16 = 0, complement8 = 0, complement16 = 0;
    for (int v = 0; v < 256; ++v) {
        differ8 += unitSample<-1>(uint8_t(v)) != float(double(v) / 255.0);
        complement8 += unitColour<-1, true>(uint8_t(v)) != 1.0f - unitSample<-1>(uint8_t(v));
        ASSERT_EQ(storeUnit<-1>(unitSample<-1>(uint8_t(v))), v);
    }
    for (int v = 0; v < 65536; ++v) {
        differ16 += unitSample<-2>(uint16_t(v)) != float(double(v) / 65535.0);
        complement16 += unitColour<-2, true>(uint16_t(v)) != 1.0f - unitSample<-2>(uint16_t(v));
        ASSERT_EQ(storeUnit<-2>(unitSample<-2>(uint16_t(v))), v);
    }
    EXPECT_EQ(differ8, 126);
    EXPECT_EQ(differ16, 512);
    EXPECT_EQ(complement8, 238);
    EXPECT_EQ(complement16, 27115);
    EXPECT_EQ((unitColour<-1, true>(1)), 0.996078491f);
    EXPECT_EQ((unitColour<-1, true>(1)), 254.0f * kK8);
    EXPECT_EQ((unitColour<-1, true>(0)), 1.0f);
    EXPECT_EQ((unitColour<-3, true>(0.25f)), 0.75f);

    EXPECT_EQ(storeUnit<-1>(0.5f), 128);
    EXPECT_EQ(storeUnit<-2>(0.5f), 32768);
    EXPECT_EQ(storeUnit<-1>(0.25f), 64);
    EXPECT_EQ(storeUnit<-2>(0.25f), 16384);
    EXPECT_EQ(storeUnit<-3>(0.25f), 0.25f);
    EXPECT_EQ(storeUnit<-1>(std::nextafter(1.0f, 0.0f)), 255);
    EXPECT_EQ(storeUnit<-2>(std::nextafter(1.0f, 0.0f)), 65535);
    EXPECT_EQ((fullResult<-1, false>()), 255);
    EXPECT_EQ((fullResult<-2, false>()), 65535);
    EXPECT_EQ((fullResult<-3, false>()), 1.0f);
    EXPECT_EQ((fullResult<-1, true>()), 0);
    EXPECT_EQ((fullResult<-2, true>()), 0);
    EXPECT_EQ((fullResult<-3, true>()), 0.0f);
    EXPECT_FALSE(std::signbit(fullResult<-3, true>()));

    // The backdrop carried into the result type, plain and inverted.
    for (const bool inv : {false, true}) {
        auto carry16to8 = [&](uint16_t v) {
            return inv ? keptBackdrop<-1, -2, true>(v) : keptBackdrop<-1, -2, false>(v);
        };
        auto carry8to16 = [&](uint8_t v) {
            return inv ? keptBackdrop<-2, -1, true>(v) : keptBackdrop<-2, -1, false>(v);
        };
        EXPECT_EQ(carry8to16(1), 257);
        EXPECT_EQ(carry8to16(255), 65535);
        EXPECT_EQ(carry16to8(130), 1);
        EXPECT_EQ(carry16to8(65408), 255);
        EXPECT_EQ(carry16to8(65535), 255);
        // The nearest either way: complemented, converted and complemented
        // back, as plain.
        EXPECT_EQ(carry16to8(128), 0);
        EXPECT_EQ(carry16to8(129), 1);
        EXPECT_EQ(carry16to8(32767), 127);
        EXPECT_EQ(carry16to8(32768), 128);
        EXPECT_EQ(carry16to8(127), 0);
        EXPECT_EQ(carry16to8(65405), 254);
        EXPECT_EQ(carry16to8(65406), 254);
        EXPECT_EQ(carry16to8(65407), 255);
    }
    EXPECT_EQ((keptBackdrop<-1, -3, false>(0.5f)), 128);
    EXPECT_EQ((keptBackdrop<-1, -3, true>(0.5f)), 127);
    EXPECT_EQ((keptBackdrop<-1, -3, false>(0.25f)), 64);
    EXPECT_EQ((keptBackdrop<-2, -3, false>(1.0f)), 65535);
    EXPECT_EQ((keptBackdrop<-2, -3, false>(0.5f)), 32768);
    EXPECT_EQ((keptBackdrop<-3, -1, false>(1)), kK8);
    EXPECT_EQ((keptBackdrop<-3, -1, true>(1)), 1.0f - 254.0f * kK8);
    EXPECT_EQ((keptBackdrop<-3, -3, true>(0.3f)), 0.3f);
    EXPECT_EQ((keptBackdrop<-3, -3, true>(1e-10f)), 0.0f);
    const float nan = std::bit_cast<float>(0x7FC01234u);
    EXPECT_EQ(std::bit_cast<uint32_t>((keptBackdrop<-3, -3, false>(nan))), 0x7FC01234u);
    EXPECT_EQ(std::bit_cast<uint32_t>((keptBackdrop<-3, -3, false>(-0.0f))), 0x80000000u);
    EXPECT_EQ((keptBackdrop<-3, -2, false>(1)), kK16);
}

TEST(ColorBurnLinearBurn, FactoriesAndClassification)
{
    expectCombinerFactoryContract(createDataProcessing_color_burn);
    expectCombinerFactoryContract(createDataProcessing_linear_burn);
    expectClassificationMatchesProcess(createDataProcessing_color_burn, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_linear_burn, setCombinerInverted);
    BaseDataProcessing::ptr_t op = createDataProcessing_color_burn(-1, -2, -2, -3, -1);
    EXPECT_NE((dynamic_cast<DataProcessing_color_burn<-1, -2, -2, -3, -1>*>(op.get())), nullptr);
    BaseDataProcessing::ptr_t linear = createDataProcessing_linear_burn(-2, -1, -1, -3, -2);
    EXPECT_NE((dynamic_cast<DataProcessing_linear_burn<-2, -1, -1, -3, -2>*>(linear.get())), nullptr);
    const uint16_t zero16 = 0, one16 = 1;
    const float negZero = -0.0f, nan = kNaN;
    BaseDataProcessing::ptr_t u16 = createDataProcessing_linear_burn(-1, -1, -1, -1, -2);
    EXPECT_EQ(u16->classify(&one16, &one16, &one16, &zero16), 1);
    EXPECT_EQ(u16->classify(&one16, &one16, &one16, &one16), -1);
    EXPECT_EQ(u16->classify(&one16, &one16, &one16, nullptr), 0);
    EXPECT_EQ(u16->classify(nullptr, &one16, &one16, &one16), 0);
    BaseDataProcessing::ptr_t f = createDataProcessing_color_burn(-1, -1, -1, -1, -3);
    EXPECT_EQ(f->classify(nullptr, nullptr, nullptr, &negZero), 1);
    EXPECT_EQ(f->classify(&one16, &one16, &one16, &nan), -1);
    f->setOpacity(-0.25f);
    EXPECT_EQ(f->classify(nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(f->isTrivial());
}

// ---------------------------------------------------------------------------
// Out-of-range inputs: stores saturate, float results stay within 0..1, a NaN
// opacity computes as 0.

TEST(ColorBurnLinearBurnFaults, OutOfRangeFloatsGiveResultsWithinTheResultRange)
{
    for (const Factory& create :
         {Factory(createDataProcessing_color_burn), Factory(createDataProcessing_linear_burn)}) {
        expectWorkedRows(create,
                         {
                             // A quotient of -0.1 wrapped to 58983, a kept float
                             // backdrop of 1.5 to 32767.
                             {k16FromF, {-0.1, 1, 0.5, 0}, 1.0f, false, 0},
                             {k16FromF, {1.5, 0, 0.5, 0}, 1.0f, false, 65535},
                             {k8FromF, {1.5, 0, 0.5, 0}, 1.0f, false, 255},
                             // NaN colours and alphas store 0 (the full value
                             // inverted) instead of NaN.
                             {kF, {0.5, 1, double(kNaN), 0.5}, 1.0f, false, 0.0},
                             {kF, {double(kNaN), 1, 0.5, 0.5}, 1.0f, false, 0.0},
                             {kF, {0.5, double(kNaN), 0.5, 0}, 1.0f, false, 0.0},
                             {kF, {0.5, 1, double(kNaN), 0.5}, 1.0f, true, 1.0},
                             {k8FromF, {0.5, 1, double(kNaN), 0.5}, 1.0f, false, 0},
                             {k8FromF, {0.5, 1, double(kNaN), 0.5}, 1.0f, true, 255},
                             // A negative backdrop gave -0.5 (32769 in 16 bits).
                             {kF, {-1.0, 1, 0.5, 0.5}, 1.0f, false, 0.0},
                             {k16FromF, {-1.0, 1, 0.5, 0.5}, 1.0f, false, 0},
                         });
    }
    // A negative source under a thin backdrop: r = -8.88999939 stored as is.
    expectWorkedRows(createDataProcessing_color_burn,
                     {{kF, {0.0, double(0.1f), -10.0, 1}, 1.0f, false, 0.0},
                      {k8FromF, {0.0, double(0.1f), -10.0, 1}, 1.0f, false, 0}});
}

TEST(ColorBurnLinearBurnFaults, NaNOpacityComputesAsZeroOpacity)
{
    for (const Factory& create :
         {Factory(createDataProcessing_color_burn), Factory(createDataProcessing_linear_burn)}) {
        BaseDataProcessing::ptr_t op = create(-2, -2, -2, -2, -2);
        op->setOpacity(kNaN);
        EXPECT_TRUE(op->isTrivial());
        const uint16_t v = 9;
        EXPECT_EQ(op->classify(&v, &v, &v, &v), 1);
        EXPECT_EQ(processOne(*op, k16, {40000, 30000, 50000, 65535}), 40000);
        EXPECT_EQ(processOne(*op, k16, {40000, 0, 50000, 65535}), 40000);
    }
}

} // namespace

} // namespace ColorBurnLinearBurnTestFile
