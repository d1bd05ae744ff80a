// The interpolation and alpha-union kernels on 4096 x 4096 channels through
// their operations and the tile drivers, as callers run them: "Pelor" takes
// the vector kernels, "PelorScalar" the same run with the scalar loops
// forced. Beside them, OpenCV doing the same per-pixel work on plain images
// (blendLinear with per-pixel weights made from the mask, addWeighted for a
// constant weight, the alpha union a1 + a2 (1 - a1) composed of subtract,
// multiply and add) and memcpy of one plane of the same bytes. 8-bit, 16-bit
// and float samples; random inputs, so that every tile is computed. One
// thread: the drivers run on the caller's thread.
// Steady state on both sides: every destination (our channel, OpenCV's
// matrices, the memcpy buffer) is made once and rewritten by each run.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

// Random samples of one type, or one value everywhere (a constant mask).
template <class T>
std::vector<T> samples(unsigned seed, bool constant)
{
    std::vector<T> v(static_cast<size_t>(kPixels));
    std::mt19937 rng(seed);
    for (T& x : v) {
        const uint32_t r = constant ? 0x64646464u : uint32_t(rng());
        if constexpr (std::is_same_v<T, float>)
            x = float(r & 0xFFFF) / 65535.0f;
        else
            x = T(r);
    }
    return v;
}

template <class T>
constexpr int codeOf()
{
    return std::is_same_v<T, uint8_t> ? -1 : std::is_same_v<T, uint16_t> ? -2 : -3;
}

template <class T>
constexpr int cvType()
{
    return std::is_same_v<T, uint8_t> ? CV_8U : std::is_same_v<T, uint16_t> ? CV_16U : CV_32F;
}

template <class T>
constexpr double fullOf()
{
    return std::is_same_v<T, uint8_t> ? 255.0 : std::is_same_v<T, uint16_t> ? 65535.0 : 1.0;
}

template <class T>
DataChannel channelOf(const std::vector<T>& v)
{
    DataChannel ch(ISize(kSize, kSize), codeOf<T>());
    setData(ch, ch.rect(), v.data(), unsigned(kSize * sizeof(T)));
    return ch;
}

