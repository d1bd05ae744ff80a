// The painting window in this process over a host in memory, drawing into
// the X server named by DISPLAY (Xvfb), on a 12-megapixel photo (4000 x
// 3000, the astronaut scaled), per style, each beside the style alone on
// the same rectangle:
//   first preview/<impl>/<style>: Window from building the window to its
//     first preview shown (show, load, pyramids, the preview of the
//     1000 x 1000 preview rectangle); Pelor the style's preview entry on
//     that rectangle.
//   option preview/<impl>/<style>: Window from a user's edit of the panel's
//     first option to the new preview shown; Pelor the preview entry with
//     the edited options.
//   run/<impl>/<style>: Window the Run command (the style on the whole
//     photo with its live pictures, the result shown), "Window without live
//     pictures" the same with the setting LivePreview off; Pelor the style's
//     filter on the whole photo's buffer with the same records (the first
//     option edited to one of two values by turn).
// The ratio lines read window time / style time. Linocut makes no preview
// and has only the run. Without an X server every case reports an error.

#include "app/PelorApplication.h"
#include "datastorage/planes/PixelPlane.h"
#include "dataview/PreviewRectTool.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/gouache/GouacheFilter.h"
#include "filter/styles/linocut/LinotypeFilter.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/styles/pastel/PastelFilter.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/styles/points/PointsCache.h"
#include "filter/styles/points/PointsFilter.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/styles/watercolour/WatercolorFilter.h"
#include "filter/window/FilterPreviewThread.h"
#include "filter/window/PluginUI.h"
#include "gui/widgets/PelorParam.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/window/FakeHost.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QThread>

#include <chrono>
#include <map>
#include <memory>
#include <string>

using namespace Pelor;
using namespace Pelor::Filter;
using namespace Pelor::Test;

namespace {

constexpr int kW = 4000, kH = 3000;
const char* const kNames[kStyleCount] = {"oil",    "comics",  "pen",    "linocut", "watercolour",
                                         "pastel", "gouache", "points", "stencil"};

struct Shared {
    std::string error;
    DataStorage::PixelPlane photo;
};

Shared& shared()
{
    static Shared* s = [] {
        auto* shared = new Shared;
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            shared->error = "no X server (DISPLAY is not set)";
            return shared;
        }
        qputenv("PELOR_HEADLESS", "1");
        // The installed data of the build tree (the texture library).
        if (qEnvironmentVariableIsEmpty("PELOR_RESOURCES_DIR"))
            qputenv("PELOR_RESOURCES_DIR", PELOR_BENCH_RESOURCES_DIR);
        new PelorApplication();
        QImage photo(QStringLiteral(PELOR_BENCH_DATA_DIR "/astronaut.png"));
        shared->photo = planeOfImage(photo.scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return shared;
    }();
    return *s;
}

bool processUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A window opened on a style with its first preview shown.
struct OpenWindow {
    std::unique_ptr<FakeHost> host;
    int16_t result = 0;
    std::unique_ptr<PluginUI> window;

