// Lighten and screen against the double-precision compositing model over
// every type combination (the 8-bit pairs exhaustively), the opaque 8-bit
// closed forms (maximum and minimum; x1 + x2 - x1 x2 / 255 and x1 x2 / 255)
// over all 65,536 pairs, the worked values of every result type as exact
// rows, the rounding of screen's two-term numerator under a white backdrop,
// the classification table and the classification against the per-pixel
// result, the factories, and the mended out-of-range cases.

#include "datastorage/blend/LightenScreen.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LightenScreenTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// B(cb, cs) of the separable blend modes.
double lightenModel(double cb, double cs)
{
    return std::max(cb, cs);
}

double screenModel(double cb, double cs)
{
    return cb + cs - cb * cs;
}

const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};
const Codes k8From16{-1, -2, -2, -2};
const Codes k8FromF{-1, -3, -3, -3};
const Codes k8FloatSource{-1, -1, -3, -2};
const Codes k16From8{-2, -1, -1, -1};
const Codes k16FromF{-2, -3, -3, -3};
const Codes kFFrom8{-3, -1, -1, -1};
const Codes kFFrom16{-3, -2, -2, -2};

// ---------------------------------------------------------------------------
// Both modes

TEST(LightenScreen, FactoriesBuildEveryInstanceAndRefuseOthers)
{
    expectCombinerFactoryContract(createDataProcessing_lighten);
    expectCombinerFactoryContract(createDataProcessing_screen);
}

TEST(LightenScreen, EveryTypeCombinationFollowsTheModel)
{
    expectFamilyMatchesModel(createDataProcessing_lighten, setCombinerInverted, lightenModel);
    expectFamilyMatchesModel(createDataProcessing_screen, setCombinerInverted, screenModel);
}

TEST(LightenScreen, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_lighten, setCombinerInverted, lightenModel);
    expectEightBitPairsMatchModel(createDataProcessing_screen, setCombinerInverted, screenModel);
}

// Under full alphas at opacity 1 the composite is the blend function itself,
// and for 8-bit colours its closed forms never fall on a half: every pair is
// exact.
TEST(LightenScreen, OpaqueEightBitPairsGiveTheClosedFormsExactly)
{
    struct {
        const char* name;
        BaseDataProcessing::ptr_t (*create)(int, int, int, int, int);
        bool inverted;
        int (*expected)(int x1, int x2);
    } const cases[] = {
        {"lighten", createDataProcessing_lighten, false, [](int x1, int x2) { return std::max(x1, x2); }},
        {"lighten inverted", createDataProcessing_lighten, true, [](int x1, int x2) { return std::min(x1, x2); }},
        {"screen", createDataProcessing_screen, false,
         [](int x1, int x2) { return int(std::lround(x1 + x2 - x1 * x2 / 255.0)); }},
        {"screen inverted", createDataProcessing_screen, true,
         [](int x1, int x2) { return int(std::lround(x1 * x2 / 255.0)); }},
    };
    const int stride = Pelor::Test::sweepStride(7);
    for (const auto& c : cases) {
        BaseDataProcessing::ptr_t op = c.create(-1, -1, -1, -1, -1);
        setCombinerInverted(*op, c.inverted);
        std::vector<Element> els;
        for (int x1 = 0; x1 < 256; ++x1)
            for (int x2 = x1 % stride; x2 < 256; x2 += stride)
                els.push_back({double(x1), 255, double(x2), 255});
        const std::vector<double> got = processAll(*op, k8, els);
        for (size_t i = 0; i < els.size(); ++i)
            ASSERT_EQ(got[i], c.expected(int(els[i].x1), int(els[i].x2)))
                << c.name << ": x1 " << els[i].x1 << " x2 " << els[i].x2;
    }
}

