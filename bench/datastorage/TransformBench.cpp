// Plane resampling of an 8000 x 6000 RGBA 8-bit picture (a rotation by 30
// degrees, a scale by 0.5 and a perspective) by nearest neighbour, bilinear
// and the perspective warp, beside OpenCV's warpAffine / warpPerspective with
// the matching interpolation and libvips' affine (no perspective there), all
// on one thread (our plane loops run on the caller's thread).
// Fresh results on every side in each run: our destination plane, OpenCV's
// matrix, libvips' memory image.

// libvips first: its glib headers use a word that Qt defines as a macro.
#include <vips/vips8>

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/resample/PlaneTransform.h"
#include "datastorage/warp/ProjectiveWarp.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Each benchmark body takes two numbers, which for the transform and kind for the interpolation,
// and fills a destination of the source's size. transformOf states the geometry once, as a
// destination-to-source matrix for row vectors; the OpenCV and libvips bodies rewrite it to their
// own conventions, so a change there reaches all three. The picture and its plane are built once,
// on first use and ahead of the timed loops. A static object's constructor registers the
// combinations before main runs.
constexpr int kW = 8000, kH = 6000;
constexpr uint32_t kRGBA = 0x201c;

// A picture with smooth areas and edges, opaque.
const std::vector<uint8_t>& pixels()
{
    static std::vector<uint8_t> v = [] {
        std::vector<uint8_t> p(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The first byte wraps modulo 256 (x = 100, y = 0 gives 700, stored as 188). The
                // second switches between 40 and 200 in cells of 37 x 23 pixels, which makes the
                // hard edges. The third stays within 28 to 228, so the sine never leaves the byte
                // range.
                uint8_t* q = &p[(size_t(y) * kW + x) * 4];
                q[0] = uint8_t(x * 7 + y);
                q[1] = uint8_t((x / 37 + y / 23) % 2 ? 200 : 40);
                q[2] = uint8_t(128 + 100 * std::sin(0.01 * x + 0.013 * y));
                q[3] = 255;
            }
        return p;
    }();
    return v;
}

const PixelPlane& source()
{
    static const PixelPlane p = [] {
        PixelPlane plane(ChannelSet(kRGBA), ElementType::UInt8, ISize{kW, kH});
        setData(plane, plane.rect(), pixels().data(), kW * 4, PixelFormat(ChannelSet(kRGBA), ElementType::UInt8));
        return plane;
    }();
    return p;
}

// Destination to source, about the picture's centre.
DAffineTransform transformOf(int which)
{
    const double cx = kW / 2.0, cy = kH / 2.0;
    if (which == 0) {
        const double a = 30 * M_PI / 180, c = std::cos(a), s = std::sin(a);
        // The last row keeps the centre fixed: x' = c * x - s * y + 2035.9 takes (4000, 3000) to
        // 3464.1 - 1500 + 2035.9 = 4000.
        return DAffineTransform(c, s, 0, -s, c, 0, cx - c * cx + s * cy, cy - s * cx - c * cy, 1);
    }
    // This one fixes the origin: destination (4000, 3000) already reads source (8000, 6000), so
    // the picture fills the top left quarter and the rest samples outside it.
    if (which == 1)
        return DAffineTransform(2, 0, 0, 0, 2, 0, 0, 0, 1); // the picture at half its size
    // The third column gives the divisor 0.00002 * x + 0.00001 * y + 1, which stays between 1 and
    // 1.22 over the destination. The corner (8000, 6000) becomes (7080, 6660) / 1.22, about (5803,
    // 5459) in the source.
    return DAffineTransform(0.9, 0.05, 0.00002, -0.03, 1.05, 0.00001, 60, -40, 1);
}

