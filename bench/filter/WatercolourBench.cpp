// The watercolour style on one thread at 1024 x 1024, 2048 x 2048 and
// 4000 x 3000 with the default options, beside OpenCV's stylization
// (sigma_s 60, sigma_r 0.45), each on the whole picture ("full") and on the
// picture already reduced to the style's working size ("working": at most
// 800 pixels a side, where all the painting happens); and the recursive
// Gaussian beside OpenCV's GaussianBlur at sigma 15 on a 2048 x 2048 float
// plane. Only the filter call is timed.

#include "bench/filter/StyleBenchPictures.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/common/RecursiveGaussianBlur.h"
#include "filter/styles/stencil/StencilJobs.h"
#include "filter/styles/watercolour/WatercolorFilter.h"
#include "filter/styles/watercolour/WatercolorStages.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{1024, 1024}, {2048, 2048}, {4000, 3000}};

// The picture a run works on: the whole one, or the one reduced to the
// working size of the whole.
Size runSize(Size s, bool working)
{
    if (!working)
        return s;
    const Watercolor::WorkingSize w = Watercolor::workingSize(Pelor::ISize(s.w, s.h), Pelor::ISize(s.w, s.h));
    return {w.width, w.height};
}

void pelorWatercolour(benchmark::State& state, Size s, bool working)
{
    const Size r = runSize(s, working);
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(r.w, r.h);
    std::vector<uint8_t> dst(src.size());
    const WatercolorParams params;
    Stencil::WorkerLimit limit(1); // the colour median's workers
    for (auto _ : state) {
        const bool ok = Watercolor::Filter(nullptr, params, src.data(), dst.data(), Pelor::ISize(r.w, r.h),
                                           Pelor::ISize(r.w, r.h), nullptr, nullptr);
        if (!ok)
            state.SkipWithError("watercolour did not finish");
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * r.w * r.h);
}

void openCvStylization(benchmark::State& state, Size s, bool working)
{
    const Size r = runSize(s, working);
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(r.w, r.h);
    cv::setNumThreads(1);
    const cv::Mat rgba(r.h, r.w, CV_8UC4, const_cast<uint8_t*>(src.data()));
    cv::Mat bgr, out;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    for (auto _ : state) {
        cv::stylization(bgr, out, 60.0f, 0.45f);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * r.w * r.h);
}

std::vector<float> plane(int w, int h)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(size_t(w) * size_t(h));
    for (float& x : v)
        x = u(rng);
    return v;
}

void pelorGauss(benchmark::State& state, int size, float sigma)
{
    const std::vector<float> src = plane(size, size);
    std::vector<float> dst(src.size()), scratch(src.size());
    for (auto _ : state) {
        Pelor::recursiveGaussianBlur(size, size, src.data(), dst.data(), scratch.data(), sigma);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
}

void openCvGauss(benchmark::State& state, int size, float sigma)
{
    const std::vector<float> src = plane(size, size);
    cv::setNumThreads(1);
    const cv::Mat in(size, size, CV_32F, const_cast<float*>(src.data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * size * size);
}

const bool registered = [] {
    for (const Size& s : kSizes)
        for (const bool working : {false, true}) {
            const std::string args = "/" + std::to_string(s.w) + "x" + std::to_string(s.h) +
                                     (working ? "/working" : "/full") + "/oneThread";
            benchmark::RegisterBenchmark(("watercolour/Pelor" + args).c_str(), pelorWatercolour, s, working)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("watercolour/OpenCV" + args).c_str(), openCvStylization, s, working)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    benchmark::RegisterBenchmark("gauss/Pelor/2048x2048/sigma15/oneThread", pelorGauss, 2048, 15.0f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("gauss/OpenCV/2048x2048/sigma15/oneThread", openCvGauss, 2048, 15.0f)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace
