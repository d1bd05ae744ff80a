// One configured blend operation of each family run by several threads at
// once through the four-input driver: every thread's result is the
// single-threaded one (the operations keep nothing between classify and
// process).

#include "datastorage/blend/ColorDodge.h"
#include "datastorage/blend/DifferenceExclusion.h"
#include "datastorage/blend/LightenScreen.h"
#include "datastorage/blend/NormalBlend.h"
#include "datastorage/blend/OverlaySoftLight.h"
#include "datastorage/blend/SubtractDivide.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

TEST(BlendConcurrency, OneSubtractOperationServesSeveralThreads)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_subtract(-1, -2, -2, -1, -3);
    op->setOpacity(0.6f);
    setCombinerInverted(*op, true);
    expectSharedAcrossThreads(*op, -1, -2, -1, -3);
}

TEST(BlendConcurrency, OneDivideOperationServesSeveralThreads)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_divide(-3, -1, -1, -2, -1);
    op->setOpacity(0.9f);
    expectSharedAcrossThreads(*op, -3, -1, -2, -1);
}

TEST(BlendConcurrency, OneDifferenceAndOneExclusionOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t difference = createDataProcessing_difference(-2, -3, -3, -2, -1);
    difference->setOpacity(0.8f);
    expectSharedAcrossThreads(*difference, -2, -3, -2, -1);
    BaseDataProcessing::ptr_t exclusion = createDataProcessing_exclusion(-1, -1, -1, -1, -1);
    setCombinerInverted(*exclusion, true);
    expectSharedAcrossThreads(*exclusion, -1, -1, -1, -1);
}

TEST(BlendConcurrency, OneOverlayAndOneSoftLightOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t overlay = createDataProcessing_overlay(-3, -1, -1, -3, -2);
    overlay->setOpacity(0.7f);
    expectSharedAcrossThreads(*overlay, -3, -1, -3, -2);
    BaseDataProcessing::ptr_t softLight = createDataProcessing_soft_light(-2, -2, -2, -1, -1);
    expectSharedAcrossThreads(*softLight, -2, -2, -1, -1);
}

TEST(BlendConcurrency, OneNormalBlendServesSeveralThreadsOnEveryPath)
{
    for (const float opacity : {1.0f, 0.55f}) {
        BaseDataProcessing::ptr_t op = createDataProcessing_blend(-1, -1, -1, -2, -1);
        op->setOpacity(opacity);
        expectSharedAcrossThreads(*op, -1, -1, -2, -1);
    }
}

TEST(BlendConcurrency, OneLightenOneScreenAndOneColorDodgeOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t lighten = createDataProcessing_lighten(-1, -1, -1, -3, -2);
    lighten->setOpacity(0.65f);
    expectSharedAcrossThreads(*lighten, -1, -1, -3, -2);
    BaseDataProcessing::ptr_t screen = createDataProcessing_screen(-3, -2, -2, -1, -1);
    setCombinerInverted(*screen, true);
    expectSharedAcrossThreads(*screen, -3, -2, -1, -1);
    BaseDataProcessing::ptr_t colorDodge = createDataProcessing_color_dodge(-2, -1, -1, -2, -3);
    colorDodge->setOpacity(0.85f);
    expectSharedAcrossThreads(*colorDodge, -2, -1, -2, -3);
}

} // namespace
