// One configured plus, plus-ab and HSL composite operation each run by
// several threads at once through its tile driver: every thread's result is
// the single-threaded one (the operations keep nothing between classify and
// process).

#include "datastorage/blend/HslComposite.h"
#include "datastorage/blend/PlusBlend.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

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

// A channel of random samples with a few uniform tiles (zero, full and one
// value), so that the classification takes part.
DataChannel channelWithUniformTiles(const ISize& size, int type, std::mt19937& rng)
{
    DataChannel ch(size, type);
    Image img(size.w, size.h, bytesOf(type));
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
            putRaw(type, img.at(x, y), randomRaw(type, rng));
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    uint8_t zero[4] = {}, value[4], full[4];
    putRaw(type, value, randomRaw(type, rng));
    putRaw(type, full, fullOf(type));
    ch.fillRect(IRect(64, 0, 128, 64), zero);
    ch.fillRect(IRect(0, 64, 64, 128), value);
    ch.fillRect(IRect(128, 64, 192, 128), full);
    return ch;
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
    auto runOnce = [&](DataChannel& dst) {
        ProcessingTarget target;
        target.channel = &dst;
        target.region = Region(IRect(3, 5, 197, 149));
        runDataProcessing5(op.get(), target, {&x1, {}}, {&a1, {}}, {&x2, IPoint(7, 3)}, {&a2, IPoint(7, 3)},
                           {&x3, {}}, nullptr);
    };
    DataChannel reference(size, t0);
    runOnce(reference);
    const Image expected = readAll(reference);

    const int threads = 6;
    std::vector<DataChannel> outputs;
    for (int k = 0; k < threads; ++k)
        outputs.emplace_back(size, t0);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            for (int repeat = 0; repeat < 3; ++repeat)
                runOnce(outputs[size_t(k)]);
        });
    for (auto& t : pool)
        t.join();
    for (int k = 0; k < threads; ++k)
        EXPECT_EQ(readAll(outputs[size_t(k)]).bytes, expected.bytes) << "thread " << k;
}

} // namespace
