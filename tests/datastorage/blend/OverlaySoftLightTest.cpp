// Overlay and soft light against the double-precision compositing model with
// the W3C blend functions over every type combination (the 8-bit pairs
// exhaustively), their worked values as exact rows (including the values
// where single precision and double precision round apart), the
// classification against the per-pixel result, the factories, and the
// mended out-of-range cases.

#include "datastorage/blend/OverlaySoftLight.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OverlaySoftLightTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

// B(cb, cs) of the W3C compositing specification.
double overlayModel(double cb, double cs)
{
    // The branch looks at the backdrop, not the source, and both arms give cs at cb = 0.5, so the
    // curve has no jump there. For a backdrop of 200 and a source of 100, 1 - 2 x 55/255 x 155/255
    // = 0.7378, stored as 188 in 8 bits.
    return cb <= 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
}

double softLightModel(double cb, double cs)
{
    // A source of 0 gives cb squared (a backdrop of 128 stores 64), and a source of 0.5 gives cb
    // itself, where this arm meets the one below.
    if (cs <= 0.5)
        return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb);
    // The polynomial and the square root both give 0.5 at cb = 0.25, so switching there leaves no
    // step. A negative cb takes the polynomial and stays away from the square root.
    const double d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : std::sqrt(cb);
    // The weight 2 cs - 1 runs from 0 to 1, which moves the result from cb to d. Backdrop 100
    // under source 200: 0.3922 + 0.5686 x (0.6262 - 0.3922) = 0.5253, stored as 134.
    return cb + (2.0 * cs - 1.0) * (d - cb);
}

// Code -1 is an 8-bit sample, -2 a 16-bit one and -3 a float. The order is result, backdrop
// (colour and alpha share a type), source colour, source alpha.
const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};

TEST(OverlaySoftLight, EveryTypeCombinationFollowsTheModel)
{
    // One model serves both variants: the inverted one applies the same function to complemented
    // colours and complements the result.
    expectFamilyMatchesModel(createDataProcessing_overlay, setCombinerInverted, overlayModel);
    expectFamilyMatchesModel(createDataProcessing_soft_light, setCombinerInverted, softLightModel);
}

TEST(OverlaySoftLight, EveryEightBitPairFollowsTheModel)
{
    // No 8-bit colour sits on a branch point: 127/255 is below 0.5 and 128/255 above it, and soft
    // light's inner switch at 0.25 falls between 63 and 64.
    expectEightBitPairsMatchModel(createDataProcessing_overlay, setCombinerInverted, overlayModel);
    expectEightBitPairsMatchModel(createDataProcessing_soft_light, setCombinerInverted, softLightModel);
}