void setRate(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    state.counters["MPix/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

enum class Ipol { Mask, Const, MaskOpacity };

// The three-way interpolation through the three-input driver: a random mask
// at opacity 1 (mask mode), a constant mask (constant weight), a random mask
// at opacity 0.6 (mask x opacity).
template <class T>
void ipolPelor(benchmark::State& state, Ipol mode, bool scalar)
{
    const DataChannel a = channelOf(samples<T>(1, false)), b = channelOf(samples<T>(2, false)),
                      m = channelOf(samples<T>(3, mode == Ipol::Const));
    DataChannel dst(ISize(kSize, kSize), codeOf<T>());
    constexpr int c = codeOf<T>();
    BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(c, c, c, c);
    op->setOpacity(mode == Ipol::MaskOpacity ? 0.6f : 1.0f);
    std::unique_ptr<Simd::ScalarOnlyScope> scope(scalar ? new Simd::ScalarOnlyScope : nullptr);
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing3(op.get(), target, {&a, IPoint()}, {&b, IPoint()}, {&m, IPoint()}, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    setRate(state);
}

// dst = a (1 - w) + b w, w = mask x opacity / full, the weights made from the
// mask inside the timed loop as the operation does (16-bit images go through
// float, which blendLinear needs); a constant weight by addWeighted.
template <class T>
void ipolOpenCV(benchmark::State& state, Ipol mode)
{
    cv::setNumThreads(1);
    std::vector<T> va = samples<T>(1, false), vb = samples<T>(2, false), vm = samples<T>(3, mode == Ipol::Const);
    const cv::Mat a(kSize, kSize, cvType<T>(), va.data()), b(kSize, kSize, cvType<T>(), vb.data());
    const cv::Mat m(kSize, kSize, cvType<T>(), vm.data());
    const double opacity = mode == Ipol::MaskOpacity ? 0.6 : 1.0;
    const double weight = double(vm[0]) / fullOf<T>();
    cv::Mat w1, w2, af, bf, df, dst;
    for (auto _ : state) {
        if (mode == Ipol::Const) {
            cv::addWeighted(a, 1.0 - weight, b, weight, 0.0, dst);
        } else {
            m.convertTo(w2, CV_32F, opacity / fullOf<T>());
            cv::subtract(cv::Scalar(1.0), w2, w1);
            if constexpr (std::is_same_v<T, uint16_t>) {
                // blendLinear takes 8-bit and float images only.
                a.convertTo(af, CV_32F);
                b.convertTo(bf, CV_32F);
                cv::blendLinear(af, bf, w1, w2, df);
                df.convertTo(dst, CV_16U);
            } else {
                cv::blendLinear(a, b, w1, w2, dst);
            }
        }
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

// The alpha blend through the two-input driver: full opacity (the union) or
// opacity 0.6 (the second alpha weighed per sample).
template <class T>
void unionPelor(benchmark::State& state, float opacity, bool scalar)
{
    const DataChannel a1 = channelOf(samples<T>(4, false)), a2 = channelOf(samples<T>(5, false));
    DataChannel dst(ISize(kSize, kSize), codeOf<T>());
    constexpr int c = codeOf<T>();
    BaseDataProcessing::ptr_t op = createDataProcessing_alpha_blend(c, c, c);
    op->setOpacity(opacity);
    std::unique_ptr<Simd::ScalarOnlyScope> scope(scalar ? new Simd::ScalarOnlyScope : nullptr);
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing2(op.get(), target, {&a1, IPoint()}, {&a2, IPoint()}, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    setRate(state);
}

// a1 + (a2 o) (full - a1) / full: subtract, multiply with scale, add.
template <class T>
void unionOpenCV(benchmark::State& state, float opacity)
{
    cv::setNumThreads(1);
    std::vector<T> v1 = samples<T>(4, false), v2 = samples<T>(5, false);
    const cv::Mat a1(kSize, kSize, cvType<T>(), v1.data()), a2(kSize, kSize, cvType<T>(), v2.data());
    cv::Mat inv, t, dst;
    for (auto _ : state) {
        cv::subtract(cv::Scalar(fullOf<T>()), a1, inv);
        cv::multiply(a2, inv, t, double(opacity) / fullOf<T>());
        cv::add(a1, t, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

template <class T>
void copyPlane(benchmark::State& state)
{
    std::vector<T> src = samples<T>(6, false), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(T));
        benchmark::DoNotOptimize(dst.data());
    }
    setRate(state);
}

template <class T>
void registerType(const std::string& type)
{
    struct IpolCase {
        const char* name;
        Ipol mode;
    };
    const IpolCase ipols[] = {{"ipol3Mask", Ipol::Mask}, {"ipol3Const", Ipol::Const},
                              {"ipol3MaskOpacity", Ipol::MaskOpacity}};
    for (const IpolCase& c : ipols) {
        const std::string op = std::string(c.name) + "_" + type + "4096/";
        benchmark::RegisterBenchmark((op + "Pelor/random").c_str(), ipolPelor<T>, c.mode, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((op + "PelorScalar/random").c_str(), ipolPelor<T>, c.mode, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((op + "OpenCV/random").c_str(), ipolOpenCV<T>, c.mode)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((op + "memcpy/random").c_str(), copyPlane<T>)->Unit(benchmark::kMillisecond);
    }
    for (float opacity : {1.0f, 0.6f}) {
        const std::string op = std::string(opacity == 1.0f ? "alphaUnion_" : "alphaUnionOpacity_") + type + "4096/";
        benchmark::RegisterBenchmark((op + "Pelor/random").c_str(), unionPelor<T>, opacity, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((op + "PelorScalar/random").c_str(), unionPelor<T>, opacity, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((op + "OpenCV/random").c_str(), unionOpenCV<T>, opacity)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((op + "memcpy/random").c_str(), copyPlane<T>)->Unit(benchmark::kMillisecond);
    }
}

void registerAll()
{
    registerType<uint8_t>("8bit");
    registerType<uint16_t>("16bit");
    registerType<float>("float");
}

const int kRegistered = (registerAll(), 0);

} // namespace
