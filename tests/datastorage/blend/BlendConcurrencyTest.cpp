// One configured blend operation of each family run by several threads at
// once through the four-input driver: every thread's result is the
// single-threaded one (the operations keep nothing between classify and
// process).

#include "datastorage/blend/ColorBurnLinearBurn.h"
#include "datastorage/blend/ColorDodge.h"
#include "datastorage/blend/DarkenMultiply.h"
#include "datastorage/blend/DifferenceExclusion.h"
#include "datastorage/blend/HardLightLinearLight.h"
#include "datastorage/blend/LightenScreen.h"
#include "datastorage/blend/NormalBlend.h"
#include "datastorage/blend/OverlaySoftLight.h"
#include "datastorage/blend/PinLightHardMix.h"
#include "datastorage/blend/SubtractDivide.h"
#include "datastorage/blend/VividLight.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace BlendConcurrencyTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

TEST(BlendConcurrency, OneSubtractOperationServesSeveralThreads)
{
    // The type codes are result, backdrop colour, backdrop alpha, source colour and source alpha:
    // -1 is 8-bit, -2 16-bit, -3 float. Both backdrop codes are the same, so the check below takes
    // four codes, with the backdrop's given once: -1, -2, -1, -3. Codes that differ between the
    // two calls would make the buffers disagree with the operation.
    BaseDataProcessing::ptr_t op = createDataProcessing_subtract(-1, -2, -2, -1, -3);
    // Opacity and inversion are set before the operation is handed over, so the setup is not part
    // of what the threads share at work.
    op->setOpacity(0.6f);
    setCombinerInverted(*op, true);
    expectSharedAcrossThreads(*op, -1, -2, -1, -3);
}

TEST(BlendConcurrency, OneDivideOperationServesSeveralThreads)
{
    // A float result from an 8-bit backdrop and a 16-bit source colour, so both inputs differ in
    // type from the result.
    BaseDataProcessing::ptr_t op = createDataProcessing_divide(-3, -1, -1, -2, -1);
    op->setOpacity(0.9f);
    expectSharedAcrossThreads(*op, -3, -1, -2, -1);
}

TEST(BlendConcurrency, OneDifferenceAndOneExclusionOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t difference = createDataProcessing_difference(-2, -3, -3, -2, -1);
    difference->setOpacity(0.8f);
    expectSharedAcrossThreads(*difference, -2, -3, -2, -1);
    // The exclusion has 8-bit samples throughout and keeps the opacity it was created with; its
    // one changed setting is the inversion.
    BaseDataProcessing::ptr_t exclusion = createDataProcessing_exclusion(-1, -1, -1, -1, -1);
    setCombinerInverted(*exclusion, true);
    expectSharedAcrossThreads(*exclusion, -1, -1, -1, -1);
}

TEST(BlendConcurrency, OneOverlayAndOneSoftLightOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t overlay = createDataProcessing_overlay(-3, -1, -1, -3, -2);
    overlay->setOpacity(0.7f);
    expectSharedAcrossThreads(*overlay, -3, -1, -3, -2);
    // Neither opacity nor inversion is set here, so soft light is shared just as its factory made
    // it.
    BaseDataProcessing::ptr_t softLight = createDataProcessing_soft_light(-2, -2, -2, -1, -1);
    expectSharedAcrossThreads(*softLight, -2, -2, -1, -1);
}

TEST(BlendConcurrency, OneHardLightAndOneLinearLightOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t hardLight = createDataProcessing_hard_light(-2, -1, -1, -3, -2);
    hardLight->setOpacity(0.65f);
    expectSharedAcrossThreads(*hardLight, -2, -1, -3, -2);
    // Linear light is the inverted one of this pair, while hard light above runs with a partial
    // opacity.
    BaseDataProcessing::ptr_t linearLight = createDataProcessing_linear_light(-3, -2, -2, -1, -1);
    setCombinerInverted(*linearLight, true);
    expectSharedAcrossThreads(*linearLight, -3, -2, -1, -1);
}

