// One configured plus, plus-ab and HSL composite operation each run by
// several threads at once through its tile driver: every thread's result is
// the single-threaded one (the operations keep nothing between classify and
// process).

#include "datastorage/blend/HslComposite.h"
#include "datastorage/blend/PlusBlend.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace PlusHslConcurrencyTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

TEST(BlendConcurrency, OnePlusAndOnePlusAbOperationServeSeveralThreads)
{
    BaseDataProcessing::ptr_t plus = createDataProcessing_plus(-1, -2, -2, -1, -3);
    plus->setOpacity(0.6f);
    setCombinerInverted(*plus, true);
    expectSharedAcrossThreads(*plus, -1, -2, -1, -3);
    BaseDataProcessing::ptr_t plusAb = createDataProcessing_plus_ab(-3, -1, -1, -2, -1);
    plusAb->setOpacity(0.9f);
    expectSharedAcrossThreads(*plusAb, -3, -1, -2, -1);
}

TEST(BlendConcurrency, OneHslCompositeServesSeveralThreads)
{
    const int t0 = -2, t1 = -1, t3 = -3, t4 = -1;
    BaseDataProcessing::ptr_t op = createDataProcessingHSL(t0, t1, t1, t3, t4, -3);
    op->setOpacity(0.7f);
    const ISize size(200, 150);
    std::mt19937 rng(17);
    const DataChannel x1 = channelWithUniformTiles(size, t1, rng), a1 = channelWithUniformTiles(size, t1, rng),
                      x2 = channelWithUniformTiles(size, t3, rng), a2 = channelWithUniformTiles(size, t4, rng),
                      x3 = channelWithUniformTiles(size, -3, rng);
    expectSameResultOnEveryThread(size, t0, [&](DataChannel& dst) {
        ProcessingTarget target;
        target.channel = &dst;
        target.region = Region(IRect(3, 5, 197, 149));
        runDataProcessing5(op.get(), target, {&x1, {}}, {&a1, {}}, {&x2, IPoint(7, 3)}, {&a2, IPoint(7, 3)},
                           {&x3, {}}, nullptr);
    });
}

} // namespace

} // namespace PlusHslConcurrencyTestFile
