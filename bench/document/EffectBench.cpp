// The layer effects on a 4096 x 4096 layer whose coverage is a large disc
// with a soft rim, at sizes 5, 20, 100 and 250, zoom 1 and 1/4, on one
// thread, beside the peer operations nearest to each: OpenCV's GaussianBlur
// (shadows, glows, satin), dilate (spread) and distanceTransform (stroke,
// emboss), libvips's gaussblur and ImageMagick's -shadow (MagickWand, beside
// the drop shadow). Each effect renders the whole layer
// into an 8-bit RGBA plane of its own with one work buffer manager, as the
// scene graph does.
// Fresh results on every side in each run: our target plane, OpenCV's
// destination matrix, libvips' memory image, ImageMagick's clone.
// The peers are filed under the effect they stand beside ("DropShadow/..."
// for the blurs and the shadow, "ColorStroke/..." for the distance
// transform), so the shared main prints their time over ours; the blurs and
// the distance transform are only the core of the effect's work.

// libvips first: its headers use words that Qt defines as macros.
#include <vips/vips8>

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/effects/BufferManager.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"

#include <wand/MagickWand.h>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;

namespace {

constexpr int kSide = 4096;

const std::vector<uint8_t>& discMask()
{
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> out(size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double d = std::hypot(x - kSide / 2.0, y - kSide / 2.0) - kSide * 0.35;
                out[size_t(y) * kSide + x] = uint8_t(std::lround(255.0 * std::clamp(0.5 - d, 0.0, 1.0)));
            }
        return out;
    }();
    return v;
}