// Where the source does not show (opacity 0, or a zero source alpha) the
// computed result is the backdrop for every colour and backdrop alpha; where
// only the source shows, it is the source.
TEST(LightenScreen, AnInvisibleSourceGivesTheBackdropAndAnInvisibleBackdropTheSource)
{
    for (auto create : {createDataProcessing_lighten, createDataProcessing_screen}) {
        for (const bool inverted : {false, true}) {
            BaseDataProcessing::ptr_t op = create(-1, -1, -1, -1, -1);
            setCombinerInverted(*op, inverted);
            std::vector<Element> hidden, source, underZeroOpacity;
            for (int x = 0; x < 256; ++x)
                for (int a = 1; a < 256; a += Pelor::Test::sweepStride(5)) {
                    hidden.push_back({double(x), double(a), double((x * 7) & 255), 0});
                    source.push_back({double((x * 5) & 255), 0, double(x), double(a)});
                    underZeroOpacity.push_back({double(x), double(a), double((x * 7) & 255), double(256 - a)});
                }
            std::vector<double> got = processAll(*op, k8, hidden);
            for (size_t i = 0; i < hidden.size(); ++i)
                ASSERT_EQ(got[i], hidden[i].x1) << "x1 " << hidden[i].x1 << " a1 " << hidden[i].a1;
            got = processAll(*op, k8, source);
            for (size_t i = 0; i < source.size(); ++i)
                ASSERT_EQ(got[i], source[i].x2) << "x2 " << source[i].x2 << " a2 " << source[i].a2;
            // The per-pixel result at opacity 0, not only the classification.
            op->setOpacity(0.0f);
            got = processAll(*op, k8, underZeroOpacity);
            for (size_t i = 0; i < underZeroOpacity.size(); ++i)
                ASSERT_EQ(got[i], underZeroOpacity[i].x1)
                    << "x1 " << underZeroOpacity[i].x1 << " a1 " << underZeroOpacity[i].a1;
        }
    }
}

TEST(LightenScreen, ClassifyTable)
{
    const uint8_t zero8 = 0, some8 = 9;
    const uint16_t zero16 = 0, low256 = 256;
    const float zeroF = 0.0f, negZeroF = -0.0f, nanF = std::numeric_limits<float>::quiet_NaN(), negF = -0.5f;
    struct Case {
        int t4;
        float opacity;
        const void* x1;
        const void* a1;
        const void* x2;
        const void* a2;
        int expected;
    };
    const Case cases[] = {
        // Opacity 0 keeps the backdrop, uniform inputs or not.
        {-1, 0.0f, nullptr, nullptr, nullptr, nullptr, 1},
        {-1, 0.0f, &some8, &some8, &some8, &some8, 1},
        {-1, -0.5f, nullptr, nullptr, nullptr, nullptr, 1},
        {-1, -0.0f, &some8, &some8, &some8, &some8, 1},
        // A uniform zero source alpha keeps it, whatever else is uniform.
        {-1, 1.0f, nullptr, nullptr, nullptr, &zero8, 1},
        {-1, 1.0f, &some8, &some8, &some8, &zero8, 1},
        {-2, 0.5f, nullptr, nullptr, nullptr, &zero16, 1},
        {-3, 1.0f, nullptr, nullptr, nullptr, &zeroF, 1},
        {-3, 1.0f, nullptr, nullptr, nullptr, &negZeroF, 1},
        // 256 is not zero, nor are NaN and negative float alphas.
        {-2, 1.0f, &some8, &some8, &some8, &low256, -1},
        {-2, 1.0f, nullptr, &some8, &some8, &low256, 0},
        {-3, 1.0f, &some8, &some8, &some8, &nanF, -1},
        {-3, 1.0f, &some8, &some8, &some8, &negF, -1},
        {-3, 1.0f, nullptr, nullptr, nullptr, &nanF, 0},
        // A non-uniform source alpha is computed, even over uniform others;
        // a uniform zero backdrop alpha has no shortcut of its own.
        {-1, 1.0f, &some8, &some8, &some8, nullptr, 0},
        {-1, 1.0f, nullptr, &zero8, nullptr, nullptr, 0},
        {-1, 0.3f, &some8, &some8, &some8, &some8, -1},
        // A NaN opacity computes as 0: the backdrop.
        {-1, std::numeric_limits<float>::quiet_NaN(), &some8, &some8, &some8, &some8, 1},
        {-1, std::numeric_limits<float>::quiet_NaN(), nullptr, nullptr, nullptr, nullptr, 1},
    };
    for (auto create : {createDataProcessing_lighten, createDataProcessing_screen}) {
        for (const bool inverted : {false, true}) {
            for (const Case& c : cases) {
                // x1, a1 and x2 are only compared with null; only a2 is read.
                BaseDataProcessing::ptr_t op = create(-1, -1, -1, -1, c.t4);
                op->setOpacity(c.opacity);
                setCombinerInverted(*op, inverted);
                EXPECT_EQ(op->classify(c.x1, c.a1, c.x2, c.a2), c.expected)
                    << "a2 type " << c.t4 << " opacity " << c.opacity;
            }
        }
    }
}

