// The combiner blend modes with vector kernels (multiply, screen, darken,
// lighten, colour dodge, colour burn, plus) on one colour channel of 4096 x
// 4096 samples, 8-bit, 16-bit and float, through the operation and the tile
// drivers as the layer combiner runs them: "Pelor" on the vector kernels,
// "scalar" on the scalar loops (ScalarOnlyScope), beside memcpy of the 4096 x
// 4096 bytes of an 8-bit result plane. Whole pixels (every channel and the
// alpha) beside pixman's operators are timed in BlendBench.cpp. Random
// samples and alphas, opacity 0.6. One thread: the drivers run on the
// caller's thread. Steady state: the channels and the destination are made
// before the timing and reused.

#include "datastorage/blend/ColorBurnLinearBurn.h"
#include "datastorage/blend/ColorDodge.h"
#include "datastorage/blend/DarkenMultiply.h"
#include "datastorage/blend/LightenScreen.h"
#include "datastorage/blend/PlusBlend.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::ISize;

namespace {

constexpr int kSize = 4096;
constexpr int64_t kSamples = int64_t(kSize) * kSize;
constexpr float kOpacity = 0.6f;

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

DataChannel randomPlane(int type, unsigned seed)
{
    std::mt19937 rng(seed);
    DataChannel ch(ISize(kSize, kSize), type);
    if (type == -1) {
        std::vector<uint8_t> v(static_cast<size_t>(kSamples));
        for (uint8_t& b : v)
            b = uint8_t(rng());
        setData(ch, ch.rect(), v.data(), kSize);
    } else if (type == -2) {
        std::vector<uint16_t> v(static_cast<size_t>(kSamples));
        for (uint16_t& w : v)
            w = uint16_t(rng());
        setData(ch, ch.rect(), v.data(), kSize * 2);
    } else {
        std::vector<float> v(static_cast<size_t>(kSamples));
        for (float& f : v)
            f = float(rng() % 65536u) / 65535.0f;
        setData(ch, ch.rect(), v.data(), kSize * 4);
    }
    return ch;
}

void blendPelor(benchmark::State& state, Factory create, int type, bool scalar)
{
    const DataChannel x1 = randomPlane(type, 1), a1 = randomPlane(type, 2), x2 = randomPlane(type, 3),
                      a2 = randomPlane(type, 4);
    DataChannel dst = randomPlane(type, 5);
    BaseDataProcessing::ptr_t op = create(type, type, type, type, type);
    op->setOpacity(kOpacity);
    Simd::setScalarOnly(scalar);
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing4(op.get(), target, {&x1, IPoint()}, {&a1, IPoint()}, {&x2, IPoint()}, {&a2, IPoint()},
                           nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    Simd::setScalarOnly(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

void copyBytes(benchmark::State& state, int bytesPerSample)
{
    std::vector<uint8_t> from(size_t(kSamples) * size_t(bytesPerSample), 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

void registerAll()
{
    struct Mode {
        const char* name;
        Factory create;
    } const modes[] = {{"multiply", createDataProcessing_multiply},     {"screen", createDataProcessing_screen},
                       {"darken", createDataProcessing_darken},         {"lighten", createDataProcessing_lighten},
                       {"colorDodge", createDataProcessing_color_dodge}, {"colorBurn", createDataProcessing_color_burn},
                       {"plus", createDataProcessing_plus}};
    for (const Mode& m : modes) {
        for (const int type : {-1, -2, -3}) {
            const std::string base =
                std::string(m.name) + (type == -1 ? "Channel8" : type == -2 ? "Channel16" : "ChannelFloat") + "4096";
            const Factory create = m.create;
            benchmark::RegisterBenchmark((base + "/Pelor").c_str(),
                                         [=](benchmark::State& s) { blendPelor(s, create, type, false); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "/scalar").c_str(),
                                         [=](benchmark::State& s) { blendPelor(s, create, type, true); })
                ->Unit(benchmark::kMillisecond);
            if (type == -1)
                benchmark::RegisterBenchmark((base + "/memcpy").c_str(),
                                             [](benchmark::State& s) { copyBytes(s, 1); })
                    ->Unit(benchmark::kMillisecond);
        }
    }
}

const bool registered = (registerAll(), true);

} // namespace
