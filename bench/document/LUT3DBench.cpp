// 3D lookup tables on a 24-megapixel RGB plane (6000 x 4000) at 8 and 16
// bits and float, grids of 33 and 65 points a side, trilinear and
// tetrahedral, on one thread, beside ImageMagick's -hald-clut on an 8-bit
// image (its Hald images hold 36 and 64 points a side, the nearest to 33
// and 65); the read of a 65-point ".cube" file; and the editor's preview
// after a node edit on a 12-megapixel image at zoom to fit.
// Fresh results on both sides in each run: our lookup writes a copy-on-write
// copy of the plane (new tiles), ImageMagick a clone of its image.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "dataview/ImageWindow.h"
#include "document/adjustments/LUT3DEditor.h"
#include "document/adjustments/LUT3DLibrary.h"
#include "document/adjustments/PolarView.h"

#include <wand/MagickWand.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThread>
#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;

namespace {

constexpr int kW = 6000, kH = 4000;

const std::vector<uint8_t>& lutNoise()
{
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> out(size_t(kW) * kH * 3);
        uint32_t s = 12345;
        for (auto& b : out) {
            s = s * 1664525u + 1013904223u;
            b = uint8_t(s >> 24);
        }
        return out;
    }();
    return v;
}

template <class T>
PixelPlane lutPlane()
{
    constexpr int type = std::is_same_v<T, uint8_t> ? -1 : std::is_same_v<T, uint16_t> ? -2 : -3;
    PixelPlane plane(ChannelSet(0x1c), type, ISize(kW, kH));
    const std::vector<uint8_t>& n = lutNoise();
    std::vector<T> row(size_t(kW) * size_t(kH));
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < row.size(); ++i) {
            const uint8_t v = n[i * 3 + size_t(c)];
            if constexpr (std::is_same_v<T, float>)
                row[i] = float(v) / 255.0f;
            else if constexpr (std::is_same_v<T, uint16_t>)
                row[i] = uint16_t(v * 257);
            else
                row[i] = v;
        }
        DataChannel* ch = plane.channelForWrite(2 + c);
        setData(*ch, ch->rect(), row.data(), unsigned(kW * int(sizeof(T))));
    }
    return plane;
}

// A smooth, far from identity grid of n points.
cLUT_1D3_3D lutTable(int n)
{
    cLUT_1D3_3D t;
    t.UsedTables = 2;
    t.Resize3D(n);
    for (size_t i = 0; i < t.Grid3D.data.size(); i += 3) {
        float* c = &t.Grid3D.data[i];
        const float r = c[0], g = c[1], b = c[2];
        c[0] = 0.8f * r + 0.2f * b * b;
        c[1] = std::sqrt(g) * 0.9f + 0.05f;
        c[2] = 1.0f - 0.7f * b + 0.2f * r * g;
    }
    t.Valid3D = true;
    return t;
}

void lutCounters(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kW * kH / 1e6,
                                                 benchmark::Counter::kIsRate);
}

template <class T>
void lutPelor(benchmark::State& state, int n, bool trilinear)
{
    PixelPlane plane = lutPlane<T>();
    const cLUT_1D3_3D table = lutTable(n);
    const Region region(plane.rect());
    // The first pass detaches the tiles, as the scene graph's plane is.
    LUT3DProcessing::Dispatch(plane.channelType(2), region, nullptr, plane, plane, table, trilinear);
    for (auto _ : state) {
        PixelPlane work(plane);
        LUT3DProcessing::Dispatch(plane.channelType(2), region, nullptr, plane, work, table, trilinear);
        benchmark::DoNotOptimize(work.channel(2));
    }
    lutCounters(state);
}

