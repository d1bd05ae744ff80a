// The tiled channel Gaussian blur and the projective warp beside OpenCV, one
// thread each (cv::setNumThreads(1); our copies into and out of the tiles may
// use the job pool). The blur writes fresh results on both sides every run
// (our copy-on-write channel gets new tiles; OpenCV a new matrix); the warp
// writes into a destination made once on both sides.
//
// channelGaussBlur8: an 8-bit 4096 x 3072 channel of noise (every tile
// computed) at several sigmas, beside GaussianBlur with replicated borders.
// channelGaussBlurMask8: the same size holding a mask (a plain board with a
// soft-edged window), the case the blur is written for: uniform tiles are
// stored without computing.
// projectiveWarp12MP: a 4000 x 3000 RGB 8-bit picture through a mild
// projective transform, bicubic, beside warpPerspective with INTER_CUBIC.

#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/simd/SimdLevel.h"
#include "datastorage/warp/ProjectiveWarp.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <optional>
#include <random>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr int kBlurW = 4096, kBlurH = 3072;
constexpr int kWarpW = 4000, kWarpH = 3000;

const std::vector<uint8_t>& noise(size_t n)
{
    static std::vector<uint8_t> v;
    if (v.size() < n) {
        v.resize(n);
        std::mt19937 rng(3);
        for (uint8_t& b : v)
            b = uint8_t(rng() >> 24);
    }
    return v;
}

std::vector<uint8_t> maskImage()
{
    std::vector<uint8_t> m(size_t(kBlurW) * kBlurH, 255);
    for (int y = 400; y < kBlurH - 400; ++y)
        for (int x = 400; x < kBlurW - 400; ++x)
            m[size_t(y) * kBlurW + x] = 0;
    return m;
}

// The channel blur with AVX2 as probed, or hidden so that the 128-bit box
// passes run.
void blurPelor(benchmark::State& state, bool mask, bool hideAvx2)
{
    std::optional<Simd::Avx2HiddenScope> hidden;
    if (hideAvx2)
        hidden.emplace();
    const float sigma[2] = {float(state.range(0)), float(state.range(0))};
    DataChannel src(ISize{kBlurW, kBlurH}, ElementType::UInt8);
    if (mask) {
        // Board and window as uniform fills, as the frame engines make them.
        const uint8_t full = 255;
        src.fillRect(src.rect(), &full);
        src.fillRect(IRect{400, 400, kBlurW - 400, kBlurH - 400}, nullptr);
    } else {
        setData(src, src.rect(), noise(size_t(kBlurW) * kBlurH).data(), kBlurW);
    }
    for (auto _ : state) {
        DataChannel ch = src;
        gaussianBlurChannel<uint8_t>(&ch, &ch, sigma, ch.rect(), ch.rect(), nullptr, true);
        benchmark::DoNotOptimize(ch.tileAt(0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlurW * kBlurH);
}

void blurOpenCV(benchmark::State& state, bool mask)
{
    cv::setNumThreads(1);
    const double sigma = double(state.range(0));
    std::vector<uint8_t> pixels = mask ? maskImage() : noise(size_t(kBlurW) * kBlurH);
    cv::Mat src(kBlurH, kBlurW, CV_8U, pixels.data());
    for (auto _ : state) {
        cv::Mat dst;
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlurW * kBlurH);
}

// Destination to source: a slight tilt and keystone, covering most of the
// source.
const DAffineTransform kWarp(1.02, 0.03, 0.00002, -0.04, 1.01, 0.00001, 20, -15, 1);

void warpPelor(benchmark::State& state)
{
    const PixelPlane src = [] {
        PixelPlane p(ChannelSet(0x1C), ElementType::UInt8, ISize{kWarpW, kWarpH});
        setData(p, p.rect(), noise(size_t(kWarpW) * kWarpH * 3).data(), kWarpW * 3,
                PixelFormat(ChannelSet(0x1C), ElementType::UInt8));
        return p;
    }();
    PixelPlane dst(ChannelSet(0x1C), ElementType::UInt8, ISize{kWarpW, kWarpH});
    for (auto _ : state) {
        projectiveWarp<uint8_t>(src, dst, dst.rect(), kWarp, nullptr, nullptr);
        benchmark::DoNotOptimize(dst.channel(2));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWarpW * kWarpH);
}

void warpOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::vector<uint8_t> pixels = noise(size_t(kWarpW) * kWarpH * 3);
    cv::Mat src(kWarpH, kWarpW, CV_8UC3, pixels.data());
    cv::Mat dst(kWarpH, kWarpW, CV_8UC3);
    // Our transform on pixel centres, as OpenCV's map on pixel indices
    // (column vectors): index -> +0.5 -> transform -> -0.5.
    const DAffineTransform& m = kWarp;
    const cv::Matx33d t(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33);
    const cv::Matx33d in(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), out(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    const cv::Matx33d map = out * t * in;
    for (auto _ : state) {
        cv::warpPerspective(src, dst, map, dst.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                            cv::Scalar(255, 255, 255));
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWarpW * kWarpH);
}

} // namespace

void sigmas(benchmark::internal::Benchmark* b)
{
    for (int sigma : {1, 2, 5, 10, 50})
        b->Arg(sigma);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(blurPelor, noise, false, false)->Name("channelGaussBlur8/Pelor")->Apply(sigmas);
BENCHMARK_CAPTURE(blurPelor, noiseSse2, false, true)->Name("channelGaussBlur8/PelorSSE2")->Apply(sigmas);
BENCHMARK_CAPTURE(blurOpenCV, noise, false)->Name("channelGaussBlur8/OpenCV")->Apply(sigmas);
BENCHMARK_CAPTURE(blurPelor, mask, true, false)->Name("channelGaussBlurMask8/Pelor")->Apply(sigmas);
BENCHMARK_CAPTURE(blurOpenCV, mask, true)->Name("channelGaussBlurMask8/OpenCV")->Apply(sigmas);
BENCHMARK(warpPelor)->Name("projectiveWarp12MP/Pelor")->Unit(benchmark::kMillisecond);
BENCHMARK(warpOpenCV)->Name("projectiveWarp12MP/OpenCV")->Unit(benchmark::kMillisecond);