TEST(Overlay, WorkedValues)
{
    // 255 and 65535 are odd, so a backdrop of exactly 0.5 needs a float. Overlay then returns the
    // source: 40000 in, 40000 out.
    const Codes k16FromF{-2, -3, -2, -2};
    // A 16-bit result comes from the fractions, not from a widened 8-bit result: 200 under 100
    // gives 48351, where 188 x 257 would be 48316.
    const Codes k16From8{-2, -1, -1, -1};
    // A row holds the codes, backdrop colour and alpha, source colour and alpha, opacity, the
    // inverted flag and the expected result. Backdrops 32767 and 32768 lie on either side of the
    // branch: with a black source the first gives 0, the second 65535 - 2 x 32767 = 1.
    expectWorkedRows(createDataProcessing_overlay,
                     {
                         {k8, {200, 255, 100, 255}, 1.0f, false, 188},
                         {k8, {200, 255, 100, 255}, 1.0f, true, 188},
                         {k8, {60, 255, 240, 255}, 1.0f, false, 113},
                         {k8, {90, 128, 200, 0}, 1.0f, false, 90},
                         {k8, {90, 0, 200, 0}, 1.0f, false, 90},
                         {k8, {90, 0, 200, 0}, 1.0f, true, 90},
                         {k8, {122, 250, 20, 96}, 0.7f, false, 94},
                         // Single precision gives 166.00002 here, double
                         // precision just under 166.
                         {k8, {219, 138, 85, 170}, 1.0f, false, 166},
                         {k8, {219, 138, 85, 170}, 1.0f, true, 165},
                         {k8, {129, 153, 212, 84}, 1.0f, false, 167},
                         {k16, {16384, 65535, 49152, 65535}, 1.0f, false, 24576},
                         {k16, {49152, 65535, 16384, 65535}, 1.0f, false, 40961},
                         {k16, {32767, 65535, 0, 65535}, 1.0f, false, 0},
                         {k16, {32768, 65535, 0, 65535}, 1.0f, false, 1},
                         {k16, {32767, 65535, 65535, 65535}, 1.0f, false, 65534},
                         {k16, {32768, 65535, 65535, 65535}, 1.0f, false, 65535},
                         {k16FromF, {0.5, 1.0, 40000, 65535}, 1.0f, false, 40000},
                         {k16, {32767, 65535, 32767, 65535}, 1.0f, false, 32767},
                         {k16, {32767, 65535, 32767, 65535}, 1.0f, true, 32766},
                         {k16, {65535, 65535, 65535, 65535}, 1.0f, false, 65535},
                         {k16, {0, 65535, 0, 65535}, 1.0f, false, 0},
                         {k16, {9, 0, 40000, 30000}, 1.0f, false, 40000},
                         {k16, {12345, 30000, 9, 0}, 1.0f, false, 12345},
                         {k16, {12345, 0, 9, 0}, 1.0f, false, 12345},
                         {k16, {12345, 0, 9, 0}, 1.0f, true, 12345},
                         {k16, {20000, 40000, 50000, 30000}, 1.0f, false, 30510},
                         {k16, {20000, 40000, 50000, 30000}, 0.5f, false, 25925},
                         {k16From8, {200, 255, 100, 255}, 1.0f, false, 48351},
                         {k16From8, {100, 255, 200, 255}, 1.0f, false, 40314},
                         {k16From8, {200, 255, 100, 0}, 1.0f, false, 51400},
                     });
}

TEST(SoftLight, WorkedValues)
{
    // A float backdrop can stand on 0.25 exactly and just beside it. Under a white source 0.25
    // gives 127.5, which rounds up to 128, while 0.2499999 stores 127.
    const Codes k8FloatBackdrop{-1, -3, -1, -1};
    // A float source can be exactly 0.5, which leaves the backdrop as it is; the 8-bit neighbours
    // 127 and 128 also round back to 100.
    const Codes k8FloatSource{-1, -1, -3, -3};
    // Inversion changes the result here: 100 under 50 gives 63 plain, but the complements 155 and
    // 205 give 182, whose complement is 73. The rows with opacity 1.2 and 1.0 agree because
    // opacity is limited to 1.
    std::vector<WorkedRow> rows = {
        {k8, {100, 255, 50, 255}, 1.0f, false, 63},
        {k8, {50, 255, 200, 255}, 1.0f, false, 86},
        {k8, {100, 255, 200, 255}, 1.0f, false, 134},
        {k8, {63, 255, 255, 255}, 1.0f, false, 127},
        {k8, {64, 255, 255, 255}, 1.0f, false, 128},
        {k8, {63, 255, 200, 255}, 1.0f, false, 99},
        {k8, {64, 255, 200, 255}, 1.0f, false, 100},
        {k8, {100, 255, 127, 255}, 1.0f, false, 100},
        {k8, {100, 255, 128, 255}, 1.0f, false, 100},
        {k8, {128, 255, 0, 255}, 1.0f, false, 64},
        {k8, {128, 255, 255, 255}, 1.0f, false, 181},
        {k8, {0, 255, 50, 255}, 1.0f, false, 0},
        {k8, {0, 255, 200, 255}, 1.0f, false, 0},
        {k8, {255, 255, 10, 255}, 1.0f, false, 255},
        {k8, {255, 255, 200, 255}, 1.0f, false, 255},
        {k8, {90, 0, 200, 128}, 1.0f, false, 200},
        {k8, {90, 0, 37, 211}, 1.0f, false, 37},
        {k8, {90, 128, 200, 0}, 1.0f, false, 90},
        {k8, {77, 201, 3, 0}, 1.0f, false, 77},
        {k8, {90, 0, 200, 0}, 1.0f, true, 90},
        {k8, {100, 255, 50, 255}, 0.0f, false, 100},
        {k8, {100, 255, 50, 255}, 0.7f, false, 74},
        {k8, {120, 200, 180, 150}, 1.0f, false, 140},
        {k8, {120, 200, 180, 150}, 1.2f, false, 140},
        {k8, {120, 200, 180, 150}, 0.7f, false, 134},
        {k8, {100, 255, 50, 255}, 1.0f, true, 73},
        {k8, {50, 255, 200, 255}, 1.0f, true, 73},
        {k8, {100, 255, 200, 255}, 1.0f, true, 135},
        {k8, {128, 255, 0, 255}, 1.0f, true, 75},
        {k8FloatBackdrop, {0.25, 1.0, 255, 255}, 1.0f, false, 128},
        {k8FloatBackdrop, {0.2499999, 1.0, 255, 255}, 1.0f, false, 127},
        {k8FloatBackdrop, {0.2500001, 1.0, 255, 255}, 1.0f, false, 128},
        {k8FloatSource, {100, 255, 0.5, 1.0}, 1.0f, false, 100},
        {k8FloatBackdrop, {1.5, 1.0, 200, 255}, 1.0f, false, 255},
        {k8FloatBackdrop, {-0.25, 0.0, 200, 255}, 1.0f, false, 200},
        // r x 255 is exactly 56.5: the scalar loop rounds up.
        {k8, {15, 169, 204, 110}, 1.0f, false, 57},
        {k8, {125, 190, 101, 216}, 1.0f, true, 112},
    };
    expectWorkedRows(createDataProcessing_soft_light, rows);
}

