// The gouache style's speed as strokes per second on 1024 x 1024, 2048 x 2048
// and 4000 x 3000 pictures (the astronaut sample scaled) with the default
// options, beside G'MIC's fx_painting 5,2.5,1.5,50,1 (its painting filter of
// oriented brush strokes) run in this program on one thread after a warm-up
// call. Counters: "strokes", the primary strokes and spots the style lays
// (the same count is given to G'MIC's run, so items per second compare the
// times), and for our filter the seconds of each stage, taken from the
// stage messages: "smooth" (colour smoothing and Lab), "texture",
// "direction", "strokes_s", "spots_s" and "rgb".

#include "datastorage/core/ProgressData.h"
#include "filter/styles/gouache/GouacheFilter.h"
#include "GmicPictures.h"
#include "StyleBenchPictures.h"

#include <gmic.h>
#include <omp.h>

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

using Pelor::ISize;

namespace {

// The stage messages of the last run with their times in seconds.
std::vector<std::pair<std::string, double>> stageTimes;
QElapsedTimer stageClock;

void recordStage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.startsWith("Gouache::Filter(): "))
        stageTimes.emplace_back(text.mid(19).trimmed().toStdString(), double(stageClock.nsecsElapsed()) * 1e-9);
}

void pelor(benchmark::State& state, ISize size)
{
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(size.w, size.h);
    std::vector<uint8_t> dst(src);
    Pelor::DataStorage::ProgressData progress;
    const QtMessageHandler previous = qInstallMessageHandler(recordStage);
    for (auto _ : state) {
        stageTimes.clear();
        stageClock.start();
        if (!Gouache::Filter(nullptr, GouacheParams(), src.data(), dst.data(), size, &progress, nullptr))
            state.SkipWithError("the filter did not finish");
        benchmark::DoNotOptimize(dst.data());
    }
    qInstallMessageHandler(previous);
    const char* const names[] = {"smooth", "texture", "direction", "strokes_s", "spots_s", "rgb"};
    double last = 0;
    for (size_t i = 0; i < stageTimes.size() && i < std::size(names); ++i) {
        state.counters[names[i]] = stageTimes[i].second - last;
        last = stageTimes[i].second;
    }
    const Gouache::StrokeCounts n = Gouache::strokeCounts(GouacheParams(), size.w, size.h);
    state.counters["strokes"] = double(n.primary + n.spots);
    state.counters["threads"] = 1;
    state.SetItemsProcessed(state.iterations() * (int64_t(n.primary) + n.spots));
}

void gmicPainting(benchmark::State& state, ISize size)
{
    omp_set_num_threads(1);
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(size.w, size.h);
    gmic_list<float> images;
    gmic_list<char> names;
    const auto load = [&](int w, int h) { Pelor::Bench::loadIntoGmic(images, src, w, h); };
    static bool warmedUp = false;
    if (!warmedUp) { // the first call reads G'MIC's command library
        load(64, 64);
        gmic("fx_painting 5,2.5,1.5,50,1", images, names);
        warmedUp = true;
    }
    for (auto _ : state) {
        state.PauseTiming();
        load(size.w, size.h);
        state.ResumeTiming();
        gmic("fx_painting 5,2.5,1.5,50,1", images, names);
        benchmark::DoNotOptimize(images[0]._data);
    }
    const Gouache::StrokeCounts n = Gouache::strokeCounts(GouacheParams(), size.w, size.h);
    state.counters["strokes"] = double(n.primary + n.spots);
    state.counters["threads"] = 1;
    state.SetItemsProcessed(state.iterations() * (int64_t(n.primary) + n.spots));
}

const bool registered = [] {
    const struct {
        ISize size;
        const char* name;
    } sizes[] = {{ISize(1024, 1024), "1024x1024"}, {ISize(2048, 2048), "2048x2048"}, {ISize(4000, 3000), "4000x3000"}};
    for (const auto& s : sizes) {
        const std::string args = std::string("/") + s.name + "/defaults";
        benchmark::RegisterBenchmark(("Gouache/Pelor" + args).c_str(), pelor, s.size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("Gouache/GmicPainting" + args).c_str(), gmicPainting, s.size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    return true;
}();

} // namespace
