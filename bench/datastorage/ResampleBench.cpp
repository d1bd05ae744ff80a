// Rescaling an 8-bit RGB image: 12 MP to 3 MP (4000 x 3000 to 2000 x 1500, an
// exact halving, which the cubic and Lanczos templates hand to the boxed
// reduction), 12 MP to 4.3 MP (a factor of 0.6, filtered directly) and 3 MP
// to 12 MP, with the cubic (B-spline) and the Lanczos rescale beside OpenCV's
// resize (INTER_CUBIC, INTER_LANCZOS4, interleaved 8UC3) and libvips' resize
// (cubic and lanczos3 kernels). Every library uses the job pool's thread
// count (PELOR_OVERRIDE_THREADS=1 gives the one-thread figures), reported
// as the counter "threads".
//
// Our Lanczos rescale reads a pyramid of the source, made in the timing from
// the plane, as the peers start from their plain image (the pyramid shares
// the plane's tiles; the levels the rescale reads are part of its work).
// Each row's label says what it timed: the exact halving is a boxed
// reduction on our side and a filtered resize on the peers', so those
// ratios compare different work.
//
// Fresh results on every side: every run makes its destination (our plane,
// OpenCV's Mat, libvips' memory image) and drops it, from memory the
// allocator keeps (mallopt), so that no side pays the system's page faults
// and none reuses what the last run wrote.

// libvips (glib) first: Qt's keyword macros would break glib's headers.
#include <vips/vips8>

#include "app/JobsPool.h"
#include "cmm/profile/Profile.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/resample/RescaleBSpline.h"
#include "datastorage/resample/RescaleLanczos.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Pelor::DataStorage;
using Pelor::ISize;

namespace {

enum class Kernel { Cubic, Lanczos };

struct Job {
    const char* name;
    ISize from, to;
};

const Job kJobs[] = {{"rescale12to3MP", ISize(4000, 3000), ISize(2000, 1500)},
                     {"rescale12to4.3MP", ISize(4000, 3000), ISize(2400, 1800)},
                     {"rescale3to12MP", ISize(2000, 1500), ISize(4000, 3000)}};

// Results up to 256 MiB come from the heap and go back to it.
void keepFreedMemory()
{
    static const bool set = [] {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        return true;
    }();
    (void)set;
}

// The job pool's worker count, which every library is given.
int threadCount()
{
    return JobsPool::instance().threadCount();
}

// An interleaved RGB picture: smooth waves with some noise, never uniform.
const std::vector<uint8_t>& picture(const ISize& size)
{
    static std::map<int, std::vector<uint8_t>> cache;
    std::vector<uint8_t>& rgb = cache[size.w];
    if (rgb.empty()) {
        rgb.resize(size_t(size.w) * size_t(size.h) * 3);
        std::mt19937 rng(7);
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double v = 128 + 90 * std::sin(x * 0.013 * (c + 1)) * std::cos(y * 0.011) + int(rng() % 21) - 10;
                    rgb[(size_t(y) * size_t(size.w) + size_t(x)) * 3 + size_t(c)] = uint8_t(std::clamp(v, 0.0, 255.0));
                }
    }
    return rgb;
}

const PixelFormat& rgbFormat()
{
    static const PixelFormat format = [] {
        PixelFormat f;
        f.append(ChannelId::Red, ElementType::UInt8);
        f.append(ChannelId::Green, ElementType::UInt8);
        f.append(ChannelId::Blue, ElementType::UInt8);
        return f;
    }();
    return format;
}

PixelPlane planeOf(const ISize& size)
{
    PixelPlane plane(rgbFormat(), size);
    setData(plane, plane.rect(), picture(size).data(), 0, rgbFormat());
    return plane;
}

bool exactHalving(const Job& job)
{
    return job.to.w * 2 == job.from.w && job.to.h * 2 == job.from.h;
}

void pelor(benchmark::State& state, Job job, Kernel kernel)
{
    keepFreedMemory();
    const PixelPlane src = planeOf(job.from);
    for (auto _ : state) {
        PixelPlane dst(rgbFormat(), job.to);
        if (kernel == Kernel::Cubic) {
            rescaleBSpline<unsigned char, PixelPlane, PixelPlane>(&src, &dst, nullptr, false);
        } else {
            const DataPyramid pyramid(src);
            rescaleLanczos<unsigned char, DataPyramid, PixelPlane>(&pyramid, &dst, nullptr, false);
        }
        benchmark::DoNotOptimize(&dst);
    }
    state.SetLabel(exactHalving(job) ? "boxed reduction" : kernel == Kernel::Cubic ? "B-spline filter" : "Lanczos filter");
    state.SetItemsProcessed(int64_t(state.iterations()) * job.to.area());
    state.counters["threads"] = threadCount();
}

void openCV(benchmark::State& state, Job job, Kernel kernel)
{
    cv::setNumThreads(threadCount());
    keepFreedMemory();
    const cv::Mat src(job.from.h, job.from.w, CV_8UC3, const_cast<uint8_t*>(picture(job.from).data()));
    for (auto _ : state) {
        cv::Mat dst;
        cv::resize(src, dst, cv::Size(job.to.w, job.to.h), 0, 0,
                   kernel == Kernel::Cubic ? cv::INTER_CUBIC : cv::INTER_LANCZOS4);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kernel == Kernel::Cubic ? "cubic filter" : "Lanczos-4 filter");
    state.SetItemsProcessed(int64_t(state.iterations()) * job.to.area());
    state.counters["threads"] = threadCount();
}

void vips(benchmark::State& state, Job job, Kernel kernel)
{
    static const bool started = [] {
        if (VIPS_INIT("bench_datastorage_resample"))
            return false;
        vips_cache_set_max(0);
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    keepFreedMemory();
    vips_concurrency_set(threadCount());
    const std::vector<uint8_t>& rgb = picture(job.from);
    const double hscale = double(job.to.w) / job.from.w, vscale = double(job.to.h) / job.from.h;
    for (auto _ : state) {
        vips::VImage in = vips::VImage::new_from_memory(const_cast<uint8_t*>(rgb.data()), rgb.size(), job.from.w,
                                                        job.from.h, 3, VIPS_FORMAT_UCHAR);
        vips::VImage resized = in.resize(hscale, vips::VImage::option()
                                                     ->set("vscale", vscale)
                                                     ->set("kernel", kernel == Kernel::Cubic ? VIPS_KERNEL_CUBIC
                                                                                             : VIPS_KERNEL_LANCZOS3));
        size_t bytes = 0;
        void* mem = resized.write_to_memory(&bytes);
        benchmark::DoNotOptimize(mem);
        g_free(mem);
    }
    state.SetLabel(kernel == Kernel::Cubic ? "cubic filter" : "Lanczos-3 filter");
    state.SetItemsProcessed(int64_t(state.iterations()) * job.to.area());
    state.counters["threads"] = threadCount();
}

const bool registered = [] {
    for (const Job& job : kJobs) {
        for (const Kernel kernel : {Kernel::Cubic, Kernel::Lanczos}) {
            const std::string op = std::string(job.name) + (kernel == Kernel::Cubic ? "Cubic" : "Lanczos");
            benchmark::RegisterBenchmark((op + "/Pelor").c_str(), pelor, job, kernel)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark((op + "/OpenCV").c_str(), openCV, job, kernel)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark((op + "/libvips").c_str(), vips, job, kernel)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

} // namespace
