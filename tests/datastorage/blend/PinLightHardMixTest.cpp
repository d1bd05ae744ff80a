// Pin light and hard mix against the double-precision compositing model over
// every type combination (the 8-bit pairs exhaustively): pin light with the
// clamped lighten/darken of twice the source, hard mix with its threshold,
// whose pairs exactly on the threshold the single-precision fractions decide
// (the listed tie pairs of every integer type pairing are checked on their
// own). Then the worked values as exact rows, the classification against the
// per-pixel result, the factories, and the mended out-of-range cases.

#include "datastorage/blend/PinLightHardMix.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PinLightHardMixTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double pinLightModel(double cb, double cs)
{
    const double b = cs > 0.5 ? std::max(cb, 2.0 * cs - 1.0) : std::min(cb, 2.0 * cs);
    return std::clamp(b, 0.0, 1.0);
}

// Hard mix of 8-bit colours: 1 where the backdrop is white or the stored sum
// exceeds 255; on the sum of exactly 255 the fractions round the pair to 1
// except for a black backdrop and the even backdrops from 64 to 94.
bool eightBitTieGivesZero(int x1)
{
    return x1 == 0 || (x1 % 2 == 0 && x1 >= 64 && x1 <= 94);
}

double hardMixEightBitModel(double cb, double cs)
{
    const int x1 = int(std::lround(cb * 255.0));
    const int x2 = int(std::lround(cs * 255.0));
    if (x1 == 255 || x1 + x2 > 255)
        return 1.0;
    return x1 + x2 == 255 && !eightBitTieGivesZero(x1) ? 1.0 : 0.0;
}

const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};

// ---------------------------------------------------------------------------
// Pin light

TEST(PinLight, EveryTypeCombinationFollowsTheModel)
{
    expectFamilyMatchesModel(createDataProcessing_pin_light, setCombinerInverted, pinLightModel);
}

TEST(PinLight, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_pin_light, setCombinerInverted, pinLightModel);
}

TEST(PinLight, WorkedValues)
{
    const Codes k8FloatColours{-1, -3, -3, -1};
    const Codes k8From16{-1, -2, -2, -2};
    expectWorkedRows(createDataProcessing_pin_light,
                     {
                         {k8, {100, 255, 200, 255}, 1.0f, false, 145},
                         {k8, {100, 255, 60, 255}, 1.0f, false, 100},
                         {k8, {100, 255, 128, 255}, 1.0f, false, 100},
                         {k8, {100, 255, 127, 255}, 1.0f, false, 100},
                         {k8, {200, 255, 40, 255}, 1.0f, false, 80},
                         {k8, {100, 128, 200, 255}, 0.5f, false, 148},
                         {k8, {100, 0, 200, 0}, 1.0f, false, 100},
                         {k8FloatColours, {0.4, 1.0, 0.5, 255}, 1.0f, false, 102},
                         {k8FloatColours, {0.3, 1.0, 0.75, 255}, 1.0f, false, 128},
                         {k8FloatColours, {0.9, 1.0, 0.25, 255}, 1.0f, false, 128},
                         {k8FloatColours, {0.2, 1.0, 0.25, 255}, 1.0f, false, 51},
                         {k8FloatColours, {0.0, 1.0, 0.8, 255}, 1.0f, false, 153},
                         {k8FloatColours, {1.0, 1.0, 0.3, 255}, 1.0f, false, 153},
                         {k8FloatColours, {1.5, 1.0, 0.8, 255}, 1.0f, false, 255},
                         {k8FloatColours, {-0.3, 1.0, 0.2, 255}, 1.0f, false, 0},
                         {k8FloatColours, {0.3, 1.0, 2.0, 255}, 1.0f, false, 255},
                         {k8FloatColours, {0.3, 1.0, -1.0, 255}, 1.0f, false, 0},
                         {k8FloatColours, {0.3, 0.5, 0.75, 128}, 0.5f, false, 110},
                         {k16, {20000, 65535, 50000, 65535}, 1.0f, false, 34465},
                         {k16, {30000, 65535, 50000, 65535}, 1.0f, false, 34465},
                         {k16, {20000, 65535, 10000, 65535}, 1.0f, false, 20000},
                         {k16, {65535, 65535, 32767, 65535}, 1.0f, false, 65534},
                         {k16, {0, 65535, 32768, 65535}, 1.0f, false, 1},
                         {k8From16, {20000, 65535, 32768, 65535}, 1.0f, false, 78},
                         {k8From16, {20000, 65535, 32767, 65535}, 1.0f, false, 78},
                         {k8From16, {20000, 0, 32767, 0}, 1.0f, false, 78},
                         {kF, {0.25, 1.0, 0.75, 1.0}, 1.0f, false, 0.5},
                         {kF, {0.25, 1.0, 0.25, 1.0}, 1.0f, false, 0.25},
                         {kF, {0.8, 1.0, 0.4, 1.0}, 1.0f, false, 0.8f},
                         {kF, {0.5, 1.0, 0.5, 1.0}, 1.0f, false, 0.5},
                         {kF, {0.2, 1.0, 1.5, 0.5}, 1.0f, false, 0.6f},
                         // The smallest float above one half: B = x1.
                         {kF, {0.25, 1.0, 0.50000006, 1.0}, 1.0f, false, 0.25},
                     });
}