DataChannel maskAt(int side)
{
    const int step = kSide / side;
    std::vector<uint8_t> v(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            v[size_t(y) * side + x] = discMask()[size_t(y * step) * kSide + size_t(x * step)];
    DataChannel c(ISize(side, side), ElementType::UInt8);
    setData(c, c.rect(), v.data(), unsigned(side), CopyThreads::Caller);
    return c;
}

void runEffect(benchmark::State& state, const std::function<LayerEffect*(int)>& make)
{
    const int size = int(state.range(0));
    const float zoom = state.range(1) == 1 ? 1.0f : 0.25f;
    const DataChannel mask = maskAt(int(kSide * zoom));
    std::unique_ptr<LayerEffect> effect(make(size));
    tBufferMgr<PixelPlane> buffers;
    for (auto _ : state) {
        PixelPlane target(ChannelSet(0x201cu), ElementType::UInt8, mask.size());
        ChannelRegions request(ChannelSet(0x201cu), Region(mask.rect()));
        IRect bounds = mask.rect();
        int cancel = 0;
        effect->Render(request, mask, target, bounds, &cancel, zoom, &buffers);
        benchmark::DoNotOptimize(target.channel(13));
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * double(mask.width()) * mask.height() / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void opencvBlur(benchmark::State& state)
{
    const int size = int(state.range(0));
    const int side = state.range(1) == 1 ? kSide : kSide / 4;
    const DataChannel m = maskAt(side);
    cv::Mat src(side, side, CV_8UC1);
    getData(m, m.rect(), src.data, unsigned(side), CopyThreads::Caller);
    const double sigma = std::max(1.0, size / 2.5 * (side == kSide ? 1.0 : 0.25));
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::Mat dst;
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma);
        benchmark::DoNotOptimize(dst.data);
    }
}

void opencvDistance(benchmark::State& state)
{
    const int side = state.range(1) == 1 ? kSide : kSide / 4;
    const DataChannel m = maskAt(side);
    cv::Mat src(side, side, CV_8UC1);
    getData(m, m.rect(), src.data, unsigned(side), CopyThreads::Caller);
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::Mat dst;
        cv::distanceTransform(src, dst, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        benchmark::DoNotOptimize(dst.data);
    }
}

void vipsBlur(benchmark::State& state)
{
    const int size = int(state.range(0));
    const int side = state.range(1) == 1 ? kSide : kSide / 4;
    const DataChannel m = maskAt(side);
    std::vector<uint8_t> pixels(size_t(side) * side);
    getData(m, m.rect(), pixels.data(), unsigned(side), CopyThreads::Caller);
    const double sigma = std::max(1.0, size / 2.5 * (side == kSide ? 1.0 : 0.25));
    vips_concurrency_set(1);
    for (auto _ : state) {
        vips::VImage in = vips::VImage::new_from_memory(pixels.data(), pixels.size(), side, side, 1, VIPS_FORMAT_UCHAR);
        size_t length = 0;
        void* out = in.gaussblur(sigma).write_to_memory(&length);
        benchmark::DoNotOptimize(out);
        g_free(out);
    }
}

// ImageMagick's -shadow: the layer as an RGBA image whose alpha is the
// coverage, shadowed on one thread at 80 % opacity, offset (5, 5), sigma
// size / 2.5 as the effect's blur. Each run shadows a fresh clone (the
// cloning is not timed).
void magickShadow(benchmark::State& state)
{
    static const bool started = [] {
        MagickWandGenesis();
        MagickSetResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)started;
    const int size = int(state.range(0));
    const int side = state.range(1) == 1 ? kSide : kSide / 4;
    const DataChannel m = maskAt(side);
    std::vector<uint8_t> coverage(size_t(side) * side);
    getData(m, m.rect(), coverage.data(), unsigned(side), CopyThreads::Caller);
    std::vector<uint8_t> rgba(coverage.size() * 4, 0);
    for (size_t i = 0; i < coverage.size(); ++i)
        rgba[4 * i + 3] = coverage[i];
    MagickWand* wand = NewMagickWand();
    MagickConstituteImage(wand, size_t(side), size_t(side), "RGBA", CharPixel, rgba.data());
    const double sigma = std::max(1.0, size / 2.5 * (side == kSide ? 1.0 : 0.25));
    for (auto _ : state) {
        state.PauseTiming();
        MagickWand* shadow = CloneMagickWand(wand);
        state.ResumeTiming();
        MagickShadowImage(shadow, 80.0, sigma, 5, 5);
        benchmark::DoNotOptimize(shadow);
        state.PauseTiming();
        DestroyMagickWand(shadow);
        state.ResumeTiming();
    }
    DestroyMagickWand(wand);
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int zoom : {1, 4})
        for (int size : {5, 20, 100, 250})
            b->Args({size, zoom});
    b->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK_CAPTURE(runEffect, DropShadow, [](int s) {
    auto* e = new DropShadow;
    e->params.size = s;
    return e;
})->Name("DropShadow/Pelor")->Apply(sizes);
BENCHMARK_CAPTURE(runEffect, OuterGlow, [](int s) {
    auto* e = new OuterGlow;
    e->params.size = s;
    e->params.spread = 20;
    return e;
})->Name("OuterGlow/Pelor")->Apply(sizes);
BENCHMARK_CAPTURE(runEffect, Satin, [](int s) {
    auto* e = new Satin;
    e->params.size = s;
    return e;
})->Name("Satin/Pelor")->Apply(sizes);
BENCHMARK_CAPTURE(runEffect, ColorStroke, [](int s) {
    auto* e = new ColorStroke;
    e->params.size = s;
    e->params.position = 2;
    return e;
})->Name("ColorStroke/Pelor")->Apply(sizes);
BENCHMARK_CAPTURE(runEffect, Emboss, [](int s) {
    auto* e = new Emboss;
    e->params.size = s;
    return e;
})->Name("Emboss/Pelor")->Apply(sizes);
BENCHMARK(opencvBlur)->Name("DropShadow/OpenCV-GaussianBlur")->Apply(sizes);
BENCHMARK(opencvDistance)->Name("ColorStroke/OpenCV-distanceTransform")->Apply(sizes);
BENCHMARK(vipsBlur)->Name("DropShadow/vips-gaussblur")->Apply(sizes);
BENCHMARK(magickShadow)->Name("DropShadow/ImageMagick-shadow")->Apply(sizes)->Iterations(1);

} // namespace
