// Channel transfers and element-type conversions on a 24-megapixel channel,
// per megapixel: plain memcpy of the same bytes is the bound, OpenCV's
// convertTo the peer for conversions. Uniform content shows the shared-tile
// shortcuts. Transfers reuse their buffers on both sides (steady state);
// conversions make a fresh result every run on both sides (our converted
// channel, OpenCV's destination matrix). One thread (cv::setNumThreads(1)).

#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/channels/DataChannel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// Width times height is 24,000,000 pixels. Buffers, strides, OpenCV matrices and reported rates
// all derive from these two, so both sides stay the same size when they change.
constexpr int kW = 6000, kH = 4000;
const ISize kSize(kW, kH);

// Called after the timing loop, when iterations() holds the full number of runs.
void setPixels(benchmark::State& state)
{
    // The first factor is 64-bit because 24,000,000 pixels a run would pass a 32-bit int at 90
    // runs.
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
    // kIsRate divides the total by the elapsed time: 10 runs give 240 megapixels, shown as 480
    // Mpx/s if they took 0.5 s.
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kW * kH / 1e6, benchmark::Counter::kIsRate);
}

// Repeatable bytes: the seed is fixed, so equal sizes give equal content in every run of the
// program. The unsigned state wraps modulo 2^32 by design.
std::vector<uint8_t> noise(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    uint32_t s = 12345;
    for (auto& b : v) {
        s = s * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. The first state is 87628868, which gives 5.
        b = uint8_t(s >> 24);
    }
    return v;
}

// Fills a whole channel through setData, so the contents are in place before a caller starts
// timing.
DataChannel noisyChannel(int type)
{
    DataChannel ch(kSize, type);
    // Floats are computed rather than taken from random bytes, which could form NaNs, infinities
    // or huge values. Sixteen bits of a hashed index divided by 65535 keep each sample within 0 to
    // 1.
    if (type == -3) {
        std::vector<float> f(size_t(kW) * kH);
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = float((i * 2654435761u) >> 8 & 0xFFFF) / 65535.0f;
        setData(ch, ch.rect(), f.data(), kW * 4);
    } else {
        const auto bytes = noise(size_t(kW) * kH * ch.elementSize());
        // The last argument is the row stride in bytes: 6000 for one-byte elements, 12000 for
        // two-byte ones.
        setData(ch, ch.rect(), bytes.data(), unsigned(kW * ch.elementSize()));
    }
    return ch;
}

// --- Reading and writing a linear buffer.