TEST(LightenScreen, ClassificationAgreesWithThePerPixelResult)
{
    expectClassificationMatchesProcess(createDataProcessing_lighten, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_screen, setCombinerInverted);
}

// ---------------------------------------------------------------------------
// Lighten

TEST(Lighten, WorkedValues)
{
    expectWorkedRows(
        createDataProcessing_lighten,
        {
            // 8-bit results.
            {k8, {128, 255, 64, 255}, 1.0f, false, 128},
            {k8, {128, 255, 64, 255}, 1.0f, true, 64},
            {k8, {64, 255, 128, 255}, 0.5f, false, 96},
            {k8, {128, 255, 64, 255}, 0.5f, false, 128},
            {k8, {64, 255, 128, 255}, 0.5f, true, 64},
            {k8, {64, 128, 192, 128}, 1.0f, false, 149},
            {k8, {77, 0, 200, 0}, 1.0f, false, 77},
            {k8, {77, 0, 200, 0}, 1.0f, true, 77},
            {k8, {200, 0, 37, 255}, 1.0f, false, 37},
            {k8, {200, 0, 37, 255}, 1.0f, true, 37},
            {k8, {37, 255, 200, 0}, 1.0f, false, 37},
            {k8, {37, 255, 200, 0}, 1.0f, true, 37},
            {k8, {255, 255, 10, 255}, 1.0f, false, 255},
            {k8, {0, 255, 10, 255}, 1.0f, true, 0},
            {k8From16, {32768, 65535, 16384, 65535}, 1.0f, false, 128},
            {k8From16, {32768, 65535, 16384, 65535}, 1.0f, true, 64},
            {k8FromF, {0.25, 1.0, 0.5, 0.5}, 1.0f, false, 96},
            {k8FloatSource, {100, 255, 0.8, 65535}, 1.0f, false, 204},
            {k8FloatSource, {100, 255, 0.8, 65535}, 0.5f, false, 152},
            // Transparent elements keep the backdrop, converted.
            {k8From16, {128, 0, 9, 0}, 1.0f, false, 0},
            {k8From16, {128, 0, 9, 0}, 1.0f, true, 0},
            {k8From16, {65535, 0, 9, 0}, 1.0f, false, 255},
            {k8From16, {65535, 0, 9, 0}, 1.0f, true, 255},
            {k8FromF, {0.5, 0, 0.1, 0}, 1.0f, false, 128},
            {k8FromF, {0.5, 0, 0.1, 0}, 1.0f, true, 127},
            {k8FromF, {0.2, 1.0, 3.0, 1.0}, 1.0f, false, 255},
            {k8FromF, {0.5, 0.0, kInf, 1.0}, 1.0f, false, 255},
            // 16-bit results.
            {k16, {16384, 65535, 32768, 65535}, 1.0f, false, 32768},
            {k16, {16384, 65535, 32768, 65535}, 0.5f, false, 24576},
            {k16, {16384, 65535, 32768, 65535}, 1.0f, true, 16384},
            {k16From8, {64, 255, 128, 255}, 1.0f, false, 32896},
            {k16From8, {64, 255, 128, 255}, 0.5f, false, 24672},
            {k16From8, {64, 255, 128, 255}, 1.0f, true, 16448},
            {k16FromF, {0.25, 1.0, 0.5, 1.0}, 1.0f, false, 32768},
            {k16FromF, {0.25, 1.0, 0.5, 1.0}, 0.5f, false, 24576},
            {k16FromF, {0.25, 1.0, 0.5, 1.0}, 1.0f, true, 16384},
            {k16, {16384, 32768, 32768, 32768}, 1.0f, false, 27307},
            {k16, {30000, 65535, 40000, 65535}, 0.5f, false, 35000},
            {k16, {30000, 65535, 40000, 65535}, 0.5f, true, 30000},
            {k16, {1234, 0, 9, 0}, 1.0f, false, 1234},
            {k16, {1234, 0, 9, 0}, 1.0f, true, 1234},
            {k16, {9, 0, 50000, 65535}, 1.0f, false, 50000},
            {k16, {9, 0, 50000, 65535}, 1.0f, true, 50000},
            {k16, {1000, 65535, 9, 65535}, 0.0f, false, 1000},
            {k16, {65535, 65535, 9, 65535}, 1.0f, false, 65535},
            {k16, {65535, 65535, 65535, 65535}, 1.0f, true, 65535},
            {k16, {0, 65535, 0, 65535}, 1.0f, true, 0},
            {k16From8, {200, 0, 9, 0}, 1.0f, false, 51400},
            {k16From8, {200, 0, 9, 0}, 1.0f, true, 51400},
            {k16FromF, {0.5, 0, 0.1, 0}, 1.0f, false, 32768},
            {k16FromF, {0.5, 0, 0.1, 0}, 1.0f, true, 32767},
            {k16FromF, {0.2, 1.0, 3.0, 1.0}, 1.0f, false, 65535},
            {k16FromF, {0.2, 1.0, 3.0, 1.0}, 1.0f, true, 13107},
            // Float results.
            {kF, {0.25, 1.0, 0.5, 0.5}, 1.0f, false, 0.375},
            {kF, {0.25, 1.0, 0.5, 1.0}, 0.5f, false, 0.375},
            {kF, {0.25, 0.5, 0.5, 0.5}, 1.0f, false, 0.41666666},
            {kFFrom8, {128, 255, 64, 255}, 1.0f, false, 0.50196081},
            {kFFrom8, {128, 255, 64, 255}, 1.0f, true, 0.25098038},
            {kFFrom8, {64, 255, 128, 255}, 0.5f, false, 0.37647063},
            {kFFrom16, {32768, 65535, 16384, 65535}, 1.0f, false, 0.50000763},
            {kF, {1.0, 1.0, 0.7, 1.0}, 1.0f, false, 1.0},
            {kF, {0.0, 1.0, 0.7, 1.0}, 1.0f, true, 0.0},
            {kF, {0.2, 1.0, 3.0, 1.0}, 1.0f, false, 1.0},
            {kF, {0.5, 0.0, kInf, 1.0}, 1.0f, false, 1.0},
            {kFFrom8, {1, 0, 9, 0}, 1.0f, false, 0.0039215689},
            {kFFrom8, {1, 0, 9, 0}, 1.0f, true, 0.0039215088},
            {kFFrom16, {1, 0, 9, 0}, 1.0f, false, 1.52590219e-05},
            {kFFrom16, {1, 0, 9, 0}, 1.0f, true, 1.52587891e-05},
            {kF, {0.1, 0, kNaN, 0}, 1.0f, true, 0.100000024},
        });
}

