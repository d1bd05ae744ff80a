// Vivid light against the double-precision compositing model with the
// vivid-light function (colour burn of twice the source below one half,
// colour dodge of twice its excess above, clamped) over every type
// combination (the 8-bit pairs exhaustively), its fixed ends over every
// 8-bit and 16-bit source, its worked values as exact rows, the
// classification against the per-pixel result, the factory, and the mended
// out-of-range cases.

#include "datastorage/blend/VividLight.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace VividLightTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

double vividLightModel(double cb, double cs)
{
    double b;
    if (cs >= 1.0)
        b = 1.0;
    else if (cs <= 0.0)
        b = 0.0;
    else if (cs > 0.5)
        b = std::min(1.0, cb / (2.0 * (1.0 - cs)));
    else
        b = 1.0 - std::min(1.0, (1.0 - cb) / (2.0 * cs));
    return std::clamp(b, 0.0, 1.0);
}

const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};

// The blend function divides by 1 - 2 (cs - 1/2), down to 2/255 for an 8-bit
// source: there the model blends the single-precision fractions that the
// arithmetic reads (a rounding of the source in its last bit moves the
// quotient by several 16-bit units).
TEST(VividLight, EveryTypeCombinationFollowsTheModel)
{
    expectFamilyPasses(createDataProcessing_vivid_light, setCombinerInverted,
                       [](const Codes& c, const Element& e, const Setting& s, double got) {
                           const double f1 = sampleFraction(c.t1, e.x1, s.inverted);
                           const double f2 = sampleFraction(c.t3, e.x2, s.inverted);
                           auto blend = [&](double, double) { return vividLightModel(f1, f2); };
                           bool nearTie = false;
                           const double want = separableModel(c, e, s, blend, &nearTie);
                           return closeToModel(c.t0, got, want, nearTie);
                       });
}

TEST(VividLight, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_vivid_light, setCombinerInverted, vividLightModel);
}