void getDataPelor(benchmark::State& state)
{
    const DataChannel ch = noisyChannel(-1);
    std::vector<uint8_t> out(size_t(kW) * kH);
    for (auto _ : state) {
        getData(ch, ch.rect(), out.data(), kW);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

void setDataPelor(benchmark::State& state)
{
    DataChannel ch(kSize, -1);
    const auto in = noise(size_t(kW) * kH);
    for (auto _ : state) {
        setData(ch, ch.rect(), in.data(), kW);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

// The bytes per pixel are those of the wider type in a conversion, so the 8-bit to float bound
// copies 96,000,000 bytes.
void memcpyBound(benchmark::State& state, int bytesPerPixel)
{
    const auto in = noise(size_t(kW) * kH * bytesPerPixel);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

// --- Copies between channels: unaligned (element copies) and aligned
// (shared tiles), of noise and of uniform content.

void copyRectPelor(benchmark::State& state, int dx, bool uniform)
{
    // The uniform source is a newly constructed channel that is never written to.
    const DataChannel src = uniform ? DataChannel(kSize, -1) : noisyChannel(-1);
    DataChannel dst(kSize, -1);
    for (auto _ : state) {
        // A dx of 0 keeps source and destination tiles lined up; a dx of 1 shifts them by one
        // column, so whole tiles no longer correspond.
        copyRect(dst, src, src.rect(), IPoint(dx, 0));
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

// --- Converting copies of whole channels.

void convertPelor(benchmark::State& state, int dstType, int srcType)
{
    const DataChannel src = noisyChannel(srcType);
    for (auto _ : state) {
        // The converted channel lives for one iteration, so its destruction is timed along with
        // the conversion.
        DataChannel converted(src, dstType);
        benchmark::DoNotOptimize(converted.tileAt(0));
    }
    setPixels(state);
}

void convertUniformPelor(benchmark::State& state)
{
    DataChannel src(kSize, -3);
    const float half = 0.5f;
    // fillRect takes a pointer to one element, which has to be of the channel's own type, here
    // float.
    src.fillRect(src.rect(), &half);
    for (auto _ : state) {
        DataChannel converted(src, -1);
        benchmark::DoNotOptimize(converted.tileAt(0));
    }
    setPixels(state);
}

void convertOpenCV(benchmark::State& state, int dstDepth, int srcDepth, double scale)
{
    cv::setNumThreads(1);
    // OpenCV takes rows first, then columns, the reverse of ISize.
    cv::Mat src(kH, kW, srcDepth);
    cv::randu(src, 0, srcDepth == CV_32F ? 1.0 : (srcDepth == CV_16U ? 65535 : 255));
    for (auto _ : state) {
        // Declared inside the loop on purpose: convertTo reuses a matrix that already has the
        // right size and type, which would drop the allocation from the timing.
        cv::Mat dst;
        src.convertTo(dst, dstDepth, scale);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

// --- Single runs of convertMemory on a whole tile.

void convertRunPelor(benchmark::State& state, int dstType, int srcType)
{
    // Eight bytes per element leave room for the widest type used, double, so one buffer size
    // serves each type pair.
    std::vector<uint8_t> src(4096 * 8), dst(4096 * 8);
    for (auto _ : state) {
        convertMemory(dst.data(), src.data(), dstType, srcType, 4096);
        benchmark::ClobberMemory();
    }
    // Counts 4096 elements a run; setPixels would credit a whole channel.
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}

} // namespace

// The first 1 is only the capture's label, which Name() replaces; the second is bytesPerPixel. The
// same bound is registered again under each operation's prefix.
BENCHMARK_CAPTURE(memcpyBound, 1, 1)->Name("getData/memcpy/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK(getDataPelor)->Name("getData/Pelor/24MP")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(memcpyBound, 1, 1)->Name("setData/memcpy/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK(setDataPelor)->Name("setData/Pelor/24MP")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(memcpyBound, 1, 1)->Name("copyRect/memcpy/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyRectPelor, shifted, 1, false)->Name("copyRect/Pelor/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyRectPelor, aligned, 0, false)
    ->Name("copyRectAligned/Pelor/24MP")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyRectPelor, uniform, 1, true)
    ->Name("copyRectUniform/Pelor/24MP")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(memcpyBound, 2, 2)->Name("convert8to16/memcpy/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertPelor, 8to16, -2, -1)->Name("convert8to16/Pelor/24MP")->Unit(benchmark::kMillisecond);
// 257 maps full range to full range, as 255 * 257 = 65535; the 16-bit to 8-bit peer uses the
// inverse.
BENCHMARK_CAPTURE(convertOpenCV, 8to16, CV_16U, CV_8U, 257.0)
    ->Name("convert8to16/OpenCV/24MP")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyBound, 4, 4)->Name("convert8toFloat/memcpy/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertPelor, 8toF, -3, -1)->Name("convert8toFloat/Pelor/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertOpenCV, 8toF, CV_32F, CV_8U, 1.0 / 255.0)
    ->Name("convert8toFloat/OpenCV/24MP")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyBound, 4, 4)->Name("convertFloatTo8/memcpy/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertPelor, Fto8, -1, -3)->Name("convertFloatTo8/Pelor/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertOpenCV, Fto8, CV_8U, CV_32F, 255.0)
    ->Name("convertFloatTo8/OpenCV/24MP")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memcpyBound, 2, 2)->Name("convert16to8/memcpy/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertPelor, 16to8, -1, -2)->Name("convert16to8/Pelor/24MP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertOpenCV, 16to8, CV_8U, CV_16U, 1.0 / 257.0)
    ->Name("convert16to8/OpenCV/24MP")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(convertUniformPelor)->Name("convertUniform/Pelor/24MP")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(convertRunPelor, Fto8, -1, -3)->Name("convertTileRun/Pelor/floatTo8");
BENCHMARK_CAPTURE(convertRunPelor, 8toF, -3, -1)->Name("convertTileRun/Pelor/8toFloat");
BENCHMARK_CAPTURE(convertRunPelor, DtoF, -3, -4)->Name("convertTileRun/Pelor/doubleToFloat");
