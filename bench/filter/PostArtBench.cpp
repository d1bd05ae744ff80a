// Whole post-processing of a 12 MP painting (4000 x 3000, 8-bit RGBA):
// each step alone, signature, canvas texture and classic frame together,
// and all four with the adjust step, through one engine as the windowless
// render runs them.
// Textures are pictures made here and read from disk; the signature's text
// is laid out by an offscreen application. The first run of an
// engine renders and caches what the steps keep (frame, canvas maps), so
// each timed run uses a fresh engine. The counter peak_rss_MB is the
// process's peak resident size after the runs.

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtPipeline.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Pelor::DataStorage;

namespace {

constexpr int W = 4000, H = 3000;

// A smooth, painting-like RGBA picture.
PixelPlane picture(int seed)
{
    std::vector<uint8_t> px(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &px[(size_t(y) * W + size_t(x)) * 4];
            const double u = double(x) / W, v = double(y) / H;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(127.5 + 120 * std::sin(u * (7 + c + seed) + v * (5 - c) + seed));
            p[3] = 255;
        }
    PixelPlane plane(rgba8Format, Pelor::ISize(W, H));
    setData(plane, plane.rect(), px.data(), W * 4, rgba8Format);
    return plane;
}

// A texture file written once into the temporary folder.
QString textureFile(const char* name, int w, int h)
{
    const QString path = QDir::temp().filePath(QString::fromLatin1(name));
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int g = 128 + int(60 * std::sin(x * 0.21) * std::cos(y * 0.13)) + (x * 7 + y * 13) % 23;
            img.setPixel(x, y, qRgb(g, g * 9 / 10, g * 7 / 10));
        }
    img.save(path);
    return QStringLiteral("osfile://") + path;
}

double peakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The signature lays out its text with the application's fonts.
void guiApplication()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_filter_postart";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

void run(benchmark::State& state, const PostArtOptions& options)
{
    guiApplication();
    const PixelPlane painting = picture(1);
    const PixelPlane photo = picture(2);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<PostArtEngine>();
        engine->adjustState.photo = photo;
        PixelPlane result(painting);
        state.ResumeTiming();
        if (!PostArtMakeResult(*engine, options, result.rect(), result, result, nullptr, nullptr)) {
            state.SkipWithError("post-processing failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["peak_rss_MB"] = peakRssMB();
}

void adjustOnly(benchmark::State& state)
{
    PostArtOptions o;
    o.adjust = {31, 40};
    run(state, o);
}

// The steps' options: bit 1 signature, 2 canvas, 4 classic frame, 8 adjust.
PostArtOptions stepOptions(int steps)
{
    PostArtOptions o;
    if (steps & 8)
        o.adjust = {31, 40};
    if (steps & 1) {
        o.sign.use = true;
        o.sign.text = QStringLiteral("A. Painter");
        o.sign.fontSize = 96;
    }
    if (steps & 2) {
        o.surf.use = true;
        o.surf.url = textureFile("pelor-bench-canvas.png", 512, 512);
    }
    if (steps & 4) {
        o.frame.enabled = true;
        o.frame.type = Classic;
        o.frame.classic.textureUrl = textureFile("pelor-bench-frame.png", 600, 120);
    }
    return o;
}

void steps(benchmark::State& state)
{
    run(state, stepOptions(int(state.range(0))));
}

} // namespace

BENCHMARK(adjustOnly)->Name("PostArtAdjust/Pelor/4000x3000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(steps)->Name("PostArtSign/Pelor/4000x3000")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(steps)->Name("PostArtSurf/Pelor/4000x3000")->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(steps)->Name("PostArtFrame/Pelor/4000x3000")->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(steps)->Name("PostArtSignSurfFrame/Pelor/4000x3000")->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(steps)->Name("PostArtAll/Pelor/4000x3000")->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
