// Gaussian blur of a float 4096 x 4096 image, one thread: our box passes in
// the order of the strip drivers (vertical stage, transposed, horizontal
// stage, transposed back) beside OpenCV's GaussianBlur and libvips' gaussblur.
// The time of the box passes does not depend on sigma. "Pelor" runs the pass
// the drivers select (AVX2 where present), "PelorSSE2" the 128-bit pass with
// AVX2 hidden, "PelorScalar" the scalar pass.

#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vips/vips8>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <vector>

using Pelor::DataStorage::FastGaussBlur;

namespace {

constexpr int kSize = 4096;

const std::vector<float>& sourceImage()
{
    static const std::vector<float> img = [] {
        std::vector<float> v(size_t(kSize) * kSize);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(0.0f, 1.0f);
        for (float& f : v)
            f = dist(rng);
        return v;
    }();
    return img;
}

struct AlignedFree {
    void operator()(float* p) const { ::operator delete[](p, std::align_val_t(64)); }
};
using AlignedFloats = std::unique_ptr<float[], AlignedFree>;
AlignedFloats alignedFloats(size_t n)
{
    return AlignedFloats(new (std::align_val_t(64)) float[n]);
}

// One stage: every 64-column strip of a width x height image is loaded, run
// through the axis's passes down its columns and stored transposed into out
// (height wide, width high).
void blurStage(const float* in, float* out, int width, int height, const FastGaussBlur::Axis& axis,
               float* a, float* b, float* acc)
{
    const FastGaussBlur::BoxPass boxPass = FastGaussBlur::selectBoxPass();
    // Transposed rows as the strip driver lays them: the height rounded up
    // to four plus one cache line.
    const int pad = ((height - 1) / 4) * 4 + 4 + 16;
    const int strips = (height + 63) / 64;
    for (int c0 = 0; c0 < width; c0 += 64) {
        const int cols = std::min(64, width - c0);
        for (int i = 0; i < height; ++i)
            std::memcpy(a + size_t(i) * 64, in + size_t(i) * width + c0, size_t(cols) * sizeof(float));
        float* src = a;
        float* dst = b;
        for (int p = 0; p < axis.passes; ++p) {
            const bool last = p == axis.passes - 1;
            FastGaussBlur::startAccumulators(src, acc, axis, 0, height, cols);
            for (int s = 0; s < strips; ++s)
                boxPass(src, dst, acc, axis, s, height, cols, 64, last ? pad : 64, last);
            std::swap(src, dst);
        }
        for (int j = 0; j < cols; ++j)
            std::memcpy(out + size_t(c0 + j) * height, src + size_t(j) * pad, size_t(height) * sizeof(float));
    }
}

enum class Gate { Selected, Sse2, Scalar };

void gaussPelor(benchmark::State& state, Gate gate)
{
    std::optional<Pelor::DataStorage::Simd::Avx2HiddenScope> hidden;
    std::optional<Pelor::DataStorage::Simd::ScalarOnlyScope> scalar;
    if (gate == Gate::Sse2)
        hidden.emplace();
    if (gate == Gate::Scalar)
        scalar.emplace();
    const float sigma = float(state.range(0));
    const std::vector<float>& img = sourceImage();
    std::vector<float> mid(img.size()), out(img.size());
    const size_t rows = size_t(kSize) + 4 + 16;
    AlignedFloats a = alignedFloats(rows * 64), b = alignedFloats(rows * 64), acc = alignedFloats(64);
    for (auto _ : state) {
        const FastGaussBlur blur(3, sigma, sigma);
        blurStage(img.data(), mid.data(), kSize, kSize, blur.y, a.get(), b.get(), acc.get());
        blurStage(mid.data(), out.data(), kSize, kSize, blur.x, a.get(), b.get(), acc.get());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void gaussOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const double sigma = double(state.range(0));
    cv::Mat src(kSize, kSize, CV_32F, const_cast<float*>(sourceImage().data()));
    cv::Mat dst(kSize, kSize, CV_32F);
    for (auto _ : state) {
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void gaussVips(benchmark::State& state)
{
    static const bool started = [] {
        if (VIPS_INIT("bench_gaussblur"))
            return false;
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const double sigma = double(state.range(0));
    const std::vector<float>& img = sourceImage();
    std::vector<float> out(img.size());
    for (auto _ : state) {
        vips::VImage in = vips::VImage::new_from_memory(const_cast<float*>(img.data()), img.size() * sizeof(float),
                                                        kSize, kSize, 1, VIPS_FORMAT_FLOAT);
        vips::VImage blurred = in.gaussblur(sigma, vips::VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
        size_t bytes = 0;
        void* mem = blurred.write_to_memory(&bytes);
        std::memcpy(out.data(), mem, std::min(bytes, out.size() * sizeof(float)));
        g_free(mem);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void sigmas(benchmark::internal::Benchmark* b)
{
    for (int sigma : {1, 2, 5, 10, 50})
        b->Arg(sigma);
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(gaussPelor, selected, Gate::Selected)->Name("gaussBlurFloat4096/Pelor")->Apply(sigmas);
BENCHMARK_CAPTURE(gaussPelor, sse2, Gate::Sse2)->Name("gaussBlurFloat4096/PelorSSE2")->Apply(sigmas);
BENCHMARK_CAPTURE(gaussPelor, scalar, Gate::Scalar)->Name("gaussBlurFloat4096/PelorScalar")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(gaussOpenCV)->Name("gaussBlurFloat4096/OpenCV")->Apply(sigmas);
BENCHMARK(gaussVips)->Name("gaussBlurFloat4096/libvips")->Apply(sigmas);