// With 16-bit colours under full alphas lighten is exactly the maximum (the
// minimum inverted), with 8-bit ones the maximum widened by 257, and an 8-bit
// backdrop over a 16-bit source the maximum of x1 257 and x2.
TEST(Lighten, FullAlphasGiveTheLargerColourInEveryWidth)
{
    std::mt19937 rng(5);
    const Codes k16From8Over16{-2, -1, -2, -2};
    for (const bool inverted : {false, true}) {
        BaseDataProcessing::ptr_t op16 = createDataProcessing_lighten(-2, -2, -2, -2, -2);
        BaseDataProcessing::ptr_t opMixed = createDataProcessing_lighten(-2, -1, -1, -2, -2);
        setCombinerInverted(*op16, inverted);
        setCombinerInverted(*opMixed, inverted);
        std::vector<Element> same, mixed;
        for (int i = 0; i < 20000; ++i) {
            same.push_back({double(rng() & 0xFFFF), 65535, double(rng() & 0xFFFF), 65535});
            mixed.push_back({double(rng() & 0xFF), 255, double(rng() & 0xFFFF), 65535});
        }
        const std::vector<double> gotSame = processAll(*op16, k16, same);
        const std::vector<double> gotMixed = processAll(*opMixed, k16From8Over16, mixed);
        for (size_t i = 0; i < same.size(); ++i) {
            const double want = inverted ? std::min(same[i].x1, same[i].x2) : std::max(same[i].x1, same[i].x2);
            ASSERT_EQ(gotSame[i], want) << same[i].x1 << ", " << same[i].x2;
            const double x1 = mixed[i].x1 * 257.0;
            const double wantMixed = inverted ? std::min(x1, mixed[i].x2) : std::max(x1, mixed[i].x2);
            ASSERT_EQ(gotMixed[i], wantMixed) << mixed[i].x1 << ", " << mixed[i].x2;
        }
    }
}