// ---------------------------------------------------------------------------
// Hard mix

// The model where the stored colours lie off the threshold; on it (within a
// few single-precision steps of c1 + c2 = 1, backdrop not white) either side
// is accepted, since the fractions' rounding decides there. The tie pairs are
// checked exactly by TieTablesOfEveryIntegerPairing.
TEST(HardMix, EveryTypeCombinationFollowsTheModel)
{
    auto threshold = [](double cb, double cs) { return cb == 1.0 || cb + cs > 1.0 ? 1.0 : 0.0; };
    auto one = [](double, double) { return 1.0; };
    auto zero = [](double, double) { return 0.0; };
    expectFamilyPasses(createDataProcessing_hard_mix, setCombinerInverted,
                       [&](const Codes& c, const Element& e, const Setting& s, double got) {
                           double c1 = unitOf(c.t1, e.x1), c2 = unitOf(c.t3, e.x2);
                           if (s.inverted) {
                               c1 = 1.0 - c1;
                               c2 = 1.0 - c2;
                           }
                           bool tie0 = false, tie1 = false;
                           if (c1 != 1.0 && std::fabs(c1 + c2 - 1.0) < 1e-6) {
                               const double w0 = separableModel(c, e, s, zero, &tie0);
                               const double w1 = separableModel(c, e, s, one, &tie1);
                               return closeToModel(c.t0, got, w0, tie0) || closeToModel(c.t0, got, w1, tie1);
                           }
                           const double want = separableModel(c, e, s, threshold, &tie0);
                           return closeToModel(c.t0, got, want, tie0);
                       });
}

TEST(HardMix, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_hard_mix, setCombinerInverted, hardMixEightBitModel);
}

// Opaque 8-bit pairs, stated directly: plain, 255 exactly where x1 is 255,
// x1 + x2 exceeds 255, or the sum is 255 off the listed backdrops; inverted,
// 0 exactly where x1 is 0, the sum is below 255, or the sum is 255 with x1
// neither 255 nor odd from 161 to 191.
TEST(HardMix, OpaqueEightBitPairsAreFullOrZero)
{
    std::vector<Element> els;
    for (int x1 = 0; x1 < 256; ++x1)
        for (int x2 = 0; x2 < 256; ++x2)
            els.push_back({double(x1), 255, double(x2), 255});
    for (const bool inverted : {false, true}) {
        BaseDataProcessing::ptr_t op = createDataProcessing_hard_mix(-1, -1, -1, -1, -1);
        setCombinerInverted(*op, inverted);
        const std::vector<double> got = processAll(*op, k8, els);
        for (size_t i = 0; i < els.size(); ++i) {
            const int x1 = int(els[i].x1), x2 = int(els[i].x2);
            double want;
            if (!inverted) {
                const bool full = x1 == 255 || x1 + x2 > 255 || (x1 + x2 == 255 && !eightBitTieGivesZero(x1));
                want = full ? 255 : 0;
            } else {
                const bool keepsFull = x1 == 255 || (x1 % 2 == 1 && x1 >= 161 && x1 <= 191);
                const bool zero = x1 == 0 || x1 + x2 < 255 || (x1 + x2 == 255 && !keepsFull);
                want = zero ? 0 : 255;
            }
            ASSERT_EQ(got[i], want) << "x1 " << x1 << " x2 " << x2 << (inverted ? " inverted" : "");
        }
    }
}

