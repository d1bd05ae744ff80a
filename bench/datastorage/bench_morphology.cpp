// Circular dilation and erosion of 4096 x 4096 images, one thread: our
// decomposition into van Herk/Gil-Werman line passes through the channel
// entry points (megatiles of a tiled channel, "Pelor", what the program
// runs) and on a plain buffer (the work of one megatile at the size of the
// whole image, "PelorBuffer"; "PelorSSE2" with the 128-bit passes), beside
// OpenCV's dilate and erode (cv::setNumThreads(1)) with the element of the
// same shape: the 3 x 3 square at radius 1 (our disc of radius 1 is that
// square; OpenCV's 3 x 3 ellipse is a cross), elsewhere the ellipse of the
// radius. Our time does not depend on the radius; OpenCV's grows with it.
// Steady state on both sides: sources and destinations are made before the
// timing (the buffer form restores its input outside the timing).

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/Region.h"
#include "datastorage/morphology/CircleFilter.h"
#include "datastorage/simd/SimdLevel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr int kSize = 4096;

template <class T>
const std::vector<T>& sourceImage()
{
    static const std::vector<T> img = [] {
        std::vector<T> v(size_t(kSize) * kSize);
        std::mt19937 rng(1);
        for (T& s : v) {
            if constexpr (std::is_same_v<T, float>)
                s = float(rng() % 1000) / 1000.0f;
            else
                s = T(rng());
        }
        return v;
    }();
    return img;
}

// hideAvx2: the 128-bit line passes run.
template <class T, bool Dilate, bool HideAvx2 = false>
void buffer(benchmark::State& state)
{
    std::optional<Simd::Avx2HiddenScope> hidden;
    if (HideAvx2)
        hidden.emplace();
    constexpr auto OP = Dilate ? &fmax<T> : &fmin<T>;
    const int radius = int(state.range(0));
    std::vector<T> img;
    WorkBuffers<T> buffers;
    for (auto _ : state) {
        state.PauseTiming();
        img = sourceImage<T>();
        state.ResumeTiming();
        applyCircle<T, OP>(buffers, kSize, kSize, img.data(), radius, nullptr);
        benchmark::DoNotOptimize(img.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

template <class T, bool Dilate>
void channel(benchmark::State& state)
{
    const int radius = int(state.range(0));
    const int type = std::is_same_v<T, uint8_t> ? -1 : -3;
    DataChannel src(ISize(kSize, kSize), type);
    setData(src, src.rect(), sourceImage<T>().data(), unsigned(kSize * sizeof(T)));
    DataChannel dst(ISize(kSize, kSize), type);
    const Region region(src.rect());
    for (auto _ : state) {
        if (Dilate)
            dilateCircle(radius, &src, &dst, &region, nullptr);
        else
            erodeCircle(radius, &src, &dst, &region, nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

template <class T, bool Dilate>
void opencv(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int radius = int(state.range(0));
    const int type = std::is_same_v<T, uint8_t> ? CV_8U : CV_32F;
    cv::Mat src(kSize, kSize, type, const_cast<T*>(sourceImage<T>().data()));
    cv::Mat dst(kSize, kSize, type);
    const cv::Mat element = cv::getStructuringElement(radius == 1 ? cv::MORPH_RECT : cv::MORPH_ELLIPSE,
                                                      cv::Size(2 * radius + 1, 2 * radius + 1));
    for (auto _ : state) {
        if (Dilate)
            cv::dilate(src, dst, element, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        else
            cv::erode(src, dst, element, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

// Every side at every radius up to 100; ours also at the largest, 250.
void radii(benchmark::internal::Benchmark* b)
{
    for (int r : {1, 3, 8, 10, 25, 30, 100})
        b->Arg(r);
    b->Unit(benchmark::kMillisecond);
}

void ourRadii(benchmark::internal::Benchmark* b)
{
    radii(b);
    b->Arg(250);
}

} // namespace

BENCHMARK(channel<uint8_t, true>)->Name("dilateU8/Pelor")->Apply(ourRadii);
BENCHMARK(buffer<uint8_t, true>)->Name("dilateU8/PelorBuffer")->Apply(ourRadii);
BENCHMARK(buffer<uint8_t, true, true>)->Name("dilateU8/PelorSSE2")->Apply(radii);
BENCHMARK(opencv<uint8_t, true>)->Name("dilateU8/OpenCV")->Apply(radii);
BENCHMARK(channel<uint8_t, false>)->Name("erodeU8/Pelor")->Apply(ourRadii);
BENCHMARK(buffer<uint8_t, false>)->Name("erodeU8/PelorBuffer")->Apply(ourRadii);
BENCHMARK(buffer<uint8_t, false, true>)->Name("erodeU8/PelorSSE2")->Apply(radii);
BENCHMARK(opencv<uint8_t, false>)->Name("erodeU8/OpenCV")->Apply(radii);
BENCHMARK(channel<float, true>)->Name("dilateFloat/Pelor")->Apply(ourRadii);
BENCHMARK(buffer<float, true>)->Name("dilateFloat/PelorBuffer")->Apply(ourRadii);
BENCHMARK(buffer<float, true, true>)->Name("dilateFloat/PelorSSE2")->Apply(radii);
BENCHMARK(opencv<float, true>)->Name("dilateFloat/OpenCV")->Apply(radii);
BENCHMARK(channel<float, false>)->Name("erodeFloat/Pelor")->Apply(ourRadii);
BENCHMARK(buffer<float, false>)->Name("erodeFloat/PelorBuffer")->Apply(ourRadii);
BENCHMARK(buffer<float, false, true>)->Name("erodeFloat/PelorSSE2")->Apply(radii);
BENCHMARK(opencv<float, false>)->Name("erodeFloat/OpenCV")->Apply(radii);