void lutMagick(benchmark::State& state, int level)
{
    static bool started = [] {
        MagickWandGenesis();
        MagickSetResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)started;
    const QImage hald = LUT3DLibrary::MakeHaldImage(nullptr, level);
    const QImage rgb = hald.convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> haldBytes;
    for (int y = 0; y < rgb.height(); ++y)
        haldBytes.insert(haldBytes.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
    MagickWand* clut = NewMagickWand();
    MagickConstituteImage(clut, size_t(rgb.width()), size_t(rgb.height()), "RGB", CharPixel, haldBytes.data());
    MagickWand* image = NewMagickWand();
    MagickConstituteImage(image, size_t(kW), size_t(kH), "RGB", CharPixel, lutNoise().data());
    for (auto _ : state) {
        MagickWand* work = CloneMagickWand(image);
        MagickHaldClutImage(work, clut);
        DestroyMagickWand(work);
    }
    DestroyMagickWand(image);
    DestroyMagickWand(clut);
    lutCounters(state);
}

void lutParse65(benchmark::State& state)
{
    QTemporaryDir dir;
    Adjustment_LUT3D::sParams p;
    p.Table = std::make_shared<cLUT_1D3_3D>(lutTable(65));
    p.Table->Kind = 3;
    const QString path = dir.filePath("t.cube");
    if (!LUT3DLibrary::WriteFile(p, path)) {
        state.SkipWithError("could not write the table");
        return;
    }
    for (auto _ : state) {
        Adjustment_LUT3D::sParams read;
        LUT3DLibrary::ReadFile(path, read);
        benchmark::DoNotOptimize(read.Table.get());
    }
}

// The editor's table from a grid of node offsets (every node moved) at 33
// points a side, the size the editor refreshes within its 50 ms period.
void lutBenchApplication()
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_document_lut3d";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

void lutGridTable33(benchmark::State& state)
{
    lutBenchApplication();
    PolarView view;
    PolarView::Grid grid(8, 8);
    for (int i = 0; i < 64; ++i)
        grid.data[i] = {0.02f * float(i % 5) - 0.04f, 0.015f * float(i % 3) - 0.015f, 0.1f * float(i % 4) - 0.15f};
    std::vector<float> out(size_t(33) * 33 * 33 * 3);
    for (auto _ : state) {
        view.makeLUTbyOffs(PolarView::Lab, grid, out, 33);
        benchmark::DoNotOptimize(out.data());
    }
}

// From a node's lightness edit to the preview's pixels in the view's
// pyramid: the table from the grid (33 points), then the visible part of a
// 4000 x 3000 image at the level of zoom to fit in a 1000 x 700 editor.
void lutPreviewAfterEdit(benchmark::State& state)
{
    lutBenchApplication();
    qputenv("PELOR_HEADLESS", "1");
    constexpr int w = 4000, h = 3000;
    PixelPlane source(ChannelSet(0x1c), -1, ISize(w, h));
    std::vector<uint8_t> row(size_t(w) * h);
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = lutNoise()[i * 3 + size_t(c)];
        DataChannel* ch = source.channelForWrite(2 + c);
        setData(*ch, ch->rect(), row.data(), unsigned(w));
    }
    Adjustment_LUT3D::sParams params;
    params.Name = QStringLiteral("bench.cube");
    params.Table = std::make_shared<cLUT_1D3_3D>(lutTable(33));
    params.Table->Kind = 3;
    Adj_LUTedit_UI editor(false);
    editor.resize(1000, 700);
    editor.show();
    editor.Setup(&params, &source);
    auto idle = [&editor] {
        for (int i = 0; i < 2000; ++i) {
            QCoreApplication::processEvents();
            if (editor.IsReady() && !editor.View()->DeferredUpdatePending() && !editor.Preview().Busy &&
                !editor.Preview().isRunning())
                return;
            QThread::msleep(1);
        }
    };
    idle();
    editor.zoomSample(-2);
    idle();
    float z = 0.0f;
    for (auto _ : state) {
        z = z > 0.5f ? 0.0f : z + 0.1f;
        editor.Polar()->setCurrZOff(z, false);
        editor.OnCubeGridChanged();
        editor.OnDefferedUpdate();
        while (editor.Preview().Busy)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.counters["level"] = editor.Preview().LastLevel;
}

void registerLut()
{
    const char* typeNames[3] = {"u8", "u16", "float"};
    for (const int n : {33, 65})
        for (int t = 0; t < 3; ++t)
            for (const bool trilinear : {true, false}) {
                const std::string op = "lut" + std::to_string(n) + typeNames[t] + (trilinear ? "tri" : "tet");
                benchmark::RegisterBenchmark((op + "/Pelor").c_str(), [n, t, trilinear](benchmark::State& s) {
                    if (t == 0)
                        lutPelor<uint8_t>(s, n, trilinear);
                    else if (t == 1)
                        lutPelor<uint16_t>(s, n, trilinear);
                    else
                        lutPelor<float>(s, n, trilinear);
                })->Unit(benchmark::kMillisecond)->Iterations(3);
                if (t == 0 && trilinear)
                    benchmark::RegisterBenchmark((op + "/ImageMagick-haldclut").c_str(), [n](benchmark::State& s) {
                        lutMagick(s, n == 33 ? 6 : 8);
                    })->Unit(benchmark::kMillisecond)->Iterations(3);
            }
    benchmark::RegisterBenchmark("cubeRead65/Pelor", lutParse65)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("gridTable33/Pelor", lutGridTable33)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("previewAfterEdit12MP/Pelor", lutPreviewAfterEdit)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
}

const bool lutRegistered = (registerLut(), true);

} // namespace
