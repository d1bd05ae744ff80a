// Hard light and linear light against the double-precision compositing model
// with the W3C hard-light function and the clamped linear-light sum over every
// type combination (the 8-bit pairs exhaustively), the closed form of opaque
// 8-bit linear light over all pairs, their worked values as exact rows (kept
// backdrops plain and inverted, 16-bit and float results), the
// classification against the per-pixel result, the factories, and the mended
// out-of-range cases.

#include "datastorage/blend/HardLightLinearLight.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace HardLightLinearLightTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// B(cb, cs) of the W3C compositing specification: multiply for a source at
// most one half, screen above.
double hardLightModel(double cb, double cs)
{
    return cs <= 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
}

double linearLightModel(double cb, double cs)
{
    return std::clamp(cb + 2.0 * cs - 1.0, 0.0, 1.0);
}

const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};
const Codes k8From16{-1, -2, -1, -1};
const Codes k8FromF{-1, -3, -1, -1};
const Codes k16From8{-2, -1, -1, -1};
const Codes k16FromF{-2, -3, -1, -1};
const Codes kFFrom8{-3, -1, -1, -1};
const Codes kFFrom16{-3, -2, -2, -2};

TEST(HardLightLinearLight, EveryTypeCombinationFollowsTheModel)
{
    expectFamilyMatchesModel(createDataProcessing_hard_light, setCombinerInverted, hardLightModel);
    expectFamilyMatchesModel(createDataProcessing_linear_light, setCombinerInverted, linearLightModel);
}

TEST(HardLightLinearLight, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_hard_light, setCombinerInverted, hardLightModel);
    expectEightBitPairsMatchModel(createDataProcessing_linear_light, setCombinerInverted, linearLightModel);
}

TEST(LinearLight, OpaqueEightBitPairsAreTheClampedSumWithAndWithoutInversion)
{
    std::vector<Element> els;
    for (int x1 = 0; x1 < 256; ++x1)
        for (int x2 = 0; x2 < 256; ++x2)
            els.push_back({double(x1), 255, double(x2), 255});
    for (const bool inverted : {false, true}) {
        BaseDataProcessing::ptr_t op = createDataProcessing_linear_light(-1, -1, -1, -1, -1);
        setCombinerInverted(*op, inverted);
        const std::vector<double> got = processAll(*op, k8, els);
        for (size_t i = 0; i < els.size(); ++i) {
            const double want = std::clamp(2.0 * els[i].x2 + els[i].x1 - 255.0, 0.0, 255.0);
            ASSERT_EQ(got[i], want) << "x1 " << els[i].x1 << " x2 " << els[i].x2 << (inverted ? " inverted" : "");
        }
    }
}

