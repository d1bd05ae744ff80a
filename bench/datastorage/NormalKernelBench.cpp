// The normal blend on one 4096 x 4096 colour channel through the four-input
// tile driver, the way the layer combiner runs it, on its six paths: the
// compositing paths 0 (a2 x opacity 0.6), 1 (uniform a2 at opacity 0.6) and 2
// (a2 at full opacity), and over an opaque backdrop the interpolation paths
// 3 (a2 at full opacity), 4 (uniform a2 at opacity 0.6) and 5 (a2 x opacity
// 0.6), 8-bit, 16-bit and float planes. "Pelor" takes the vector kernels,
// "Scalar" the scalar loops (forced by Simd::ScalarOnlyScope), beside memcpy
// of the same bytes (one 8-bit plane). Whole pixels (every channel and the
// alpha) beside pixman's OVER are timed in BlendBench.cpp. One thread; steady
// state: the channels are made before the timing and reused.

#include "datastorage/blend/NormalBlend.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <optional>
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

int bytesOf(int type)
{
    return type == -1 ? 1 : (type == -2 ? 2 : 4);
}

// A plane of random samples on 0..full; uniform planes hold the half value,
// or full scale when full.
DataChannel randomPlane(int type, unsigned seed, bool uniform, bool full = false)
{
    DataChannel ch(ISize(kSize, kSize), type);
    std::mt19937 rng(seed);
    if (uniform) {
        const uint8_t v8 = full ? 255 : 128;
        const uint16_t v16 = full ? 65535 : 32768;
        const float vf = full ? 1.0f : 0.5f;
        const void* v = type == -1 ? static_cast<const void*>(&v8) : (type == -2 ? static_cast<const void*>(&v16) : &vf);
        ch.fillRect(ch.rect(), v);
        return ch;
    }
    std::vector<uint8_t> bytes(size_t(kSamples) * size_t(bytesOf(type)));
    if (type == -1) {
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
    } else if (type == -2) {
        uint16_t* w = reinterpret_cast<uint16_t*>(bytes.data());
        for (int64_t i = 0; i < kSamples; ++i)
            w[i] = uint16_t(rng());
    } else {
        float* f = reinterpret_cast<float*>(bytes.data());
        for (int64_t i = 0; i < kSamples; ++i)
            f[i] = float(rng() % 65536u) / 65535.0f;
    }
    setData(ch, ch.rect(), bytes.data(), kSize * bytesOf(type));
    return ch;
}

// One colour channel composited on the given path, vector or scalar.
void normalPelor(benchmark::State& state, int type, int path, bool scalar)
{
    const bool opaque = path >= 3;
    const DataChannel x1 = randomPlane(type, 1, false), a1 = randomPlane(type, 2, opaque, opaque);
    const DataChannel x2 = randomPlane(type, 3, false), a2 = randomPlane(type, 4, path == 1 || path == 4);
    DataChannel dst = randomPlane(type, 5, true);
    BaseDataProcessing::ptr_t op = createDataProcessing_blend(type, type, type, type, type);
    op->setOpacity(path == 2 || path == 3 ? 1.0f : kOpacity);
    std::optional<Simd::ScalarOnlyScope> forceScalar;
    if (scalar)
        forceScalar.emplace();
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing4(op.get(), target, {&x1, IPoint()}, {&a1, IPoint()}, {&x2, IPoint()}, {&a2, IPoint()},
                           nullptr);
        benchmark::DoNotOptimize(&dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * bytesOf(type));
}

// memcpy of one 8-bit plane's bytes.
void planeMemcpy(benchmark::State& state)
{
    const size_t count = size_t(kSamples);
    std::vector<uint8_t> from(count, 7), to(count);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSamples);
}

void registerAll()
{
    const struct {
        int type;
        const char* name;
    } types[] = {{-1, "u8"}, {-2, "u16"}, {-3, "f32"}};
    for (int path = 0; path <= 5; ++path) {
        for (const auto& t : types) {
            const std::string op = "normal-path" + std::to_string(path) + "-" + t.name + "-channel";
            const std::string args = "/4096x4096";
            const int type = t.type;
            benchmark::RegisterBenchmark((op + "/Pelor" + args).c_str(), [type, path](benchmark::State& s) {
                normalPelor(s, type, path, false);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark((op + "/Scalar" + args).c_str(), [type, path](benchmark::State& s) {
                normalPelor(s, type, path, true);
            })->Unit(benchmark::kMillisecond)->UseRealTime();
            if (type == -1) {
                benchmark::RegisterBenchmark((op + "/memcpy" + args).c_str(), planeMemcpy)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

const bool kRegistered = (registerAll(), true);

} // namespace
