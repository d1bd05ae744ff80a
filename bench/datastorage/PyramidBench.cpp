// Building every level of a 24-megapixel 8-bit pyramid (2:1 box averages down
// to one tile) beside libvips' shrink and OpenCV's pyrDown and 2:1 area
// resize, as a DataPyramid of one channel and as a ReducedPlanePyramid of one
// and of four channels (the peers on interleaved pixels); and a bicubic
// rescale beside OpenCV's INTER_CUBIC. All single-threaded. Every side makes
// its levels and results afresh in each run (no buffer is reused).

// libvips (glib) first: Qt's keyword macros would clash with its headers.
#include <vips/vips8>

#include "cmm/profile/Profile.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/pyramids/ReducedPlanePyramid.h"
#include "datastorage/resample/ReduceHalf.h"
#include "datastorage/resample/RescaleBicubic.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// 24 million pixels. Halving with rounding up gives 3000 x 2000, 1500 x 1000, 750 x 500, 375 x
// 250, 188 x 125, 94 x 63 and 47 x 32, so the peers' loops below take seven steps.
constexpr int kW = 6000, kH = 4000;

// Made on the first call and shared from then on. The peers wrap these bytes without a copy, so
// nothing may write to them.
const std::vector<uint8_t>& photo()
{
    // A smooth image with some texture: gradients and a few uniform areas.
    static const std::vector<uint8_t> img = [] {
        std::vector<uint8_t> v(size_t(kW) * kH);
        // The ramps wrap at 256, which gives sharp edges as well as slopes: x = 703, y = 501 gives
        // 100 + 100 + 11 = 211, while x = 1400, y = 500 gives 300, stored as 44. The constant 200
        // fills the bottom right corner.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                v[size_t(y) * kW + x] = (x > 4000 && y > 3000) ? 200 : uint8_t((x / 7 + y / 5 + ((x * y) & 15)) & 255);
        return v;
    }();
    return img;
}

DataChannel photoChannel()
{
    DataChannel ch(ISize(kW, kH), -1);
    setData(ch, ch.rect(), photo().data(), kW);
    return ch;
}

// Counts the pixels of the base image, not those of the levels made from it, so the rates of a
// whole pyramid and of a single halving share one unit.
void setPixels(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void pyramidPelor(benchmark::State& state)
{
    // Filled before the loop, so copying the photo into the channel is not timed. The pyramid is
    // made inside it, so no run finds levels left by the one before.
    const DataChannel base = photoChannel();
    for (auto _ : state) {
        DataPyramid p(ChannelSet::of({ChannelId::Gray}), -1, ISize(kW, kH));
        p.setChannel(ChannelId::Gray, base, Region());
        DataPyramid::Level& last = p.level(p.levelCount() - 1);
        benchmark::DoNotOptimize(last.channel(last.rect(), ChannelId::Gray));
    }
    setPixels(state);
}

void pyramidOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    // The constructor takes a non-const pointer but copies nothing; base is only read below.
    const cv::Mat base(kH, kW, CV_8U, const_cast<uint8_t*>(photo().data()));
    for (auto _ : state) {
        cv::Mat level = base, next;
        // Goes on while either side is above 64: 94 x 63 is halved once more because of its width.
        // pyrDown smooths with a 5 x 5 Gaussian before dropping pixels, which is more work than a
        // 2 x 2 average.
        while (level.cols > 64 || level.rows > 64) {
            cv::pyrDown(level, next);
            // Both headers now share one buffer. The next pyrDown needs a smaller result, so it
            // allocates a new buffer for next while level keeps the old one alive as its source.
            level = next;
        }
        benchmark::DoNotOptimize(level.data);
    }
    setPixels(state);
}

void pyramidOpenCVArea(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat base(kH, kW, CV_8U, const_cast<uint8_t*>(photo().data()));
    for (auto _ : state) {
        cv::Mat level = base, next;
        while (level.cols > 64 || level.rows > 64) {
            // Rounding up keeps the last odd column or row. From 375 to 188 the ratio is no longer
            // exactly 2, so INTER_AREA weights the pixels by the area they cover; the earlier
            // steps are plain 2 x 2 averages.
            cv::resize(level, next, cv::Size((level.cols + 1) / 2, (level.rows + 1) / 2), 0, 0, cv::INTER_AREA);
            level = next;
        }
        benchmark::DoNotOptimize(level.data);
    }
    setPixels(state);
}