// Opaque pairs whose stored colours sum exactly to full scale, for each
// pairing of integer colour types: which of them give 0.
TEST(HardMix, TieTablesOfEveryIntegerPairing)
{
    struct Pairing {
        Codes codes;
        int count;                                      // tie pairs
        std::function<Element(int)> pair;               // the k-th tie pair
        std::function<bool(const Element&)> givesZero;  // the listed pairs giving 0
    };
    auto evenIn = [](int v, int lo, int hi) { return v % 2 == 0 && v >= lo && v <= hi; };
    const Pairing pairings[] = {
        {{-1, -1, -2, -1}, 255, [](int x1) { return Element{double(x1), 255, 65535.0 - 257.0 * x1, 255}; },
         [&](const Element& e) {
             const int x1 = int(e.x1);
             return x1 <= 48 || evenIn(x1, 50, 94) || x1 == 127 || x1 == 191;
         }},
        {{-1, -2, -1, -1}, 255, [](int k) { return Element{257.0 * k, 65535, 255.0 - k, 255}; },
         [&](const Element& e) {
             const int k = int(e.x1) / 257;
             return k == 0 || evenIn(k, 64, 128);
         }},
    };
    for (const Pairing& p : pairings) {
        std::vector<Element> els;
        for (int k = 0; k < p.count; ++k)
            els.push_back(p.pair(k));
        BaseDataProcessing::ptr_t op =
            createDataProcessing_hard_mix(p.codes.t0, p.codes.t1, p.codes.t1, p.codes.t3, p.codes.t4);
        const std::vector<double> got = processAll(*op, p.codes, els);
        for (size_t i = 0; i < els.size(); ++i)
            EXPECT_EQ(got[i], p.givesZero(els[i]) ? 0 : 255)
                << name(p.codes) << " x1 " << els[i].x1 << " x2 " << els[i].x2;
    }
    // 16-bit pairs: 52,169 of the 65,535 tie pairs give 0, among them every
    // backdrop up to 893; 894 and 65534 give full scale.
    const Codes k8From16{-1, -2, -2, -2};
    std::vector<Element> els;
    for (int x1 = 0; x1 < 65535; ++x1)
        els.push_back({double(x1), 65535, 65535.0 - x1, 65535});
    BaseDataProcessing::ptr_t op = createDataProcessing_hard_mix(-1, -2, -2, -2, -2);
    const std::vector<double> got = processAll(*op, k8From16, els);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0.0), 52169);
    EXPECT_EQ(std::count(got.begin(), got.end(), 255.0), 13366);
    EXPECT_EQ(std::count(got.begin(), got.begin() + 894, 0.0), 894);
    EXPECT_EQ(got[894], 255);
    EXPECT_EQ(got[65534], 255);
}

