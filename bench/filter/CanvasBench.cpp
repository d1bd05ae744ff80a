// The canvas step: the 8-bit sample rescale of the gravel texture (512 x 512)
// enlarged to 768 and reduced to 400 (cubic) and to 200 (area) beside
// OpenCV's resize with the matching interpolation; the synthesis of a
// 1024 x 1024 texture from the 512 x 512 sample (patches of 128, three
// pyramid levels); and the result on a 4000 x 3000 painting, cold (texture
// sample, height map and normals built each time) and warm (the light moves,
// the cached maps are reused).

#include "bench/filter/StyleBenchPictures.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/postart/PostSurfOptions.h"
#include "filter/postart/canvas/CanvasResample.h"
#include "filter/postart/canvas/CanvasSample.h"
#include "filter/postart/canvas/PostSurfEffect.h"
#include "filter/postart/canvas/TextureSynthesis.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QImage>

#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

const std::vector<uint8_t>& gravel()
{
    static std::vector<uint8_t> grey;
    if (grey.empty()) {
        const QImage image =
            QImage(QStringLiteral(PELOR_BENCH_DATA_DIR "/gravel.png")).convertToFormat(QImage::Format_Grayscale8);
        grey.resize(512 * 512, 128);
        for (int y = 0; y < std::min(512, image.height()); ++y)
            std::copy(image.constScanLine(y), image.constScanLine(y) + std::min(512, image.width()),
                      grey.begin() + y * 512);
    }
    return grey;
}

void rescalePelor(benchmark::State& state)
{
    const int d = int(state.range(0));
    const std::vector<uint8_t>& src = gravel();
    std::vector<uint8_t> dst(size_t(d) * size_t(d));
    for (auto _ : state) {
        rescaleBSpline(dst.data(), d, d, src.data(), 512, 512, nullptr, false);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d * d);
}

void rescaleOpenCv(benchmark::State& state)
{
    const int d = int(state.range(0));
    std::vector<uint8_t> src = gravel();
    const cv::Mat in(512, 512, CV_8UC1, src.data());
    cv::Mat out;
    // Cubic where ours filters with the cubic kernel, area where it averages.
    // One thread, as ours runs on the caller's thread.
    cv::setNumThreads(1);
    const int interpolation = d * 2 <= 512 ? cv::INTER_AREA : cv::INTER_CUBIC;
    for (auto _ : state) {
        cv::resize(in, out, cv::Size(d, d), 0, 0, interpolation);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d * d);
}

void synthesisPelor(benchmark::State& state)
{
    const int o = int(state.range(0));
    const std::vector<uint8_t>& sample = gravel();
    const Canvas::SynthesisSettings set = Canvas::synthesisSettings(512, 512);
    std::vector<uint8_t> out(size_t(o) * size_t(o));
    for (auto _ : state) {
        synthesizeTexture(nullptr, 512, 512, o, o, set.patch, set.patch, set.overlap, set.overlap, set.levels,
                          sample.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * o * o);
}

struct Painting {
    PixelPlane source;
    PostSurfOptions options;
    QImage texture;
};

Painting& painting()
{
    static Painting p;
    if (p.texture.isNull()) {
        const int w = 4000, h = 3000;
        const std::vector<uint8_t>& rgba = Pelor::Bench::smoothPhoto(w, h);
        p.source = PixelPlane(rgba8Format, ISize(w, h));
        setData(p.source, IRect(0, 0, w, h), rgba.data(), unsigned(w * 4), rgba8Format);
        p.texture = QImage(QStringLiteral(PELOR_BENCH_DATA_DIR "/gravel.png"));
        p.texture.setText(QStringLiteral("Url"), QStringLiteral("osfile://gravel.png"));
        p.options.use = true;
        p.options.url = QStringLiteral("osfile://gravel.png");
        p.options.scale = 60;
        p.options.embossment = 60;
    }
    return p;
}

// Mode in range(0); the maps are built in every iteration.
void canvasResultCold(benchmark::State& state)
{
    Painting& p = painting();
    PostSurfOptions o = p.options;
    o.mode = int(state.range(0));
    PixelPlane dst(rgba8Format, p.source.size());
    const ISize s = p.source.size();
    for (auto _ : state) {
        PostSurfState st;
        st.texture = p.texture;
        st.textureUrl = o.url;
        PostSurfMakeResult(st, nullptr, o, IPoint(0, 0), IPoint(s.w, s.h), p.source, dst, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s.w * s.h);
}

// The light moves between iterations; the maps stay.
void canvasResultWarm(benchmark::State& state)
{
    Painting& p = painting();
    PostSurfOptions o = p.options;
    o.mode = int(state.range(0));
    PixelPlane dst(rgba8Format, p.source.size());
    const ISize s = p.source.size();
    PostSurfState st;
    st.texture = p.texture;
    st.textureUrl = o.url;
    PostSurfMakeResult(st, nullptr, o, IPoint(0, 0), IPoint(s.w, s.h), p.source, dst, nullptr);
    int turn = 0;
    for (auto _ : state) {
        o.lightX = (turn++ % 2) ? 0.3 : -0.3;
        PostSurfMakeResult(st, nullptr, o, IPoint(0, 0), IPoint(s.w, s.h), p.source, dst, nullptr);
        benchmark::DoNotOptimize(&dst);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * s.w * s.h);
}

} // namespace

BENCHMARK(rescalePelor)->Name("rescale8/Pelor")->Arg(768)->Arg(400)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(rescaleOpenCv)->Name("rescale8/OpenCV")->Arg(768)->Arg(400)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(synthesisPelor)->Name("canvasSynthesis/Pelor")->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(canvasResultCold)->Name("canvasResultCold/Pelor")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(canvasResultWarm)->Name("canvasResultWarm/Pelor")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