// Opaque, a black backdrop stays black and a white one white under every
// source strictly between black and white; a white source gives white and a
// black one black over every backdrop.
TEST(VividLight, FixedEndsOverEverySource)
{
    for (const Codes& c : {k8, k16}) {
        const double full = fullOf(c.t1);
        std::vector<Element> els;
        std::vector<double> want;
        for (double x2 = 1; x2 < full; x2 += 1) {
            els.push_back({0, full, x2, full});
            want.push_back(0);
            els.push_back({full, full, x2, full});
            want.push_back(full);
        }
        for (double x1 = 0; x1 <= full; x1 += c.t1 == -1 ? 1 : 257) {
            els.push_back({x1, full, full, full});
            want.push_back(full);
            els.push_back({x1, full, 0, full});
            want.push_back(0);
        }
        BaseDataProcessing::ptr_t op = createDataProcessing_vivid_light(c.t0, c.t1, c.t1, c.t3, c.t4);
        const std::vector<double> got = processAll(*op, c, els);
        for (size_t i = 0; i < els.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << name(c) << " x1 " << els[i].x1 << " x2 " << els[i].x2;
    }
}

TEST(VividLight, WorkedValues)
{
    const Codes k8From16{-1, -2, -1, -1};
    const Codes k16From8{-2, -1, -1, -1};
    const Codes k8FromF{-1, -3, -1, -1};
    const Codes kFFrom8{-3, -1, -1, -1};
    expectWorkedRows(createDataProcessing_vivid_light,
                     {
                         {k8, {100, 255, 200, 255}, 1.0f, false, 232},
                         {k8, {100, 255, 60, 255}, 1.0f, false, 0},
                         {k8, {100, 255, 128, 255}, 1.0f, false, 100},
                         {k8, {100, 255, 127, 255}, 1.0f, false, 99},
                         {k8, {100, 128, 200, 255}, 0.5f, false, 177},
                         {kF, {0.25, 1, 0.75, 1}, 1.0f, false, 0.5},
                         {kF, {0.25, 1, 0.25, 1}, 1.0f, false, 0.0},
                         {kF, {0.8, 1, 0.4, 1}, 1.0f, false, 0.75},
                         {kF, {0.5, 1, 0.5, 1}, 1.0f, false, 0.5},
                         {k16, {30000, 65535, 50000, 65535}, 1.0f, false, 63278},
                         // Both alphas 0 (or opacity 0): the kept backdrop.
                         {k8From16, {128, 0, 9, 0}, 1.0f, false, 0},
                         {k8From16, {129, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {130, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {386, 0, 9, 0}, 1.0f, false, 2},
                         {k8From16, {387, 0, 9, 0}, 1.0f, false, 2},
                         {k8From16, {387, 0, 9, 255}, 0.0f, false, 2},
                         {k16From8, {1, 0, 9, 0}, 1.0f, false, 257},
                         {k16From8, {255, 0, 9, 0}, 1.0f, false, 65535},
                         {k8FromF, {0.5, 0, 9, 0}, 1.0f, false, 128},
                         {kFFrom8, {128, 0, 9, 0}, 1.0f, false, 0.50196081f},
                         // No backdrop: the source; no source: the backdrop.
                         {k8, {100, 0, 200, 255}, 1.0f, false, 200},
                         {k8, {100, 255, 200, 0}, 1.0f, false, 100},
                         // Inverted: vivid light of the complements,
                         // complemented (1 - B(0.75, 0.25) = 1 - 0.5).
                         {kF, {0.25, 1, 0.75, 1}, 1.0f, true, 0.5},
                         {k8, {100, 255, 200, 255}, 1.0f, true, 232},
                     });
}

TEST(VividLight, FactoryAndClassification)
{
    expectCombinerFactoryContract(createDataProcessing_vivid_light);
    expectClassificationMatchesProcess(createDataProcessing_vivid_light, setCombinerInverted);
}

TEST(VividLightFaults, OutOfRangeNaNAndInfiniteSamplesGiveResultsWithinTheResultRange)
{
    const Codes k8FloatColours{-1, -3, -3, -3};
    const Codes k16FloatColours{-2, -3, -3, -3};
    expectWorkedRows(createDataProcessing_vivid_light,
                     {
                         // A kept float backdrop outside 0..1 wrapped (1.5 gave
                         // the low byte 127 of 383); it saturates.
                         {k8FloatColours, {1.5, 0.0, 0.5, 0.0}, 1.0f, false, 255},
                         {k16FloatColours, {-0.5, 0.0, 0.5, 0.0}, 1.0f, false, 0},
                         // A negative backdrop under a transparent source
                         // composites to a negative quotient: 0, not wrapped.
                         {k8FloatColours, {-0.5, 1.0, 0.25, 0.5}, 1.0f, false, 0},
                         {kF, {-0.5, 1.0, 0.25, 0.5}, 1.0f, false, 0.0},
                         // NaN and infinite colours: a NaN quotient stores 0,
                         // an infinite backdrop saturates.
                         {k8FloatColours, {kNaN, 1.0, 0.25, 1.0}, 1.0f, false, 0},
                         {k8FloatColours, {0.5, 1.0, kNaN, 1.0}, 1.0f, false, 0},
                         {k8FloatColours, {kInf, 1.0, 0.75, 0.5}, 1.0f, false, 255},
                         {kF, {0.25, 0.5, kInf, 1.0}, 1.0f, false, 1.0},
                         {kF, {-kInf, 1.0, 0.25, 0.5}, 1.0f, false, 0.0},
                     });
    // A NaN opacity was kept and reached the integer conversion; it computes
    // as 0.
    BaseDataProcessing::ptr_t op = createDataProcessing_vivid_light(-1, -1, -1, -1, -1);
    op->setOpacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(op->isTrivial());
    EXPECT_EQ(processOne(*op, k8, {100, 200, 200, 255}), 100);
}

} // namespace

} // namespace VividLightTestFile
