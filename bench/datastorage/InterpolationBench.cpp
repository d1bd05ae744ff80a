// Three-way interpolation and multiply-three on 4096 x 4096 channels through
// the three-input driver, beside OpenCV doing the same per-pixel work on
// plain images: blendLinear with per-pixel weights made from the mask (mask
// only and general modes), addWeighted for a constant weight, two scaled
// multiplies for multiply-three. "random" inputs have mixed tiles; "uniform"
// inputs hold one value per 64 x 64 tile, which the driver turns into one
// computed value per tile (OpenCV still visits every pixel). Rates are in
// megapixels per second. One thread: the driver runs on the caller's thread.
// Steady state on both sides: every destination (our channel, OpenCV's
// matrices and weight buffers) is made once and rewritten by each run.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/interpolation/Multiply3.h"
#include "datastorage/processing/TileDrivers.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

constexpr int kSize = 4096;
constexpr int64_t kPixels = int64_t(kSize) * kSize;

enum class Content { Random, Uniform, Constant };

// 8-bit samples: random per pixel, one random value per tile, or one value.
std::vector<uint8_t> samples8(Content content, unsigned seed)
{
    std::vector<uint8_t> img(static_cast<size_t>(kPixels));
    std::mt19937 rng(seed);
    if (content == Content::Random) {
        for (uint8_t& b : img)
            b = uint8_t(rng());
    } else if (content == Content::Uniform) {
        for (int ty = 0; ty < kSize / 64; ++ty)
            for (int tx = 0; tx < kSize / 64; ++tx) {
                const uint8_t v = uint8_t(1 + rng() % 254);
                for (int y = ty * 64; y < ty * 64 + 64; ++y)
                    std::memset(&img[size_t(y) * kSize + size_t(tx) * 64], v, 64);
            }
    } else {
        std::fill(img.begin(), img.end(), uint8_t(100));
    }
    return img;
}