void pelor(benchmark::State& state, int which, int kind)
{
    const PixelPlane& src = source();
    const DAffineTransform m = transformOf(which);
    for (auto _ : state) {
        // Made inside the loop, so the cost of a new plane is part of the measured time, as it is
        // for the peers' results.
        PixelPlane dst(ChannelSet(kRGBA), ElementType::UInt8, ISize{kW, kH});
        if (kind == 0)
            nearestTransformPlane<uint8_t>(src, dst, dst.rect(), m, nullptr, nullptr);
        else if (kind == 1)
            bilinearTransformPlane<uint8_t>(src, dst, dst.rect(), m, nullptr, nullptr);
        else
            projectiveWarp<uint8_t>(src, dst, dst.rect(), m, nullptr, nullptr);
        benchmark::DoNotOptimize(dst.channel(2));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void openCV(benchmark::State& state, int which, int kind)
{
    cv::setNumThreads(1);
    cv::Mat src(kH, kW, CV_8UC4, const_cast<uint8_t*>(pixels().data()));
    const DAffineTransform m = transformOf(which);
    // Transposed, because OpenCV multiplies column vectors.
    const cv::Matx33d t(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33);
    // OpenCV maps pixel indices, while the transform works on pixel centres, hence half a pixel
    // added before and taken off after. At half size, index 0 goes to 0.5, then 1, then 0.5.
    const cv::Matx33d in(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), out(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
    const cv::Mat map(out * t * in);
    const int interpolation = kind == 0 ? cv::INTER_NEAREST : kind == 1 ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    for (auto _ : state) {
        cv::Mat dst;
        // warpAffine takes a 2 x 3 matrix; dropping the third row loses nothing for the first two
        // transforms, where it stays 0, 0, 1. WARP_INVERSE_MAP keeps OpenCV from inverting a map
        // that already leads from destination to source.
        if (which == 2)
            cv::warpPerspective(src, dst, map, src.size(), interpolation | cv::WARP_INVERSE_MAP);
        else
            cv::warpAffine(src, dst, map.rowRange(0, 2), src.size(), interpolation | cv::WARP_INVERSE_MAP);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void libvips(benchmark::State& state, int which, int kind)
{
    static const bool started = VIPS_INIT("bench") == 0;
    (void)started;
    vips_concurrency_set(1);
    // With the operation cache on, a repeated identical affine could be answered from an earlier
    // run.
    vips_cache_set_max(0);
    const vips::VImage src =
        vips::VImage::new_from_memory(const_cast<uint8_t*>(pixels().data()), pixels().size(), kW, kH, 4, VIPS_FORMAT_UCHAR);
    // libvips takes the forward map (source to destination), column vectors.
    const DAffineTransform m = transformOf(which);
    // Inverts the 2 x 2 part, then carries the translation through that inverse with its sign
    // turned. For the half scale det is 4, so a = d = 2 / 4 = 0.5. The third column is ignored, so
    // this holds for affine transforms only.
    const double det = m.m11 * m.m22 - m.m12 * m.m21;
    const double a = m.m22 / det, b = -m.m21 / det, c = -m.m12 / det, d = m.m11 / det;
    const double ox = -(a * m.m31 + b * m.m32), oy = -(c * m.m31 + d * m.m32);
    const char* interpolator = kind == 0 ? "nearest" : kind == 1 ? "bilinear" : "bicubic";
    for (auto _ : state) {
        vips::VImage out = src.affine({a, b, c, d}, vips::VImage::option()
                                                       ->set("interpolate", vips::VInterpolate::new_from_name(interpolator))
                                                       ->set("oarea", std::vector<int>{0, 0, kW, kH})
                                                       ->set("odx", ox)
                                                       ->set("ody", oy));
        // affine only sets up the pipeline; the pixels are computed here, into a block the caller
        // must release with g_free.
        void* mem = out.write_to_memory(nullptr);
        benchmark::DoNotOptimize(mem);
        g_free(mem);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

const char* const kTransformNames[] = {"rotate30", "scale0.5", "perspective"};
const char* const kKindNames[] = {"nearest", "bilinear", "warp"};

struct Register {
    Register()
    {
        // The loop numbers index both name tables and are also passed to the bodies, so the tables
        // must keep the order of the branches there.
        for (int which = 0; which < 3; ++which)
            for (int kind = 0; kind < 3; ++kind) {
                const std::string op = std::string("transformPlane8000x6000_") + kTransformNames[which] + "_" + kKindNames[kind];
                benchmark::RegisterBenchmark((op + "/Pelor").c_str(), pelor, which, kind)->Unit(benchmark::kMillisecond)->Iterations(2);
                benchmark::RegisterBenchmark((op + "/OpenCV").c_str(), openCV, which, kind)->Unit(benchmark::kMillisecond)->Iterations(2);
                if (which != 2)
                    benchmark::RegisterBenchmark((op + "/libvips").c_str(), libvips, which, kind)
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(2);
            }
    }
} registered;

} // namespace