TEST(OverlaySoftLight, FactoriesAndClassification)
{
    expectCombinerFactoryContract(createDataProcessing_overlay);
    expectCombinerFactoryContract(createDataProcessing_soft_light);
    expectClassificationMatchesProcess(createDataProcessing_overlay, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_soft_light, setCombinerInverted);
}

TEST(OverlaySoftLightFaults, OutOfRangeFloatsGiveResultsWithinTheResultRange)
{
    const Codes k16FromF{-2, -3, -3, -3};
    // A float result has no integer store to saturate it, so its limits of 0 and 1 need rows of
    // their own.
    const Codes kF{-3, -3, -3, -3};
    // In the first row the union alpha is 2 + 2 - 2 x 2 = 0, so the backdrop is kept instead of
    // divided: 0.25 x 65535 = 16383.75 stores 16384. In the second, 1 - 2 x (-0.5) x 0.5 = 1.5
    // saturates.
    expectWorkedRows(createDataProcessing_overlay,
                     {
                         // Alphas of 2.0 make the union alpha exactly 0.
                         {k16FromF, {0.25, 2.0, 0.5, 2.0}, 1.0f, false, 16384},
                         {k16FromF, {1.5, 1.0, 0.5, 1.0}, 1.0f, false, 65535},
                         // A negative quotient (before: whatever the wrapped
                         // integer gave) stores 0.
                         {k16FromF, {-0.25, 1.0, 0.5, 1.0}, 1.0f, false, 0},
                         {kF, {-0.25, 1.0, 0.5, 1.0}, 1.0f, false, 0.0},
                         {kF, {-0.25, 1.0, 0.5, 1.0}, 1.0f, true, 0.0},
                     });
    // A backdrop of -0.25 under an 8-bit source of 200 composites to -1.246,
    // which wrapped to 195; a negative float backdrop under a negative
    // backdrop alpha reaches the square root of a negative value, whose NaN
    // stores 0.
    const Codes k8FloatBackdrop{-1, -3, -1, -1};
    // In the second row the union alpha is -0.5 + 1 + 0.5 = 1, so the blend is really computed and
    // the backdrop is not simply kept.
    expectWorkedRows(createDataProcessing_soft_light, {{k8FloatBackdrop, {-0.25, 1.0, 200, 255}, 1.0f, false, 0},
                                                        {kF, {-0.5, -0.5, 0.9, 1.0}, 1.0f, false, 0.0}});
}

} // namespace

} // namespace OverlaySoftLightTestFile
