// Histogram of a 24-megapixel plane (8-bit and float samples) beside OpenCV's
// calcHist over the same samples, both on one thread. Our count walks the
// tiles of the channel; OpenCV walks one contiguous matrix.
// Steady state on both sides: the inputs are made once, the counts reuse
// their storage.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/histograms/HistogramData.h"
#include "datastorage/planes/PixelPlane.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

using namespace Pelor::DataStorage;
using Pelor::ISize;

namespace {

// Both sides count the same fixed pseudo-random samples, so their rates compare directly. Samples
// are built on first use and kept in function-local statics; the float set is derived from the
// 8-bit one. One side copies them into a plane through grayPlane, the other wraps the same vectors
// in a cv::Mat, and each then runs its counting loop and reports its rate.
constexpr int kW = 6000, kH = 4000;

// Call it after the timing loop, as iterations() is zero before it. One pass adds 24 Mpx, so 10
// passes in 0.5 s give 480 Mpx/s.
void setPixels(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kW * kH / 1e6, benchmark::Counter::kIsRate);
}

const std::vector<uint8_t>& noise8()
{
    static const std::vector<uint8_t> v = [] {
        std::vector<uint8_t> out(size_t(kW) * kH);
        uint32_t s = 12345;
        for (auto& b : out) {
            s = s * 1664525u + 1013904223u;
            // The high byte is taken because the low bits of a generator modulo 2^32 repeat after
            // short periods.
            b = uint8_t(s >> 24);
        }
        return out;
    }();
    return v;
}

const std::vector<float>& noiseFloat()
{
    static const std::vector<float> v = [] {
        std::vector<float> out(size_t(kW) * kH);
        const auto& n = noise8();
        // 251 is odd, so the product modulo 256 permutes the byte values: 2 gives 502 % 256 = 246,
        // stored as 246 / 256 = 0.9609375. The largest result is 255 / 256, below the exclusive
        // upper bound 1.0 that calcHist gets.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = float(n[i] * 251u % 256u) / 256.0f;
        return out;
    }();
    return v;
}

template <class T>
PixelPlane grayPlane(int type, const std::vector<T>& samples)
{
    PixelPlane plane(ChannelSet::of({ChannelId::Gray}), type, ISize(kW, kH));
    DataChannel* ch = plane.channelForWrite(ChannelId::Gray);
    // The last argument is the row stride in bytes: 6000 for 8-bit samples, 24000 for float.
    setData(*ch, ch->rect(), samples.data(), unsigned(kW * sizeof(T)));
    return plane;
}

void countPelor(benchmark::State& state, const PixelPlane& plane)
{
    HistogramData data;
    for (auto _ : state) {
        data.setChannels(ChannelSet::of({ChannelId::Gray}));
        data.compute(plane, nullptr);
        benchmark::DoNotOptimize(data.histogram(0).bins().data());
    }
    setPixels(state);
}

// The upper bound hi is exclusive, so 256 bins are 1 wide for 8-bit samples and 1/256 wide for
// float.
void countOpenCV(benchmark::State& state, const cv::Mat& mat, float hi)
{
    cv::setNumThreads(1);
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0.0f, hi};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : state) {
        cv::calcHist(&mat, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
    setPixels(state);
}

void histogram8Pelor(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count.
    static const PixelPlane plane = grayPlane(-1, noise8());
    countPelor(state, plane);
}

void histogram8OpenCV(benchmark::State& state)
{
    const cv::Mat mat(kH, kW, CV_8UC1, const_cast<uint8_t*>(noise8().data()));
    countOpenCV(state, mat, 256.0f);
}

void histogramFloatPelor(benchmark::State& state)
{
    static const PixelPlane plane = grayPlane(-3, noiseFloat());
    countPelor(state, plane);
}

void histogramFloatOpenCV(benchmark::State& state)
{
    // The matrix neither copies nor owns the samples; the static vector outlives it, and calcHist
    // only reads through the cast pointer.
    const cv::Mat mat(kH, kW, CV_32FC1, const_cast<float*>(noiseFloat().data()));
    countOpenCV(state, mat, 1.0f);
}

} // namespace

BENCHMARK(histogram8Pelor)->Name("histogram8/Pelor")->Unit(benchmark::kMillisecond);
BENCHMARK(histogram8OpenCV)->Name("histogram8/OpenCV")->Unit(benchmark::kMillisecond);
BENCHMARK(histogramFloatPelor)->Name("histogramFloat/Pelor")->Unit(benchmark::kMillisecond);
BENCHMARK(histogramFloatOpenCV)->Name("histogramFloat/OpenCV")->Unit(benchmark::kMillisecond);