// ---------------------------------------------------------------------------
// Screen

TEST(Screen, WorkedValues)
{
    expectWorkedRows(
        createDataProcessing_screen,
        {
            // 8-bit results.
            {k8, {128, 255, 64, 255}, 1.0f, false, 160},
            {k8, {128, 255, 64, 255}, 1.0f, true, 32},
            {k8, {64, 255, 128, 255}, 1.0f, true, 32},
            {k8, {128, 255, 64, 255}, 0.5f, false, 144},
            {k8, {64, 128, 192, 128}, 1.0f, false, 155},
            {k8, {64, 128, 192, 128}, 1.0f, true, 101},
            {k8, {255, 255, 128, 255}, 1.0f, false, 255},
            {k8, {255, 255, 128, 77}, 0.3f, false, 255},
            {k8, {9, 31, 255, 255}, 1.0f, false, 255},
            {k8, {0, 255, 128, 77}, 0.3f, true, 0},
            {k8, {90, 200, 0, 255}, 1.0f, false, 71},
            {k8, {90, 200, 0, 255}, 1.0f, true, 0},
            {k8, {90, 200, 255, 255}, 1.0f, true, 126},
            {k8, {77, 0, 200, 0}, 1.0f, false, 77},
            {k8, {77, 0, 200, 0}, 1.0f, true, 77},
            {k8From16, {128, 0, 9, 0}, 1.0f, false, 0},
            {k8From16, {128, 0, 9, 0}, 1.0f, true, 0},
            {k8From16, {65535, 0, 9, 0}, 1.0f, true, 255},
            {k8FromF, {0.5, 0, 0.1, 0}, 1.0f, false, 128},
            {k8FromF, {0.5, 0, 0.1, 0}, 1.0f, true, 127},
            {k8From16, {32768, 65535, 16384, 65535}, 1.0f, false, 159},
            {k8From16, {32768, 65535, 16384, 65535}, 1.0f, true, 32},
            {k8From16, {32768, 65535, 16384, 65535}, 0.5f, false, 143},
            {k8FromF, {0.25, 1.0, 0.5, 0.5}, 1.0f, false, 112},
            {k8FromF, {0.25, 1.0, 0.5, 0.5}, 1.0f, true, 48},
            {k8FloatSource, {100, 255, 0.8, 65535}, 1.0f, false, 224},
            {k8FloatSource, {100, 255, 0.8, 65535}, 0.5f, false, 162},
            {k8FloatSource, {100, 255, 0.8, 65535}, 1.0f, true, 80},
            {k8FromF, {0.2, 1.0, 3.0, 1.0}, 1.0f, false, 255},
            // 16-bit results.
            {k16, {32768, 65535, 16384, 65535}, 1.0f, false, 40960},
            {k16, {32768, 65535, 16384, 65535}, 0.5f, false, 36864},
            {k16, {32768, 65535, 16384, 65535}, 1.0f, true, 8192},
            {k16From8, {128, 255, 64, 255}, 1.0f, false, 41088},
            {k16From8, {128, 255, 64, 255}, 0.5f, false, 36992},
            {k16From8, {128, 255, 64, 255}, 1.0f, true, 8256},
            {k16FromF, {0.5, 1.0, 0.25, 1.0}, 1.0f, false, 40959},
            {k16FromF, {0.5, 1.0, 0.25, 1.0}, 0.5f, false, 36863},
            {k16FromF, {0.5, 1.0, 0.25, 1.0}, 1.0f, true, 8192},
            {k16From8, {200, 0, 9, 0}, 1.0f, true, 51400},
            // Float results, with screen's two-term rounding.
            {kF, {0.25, 1.0, 0.5, 1.0}, 1.0f, false, 0.625},
            {kF, {0.25, 1.0, 0.5, 1.0}, 1.0f, true, 0.125},
            {kF, {0.25, 1.0, 0.5, 1.0}, 0.5f, false, 0.4375},
            {kF, {0.5, 0.5, 0.5, 0.5}, 1.0f, false, 0.583333313},
            {kF, {0.5, 0.5, 0.5, 0.5}, 1.0f, true, 0.416666687},
            {kFFrom8, {128, 255, 64, 255}, 1.0f, false, 0.626958907},
            {kFFrom8, {128, 255, 64, 255}, 1.0f, true, 0.125982285},
            {kFFrom8, {128, 255, 64, 255}, 0.5f, false, 0.56445986},
            {kFFrom16, {32768, 65535, 16384, 65535}, 1.0f, false, 0.625007629},
            {kFFrom16, {32768, 65535, 16384, 65535}, 1.0f, true, 0.125003815},
            {kF, {1.0, 1.0, double(0.3f), 1.0}, 1.0f, false, 0.99999994},
            {kFFrom8, {255, 255, 128, 255}, 1.0f, false, 0.99999994},
            {kFFrom8, {0, 255, 127, 255}, 1.0f, true, 5.96046448e-08},
            {kFFrom8, {128, 0, kNaN, 0}, 1.0f, false, 0.501960814},
            {kFFrom8, {128, 0, kNaN, 0}, 1.0f, true, 0.501960754},
            {kFFrom16, {32768, 0, 9, 0}, 1.0f, false, 0.500007629},
            {kFFrom16, {32768, 0, 9, 0}, 1.0f, true, 0.500007629},
            {kF, {0.1, 0, 0.3, 0}, 1.0f, true, 0.100000024},
            {kF, {0.5, 0.0, 2.0, 1.0}, 1.0f, false, 1.0},
            {kF, {0.5, 2.0, 0.3, 0.0}, 1.0f, false, 0.5},
        });
}

