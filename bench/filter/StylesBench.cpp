// Every painting style at the program's working sizes, at one and at more
// workers, beside the peer doing the nearest work on the same picture:
// G'MIC's cartoon (comics) and stencilbw (linocut, stencil) through the
// in-process library, OpenCV's pencilSketch (pen and ink) and stylization
// (watercolour, gouache), ImageMagick's -paint (oil, points) and -charcoal
// (pastel) through MagickWand. Each style runs with its default record on
// the astronaut sample scaled to the size, as the calculation thread runs
// it; only the filter call is timed, once per row (a style takes seconds at
// 12 MP; the numbers are rough on a shared machine).
//
// Sizes and worker counts are configurable:
//   PELOR_BENCH_SIZES="1000x1000,4000x3000"   (default: 1 MP and 12 MP)
//   PELOR_BENCH_WORKERS="1,8"                 (default)
// Our worker count is the styles' worker bound; G'MIC's the OpenMP thread
// count, OpenCV's setNumThreads, ImageMagick's thread resource. Rows are
// named "<style>/<implementation>/<size>/threads:<n>": the shared benchmark
// main prints each peer's time over ours and each row's speed-up from the
// first worker count to the others.

#include "filter/styles/common/StyleJobs.h"
#include "tests/filter/styles/paintings/PaintingRuns.h"
#include "GmicPictures.h"
#include "StyleBenchPictures.h"

#include <gmic.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <wand/MagickWand.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using Pelor::ISize;