bool startVips()
{
    // VIPS_INIT returns non-zero on failure. The static keeps the outcome, so the library is
    // started once and a failure is not retried by the next benchmark.
    static const bool started = [] {
        if (VIPS_INIT("bench_datastorage_pyramid"))
            return false;
        vips_concurrency_set(1);
        // Turns off the operation cache, so that no finished result is kept for a later run.
        vips_cache_set_max(0);
        return true;
    }();
    return started;
}

void pyramidVips(benchmark::State& state)
{
    if (!startVips()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    for (auto _ : state) {
        vips::VImage level = vips::VImage::new_from_memory(const_cast<uint8_t*>(photo().data()), photo().size(), kW,
                                                           kH, 1, VIPS_FORMAT_UCHAR);
        while (level.width() > 64 || level.height() > 64) {
            // Each level is made in memory, as the pyramid keeps it.
            vips::VImage shrunk = level.shrink(2, 2);
            size_t bytes = 0;
            // libvips evaluates lazily: shrink only sets up the operation, and this call computes
            // the pixels. Without it the loop would time almost nothing, since width() needs no
            // pixels.
            void* mem = shrunk.write_to_memory(&bytes);
            // The new image takes over mem and frees it when it is closed, so there is no g_free
            // here.
            level = vips::VImage::new_from_memory_steal(mem, bytes, shrunk.width(), shrunk.height(), 1,
                                                        VIPS_FORMAT_UCHAR);
        }
        benchmark::DoNotOptimize(level.width());
    }
    setPixels(state);
}

void halvePelor(benchmark::State& state)
{
    const DataChannel base = photoChannel();
    // Both sides are even, so this is exactly 3000 x 2000 and each result pixel averages four
    // whole source pixels, here and in halveOpenCV.
    const ISize half((kW + 1) / 2, (kH + 1) / 2);
    for (auto _ : state) {
        DataChannel d(half, -1);
        reduceHalfAverage(&d, &base, d.rect(), base.rect(), nullptr);
        benchmark::DoNotOptimize(d.tileAt(0));
    }
    setPixels(state);
}

void halveOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat base(kH, kW, CV_8U, const_cast<uint8_t*>(photo().data()));
    for (auto _ : state) {
        cv::Mat out;
        cv::resize(base, out, cv::Size((kW + 1) / 2, (kH + 1) / 2), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(out.data);
    }
    setPixels(state);
}

// The photo in every channel of a plane (offset per channel), and the same
// pixels interleaved for the peers.
PixelPlane photoPlane(int channels)
{
    // A count other than 1 selects the second set, while the peers read four interleaved bytes per
    // pixel. Only 1 and 4 describe the same work on every side.
    const ChannelSet set = channels == 1 ? ChannelSet::of({ChannelId::Gray}) : ChannelSet(0x201C);
    PixelPlane plane(set, -1, ISize(kW, kH));
    std::vector<uint8_t> shifted(photo().size());
    // id walks the slots and k counts the channels present, so the offsets stay 0, 40, 80 and 120
    // whatever the ids are.
    for (int id = 0, k = 0; id < PixelPlane::kSlots; ++id) {
        if (!set.contains(id))
            continue;
        // Sums wrap at 256: a sample of 230 in the second channel becomes 270, stored as 14.
        for (size_t i = 0; i < shifted.size(); ++i)
            shifted[i] = uint8_t(photo()[i] + 40 * k);
        setData(*plane.channelForWrite(id), IRect(0, 0, kW, kH), shifted.data(), kW);
        ++k;
    }
    return plane;
}

const std::vector<uint8_t>& interleavedPhoto()
{
    // Sample k of pixel i is byte 4 * i + k, with the same offsets as photoPlane: pixel 10 has the
    // value 1, so byte 42 holds 81.
    static const std::vector<uint8_t> img = [] {
        std::vector<uint8_t> v(photo().size() * 4);
        for (size_t i = 0; i < photo().size(); ++i)
            for (int k = 0; k < 4; ++k)
                v[4 * i + size_t(k)] = uint8_t(photo()[i] + 40 * k);
        return v;
    }();
    return img;
}

void reducedPyramidPelor(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const PixelPlane base = photoPlane(channels);
    const PixelFormat format = base.pixelFormat(ChannelSet(0x7ffffffe));
    for (auto _ : state) {
        ReducedPlanePyramid p(format, ISize(kW, kH), {}, -1);
        // The base is handed over inside the timing, as in pyramidPelor; then the last level is
        // asked for all of its regions.
        p.level(0).plane() = base;
        ReducedPlanePyramid::Level& last = p.level(p.levelCount() - 1);
        benchmark::DoNotOptimize(last.update(last.regions()));
    }
    setPixels(state);
}

void reducedPyramidOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int channels = int(state.range(0));
    // The channel count and the buffer must change together: the row step is derived as 6000 *
    // channels bytes.
    const cv::Mat base(kH, kW, CV_8UC(channels),
                       const_cast<uint8_t*>(channels == 1 ? photo().data() : interleavedPhoto().data()));
    for (auto _ : state) {
        cv::Mat level = base, next;
        while (level.cols > 64 || level.rows > 64) {
            cv::pyrDown(level, next);
            level = next;
        }
        benchmark::DoNotOptimize(level.data);
    }
    setPixels(state);
}

