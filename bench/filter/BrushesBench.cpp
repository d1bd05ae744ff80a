// The brushes on a 4000 x 3000 RGBA working plane, along a 2000-pixel
// diagonal drawn as moves every 4 pixels, at brush sizes 10, 100 and 300
// (the blur brush stops at 200), each stage of a stroke on its own row:
//   press/Pelor/<brush>/<size>: the stroke begins (stamp, snapshot) and the
//     first dab is stamped, composited and copied to the picture;
//   batch/Pelor/<brush>/<size>: one batch of 8 moves (16 ms of a 2000 px/s
//     drag): stamping, compositing, copying the changed tiles;
//   release/Pelor/<brush>/<size>: the stroke ends with its undo record;
//   undo/Pelor/<brush>/<size>: the stroke undone.
// The stages run on one thread here, as the work thread and the GUI thread
// take turns in the tool. Beside them the stamp's build at sizes 10, 100
// and 1000, and dabs per second of the coverage stamp beside libmypaint's
// dab renderer (dabs/<impl>/<size>, the ratio printed).

#include "filter/brushes/BlurTool.h"
#include "filter/brushes/ColorTool.h"
#include "filter/brushes/HistoryTool.h"
#include "filter/brushes/SmudgeTool.h"
#include "filter/window/DataUtils.h"

#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#ifdef PELOR_BENCH_MYPAINT
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
}
#endif

#include <memory>
#include <string>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr int kW = 4000, kH = 3000;
using Message = BrushTool::StrokeMessage;

PixelPlane makePicture(int seed)
{
    const PixelFormat format({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
    PixelPlane plane(format, ISize(kW, kH));
    std::vector<uint8_t> row(size_t(kW) * 4);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            row[size_t(x) * 4 + 0] = uint8_t(x + seed);
            row[size_t(x) * 4 + 1] = uint8_t(y * 3 + seed);
            row[size_t(x) * 4 + 2] = uint8_t((x ^ y) + seed);
            row[size_t(x) * 4 + 3] = 255;
        }
        setData(plane, IRect(0, y, kW, y + 1), row.data(), 0, format);
    }
    return plane;
}

const PixelPlane& painting()
{
    static const PixelPlane p = makePicture(0);
    return p;
}

// The tool's stroke stages, called in turn on this thread.
template <class Tool>
struct Stages : Tool {
    using Tool::BeginStroke;
    using Tool::EndStroke;
    using Tool::FlushStroke;
    using Tool::StrokePoint;
    using Tool::StrokeSegment;
    using Tool::UpdateStroke;
};

template <class Tool>
struct Rig {
    PixelPlane target = painting();
    DataPyramid before{makePicture(77)};
    BrushUndoRedo undo;
    Stages<Tool> tool;
    Message previous;
    int step = 0;

    explicit Rig(int size)
    {
        tool.targetPlane = &target;
        tool.undoRecorder = &undo;
        tool.setBrushSize(size);
        if constexpr (std::is_same_v<Tool, HistoryTool>)
            tool.beforeImage = &before;
    }
    Message at(int kind)
    {
        // Along the diagonal from (500, 500), 4 pixels a move, back to the
        // start after 2000 pixels.
        const double d = 4.0 * (step % 500) / std::sqrt(2.0);
        Message m;
        m.kind = kind;
        m.x = 500 + d;
        m.y = 500 + d * 0.75;
        return m;
    }
    void press()
    {
        step = 0;
        previous = at(Message::Press);
        tool.BeginStroke();
        tool.StrokePoint(previous);
        tool.FlushStroke(false);
        tool.UpdateStroke();
    }
    void batch()
    {
        for (int k = 0; k < 8; ++k) {
            ++step;
            const Message m = at(Message::Move);
            tool.StrokeSegment(previous, m);
            previous = m;
        }
        tool.FlushStroke(false);
        tool.UpdateStroke();
    }
    void release()
    {
        const Message m = at(Message::Release);
        tool.StrokePoint(m);
        tool.FlushStroke(true);
        tool.EndStroke();
    }
};