std::vector<float> toFloat(const std::vector<uint8_t>& bytes)
{
    std::vector<float> f(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        f[i] = float(bytes[i]) / 255.0f;
    return f;
}

// A channel of the samples; tiles that hold one value become uniform tiles.
template <class T>
DataChannel channelOf(const std::vector<T>& samples, int type)
{
    DataChannel ch(ISize(kSize, kSize), type);
    setData(ch, ch.rect(), samples.data(), unsigned(kSize * sizeof(T)));
    return ch;
}

void setRate(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    state.counters["MPix/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Inputs a, b and mask; the mask content picks the mode the driver reaches.
struct Ipol3Inputs {
    std::vector<uint8_t> a, b, mask;

    Ipol3Inputs(Content inputs, Content mask)
        : a(samples8(inputs, 1)), b(samples8(inputs, 2)), mask(samples8(mask, 3))
    {
    }
};

void ipol3Pelor(benchmark::State& state, Content inputs, Content mask, float opacity)
{
    const Ipol3Inputs in(inputs, mask);
    const DataChannel a = channelOf(in.a, -1), b = channelOf(in.b, -1), m = channelOf(in.mask, -1);
    DataChannel dst(ISize(kSize, kSize), -1);
    BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(-1, -1, -1, -1);
    op->setOpacity(opacity);
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing3(op.get(), target, {&a, IPoint()}, {&b, IPoint()}, {&m, IPoint()}, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    setRate(state);
}

// dst = a (1 - w) + b w with w = mask x opacity / 255 per pixel, the weights
// made from the 8-bit mask inside the timed loop, as the driver does.
void ipol3OpenCV(benchmark::State& state, Content inputs, Content mask, float opacity)
{
    cv::setNumThreads(1);
    const Ipol3Inputs in(inputs, mask);
    const cv::Mat a(kSize, kSize, CV_8U, const_cast<uint8_t*>(in.a.data()));
    const cv::Mat b(kSize, kSize, CV_8U, const_cast<uint8_t*>(in.b.data()));
    const cv::Mat m(kSize, kSize, CV_8U, const_cast<uint8_t*>(in.mask.data()));
    cv::Mat w1, w2, dst;
    for (auto _ : state) {
        m.convertTo(w2, CV_32F, double(opacity) / 255.0);
        cv::subtract(cv::Scalar(1.0), w2, w1);
        cv::blendLinear(a, b, w1, w2, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

// The constant weight: one weight for the whole image.
void ipol3ConstantOpenCV(benchmark::State& state, Content inputs, float weight)
{
    cv::setNumThreads(1);
    const Ipol3Inputs in(inputs, Content::Constant);
    const cv::Mat a(kSize, kSize, CV_8U, const_cast<uint8_t*>(in.a.data()));
    const cv::Mat b(kSize, kSize, CV_8U, const_cast<uint8_t*>(in.b.data()));
    cv::Mat dst;
    for (auto _ : state) {
        cv::addWeighted(a, 1.0 - double(weight), b, double(weight), 0.0, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

void ipol3FloatPelor(benchmark::State& state)
{
    const Ipol3Inputs in(Content::Random, Content::Random);
    const DataChannel a = channelOf(toFloat(in.a), -3), b = channelOf(toFloat(in.b), -3),
                      m = channelOf(toFloat(in.mask), -3);
    DataChannel dst(ISize(kSize, kSize), -3);
    BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(-3, -3, -3, -3);
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing3(op.get(), target, {&a, IPoint()}, {&b, IPoint()}, {&m, IPoint()}, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    setRate(state);
}

void ipol3FloatOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const Ipol3Inputs in(Content::Random, Content::Random);
    std::vector<float> fa = toFloat(in.a), fb = toFloat(in.b), fm = toFloat(in.mask);
    const cv::Mat a(kSize, kSize, CV_32F, fa.data()), b(kSize, kSize, CV_32F, fb.data());
    const cv::Mat w2(kSize, kSize, CV_32F, fm.data());
    cv::Mat w1, dst;
    for (auto _ : state) {
        cv::subtract(cv::Scalar(1.0), w2, w1);
        cv::blendLinear(a, b, w1, w2, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

void mul3Pelor(benchmark::State& state, Content content)
{
    const DataChannel a = channelOf(samples8(content, 4), -1), b = channelOf(samples8(content, 5), -1),
                      c = channelOf(samples8(content, 6), -1);
    DataChannel dst(ISize(kSize, kSize), -1);
    BaseDataProcessing::ptr_t op = createDataProcessing_mul3(-1, -1, -1, -1);
    for (auto _ : state) {
        ProcessingTarget target{&dst, Region(dst.rect()), false, 0};
        runDataProcessing3(op.get(), target, {&a, IPoint()}, {&b, IPoint()}, {&c, IPoint()}, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    setRate(state);
}

// (a b / 255) c / 255, rounded at each step.
void mul3OpenCV(benchmark::State& state, Content content)
{
    cv::setNumThreads(1);
    std::vector<uint8_t> sa = samples8(content, 4), sb = samples8(content, 5), sc = samples8(content, 6);
    const cv::Mat a(kSize, kSize, CV_8U, sa.data()), b(kSize, kSize, CV_8U, sb.data()),
        c(kSize, kSize, CV_8U, sc.data());
    cv::Mat ab, dst;
    for (auto _ : state) {
        cv::multiply(a, b, ab, 1.0 / 255.0);
        cv::multiply(ab, c, dst, 1.0 / 255.0);
        benchmark::DoNotOptimize(dst.data);
    }
    setRate(state);
}

void registerAll()
{
    struct Ipol3Case {
        const char* name;
        Content inputs, mask;
        float opacity;
    };
    const Ipol3Case cases[] = {
        {"maskOnly/random", Content::Random, Content::Random, 1.0f},
        {"general/random", Content::Random, Content::Random, 0.6f},
        {"general/uniform", Content::Uniform, Content::Uniform, 0.6f},
    };
    for (const Ipol3Case& c : cases) {
        benchmark::RegisterBenchmark((std::string("ipol3_8bit4096/Pelor/") + c.name).c_str(), ipol3Pelor, c.inputs,
                                     c.mask, c.opacity)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ipol3_8bit4096/OpenCV/") + c.name).c_str(), ipol3OpenCV, c.inputs,
                                     c.mask, c.opacity)
            ->Unit(benchmark::kMillisecond);
    }
    // A constant mask of 100 at opacity 1: the constant-weight mode.
    benchmark::RegisterBenchmark("ipol3_8bit4096/Pelor/constant/random", ipol3Pelor, Content::Random,
                                 Content::Constant, 1.0f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ipol3_8bit4096/OpenCV/constant/random", ipol3ConstantOpenCV, Content::Random,
                                 100.0f / 255.0f)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ipol3_float4096/Pelor/maskOnly/random", ipol3FloatPelor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ipol3_float4096/OpenCV/maskOnly/random", ipol3FloatOpenCV)
        ->Unit(benchmark::kMillisecond);
    for (Content c : {Content::Random, Content::Uniform}) {
        const std::string args = c == Content::Random ? "random" : "uniform";
        benchmark::RegisterBenchmark(("mul3_8bit4096/Pelor/" + args).c_str(), mul3Pelor, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("mul3_8bit4096/OpenCV/" + args).c_str(), mul3OpenCV, c)
            ->Unit(benchmark::kMillisecond);
    }
}

const int kRegistered = (registerAll(), 0);

} // namespace
