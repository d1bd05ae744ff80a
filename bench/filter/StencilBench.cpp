// The stencil style on 600 x 600 (worked on unscaled), 2400 x 1600 (at 0.3 of
// its size) and 4000 x 3000 (at the lower bound 0.25), with the default
// options, beside G'MIC's two-colour stencil "stencilbw 15,10" run in-process
// on the same picture; and the stencil's median beside OpenCV's medianBlur
// (8-bit RGBA, replicated border). Each at one worker and at all workers
// (ours through the stencil's worker bound, G'MIC through its OpenMP thread
// count, OpenCV through setNumThreads). Only the filter call is timed.

#include <gmic.h>

#include "app/JobsPool.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelFormat.h"
#include "filter/styles/StencilParams.h"
#include "filter/styles/stencil/MedianRectangleFilter.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Pelor::DataStorage;

namespace {

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{600, 600}, {2400, 1600}, {4000, 3000}};

// A photo-like RGBA picture: soft shapes, shading, edges and fine noise,
// made once per size.
const std::vector<uint8_t>& picture(Size s)
{
    static std::map<int64_t, std::vector<uint8_t>> cache;
    std::vector<uint8_t>& img = cache[int64_t(s.w) * 100000 + s.h];
    if (!img.empty())
        return img;
    img.resize(size_t(s.w) * size_t(s.h) * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const double u = double(x) / s.w, v = double(y) / s.h;
            const double disc = std::hypot(u - 0.4, v - 0.5) < 0.25 ? -0.35 : 0.0;
            const double shade = 0.2 + 0.5 * u + 0.2 * std::sin(v * 17 + u * 5) + disc + (u > 0.7 && v < 0.4 ? 0.3 : 0);
            uint8_t* p = &img[(size_t(y) * size_t(s.w) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::clamp((shade + 0.05 * c) * 255 + int(rng() % 9) - 4, 0.0, 255.0));
            p[3] = 255;
        }
    return img;
}

const PixelFormat& rgba()
{
    static const PixelFormat f({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha},
                               ElementType::UInt8);
    return f;
}

unsigned threadsFor(bool all) { return all ? hardware_threads : 1u; }

void pelorStencil(benchmark::State& state, Size s, bool all)
{
    const std::vector<uint8_t>& src = picture(s);
    std::vector<uint8_t> dst(src.size());
    const StencilParams params;
    Stencil::WorkerLimit limit(threadsFor(all));
    for (auto _ : state) {
        const bool ok = Stencil::FilterCore(src.data(), dst.data(), Pelor::IRect(0, 0, s.w, s.h),
                                            Pelor::ISize(s.w, s.h), rgba(), params, nullptr, nullptr);
        if (!ok)
            state.SkipWithError("stencil did not finish");
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s.w * s.h);
    state.counters["threads"] = threadsFor(all);
}

void gmicStencil(benchmark::State& state, Size s, bool all)
{
    const std::vector<uint8_t>& src = picture(s);
    omp_set_num_threads(int(threadsFor(all)));
    gmic interpreter; // loads the command library once
    for (auto _ : state) {
        state.PauseTiming();
        gmic_list<float> images;
        gmic_list<char> names;
        images.assign(1);
        gmic_image<float>& img = images[0];
        img.assign(unsigned(s.w), unsigned(s.h), 1, 3);
        const size_t plane = size_t(s.w) * size_t(s.h);
        for (size_t i = 0; i < plane; ++i)
            for (size_t c = 0; c < 3; ++c)
                img._data[c * plane + i] = src[i * 4 + c];
        state.ResumeTiming();
        interpreter.run("stencilbw 15,10", images, names);
        benchmark::DoNotOptimize(images[0]._data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s.w * s.h);
    state.counters["threads"] = threadsFor(all);
}

void pelorMedian(benchmark::State& state, Size s, int radius, bool all)
{
    const std::vector<uint8_t>& src = picture(s);
    std::vector<uint8_t> dst(src.size());
    Stencil::WorkerLimit limit(threadsFor(all));
    for (auto _ : state) {
        Stencil::MedianRectangleFilter(s.w, s.h, radius, radius, 4, 3, src.data(), dst.data(), nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s.w * s.h);
    state.counters["threads"] = threadsFor(all);
}

void openCvMedian(benchmark::State& state, Size s, int radius, bool all)
{
    const std::vector<uint8_t>& src = picture(s);
    cv::setNumThreads(int(threadsFor(all)));
    const cv::Mat in(s.h, s.w, CV_8UC4, const_cast<uint8_t*>(src.data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::medianBlur(in, out, 2 * radius + 1);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s.w * s.h);
    state.counters["threads"] = threadsFor(all);
}

const bool registered = [] {
    for (const Size& s : kSizes)
        for (const bool all : {false, true}) {
            const std::string args = "/" + std::to_string(s.w) + "x" + std::to_string(s.h) +
                                     (all ? "/allThreads" : "/oneThread");
            benchmark::RegisterBenchmark(("stencil/Pelor" + args).c_str(), pelorStencil, s, all)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("stencil/GMIC" + args).c_str(), gmicStencil, s, all)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            for (const int radius : {4, 12}) {
                const std::string margs = args + "/r" + std::to_string(radius);
                benchmark::RegisterBenchmark(("median/Pelor" + margs).c_str(), pelorMedian, s, radius, all)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("median/OpenCV" + margs).c_str(), openCvMedian, s, radius, all)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    return true;
}();

} // namespace
