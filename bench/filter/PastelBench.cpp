// The pastel style's speed as strokes per second on the astronaut sample
// scaled to 1024 x 1024, 2048 x 2048 and 4000 x 3000, with the default
// options (N = 100 strokes per pixel of the diagonal: 500,000 strokes at
// 4000 x 3000), on one thread, only the filter call timed. Beside it G'MIC's
// painting filter "fx_painting 5,2.5,1.5,50,1" (an oriented-stroke painting
// of the same picture) run in this program on one OpenMP thread after one
// warm-up call. Counters: "strokes" (ours: the strokes drawn; G'MIC: none)
// and "threads". The filter's own log line "Pastel Filter: total ..." gives
// the split of one run into its stages.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/pastel/PastelFilter.h"
#include "filter/styles/pastel/PastelStrokes.h"
#include "bench/filter/StyleBenchPictures.h"

#include <gmic.h>

#include "GmicPictures.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <string>
#include <vector>

using Pelor::IRect;
using Pelor::ISize;

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void pelor(benchmark::State& state, ISize size)
{
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(size.w, size.h);
    std::vector<uint8_t> dst(src.size());
    const PastelParams params;
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    for (auto _ : state) {
        if (!Pastel::Filter(nullptr, params, src.data(), dst.data(), IRect(0, 0, size.w, size.h), size, {}, nullptr,
                            nullptr))
            state.SkipWithError("pastel did not finish");
        benchmark::DoNotOptimize(dst.data());
    }
    qInstallMessageHandler(previous);
    const int64_t strokes =
        Pastel::strokeSettings(limitedPastelParams(params), Pastel::diagonalLength(size.w, size.h), size.w, size.h)
            .strokes;
    state.counters["strokes"] = double(strokes);
    state.counters["threads"] = 1;
    state.SetItemsProcessed(state.iterations() * strokes);
}

void gmicPainting(benchmark::State& state, ISize size)
{
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(size.w, size.h);
    omp_set_num_threads(1);
    gmic_list<float> images;
    gmic_list<char> names;
    const auto load = [&] { Pelor::Bench::loadIntoGmic(images, src, size.w, size.h); };
    gmic interpreter; // reads G'MIC's command library once
    static bool warmedUp = false;
    if (!warmedUp) {
        images.assign(1);
        images[0].assign(64u, 64u, 1u, 3u);
        for (size_t i = 0; i < size_t(64 * 64 * 3); ++i)
            images[0]._data[i] = float(i % 251);
        interpreter.run("fx_painting 5,2.5,1.5,50,1", images, names);
        warmedUp = true;
    }
    for (auto _ : state) {
        state.PauseTiming();
        load();
        state.ResumeTiming();
        interpreter.run("fx_painting 5,2.5,1.5,50,1", images, names);
        benchmark::DoNotOptimize(images[0]._data);
    }
    state.counters["threads"] = 1;
}

const bool registered = [] {
    const struct {
        ISize size;
        const char* name;
        int iterations; // 0: as the library chooses
    } sizes[] = {{ISize(1024, 1024), "1024x1024", 0}, {ISize(2048, 2048), "2048x2048", 1},
                 {ISize(4000, 3000), "4000x3000", 1}};
    for (const auto& s : sizes) {
        const std::string args = std::string("/") + s.name + "/oneThread";
        for (auto* b : {benchmark::RegisterBenchmark(("Pastel/Pelor" + args).c_str(), pelor, s.size),
                        benchmark::RegisterBenchmark(("Pastel/GmicPainting" + args).c_str(), gmicPainting, s.size)}) {
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (s.iterations > 0)
                b->Iterations(s.iterations);
        }
    }
    return true;
}();

} // namespace