    explicit OpenWindow(int mode)
    {
        auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
        app->settingsGroup(QString()).setValue(QStringLiteral("InitStyle"), mode);
        host = std::make_unique<FakeHost>(shared().photo);
        window = std::make_unique<PluginUI>(nullptr, host.get(), &result);
        window->resize(1400, 1000);
        window->show();
        window->activateWindow();
        processUntil([&] { return window->imageLoaded() && window->isEnabled(); });
        if (mode != StyleLinocut)
            processUntil([&] { return window->previewTool().HasPreview() && !window->isPreviewPending(); });
    }
};

// The bare preview of a record over the window's preview rectangle.
bool barePreview(int mode, const StyleRecords& r, const DataStorage::PixelPlane& source, const IRect& rect)
{
    DataStorage::PixelPlane out;
    OutlineList lines;
    switch (mode) {
    case StyleOil: return previewOilstr(nullptr, r.oil, source, out, lines, rect, nullptr);
    case StyleComics: return Poster::FilterPreview(nullptr, r.comics, source, out, rect, nullptr);
    case StylePenInk: return Outline::FilterPreview(nullptr, r.penInk, source, out, rect, nullptr);
    case StyleWatercolor: return Watercolor::FilterPreview(nullptr, r.watercolor, source, out, rect, nullptr);
    case StylePastel: return Pastel::FilterPreview(nullptr, r.pastel, source, out, lines, rect, nullptr);
    case StyleGouache: return previewGouache(nullptr, r.gouache, source, out, rect, nullptr);
    case StylePoints: {
        Points::Cache cache;
        return Points::FilterPreview(cache, nullptr, r.points, source, out, rect, nullptr);
    }
    case StyleStencil: return Stencil::FilterPreview(nullptr, r.stencil, source, out, rect, nullptr);
    default: return false;
    }
}

// The bare filter of a record over the whole photo.
bool bareRun(int mode, const StyleRecords& r, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    const IRect rect(0, 0, kW, kH);
    const ISize size(kW, kH);
    OutlineList lines;
    switch (mode) {
    case StyleOil: return FilterOilstr(nullptr, r.oil, in.data(), out.data(), rect, lines, nullptr, nullptr);
    case StyleComics: return Poster::Filter(nullptr, r.comics, in.data(), out.data(), rect, nullptr, nullptr);
    case StylePenInk: return Outline::Filter(nullptr, r.penInk, in.data(), out.data(), size, nullptr, nullptr);
    case StyleLinocut: return Linotype::Filter(nullptr, r.linocut, in.data(), out.data(), rect, nullptr, nullptr);
    case StyleWatercolor:
        return Watercolor::Filter(nullptr, r.watercolor, in.data(), out.data(), size, size, nullptr, nullptr);
    case StylePastel:
        return Pastel::Filter(nullptr, r.pastel, in.data(), out.data(), rect, size, lines, nullptr, nullptr);
    case StyleGouache: return Gouache::Filter(nullptr, r.gouache, in.data(), out.data(), size, nullptr, nullptr);
    case StylePoints: {
        Points::Cache cache;
        return Points::FilterCore(cache, nullptr, r.points, in.data(), out.data(), rect, size, rgbaFormat(),
                                  nullptr, nullptr);
    }
    case StyleStencil:
        return Stencil::Filter(nullptr, r.stencil, in.data(), out.data(), rect, size, rgbaFormat(), nullptr,
                               nullptr);
    default: return false;
    }
}

// The default preview rectangle: 1000 x 1000 in the middle of the photo.
IRect previewRect()
{
    return IRect(kW / 2 - 500, kH / 2 - 500, kW / 2 + 500, kH / 2 + 500);
}

// The panel's first option edited by the user, to one of two values by turn.
void editFirstOption(PluginUI& w, int mode, int turn)
{
    auto* param = w.form().stylePanel(mode)->findChildren<PelorParam*>().first();
    const int low = param->spinBox()->minimum(), high = param->spinBox()->maximum();
    userEdit(param, turn % 2 ? low + (high - low) / 3 : low + 2 * (high - low) / 3);
}

bool ready(benchmark::State& state)
{
    if (!shared().error.empty()) {
        state.SkipWithError(shared().error.c_str());
        return false;
    }
    return true;
}

void firstPreviewWindow(benchmark::State& state, int mode)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        auto open = std::make_unique<OpenWindow>(mode);
        state.PauseTiming();
        open.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void previewBare(benchmark::State& state, int mode, bool edited)
{
    if (!ready(state))
        return;
    StyleRecords r;
    {
        OpenWindow open(mode);
        if (edited)
            editFirstOption(*open.window, mode, 0);
        open.window->panelRecord(mode, r);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(barePreview(mode, r, shared().photo, previewRect()));
}

void optionPreviewWindow(benchmark::State& state, int mode)
{
    if (!ready(state))
        return;
    OpenWindow open(mode);
    PluginUI& w = *open.window;
    int turn = 0;
    for (auto _ : state) {
        const int painted = w.previewThread().painted;
        editFirstOption(w, mode, turn++);
        processUntil([&] { return w.previewThread().painted > painted && !w.isPreviewPending(); });
    }
}

void runWindow(benchmark::State& state, int mode, bool live)
{
    if (!ready(state))
        return;
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    app->settingsGroup(QString()).setValue(QStringLiteral("LivePreview"), live);
    OpenWindow open(mode);
    PluginUI& w = *open.window;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Other options each time, so that no cached painting serves.
        const int painted = w.previewThread().painted;
        editFirstOption(w, mode, turn++);
        if (mode != StyleLinocut)
            processUntil([&] { return w.previewThread().painted > painted && !w.isPreviewPending(); });
        state.ResumeTiming();
        w.runFilter();
        if (!w.resultReady(mode))
            state.SkipWithError("the run did not finish");
    }
}

void runBare(benchmark::State& state, int mode)
{
    if (!ready(state))
        return;
    // The records the window's runs take by turn: the first option edited
    // to one of two values.
    StyleRecords r[2];
    {
        OpenWindow open(mode);
        for (int turn = 0; turn < 2; ++turn) {
            editFirstOption(*open.window, mode, turn);
            open.window->panelRecord(mode, r[turn]);
        }
    }
    const std::vector<uint8_t> in = rgbaBytes(shared().photo);
    std::vector<uint8_t> out(in.size());
    int turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bareRun(mode, r[turn++ % 2], in, out));
}

const bool registered = [] {
    for (int m = 0; m < kStyleCount; ++m) {
        const std::string style = kNames[m];
        if (m != StyleLinocut) {
            benchmark::RegisterBenchmark(("first preview/Pelor/" + style).c_str(), previewBare, m, false)
                ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("first preview/Window/" + style).c_str(), firstPreviewWindow, m)
                ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("option preview/Pelor/" + style).c_str(), previewBare, m, true)
                ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("option preview/Window/" + style).c_str(), optionPreviewWindow, m)
                ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
        benchmark::RegisterBenchmark(("run/Pelor/" + style).c_str(), runBare, m)
            ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("run/Window/" + style).c_str(), runWindow, m, true)
            ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("run/Window without live pictures/" + style).c_str(), runWindow, m, false)
            ->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    return true;
}();

} // namespace
