// Gaussian blur of a float 4096 x 4096 image, one thread: the strip blur of
// planes (vertical stage into a transposed scratch plane, horizontal stage
// back) beside OpenCV's GaussianBlur and libvips' gaussblur.
// The time of the box passes does not depend on sigma. "Pelor" runs the pass
// the drivers select (AVX2 where present), "PelorSSE2" the 128-bit pass with
// AVX2 hidden, "PelorScalar" the scalar pass.
//
// The peers do not compute the same approximation: OpenCV convolves with
// the exact sampled Gaussian (a kernel of about 8 sigma + 1 taps, so its time
// grows with sigma); libvips cuts its mask where it falls below 0.2 of the
// peak (its min_ampl default), a shorter and coarser kernel; ours is three
// box passes per axis. Steady state on every side: ours and OpenCV write into
// buffers made before the timing; libvips allocates its result every run,
// which the allocator serves from memory it keeps (mallopt), as ours reuses
// its buffers.

#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/blur/StripBlur.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vips/vips8>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <vector>

using Pelor::DataStorage::BoxBlurBuffers;
using Pelor::DataStorage::FastGaussBlur;
using Pelor::DataStorage::blurChannelTwoPass;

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
    std::vector<float> out(img.size()), scratch(img.size());
    const Pelor::IRect all(0, 0, kSize, kSize);
    BoxBlurBuffers<float> buffers({kSize, kSize}, Pelor::IRect());
    for (auto _ : state) {
        blurChannelTwoPass(img.data(), out.data(), kSize, kSize, 1, 1, nullptr, nullptr, scratch.data(),
                           FastGaussBlur(3, sigma, sigma), buffers, all, all, nullptr, false);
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
        // Results of up to 256 MiB come from the heap and go back to it.
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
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
    for (auto _ : state) {
        vips::VImage in = vips::VImage::new_from_memory(const_cast<float*>(img.data()), img.size() * sizeof(float),
                                                        kSize, kSize, 1, VIPS_FORMAT_FLOAT);
        vips::VImage blurred = in.gaussblur(sigma, vips::VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
        size_t bytes = 0;
        void* mem = blurred.write_to_memory(&bytes);
        benchmark::DoNotOptimize(mem);
        g_free(mem);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void sigmas(benchmark::internal::Benchmark* b)
{
    for (int sigma : {1, 2, 5, 8, 10, 25, 50, 100})
        b->Arg(sigma);
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(gaussPelor, selected, Gate::Selected)->Name("gaussBlurFloat4096/Pelor")->Apply(sigmas);
BENCHMARK_CAPTURE(gaussPelor, sse2, Gate::Sse2)->Name("gaussBlurFloat4096/PelorSSE2")->Apply(sigmas);
BENCHMARK_CAPTURE(gaussPelor, scalar, Gate::Scalar)->Name("gaussBlurFloat4096/PelorScalar")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(gaussOpenCV)->Name("gaussBlurFloat4096/OpenCV")->Apply(sigmas);
BENCHMARK(gaussVips)->Name("gaussBlurFloat4096/libvips")->Apply(sigmas);
