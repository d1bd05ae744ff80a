// Subtract, divide, difference, exclusion, overlay, soft light and hard light
// on one 4096 x 4096 colour channel through the four-input tile driver (as
// the layer combiner runs each channel), 8-bit, 16-bit and float, with the
// vector kernels ("Pelor") and with the scalar loops forced ("PelorScalar").
// Peers on the same number of samples, one thread (OpenCV held to one by
// cv::setNumThreads):
//   - subtract and divide: OpenCV cv::subtract and cv::divide on one channel
//     of the same element type (plain arithmetic, no alpha);
//   - memcpy of the channel's bytes (the floor for an 8-bit channel).
// Whole pixels (every channel and the alpha) beside pixman's separable
// operators are timed in BlendBench.cpp. Steady state on both sides: inputs
// and destinations are made before the timing and reused.

#include "datastorage/blend/DifferenceExclusion.h"
#include "datastorage/blend/HardLightLinearLight.h"
#include "datastorage/blend/OverlaySoftLight.h"
#include "datastorage/blend/SubtractDivide.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::ISize;

namespace {

constexpr int kSize = 4096;
constexpr int64_t kPixels = int64_t(kSize) * kSize;
constexpr float kOpacity = 0.6f;

int bytesOf(int type)
{
    return type == -1 ? 1 : type == -2 ? 2 : 4;
}

// A channel of random samples over the whole range of its type (floats in
// 0..1).
DataChannel randomChannel(int type, unsigned seed)
{
    std::mt19937 rng(seed);
    DataChannel ch(ISize(kSize, kSize), type);
    std::vector<uint8_t> bytes(size_t(kPixels) * size_t(bytesOf(type)));
    if (type == -1) {
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
    } else if (type == -2) {
        auto* w = reinterpret_cast<uint16_t*>(bytes.data());
        for (int64_t i = 0; i < kPixels; ++i)
            w[i] = uint16_t(rng());
    } else {
        auto* f = reinterpret_cast<float*>(bytes.data());
        for (int64_t i = 0; i < kPixels; ++i)
            f[i] = float(rng() % 65536u) / 65535.0f;
    }
    setData(ch, ch.rect(), bytes.data(), kSize * bytesOf(type));
    return ch;
}

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

void combinePelor(benchmark::State& state, Factory create, int type, bool scalar)
{
    const DataChannel x1 = randomChannel(type, 1), a1 = randomChannel(type, 2), x2 = randomChannel(type, 3),
                      a2 = randomChannel(type, 4);
    DataChannel dst(ISize(kSize, kSize), type);
    BaseDataProcessing::ptr_t op = create(type, type, type, type, type);
    op->setOpacity(kOpacity);
    std::unique_ptr<Simd::ScalarOnlyScope> forced;
    if (scalar)
        forced = std::make_unique<Simd::ScalarOnlyScope>();
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing4(op.get(), target, {&x1, IPoint()}, {&a1, IPoint()}, {&x2, IPoint()}, {&a2, IPoint()},
                           nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

int cvDepth(int type)
{
    return type == -1 ? CV_8UC1 : type == -2 ? CV_16UC1 : CV_32FC1;
}

void arithmeticOpenCV(benchmark::State& state, bool divide, int type)
{
    cv::setNumThreads(1);
    cv::Mat a(kSize, kSize, cvDepth(type)), b(kSize, kSize, cvDepth(type)), dst;
    cv::RNG rng(1);
    if (type == -3) {
        rng.fill(a, cv::RNG::UNIFORM, 0.0, 1.0);
        rng.fill(b, cv::RNG::UNIFORM, 0.0, 1.0);
    } else {
        const double top = type == -1 ? 256.0 : 65536.0;
        rng.fill(a, cv::RNG::UNIFORM, 0.0, top);
        rng.fill(b, cv::RNG::UNIFORM, 0.0, top);
    }
    for (auto _ : state) {
        if (divide)
            cv::divide(a, b, dst, type == -3 ? 1.0 : (type == -1 ? 255.0 : 65535.0));
        else
            cv::subtract(a, b, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void copyBytes(benchmark::State& state, int type)
{
    const size_t n = size_t(kPixels) * size_t(bytesOf(type));
    std::vector<uint8_t> from(n, 7), to(n, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void registerAll()
{
    enum class Peer { None, Subtract, Divide };
    struct Mode {
        const char* name;
        Factory create;
        Peer peer;
    } const modes[] = {
        {"subtract", createDataProcessing_subtract, Peer::Subtract},
        {"divide", createDataProcessing_divide, Peer::Divide},
        {"difference", createDataProcessing_difference, Peer::None},
        {"exclusion", createDataProcessing_exclusion, Peer::None},
        {"overlay", createDataProcessing_overlay, Peer::None},
        {"softLight", createDataProcessing_soft_light, Peer::None},
        {"hardLight", createDataProcessing_hard_light, Peer::None},
    };
    const char* typeNames[] = {"", "8bit", "16bit", "float"};
    for (const Mode& m : modes) {
        for (const int type : {-1, -2, -3}) {
            const std::string base = std::string(m.name) + "Channel4096";
            const std::string args = std::string("/") + typeNames[-type];
            const Factory create = m.create;
            benchmark::RegisterBenchmark((base + "/Pelor" + args).c_str(),
                                         [=](benchmark::State& s) { combinePelor(s, create, type, false); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "/PelorScalar" + args).c_str(),
                                         [=](benchmark::State& s) { combinePelor(s, create, type, true); })
                ->Unit(benchmark::kMillisecond);
            if (m.peer != Peer::None) {
                const bool divide = m.peer == Peer::Divide;
                benchmark::RegisterBenchmark((base + "/OpenCV" + args).c_str(),
                                             [=](benchmark::State& s) { arithmeticOpenCV(s, divide, type); })
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark((base + "/memcpy" + args).c_str(),
                                         [=](benchmark::State& s) { copyBytes(s, type); })
                ->Unit(benchmark::kMillisecond);
        }
    }
}

const bool registered = (registerAll(), true);

} // namespace