// Under an opaque source a white backdrop does not always give white in
// single precision: the sum X1 + X2 rounds before the product is taken off,
// and 39 of the 256 8-bit sources leave 0.99999994 (2^-24 inverted over a
// black backdrop). A three-term evaluation would give 1 for all of them.
TEST(Screen, WhiteBackdropUnderAnOpaqueSourceRoundsAsTheTwoTermNumerator)
{
    const Codes c = kFFrom8;
    for (const bool inverted : {false, true}) {
        BaseDataProcessing::ptr_t op = createDataProcessing_screen(-3, -1, -1, -1, -1);
        setCombinerInverted(*op, inverted);
        std::vector<Element> els;
        for (int x2 = 0; x2 < 256; ++x2)
            els.push_back({inverted ? 0.0 : 255.0, 255, double(x2), 255});
        const std::vector<double> got = processAll(*op, c, els);
        int exact = 0, below = 0;
        const float justBelow = inverted ? 5.96046448e-08f : 0.99999994f;
        const float white = inverted ? 0.0f : 1.0f;
        for (size_t i = 0; i < els.size(); ++i) {
            // The model of the two-term form in single precision.
            const float x2 = float(int(inverted ? 255 - els[i].x2 : els[i].x2)) * (1.0f / 255.0f);
            const float n = (1.0f + x2) - (1.0f * x2 + 0.0f);
            const float want = n >= 1.0f ? white : (inverted ? 1.0f - n : n);
            EXPECT_EQ(float(got[i]), want) << "x2 " << els[i].x2;
            exact += float(got[i]) == white;
            below += float(got[i]) == justBelow;
        }
        EXPECT_EQ(exact, 217);
        EXPECT_EQ(below, 39);
        EXPECT_EQ(float(got[128 - (inverted ? 1 : 0)]), justBelow);
    }
}