void reducedPyramidVips(benchmark::State& state)
{
    if (!startVips()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const int channels = int(state.range(0));
    const std::vector<uint8_t>& pixels = channels == 1 ? photo() : interleavedPhoto();
    for (auto _ : state) {
        // The size passed must cover width * height * bands: 24 million bytes for one band, 96
        // million for four.
        vips::VImage level = vips::VImage::new_from_memory(const_cast<uint8_t*>(pixels.data()), pixels.size(), kW,
                                                           kH, channels, VIPS_FORMAT_UCHAR);
        while (level.width() > 64 || level.height() > 64) {
            vips::VImage shrunk = level.shrink(2, 2);
            size_t bytes = 0;
            void* mem = shrunk.write_to_memory(&bytes);
            level = vips::VImage::new_from_memory_steal(mem, bytes, shrunk.width(), shrunk.height(), channels,
                                                        VIPS_FORMAT_UCHAR);
        }
        benchmark::DoNotOptimize(level.width());
    }
    setPixels(state);
}

// A factor of 0.6 each way, 8.64 million pixels. The benchmark names at the end spell out the
// size, so change them together.
constexpr int kDstW = 3600, kDstH = 2400;

void bicubicPelor(benchmark::State& state)
{
    const DataChannel base = photoChannel();
    for (auto _ : state) {
        DataChannel d(ISize(kDstW, kDstH), -1);
        rescaleBicubicRect(&d, &base, d.rect(), base.rect(), nullptr);
        benchmark::DoNotOptimize(d.tileAt(0));
    }
    // The rate counts result pixels here, not source pixels, so setPixels does not fit.
    state.SetItemsProcessed(int64_t(state.iterations()) * kDstW * kDstH);
}

void bicubicOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat base(kH, kW, CV_8U, const_cast<uint8_t*>(photo().data()));
    for (auto _ : state) {
        cv::Mat out;
        // INTER_CUBIC reads a fixed 4 x 4 neighbourhood per result pixel and does not widen it
        // when shrinking.
        cv::resize(base, out, cv::Size(kDstW, kDstH), 0, 0, cv::INTER_CUBIC);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDstW * kDstH);
}

} // namespace

// UseRealTime bases the iteration count and the rate on wall-clock time; entries without it go by
// the CPU time of the benchmark's own thread.
BENCHMARK(pyramidPelor)->Name("pyramidBuild/Pelor/24MP")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pyramidVips)->Name("pyramidBuild/libvips/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK(pyramidOpenCV)->Name("pyramidBuild/OpenCV-pyrDown/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK(pyramidOpenCVArea)->Name("pyramidBuild/OpenCV-area/24MP")->Unit(benchmark::kMillisecond);
// Each Arg is a run of its own: the value arrives as state.range(0) and is appended to the name as
// /1 or /4.
BENCHMARK(reducedPyramidPelor)->Name("planePyramidBuild/Pelor/24MP")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(reducedPyramidVips)->Name("planePyramidBuild/libvips/24MP")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(reducedPyramidOpenCV)->Name("planePyramidBuild/OpenCV-pyrDown/24MP")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(halvePelor)->Name("halve/Pelor/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK(halveOpenCV)->Name("halve/OpenCV-area/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK(bicubicPelor)->Name("bicubic/Pelor/24MPto8.6MP")->Unit(benchmark::kMillisecond);
BENCHMARK(bicubicOpenCV)->Name("bicubic/OpenCV/24MPto8.6MP")->Unit(benchmark::kMillisecond);
