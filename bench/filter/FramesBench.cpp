// Each frame kind rendered for a 4000 x 3000 picture (12 MP) with its
// default options: the classic frame (flat and with the 3-D bevel, from a
// 512 x 128 moulding), the pattern frame (one 48 x 64 object, tumbled), the
// strokes frame and the vignette mask; then the vignette laid onto the
// astronaut sample (mask and colour painted through it) beside G'MIC's
// "vignette 100,50,100" on the same picture (in-process, one OpenMP thread),
// which computes its darkening and applies it in one pass. Only the calls are
// timed.

#include "filter/frames/ClassicFrame.h"
#include "filter/frames/FrameCompositing.h"
#include "filter/frames/FrameOptions.h"
#include "filter/frames/PatternFrame.h"
#include "filter/frames/StrokesFrame.h"
#include "filter/frames/VignetteFrame.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include "GmicPictures.h"
#include "StyleBenchPictures.h"

#include <gmic.h>

#include <QImage>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <string>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// The size shared by every row here; setPixels counts its throughput from it, so a row working at
// another size would report a wrong rate.
constexpr int kW = 4000, kH = 3000;

// A profile across the height: a flat 70, a rise from 160 at row 10 to 238 at row 49, a fall from
// 240 to 162 at row 89, then a flat 60. The x term adds a grain of -6 to +6. At (0, 50) v is 240 -
// 6 = 234, giving the colour (234, 175, 78).
QImage moulding()
{
    QImage t(512, 128, QImage::Format_ARGB32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 512; ++x) {
            const int v = std::clamp((y < 10 ? 70 : y < 50 ? 140 + 2 * y : y < 90 ? 240 - 2 * (y - 50) : 60) +
                                         (x * 7 % 37) / 3 - 6,
                                     0, 255);
            t.setPixel(x, y, qRgb(v, v * 3 / 4, v / 3));
        }
    return t;
}

QImage object()
{
    QImage t(48, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 48; ++x) {
            // Doubled coordinates put the centre between the middle pixels, so dx runs from -47 to
            // 47 and dy from -63 to 63 in odd steps.
            const int dx = 2 * x - 47, dy = 2 * y - 63;
            // The ellipse dx²/47² + dy²/63² <= 1, multiplied out to stay in integers; the largest
            // sum, about 17.5 million, fits an int. Pixels outside are fully transparent, those
            // inside slightly so (alpha 230).
            t.setPixel(x, y, dx * dx * 63 * 63 + dy * dy * 47 * 47 <= 47 * 47 * 63 * 63 ? qRgba(40, 140, 60, 230) : 0);
        }
    return t;
}

void setPixels(benchmark::State& state)
{
    // Must follow the timing loop, when the iteration count is final. The product needs 64 bits:
    // at 12,000,000 pixels a picture, 179 iterations already pass the 32-bit limit.
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
    state.counters["MP"] = double(kW) * kH / 1e6;
}

void classicFrame(benchmark::State& state, bool relief)
{
    ClassicFrameOptions o;
    o.use3D = relief;
    // Drawn once before the loop, so the row times the frame alone. `plane` also lives outside it
    // and is handed to every call.
    const QImage texture = moulding();
    PixelPlane plane;
    for (auto _ : state)
        if (!makeClassicFrame(o, texture, ISize(kW, kH), plane, nullptr))
            state.SkipWithError("the classic frame failed");
    setPixels(state);
}

void patternFrame(benchmark::State& state)
{
    PatternFrameOptions o;
    // The object is passed in ready-made, which leaves its drawing out of the time.
    const std::vector<QImage> objects{object()};
    PixelPlane plane;
    for (auto _ : state)
        if (!makePatternFrameFromObjects(o, objects, false, ISize(kW, kH), plane, nullptr))
            state.SkipWithError("the pattern frame failed");
    setPixels(state);
}