TEST(HardMix, WorkedValues)
{
    const Codes k8FloatColours{-1, -3, -3, -3};
    const float x1 = 0.3f;
    const float onTie = 1.0f - x1;
    const float aboveTie = std::nextafter(onTie, 2.0f);
    std::vector<WorkedRow> rows = {
        {k8, {255, 255, 0, 255}, 1.0f, false, 255},
        {k8, {0, 255, 255, 255}, 1.0f, false, 0},
        {k8, {128, 255, 127, 255}, 1.0f, false, 255},
        {k8, {128, 255, 127, 255}, 1.0f, true, 0},
        {k8, {128, 255, 128, 255}, 1.0f, false, 255},
        {k8, {128, 255, 128, 255}, 1.0f, true, 255},
        {k16, {65535, 65535, 0, 65535}, 1.0f, false, 65535},
        {k16, {65535, 65535, 0, 65535}, 1.0f, true, 65535},
        {k16, {0, 65535, 65535, 65535}, 1.0f, false, 0},
        {k16, {0, 65535, 65535, 65535}, 1.0f, true, 0},
        {k16, {893, 65535, 64642, 65535}, 1.0f, false, 0},
        {k16, {893, 65535, 64642, 65535}, 1.0f, true, 0},
        {k16, {894, 65535, 64641, 65535}, 1.0f, false, 65535},
        {k16, {894, 65535, 64641, 65535}, 1.0f, true, 0},
        {k16, {32767, 65535, 32768, 65535}, 1.0f, false, 0},
        {k16, {32767, 65535, 32768, 65535}, 1.0f, true, 65535},
        {k16, {40000, 32768, 30000, 32768}, 1.0f, false, 45179},
        {k16, {40000, 32768, 30000, 32768}, 0.5f, false, 43107},
        {k16, {20000, 65535, 50000, 65535}, 1.0f, false, 65535},
        {k16, {20000, 65535, 50000, 65535}, 0.5f, false, 42768},
        {k16, {20000, 65535, 50000, 65535}, 0.5f, true, 42767},
        {k8, {77, 0, 99, 51}, 1.0f, false, 99},
        {k8, {10, 0, 20, 0}, 1.0f, false, 10},
        {k8FloatColours, {x1, 1.0, onTie, 1.0}, 1.0f, false, 0},
        {k8FloatColours, {x1, 1.0, aboveTie, 1.0}, 1.0f, false, 255},
    };
    // Partial alphas: the same plain and inverted.
    struct {
        Element e;
        double atOne, atHalf;
    } const partial[] = {{{200, 255, 100, 128}, 228, 214},
                         {{255, 128, 0, 128}, 170, 204},
                         {{100, 200, 200, 100}, 165, 134},
                         {{50, 128, 100, 255}, 50, 50}};
    for (const auto& p : partial)
        for (const bool inverted : {false, true}) {
            rows.push_back({k8, p.e, 1.0f, inverted, p.atOne});
            rows.push_back({k8, p.e, 0.5f, inverted, p.atHalf});
        }
    expectWorkedRows(createDataProcessing_hard_mix, rows);
}

TEST(PinLightHardMix, FactoriesAndClassification)
{
    expectCombinerFactoryContract(createDataProcessing_pin_light);
    expectCombinerFactoryContract(createDataProcessing_hard_mix);
    expectClassificationMatchesProcess(createDataProcessing_pin_light, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_hard_mix, setCombinerInverted);
}

TEST(PinLightHardMixFaults, OutOfRangeAndNaNSamplesGiveResultsWithinTheResultRange)
{
    const Codes k8FloatColours{-1, -3, -3, -3};
    const Codes k16FloatColours{-2, -3, -3, -3};
    for (const auto& create : {Factory(createDataProcessing_pin_light), Factory(createDataProcessing_hard_mix)}) {
        expectWorkedRows(create,
                         {
                             // Kept float backdrops outside 0..1 wrapped to
                             // their low bits; they saturate.
                             {k8FloatColours, {1.5, 0.0, 0.5, 0.0}, 1.0f, false, 255},
                             {k16FloatColours, {-0.5, 0.0, 0.5, 0.0}, 1.0f, false, 0},
                             // A negative composite stores 0; a NaN colour
                             // (before: an undefined conversion) stores 0.
                             {k8FloatColours, {-0.5, 1.0, 0.25, 0.5}, 1.0f, false, 0},
                             {k8FloatColours, {kNaN, 1.0, 0.25, 1.0}, 1.0f, false, 0},
                             {k16FloatColours, {0.5, 1.0, kNaN, 1.0}, 1.0f, false, 0},
                         });
    }
    // A source colour below 0 made a negative float result (-0.125); it is
    // capped to 0.
    expectWorkedRows(createDataProcessing_pin_light, {{kF, {0.2, 0.5, -0.25, 1.0}, 1.0f, false, 0.0}});
    // A NaN opacity was kept and reached the integer conversion; it computes
    // as 0.
    for (const auto& create : {Factory(createDataProcessing_pin_light), Factory(createDataProcessing_hard_mix)}) {
        BaseDataProcessing::ptr_t op = create(-1, -1, -1, -1, -1);
        op->setOpacity(std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(op->isTrivial());
        EXPECT_EQ(processOne(*op, k8, {100, 200, 200, 255}), 100);
    }
}

} // namespace

} // namespace PinLightHardMixTestFile
