// Blend functions and Blend If operations under several threads at once.
// Built as its own program so that it also runs under ThreadSanitizer.
//
// One Blend If operation object serves several driver runs at the same time
// (its classification keeps no state between calls), and the blend
// functions share the backdrop and source planes read-only while each thread
// writes its own destination with its own buffer manager.

#include "datastorage/core/Region.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/combiner/BlendIf.h"
#include "document/combiner/NonSeparableModes.h"
#include "document/combiner/SeparableBlend.h"
#include "document/effects/BufferManager.h"
#include "tests/document/combiner/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document::Test;
namespace Doc = Pelor::Document;
namespace D = Pelor::Document::Detail;

namespace {

// The count also bounds the fill value 50 + 60 * t used below: t = 3 gives 230, while a fifth
// thread would reach 290 and wrap to 34 in uint8_t.
constexpr int kThreads = 4;
// Bits 2, 3, 4 and 13, the channel ids that the tests below read and compare.
constexpr ChannelSet kRgbA{0x201Cu};

TEST(BlendConcurrency, OneBlendIfOperationServesSeveralThreads)
{
    const ISize size(200, 130);
    const PixelPlane layer = randomPlane(kRgbA, -1, size, 1);
    D::DP_BlendIf_RGB<-1> op;
    // Set once before any thread starts; from then on the threads only run the operation, which is
    // what lets them share it.
    op.setRange({20, 90, 150, 230});
    std::vector<DataChannel> coverage;
    for (int t = 0; t < kThreads; ++t) {
        coverage.emplace_back(size, -1);
        // 50, 110, 170 and 230: a different coverage for each thread, so that a result mixed up
        // between threads shows in the comparison.
        const uint8_t v = uint8_t(50 + 60 * t);
        coverage.back().fillRect(IRect(size), &v);
        // Has to follow the full fill, which would otherwise cover the zeros again.
        coverage.back().fillRect(IRect(0, 0, 64, 64), nullptr); // a uniform zero tile
    }
    // Copied before any run, because each run overwrites its coverage: the serial and the threaded
    // runs must start from the same samples.
    std::vector<DataChannel> expected = coverage;
    for (DataChannel& c : expected) {
        // The coverage is both target and first source, so the weighting happens in place and a
        // second run would weigh it twice.
        ProcessingTarget target{&c, Region(IRect(size))};
        runDataProcessing4(&op, target, ProcessingSource{&c, IPoint()}, ProcessingSource{layer.channel(2), IPoint()},
                           ProcessingSource{layer.channel(3), IPoint()}, ProcessingSource{layer.channel(4), IPoint()},
                           nullptr);
    }
    std::vector<std::thread> threads;
    // t is captured by value since the loop goes on changing it. The vector of coverages is
    // complete by now, so no element moves while a thread holds a reference to it.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ProcessingTarget target{&coverage[t], Region(IRect(size))};
            runDataProcessing4(&op, target, ProcessingSource{&coverage[t], IPoint()},
                               ProcessingSource{layer.channel(2), IPoint()},
                               ProcessingSource{layer.channel(3), IPoint()},
                               ProcessingSource{layer.channel(4), IPoint()}, nullptr);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(samplesOf(coverage[t]), samplesOf(expected[t])) << t;
}

TEST(BlendConcurrency, BlendFunctionsShareTheirInputPlanes)
{
    const ISize size(150, 90);
    const PixelPlane backdrop = randomPlane(kRgbA, -1, size, 2);
    const PixelPlane source = randomPlane(kRgbA, -1, size, 3);
    const Region region{IRect(size)};
    const ChannelSet channels = kRgbA;
    // Odd t runs the hue mode with the caller's buffers, even t the separable function without
    // any. With four threads each function thus runs beside itself and beside the other.
    auto run = [&](int t, PixelPlane& out, Doc::BlendBuffers& buffers) {
        if (t % 2)
            D::NonSeparableBlend<D::HueMode>(standInOperations(), out, region, &channels, backdrop,
                                             backdrop.channel(13), source, 0.8f, source.channel(13), nullptr,
                                             nullptr, &buffers);
        else
            D::SeparableBlend(21, standInOperations(), out, region, &channels, backdrop, backdrop.channel(13),
                              source, 0.8f, source.channel(13), nullptr, nullptr, nullptr);
    };
    std::vector<PixelPlane> expected;
    for (int t = 0; t < kThreads; ++t) {
        Doc::BlendBuffers buffers;
        expected.emplace_back(backdrop);
        run(t, expected.back(), buffers);
    }
    // Sized up front, so that each thread writes only its own element and nothing is reallocated
    // meanwhile.
    std::vector<PixelPlane> outs(kThreads, backdrop);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Doc::BlendBuffers buffers;
            for (int i = 0; i < 3; ++i) {
                // Starting again from the backdrop makes every round comparable with the single
                // serial run, while the buffers are kept and reused from round to round.
                outs[t] = backdrop;
                run(t, outs[t], buffers);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int id : {2, 3, 4, 13})
            EXPECT_EQ(samplesOf(outs[t], id), samplesOf(expected[t], id)) << t << " " << id;
    operationLog().take();
}

} // namespace