void strokesFrame(benchmark::State& state)
{
    StrokesFrameOptions o;
    // This frame and the vignette yield a single-channel mask, not a coloured plane as the two
    // frames above do.
    DataChannel mask;
    for (auto _ : state)
        if (!makeStrokesFrame(o, ISize(kW, kH), mask, nullptr))
            state.SkipWithError("the strokes frame failed");
    setPixels(state);
}

void vignetteMask(benchmark::State& state)
{
    // Default options, while pelorVignette sets its own amount; the difference between the two
    // rows is therefore not exactly the cost of painting.
    VignetteFrameOptions o;
    DataChannel mask;
    for (auto _ : state)
        if (!makeVignetteFrame(o, ISize(kW, kH), mask, nullptr))
            state.SkipWithError("the vignette failed");
    setPixels(state);
}

PixelPlane photoPlane()
{
    const std::vector<uint8_t>& rgba = Bench::smoothPhoto(kW, kH);
    PixelPlane plane(rgba8Format, ISize(kW, kH));
    // The stride is in bytes: 4000 pixels of 4 bytes make 16000 a row.
    setData(plane, plane.rect(), rgba.data(), unsigned(kW * 4), rgba8Format);
    return plane;
}

void pelorVignette(benchmark::State& state)
{
    VignetteFrameOptions o;
    o.color = Qt::black;
    o.amount = 100;
    const PixelPlane photo = photoPlane();
    DataChannel mask;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from the unpainted photo; otherwise the darkening would pile up.
        // The tile copies made on detaching fall inside the timed part.
        PixelPlane picture = photo; // shares the tiles; painting detaches them
        state.ResumeTiming();
        // The order matters: the mask is made first, and a failure there skips the painting
        // through it.
        if (!makeVignetteFrame(o, ISize(kW, kH), mask, nullptr) ||
            !paintThroughMask(picture, mask, o.color, mask.rect(), IPoint()))
            state.SkipWithError("the vignette failed");
        benchmark::DoNotOptimize(&picture);
    }
    setPixels(state);
}

void gmicVignette(benchmark::State& state)
{
    const std::vector<uint8_t>& src = Bench::smoothPhoto(kW, kH);
    omp_set_num_threads(1);
    // Set up once, outside the loop, so that only the command's run is timed.
    gmic interpreter;
    for (auto _ : state) {
        state.PauseTiming();
        // The command replaces the images in the list with its results, so the list is loaded
        // afresh for each run while the timer is paused.
        gmic_list<float> images;
        gmic_list<char> names;
        Bench::loadIntoGmic(images, src, kW, kH);
        state.ResumeTiming();
        try {
            interpreter.run("vignette 100,50,100", images, names);
        } catch (const gmic_exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(images[0]._data);
    }
    setPixels(state);
}

// Initialised before main, which puts the rows in place before the benchmarks are run. `shape`
// gives all of them milliseconds and wall-clock time.
const bool registered = [] {
    const std::string args = "/" + std::to_string(kW) + "x" + std::to_string(kH);
    const auto shape = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    shape(benchmark::RegisterBenchmark(("classicFrame/Pelor" + args).c_str(), classicFrame, false));
    shape(benchmark::RegisterBenchmark(("classicFrame3D/Pelor" + args).c_str(), classicFrame, true));
    shape(benchmark::RegisterBenchmark(("patternFrame/Pelor" + args).c_str(), patternFrame));
    shape(benchmark::RegisterBenchmark(("strokesFrame/Pelor" + args).c_str(), strokesFrame));
    shape(benchmark::RegisterBenchmark(("vignetteMask/Pelor" + args).c_str(), vignetteMask));
    shape(benchmark::RegisterBenchmark(("vignette/Pelor" + args).c_str(), pelorVignette));
    shape(benchmark::RegisterBenchmark(("vignette/Gmic" + args).c_str(), gmicVignette));
    return true;
}();

} // namespace