TEST(HardLight, WorkedValues)
{
    expectWorkedRows(createDataProcessing_hard_light,
                     {
                         // Opaque 8-bit: multiply below one half, screen above.
                         {k8, {200, 255, 100, 255}, 1.0f, false, 157},
                         {k8, {100, 255, 200, 255}, 1.0f, false, 188},
                         {k8, {10, 255, 127, 255}, 1.0f, false, 10},
                         {k8, {10, 255, 128, 255}, 1.0f, false, 11},
                         {k8, {255, 255, 255, 255}, 1.0f, false, 255},
                         {k8, {0, 0, 200, 255}, 1.0f, false, 200},
                         {k8, {200, 128, 100, 64}, 0.5f, false, 184},
                         // Both alphas 0: the kept backdrop, plain and inverted.
                         {k8, {77, 0, 5, 0}, 1.0f, false, 77},
                         {k8, {77, 0, 5, 0}, 1.0f, true, 77},
                         {k8From16, {128, 0, 9, 0}, 1.0f, false, 0},
                         {k8From16, {129, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {385, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {386, 0, 9, 0}, 1.0f, false, 2},
                         {k8From16, {32768, 0, 9, 0}, 1.0f, false, 128},
                         {k8From16, {65535, 0, 9, 0}, 1.0f, false, 255},
                         {k8From16, {128, 0, 9, 0}, 1.0f, true, 0},
                         {k8From16, {32768, 0, 9, 0}, 1.0f, true, 128},
                         {k8FromF, {0.5, 0, 9, 0}, 1.0f, false, 128},
                         {k8FromF, {0.25, 0, 9, 0}, 1.0f, false, 64},
                         {k8FromF, {0.5, 0, 9, 0}, 1.0f, true, 127},
                         {k16, {40000, 0, 9, 0}, 1.0f, false, 40000},
                         {k16From8, {128, 0, 9, 0}, 1.0f, false, 32896},
                         {k16FromF, {0.5, 0, 9, 0}, 1.0f, false, 32768},
                         {k16FromF, {0.5, 0, 9, 0}, 1.0f, true, 32767},
                         {k16FromF, {1.0, 0, 9, 0}, 1.0f, false, 65535},
                         {k16FromF, {1.0, 0, 9, 0}, 1.0f, true, 65535},
                         // A zero source alpha over a backdrop alpha above 0
                         // computes the backdrop itself.
                         {k16, {12345, 30000, 9, 0}, 1.0f, false, 12345},
                         {k16From8, {200, 100, 50, 0}, 1.0f, false, 51400},
                         // Opaque 16-bit.
                         {k16, {30000, 65535, 20000, 65535}, 1.0f, false, 18311},
                         {k16, {30000, 65535, 50000, 65535}, 1.0f, false, 48688},
                         {k16, {30000, 65535, 32767, 65535}, 1.0f, false, 30000},
                         {k16, {30000, 65535, 32768, 65535}, 1.0f, false, 30001},
                         {k16, {0, 65535, 65535, 65535}, 1.0f, false, 65535},
                         {k16, {65535, 65535, 0, 65535}, 1.0f, false, 0},
                         {k16, {30000, 32768, 20000, 65535}, 0.5f, false, 22770},
                         // Float results.
                         {kFFrom8, {128, 0, 9, 0}, 1.0f, false, 0.50196081f},
                         {kFFrom8, {255, 0, 9, 0}, 1.0f, false, 1.0},
                         {kFFrom8, {128, 0, 9, 0}, 1.0f, true, 0.50196075f},
                         {kFFrom16, {32768, 0, 9, 0}, 1.0f, false, 0.50000763f},
                         {kF, {0.3, 0, kNaN, 0}, 1.0f, false, 0.3f},
                         {kF, {1, 1, 1, 1}, 1.0f, false, 1.0},
                         {kF, {0, 1, 0, 1}, 1.0f, true, 0.0},
                     });
}

TEST(LinearLight, WorkedValues)
{
    const Codes k8FloatColours{-1, -3, -3, -3};
    expectWorkedRows(createDataProcessing_linear_light,
                     {
                         {k8, {128, 255, 128, 255}, 1.0f, false, 129},
                         {k8, {128, 255, 128, 255}, 1.0f, true, 129},
                         {k16, {32768, 65535, 32768, 65535}, 1.0f, false, 32769},
                         {k16, {32768, 65535, 32768, 65535}, 1.0f, true, 32769},
                         {k16From8, {128, 255, 128, 255}, 1.0f, false, 33153},
                         {k8, {255, 255, 255, 255}, 1.0f, false, 255},
                         {k8, {0, 255, 0, 255}, 1.0f, false, 0},
                         {k16, {65535, 65535, 65535, 65535}, 1.0f, false, 65535},
                         {k16, {0, 65535, 0, 65535}, 1.0f, false, 0},
                         // A quotient of exactly 1/2 rounds up.
                         {k8FloatColours, {0.0, 1.0, 0.75, 1.0}, 1.0f, false, 128},
                         // No backdrop: the source; no source: the backdrop.
                         {k8, {100, 0, 200, 77}, 1.0f, false, 200},
                         {k8, {123, 77, 9, 0}, 1.0f, false, 123},
                         {k16, {12345, 30000, 9, 0}, 1.0f, false, 12345},
                         {k16From8, {200, 100, 9, 0}, 1.0f, false, 51400},
                         {k8From16, {129, 65535, 9, 0}, 1.0f, false, 1},
                         // Both alphas 0: the kept backdrop.
                         {k8From16, {129, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {130, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {65535, 0, 9, 0}, 1.0f, false, 255},
                         {k8From16, {128, 0, 9, 0}, 1.0f, false, 0},
                         {k8From16, {128, 0, 9, 0}, 1.0f, true, 0},
                         {k16From8, {255, 0, 9, 0}, 1.0f, false, 65535},
                         {k8FromF, {0.5, 0, 9, 0}, 1.0f, false, 128},
                         {k8FromF, {0.5, 0, 9, 0}, 1.0f, true, 127},
                         {k16FromF, {0.5, 0, 9, 0}, 1.0f, false, 32768},
                         {k16FromF, {0.5, 0, 9, 0}, 1.0f, true, 32767},
                         // Float results.
                         {kF, {0.25, 0.5, 0.5, 0.5}, 1.0f, false, 0.33333334f},
                         {kF, {0.25, 0.5, 0.5, 0.5}, 1.0f, true, 0.33333331f},
                         {kF, {0.25, 1.0, 0.5, 1.0}, 1.0f, false, 0.25},
                         {kF, {0.25, 0.5, 0.5, 1.0}, 0.5f, false, 0.33333334f},
                         {kF, {0.5, 1.0, 0.75, 1.0}, 1.0f, false, 1.0},
                         {kF, {0.2, 1.0, 0.3, 1.0}, 1.0f, false, 0.0},
                         {kFFrom8, {128, 0, 9, 0}, 1.0f, false, 0.50196081f},
                         {kFFrom8, {128, 0, 9, 0}, 1.0f, true, 0.50196075f},
                         {kF, {1e-9, 0, 0.3, 0}, 1.0f, true, 0.0},
                         // An opacity above 1 computes as 1.
                         {k8, {100, 200, 150, 100}, 1.5f, false, 121},
                         {k8, {100, 200, 150, 100}, 1.0f, false, 121},
                     });
}

TEST(HardLightLinearLight, FactoriesAndClassification)
{
    expectCombinerFactoryContract(createDataProcessing_hard_light);
    expectCombinerFactoryContract(createDataProcessing_linear_light);
    expectClassificationMatchesProcess(createDataProcessing_hard_light, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_linear_light, setCombinerInverted);
}

TEST(HardLightLinearLightFaults, OutOfRangeAndNaNSamplesGiveResultsWithinTheResultRange)
{
    const Codes k8FloatColours{-1, -3, -3, -3};
    const Codes k8FloatSource{-1, -1, -3, -1};
    for (const auto& create : {Factory(createDataProcessing_hard_light), Factory(createDataProcessing_linear_light)}) {
        expectWorkedRows(create,
                         {
                             // A kept float backdrop of 1.5 stored 127 (the low
                             // byte of 383); now it saturates.
                             {k8FloatColours, {1.5, 0.0, 0.5, 0.0}, 1.0f, false, 255},
                             {k8FloatColours, {-0.25, 0.0, 0.5, 0.0}, 1.0f, false, 0},
                             // A negative quotient (before: the wrapped
                             // integer) stores 0.
                             {k8FloatColours, {-0.25, 1.0, 0.25, 1.0}, 1.0f, false, 0},
                             // A NaN source colour reached the integer
                             // conversion undefined; it stores 0.
                             {k8FloatSource, {100, 255, kNaN, 255}, 1.0f, false, 0},
                             // Negative alphas with a union alpha of -1 gave a
                             // float result of 2.0; float results stay in 0..1.
                             {kF, {2.0, -1.0, 0.5, 0.0}, 1.0f, false, 1.0},
                         });
    }
    // Float results of colours outside 0..1 stayed outside (-0.25 for both);
    // they are capped to 0.
    expectWorkedRows(createDataProcessing_hard_light, {{kF, {0.25, 1.0, -0.5, 1.0}, 1.0f, false, 0.0}});
    expectWorkedRows(createDataProcessing_linear_light, {{kF, {-0.5, 1.0, 0.25, 0.5}, 1.0f, false, 0.0}});
}

TEST(HardLightLinearLightFaults, NaNOpacityComputesAsZeroOpacity)
{
    // A NaN opacity was kept: every computed sample became a NaN quotient
    // (undefined in an integer store, NaN in a float one). Now it is 0: the
    // operation is trivial and every element keeps its backdrop.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& create : {Factory(createDataProcessing_hard_light), Factory(createDataProcessing_linear_light)}) {
        BaseDataProcessing::ptr_t op = create(-1, -1, -1, -1, -1);
        op->setOpacity(nan);
        EXPECT_TRUE(op->isTrivial());
        const uint8_t some = 7;
        EXPECT_EQ(op->classify(&some, &some, &some, &some), 1);
        expectWorkedRows(create, {{k8, {200, 255, 100, 255}, nan, false, 200},
                                  {k8, {200, 255, 100, 255}, nan, true, 200},
                                  {kF, {0.25, 0.5, 0.5, 0.5}, nan, false, 0.25f}});
    }
}

} // namespace

} // namespace HardLightLinearLightTestFile