namespace {

std::vector<ISize> sizesFromEnvironment()
{
    std::vector<ISize> sizes;
    const char* text = std::getenv("PELOR_BENCH_SIZES");
    std::stringstream list(text && *text ? text : "1000x1000,4000x3000");
    std::string item;
    while (std::getline(list, item, ',')) {
        int w = 0, h = 0;
        if (std::sscanf(item.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
            sizes.emplace_back(w, h);
    }
    return sizes;
}

std::vector<int> workersFromEnvironment()
{
    std::vector<int> workers;
    const char* text = std::getenv("PELOR_BENCH_WORKERS");
    std::stringstream list(text && *text ? text : "1,8");
    std::string item;
    while (std::getline(list, item, ','))
        if (const int n = std::atoi(item.c_str()); n > 0)
            workers.push_back(n);
    return workers;
}

std::string sizeName(ISize s)
{
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

void pelor(benchmark::State& state, int32_t style, ISize size, int workers)
{
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(size.w, size.h);
    std::vector<uint8_t> dst(src);
    Pelor::Styles::WorkerLimit limit{unsigned(workers)};
    Pelor::DataStorage::ProgressData progress;
    for (auto _ : state) {
        if (!Pelor::PaintingRuns::paint(style, src.data(), dst.data(), size.w, size.h, &progress))
            state.SkipWithError("the style did not finish");
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["workers"] = workers;
    state.counters["MP"] = double(size.w) * size.h / 1e6;
}

// G'MIC: the picture as a planar float image of three channels.
void gmicCommand(benchmark::State& state, const char* command, ISize size, int threads)
{
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(size.w, size.h);
    gmic_list<float> images;
    gmic_list<char> names;
    const auto load = [&](int w, int h) { Pelor::Bench::loadIntoGmic(images, src, w, h); };
    omp_set_num_threads(threads);
    load(64, 64); // the first call reads G'MIC's command library
    gmic(command, images, names);
    for (auto _ : state) {
        state.PauseTiming();
        load(size.w, size.h);
        state.ResumeTiming();
        gmic(command, images, names);
        benchmark::DoNotOptimize(images[0]._data);
    }
    state.counters["workers"] = threads;
}

cv::Mat bgrPicture(ISize size)
{
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(size.w, size.h);
    cv::Mat rgba(size.h, size.w, CV_8UC4, const_cast<uint8_t*>(src.data())), bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    return bgr;
}

void openCvPencilSketch(benchmark::State& state, ISize size, int threads)
{
    const cv::Mat bgr = bgrPicture(size);
    cv::setNumThreads(threads);
    cv::Mat grey, colour;
    for (auto _ : state) {
        cv::pencilSketch(bgr, grey, colour, 60, 0.07f);
        benchmark::DoNotOptimize(grey.data);
    }
    state.counters["workers"] = threads;
}

void openCvStylization(benchmark::State& state, ISize size, int threads)
{
    const cv::Mat bgr = bgrPicture(size);
    cv::setNumThreads(threads);
    cv::Mat out;
    for (auto _ : state) {
        cv::stylization(bgr, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["workers"] = threads;
}

// ImageMagick's oil paint (-paint 4) or charcoal (-charcoal 2) on a wand
// read from the RGBA bytes; the wand is cloned outside the timing.
void magick(benchmark::State& state, bool charcoal, ISize size, int threads)
{
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(size.w, size.h);
    MagickWandGenesis();
    SetMagickResourceLimit(ThreadResource, MagickSizeType(threads));
    MagickWand* source = NewMagickWand();
    MagickConstituteImage(source, size_t(size.w), size_t(size.h), "RGBA", CharPixel, src.data());
    for (auto _ : state) {
        state.PauseTiming();
        MagickWand* wand = CloneMagickWand(source);
        state.ResumeTiming();
        const MagickBooleanType ok = charcoal ? MagickCharcoalImage(wand, 2.0, 1.0) : MagickOilPaintImage(wand, 4.0);
        if (ok != MagickTrue)
            state.SkipWithError("ImageMagick failed");
        state.PauseTiming();
        DestroyMagickWand(wand);
        state.ResumeTiming();
    }
    DestroyMagickWand(source);
    state.counters["workers"] = threads;
}

enum class Peer { Cartoon, Stencilbw, PencilSketch, Stylization, Paint, Charcoal };

struct StyleRow {
    int32_t style;
    const char* name;
    Peer peer;
    const char* peerName;
};

const StyleRow kRows[] = {
    {Pelor::Filter::StyleOil, "Oil", Peer::Paint, "MagickPaint"},
    {Pelor::Filter::StyleComics, "Comics", Peer::Cartoon, "GmicCartoon"},
    {Pelor::Filter::StylePenInk, "PenInk", Peer::PencilSketch, "CvPencilSketch"},
    {Pelor::Filter::StyleLinocut, "Linocut", Peer::Stencilbw, "GmicStencilbw"},
    {Pelor::Filter::StyleWatercolor, "Watercolour", Peer::Stylization, "CvStylization"},
    {Pelor::Filter::StylePastel, "Pastel", Peer::Charcoal, "MagickCharcoal"},
    {Pelor::Filter::StyleGouache, "Gouache", Peer::Stylization, "CvStylization"},
    {Pelor::Filter::StylePoints, "Points", Peer::Paint, "MagickPaint"},
    {Pelor::Filter::StyleStencil, "Stencil", Peer::Stencilbw, "GmicStencilbw"},
};

void runPeer(benchmark::State& state, Peer peer, ISize size, int threads)
{
    switch (peer) {
    case Peer::Cartoon: gmicCommand(state, "cartoon 3,200,20,0.25,1.5,8", size, threads); break;
    case Peer::Stencilbw: gmicCommand(state, "stencilbw 15,10", size, threads); break;
    case Peer::PencilSketch: openCvPencilSketch(state, size, threads); break;
    case Peer::Stylization: openCvStylization(state, size, threads); break;
    case Peer::Paint: magick(state, false, size, threads); break;
    case Peer::Charcoal: magick(state, true, size, threads); break;
    }
}

const bool registered = [] {
    const std::vector<ISize> sizes = sizesFromEnvironment();
    const std::vector<int> workers = workersFromEnvironment();
    for (const StyleRow& row : kRows)
        for (const ISize size : sizes)
            for (const int n : workers) {
                const std::string args = "/" + sizeName(size) + "/threads:" + std::to_string(n);
                benchmark::RegisterBenchmark((std::string(row.name) + "/Pelor" + args).c_str(), pelor, row.style,
                                             size, n)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1);
                benchmark::RegisterBenchmark((std::string(row.name) + "/" + row.peerName + args).c_str(), runPeer,
                                             row.peer, size, n)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1);
            }
    return true;
}();

} // namespace