// ---------------------------------------------------------------------------
// Out-of-range inputs: stores saturate, float results stay within 0..1

TEST(LightenScreenFaults, OutOfRangeFloatsSaturateInsteadOfWrappingAndFloatResultsStayInRange)
{
    expectWorkedRows(createDataProcessing_lighten,
                     {
                         // A kept float backdrop of 1.5 wrapped to 127 (8-bit)
                         // and 32767 (16-bit); -0.25 to 49153.
                         {k8FromF, {1.5, 0, 0.2, 0}, 1.0f, false, 255},
                         {k8FromF, {1.5, 0, 0.2, 0}, 1.0f, true, 255},
                         {k16FromF, {1.5, 0, 0.2, 0}, 1.0f, false, 65535},
                         {k16FromF, {1.5, 0, 0.2, 0}, 1.0f, true, 65535},
                         {k16FromF, {-0.25, 0, 0.2, 0}, 1.0f, false, 0},
                         {k8FromF, {-0.1, 0, 0.2, 0}, 1.0f, false, 0},
                         // A negative quotient (-0.5) wrapped to 129, and was
                         // stored as -0.5 in float results.
                         {k8FromF, {-0.5, 1.0, -1.0, 1.0}, 1.0f, false, 0},
                         {kF, {-0.5, 1.0, -1.0, 1.0}, 1.0f, false, 0.0},
                         // NaN alphas stored NaN in float results.
                         {kF, {0.5, 1.0, 0.5, kNaN}, 1.0f, false, 0.0},
                         {k8FromF, {0.5, 1.0, 0.5, kNaN}, 1.0f, false, 0},
                         {k8FromF, {0.5, 1.0, 0.5, kNaN}, 1.0f, true, 255},
                         {k16FromF, {0.5, kNaN, 0.5, 1.0}, 1.0f, true, 65535},
                     });
    expectWorkedRows(createDataProcessing_screen,
                     {
                         // A quotient of -2 wrapped to 3.
                         {k8FromF, {-0.5, 1.0, -1.0, 1.0}, 1.0f, false, 0},
                         // -1 and, inverted, 2 were stored as they came.
                         {kF, {0.5, 0.0, -1.0, 1.0}, 1.0f, false, 0.0},
                         {kF, {0.5, 0.0, 2.0, 1.0}, 1.0f, true, 1.0},
                         {kF, {0.5, 0.0, -1.0, 1.0}, 1.0f, true, 0.0},
                         // An infinite source makes the numerator NaN: 0, not
                         // NaN.
                         {kF, {0.5, 1.0, kInf, 1.0}, 1.0f, false, 0.0},
                         {k8FromF, {0.5, 1.0, kInf, 1.0}, 1.0f, false, 0},
                         {kF, {0.5, 1.0, kNaN, 0.0}, 1.0f, false, 0.0},
                     });
}

TEST(LightenScreenFaults, NaNOpacityComputesAsZeroOpacity)
{
    for (auto create : {createDataProcessing_lighten, createDataProcessing_screen}) {
        BaseDataProcessing::ptr_t op = create(-1, -1, -1, -1, -1);
        op->setOpacity(std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(op->isTrivial());
        // Every sample turned 0 (NaN through the store); now the backdrop.
        EXPECT_EQ(processOne(*op, k8, {200, 128, 50, 255}), 200);
        EXPECT_EQ(processOne(*op, k8, {77, 255, 250, 255}), 77);
        BaseDataProcessing::ptr_t f = create(-3, -3, -3, -3, -3);
        f->setOpacity(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(float(processOne(*f, kF, {0.25, 1.0, 0.75, 1.0})), 0.25f);
    }
}

} // namespace

} // namespace LightenScreenTestFile