TEST(BlendConcurrency, OneVividLightOperationServesSeveralThreads)
{
    // All three sample types meet in one operation: a float backdrop and a 16-bit source colour
    // with an 8-bit source alpha and result.
    BaseDataProcessing::ptr_t op = createDataProcessing_vivid_light(-1, -3, -3, -2, -1);
    op->setOpacity(0.85f);
    expectSharedAcrossThreads(*op, -1, -3, -2, -1);
}

TEST(BlendConcurrency, OnePinLightAndOneHardMixOperationServeSeveralThreads)
{
    // Pin light runs with its settings as created; the hard mix below has both changed, so the
    // pair covers the two extremes of setup.
    BaseDataProcessing::ptr_t pinLight = createDataProcessing_pin_light(-1, -1, -1, -1, -2);
    expectSharedAcrossThreads(*pinLight, -1, -1, -1, -2);
    BaseDataProcessing::ptr_t hardMix = createDataProcessing_hard_mix(-2, -2, -2, -3, -1);
    hardMix->setOpacity(0.4f);
    setCombinerInverted(*hardMix, true);
    expectSharedAcrossThreads(*hardMix, -2, -2, -3, -1);
}

TEST(BlendConcurrency, OneNormalBlendServesSeveralThreadsOnEveryPath)
{
    // Full and partial opacity can lead the normal blend to different work, so each is run. The
    // operation is created anew in each round, so no opacity is changed on one that threads have
    // already used. Inversion is left out, as it is a setting of the combiner modes.
    for (const float opacity : {1.0f, 0.55f}) {
        BaseDataProcessing::ptr_t op = createDataProcessing_blend(-1, -1, -1, -2, -1);
        op->setOpacity(opacity);
        expectSharedAcrossThreads(*op, -1, -1, -2, -1);
    }
}

TEST(BlendConcurrency, OneDarkenAndOneMultiplyOperationServeSeveralThreads)
{
    // The source colour is float while the result is 8-bit, so this run includes a narrowing to
    // whole sample values.
    BaseDataProcessing::ptr_t darken = createDataProcessing_darken(-1, -2, -2, -3, -1);
    darken->setOpacity(0.65f);
    expectSharedAcrossThreads(*darken, -1, -2, -3, -1);
    // The opposite direction to darken: 8-bit colours give a float result, under a 16-bit source
    // alpha.
    BaseDataProcessing::ptr_t multiply = createDataProcessing_multiply(-3, -1, -1, -1, -2);
    setCombinerInverted(*multiply, true);
    expectSharedAcrossThreads(*multiply, -3, -1, -1, -2);
}

TEST(BlendConcurrency, OneColourBurnAndOneLinearBurnOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t colorBurn = createDataProcessing_color_burn(-2, -1, -1, -2, -3);
    colorBurn->setOpacity(0.85f);
    expectSharedAcrossThreads(*colorBurn, -2, -1, -2, -3);
    BaseDataProcessing::ptr_t linearBurn = createDataProcessing_linear_burn(-1, -3, -3, -1, -1);
    // Linear burn combines a partial opacity with the inversion, where colour burn above has the
    // opacity alone.
    linearBurn->setOpacity(0.5f);
    setCombinerInverted(*linearBurn, true);
    expectSharedAcrossThreads(*linearBurn, -1, -3, -1, -1);
}

TEST(BlendConcurrency, OneLightenOneScreenAndOneColorDodgeOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t lighten = createDataProcessing_lighten(-1, -1, -1, -3, -2);
    lighten->setOpacity(0.65f);
    expectSharedAcrossThreads(*lighten, -1, -1, -3, -2);
    // Screen is the only inverted operation of these three; lighten and colour dodge have partial
    // opacities instead.
    BaseDataProcessing::ptr_t screen = createDataProcessing_screen(-3, -2, -2, -1, -1);
    setCombinerInverted(*screen, true);
    expectSharedAcrossThreads(*screen, -3, -2, -1, -1);
    // The source alpha is float here, though the source colour is 16-bit: the two source codes are
    // independent, unlike the backdrop's pair.
    BaseDataProcessing::ptr_t colorDodge = createDataProcessing_color_dodge(-2, -1, -1, -2, -3);
    colorDodge->setOpacity(0.85f);
    expectSharedAcrossThreads(*colorDodge, -2, -1, -2, -3);
}

} // namespace

} // namespace BlendConcurrencyTestFile
