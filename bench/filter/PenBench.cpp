// The pen-and-ink style on 1024 x 1024 pictures (a smooth photo and a
// detail-rich one) beside OpenCV's pencil sketch (sigma_s 60, sigma_r 0.07)
// and G'MIC's "pencilbw 0.3,60", run in-process on an image list. Every
// library on one thread.

#include "filter/styles/pen/OutlineFilter.h"
#include "bench/filter/StyleBenchPictures.h"

#include <benchmark/benchmark.h>
#include <gmic.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <string>
#include <vector>

// Declared by hand in place of including omp.h; the C linkage is what lets the name match the
// OpenMP runtime's function.
extern "C" void omp_set_num_threads(int);

using namespace Pelor::Bench;

namespace {

void penPelor(benchmark::State& state, const BenchPicture* picture)
{
    const std::vector<uint8_t>& src = picture->make(kBenchSize);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        const bool ok = Outline::Filter(nullptr, OutlineParams(), src.data(), dst.data(),
                                        Pelor::ISize(kBenchSize, kBenchSize), nullptr, nullptr);
        benchmark::DoNotOptimize(ok);
    }
}

void penPencilSketch(benchmark::State& state, const BenchPicture* picture)
{
    cv::setNumThreads(1);
    const std::vector<uint8_t>& src = picture->make(kBenchSize);
    // in borrows the bytes of src, which must stay alive until the conversion below has read them.
    cv::Mat in(kBenchSize, kBenchSize, CV_8UC4, const_cast<uint8_t*>(src.data())), bgr, grey, colour;
    // pencilSketch takes three 8-bit channels, so alpha is dropped once, before the timed loop.
    cv::cvtColor(in, bgr, cv::COLOR_RGBA2BGR);
    for (auto _ : state) {
        cv::pencilSketch(bgr, grey, colour, 60, 0.07f);
        benchmark::DoNotOptimize(grey.data);
    }
}

void penGmic(benchmark::State& state, const BenchPicture* picture)
{
    omp_set_num_threads(1);
    const std::vector<uint8_t>& src = picture->make(kBenchSize);
    gmic interpreter; // the command library is parsed once, outside the timing
    const unsigned plane = unsigned(kBenchSize) * unsigned(kBenchSize);
    for (auto _ : state) {
        state.PauseTiming();
        gmic_list<float> images;
        gmic_list<char> names;
        images.assign(1);
        images[0].assign(unsigned(kBenchSize), unsigned(kBenchSize), 1, 3);
        // Turns interleaved bytes into planes. At 1024 x 1024 a plane holds 1048576 floats, so the
        // green of pixel 5 moves from src[21] to index 1048581. The list is rebuilt for each run
        // because the command replaces its content.
        for (unsigned i = 0; i < plane; ++i)
            for (unsigned c = 0; c < 3; ++c)
                images[0]._data[c * plane + i] = float(src[4 * size_t(i) + c]);
        state.ResumeTiming();
        interpreter.run("pencilbw 0.3,60", images, names);
        benchmark::DoNotOptimize(images[0]._data);
    }
}

// The initialiser runs during static initialisation, so the benchmarks are registered before main
// starts.
const bool registered = [] {
    // p must stay a reference: &p is kept by the registered benchmarks and used long after this
    // loop, so it has to point at the array element, not at a loop copy.
    for (const BenchPicture& p : kBenchPictures) {
        const std::string args = std::string("/") + p.name;
        benchmark::RegisterBenchmark(("penInk/Pelor" + args).c_str(), penPelor, &p)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("penInk/OpenCVPencilSketch" + args).c_str(), penPencilSketch, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("penInk/GmicPencilbw" + args).c_str(), penGmic, &p)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