template <class Tool>
void stage(benchmark::State& state, int which)
{
    const int size = int(state.range(0));
    Rig<Tool> rig(size);
    for (auto _ : state) {
        if (which == 0) {
            rig.press();
            state.PauseTiming();
            rig.release();
            state.ResumeTiming();
        } else if (which == 1) {
            state.PauseTiming();
            if (!rig.tool.strokeActive())
                rig.press();
            state.ResumeTiming();
            rig.batch();
            state.PauseTiming();
            if (rig.step >= 480)
                rig.release();
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            rig.press();
            for (int k = 0; k < 4; ++k)
                rig.batch();
            if (which == 2)
                state.ResumeTiming();
            rig.release();
            if (which == 3) {
                state.ResumeTiming();
                Region changed;
                rig.undo.undo(rig.target, changed);
            }
        }
    }
}

template <class Tool>
void registerBrush(const char* name, std::initializer_list<int> sizes)
{
    const char* stages[] = {"press", "batch", "release", "undo"};
    for (int which = 0; which < 4; ++which) {
        auto* b = benchmark::RegisterBenchmark((std::string(stages[which]) + "/Pelor/" + name).c_str(),
                                               [which](benchmark::State& s) { stage<Tool>(s, which); });
        for (int size : sizes)
            b->Arg(size);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

void stampBuild(benchmark::State& state)
{
    const float size = float(state.range(0));
    BrushStamp stamp;
    for (auto _ : state) {
        stamp.Build(size * 0.25f, size * 0.5f);
        benchmark::DoNotOptimize(stamp.grid());
    }
}
BENCHMARK(stampBuild)->Name("stamp build/Pelor")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Dabs along the diagonal, spaced at a tenth of the size.
void dabsPelor(benchmark::State& state)
{
    const int size = int(state.range(0));
    BrushStamp stamp;
    stamp.Build(float(size) * 0.25f, float(size) * 0.5f);
    StrokeBrush brush;
    brush.stamp = &stamp;
    brush.size = size;
    brush.inner = 100;
    StrokeMask mask;
    mask.reset(ISize(kW, kH));
    int64_t dabs = 0;
    const float step = std::max(1.0f, float(size) * 0.1f);
    for (auto _ : state) {
        mask.stampPoint(brush, 500, 500);
        mask.stampSegment(brush, 500, 500, 2500, 2000);
        dabs += 1 + int64_t(2500.0f / step);
    }
    state.SetItemsProcessed(dabs);
}
BENCHMARK(dabsPelor)->Name("dabs/Pelor")->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef PELOR_BENCH_MYPAINT
void dabsMyPaint(benchmark::State& state)
{
    const int size = int(state.range(0));
    MyPaintFixedTiledSurface* surface = mypaint_fixed_tiled_surface_new(kW, kH);
    MyPaintSurface* s = reinterpret_cast<MyPaintSurface*>(surface);
    const float step = std::max(1.0f, float(size) * 0.1f);
    int64_t dabs = 0;
    for (auto _ : state) {
        mypaint_surface_begin_atomic(s);
        for (float d = 0; d <= 2500.0f; d += step) {
            mypaint_surface_draw_dab(s, 500 + d * 0.8f, 500 + d * 0.6f, float(size) * 0.5f, 1, 0, 0, 1, 0.5f, 1, 1, 0,
                                     0, 0);
            ++dabs;
        }
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(s, &roi);
    }
    state.SetItemsProcessed(dabs);
    mypaint_surface_unref(s);
}
BENCHMARK(dabsMyPaint)->Name("dabs/libmypaint")->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

const bool registered = [] {
    registerBrush<ColorTool>("colour", {10, 100, 300});
    registerBrush<HistoryTool>("restore", {10, 100, 300});
    registerBrush<SmudgeTool>("smudge", {10, 100, 300});
    registerBrush<BlurTool>("blur", {10, 100, 200});
    return true;
}();

} // namespace
