// The oil style on one thread at 1024 x 1024, 2048 x 2048 and 4000 x 3000
// (the astronaut sample scaled), with the default options and with the
// "Strong Strokes" options, as strokes per second; beside it ImageMagick's
// oil paint (`-paint 4`, through MagickCore, one thread) and G'MIC's
// "fx_painting 5,2.5,1.5,50,1" (in-process, one OpenMP thread) on the same
// picture: neighbourhood and stroke-stamp painters that make no strokes of
// their own, so their "strokes" counter is ours, for the ratio of times.
// The membrane fill: 1024 x 1024 with 1 % known pixels, and a 32 x 32 case
// beside OpenCV's dense LU solve of the same Laplace system (no sparse
// solver is installed; the dense solve is the exact reference, not a fast
// one). Only the calls are timed.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/MembraneFill.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/styles/oil/OilStrokes.h"

#include "StyleBenchPictures.h"

#include <gmic.h>
#ifdef PELOR_BENCH_MAGICKCORE
#include <magick/MagickCore.h>
#endif

#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{1024, 1024}, {2048, 2048}, {4000, 3000}};

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

OilstrParams strongStrokes()
{
    return OilstrParams{20, 9, 10, 15, 40, 15, 6, 88, 200, 40, 20};
}

void setStrokes(benchmark::State& state, Size s, const OilstrParams& params)
{
    const int64_t strokes = Oil::strokeCount(s.w, s.h, params.density);
    state.counters["strokes"] = double(strokes);
    state.counters["strokes/s"] = benchmark::Counter(double(strokes) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = 1;
}

void pelorOil(benchmark::State& state, Size s, OilstrParams params)
{
    qInstallMessageHandler(quiet);
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(s.w, s.h);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        if (!FilterOilstr(nullptr, params, src.data(), dst.data(), Pelor::IRect(0, 0, s.w, s.h), {}, nullptr, nullptr))
            state.SkipWithError("the filter did not finish");
        benchmark::DoNotOptimize(dst.data());
    }
    setStrokes(state, s, params);
}

void gmicPainting(benchmark::State& state, Size s, OilstrParams params)
{
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(s.w, s.h);
    omp_set_num_threads(1);
    gmic interpreter; // reads the command library once
    for (auto _ : state) {
        state.PauseTiming();
        gmic_list<float> images;
        gmic_list<char> names;
        images.assign(1);
        gmic_image<float>& img = images[0];
        img.assign(unsigned(s.w), unsigned(s.h), 1, 3);
        const size_t plane = size_t(s.w) * size_t(s.h);
        for (size_t i = 0; i < plane; ++i)
            for (size_t c = 0; c < 3; ++c)
                img._data[c * plane + i] = src[i * 4 + c];
        state.ResumeTiming();
        interpreter.run("fx_painting 5,2.5,1.5,50,1", images, names);
        benchmark::DoNotOptimize(images[0]._data);
    }
    setStrokes(state, s, params);
}

#ifdef PELOR_BENCH_MAGICKCORE
void magickPaint(benchmark::State& state, Size s, OilstrParams params)
{
    static const bool started = [] {
        MagickCoreGenesis(nullptr, MagickFalse);
        SetMagickResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)started;
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(s.w, s.h);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(size_t(s.w), size_t(s.h), "RGBA", CharPixel, src.data(), exception);
    for (auto _ : state) {
        Image* painted = image ? OilPaintImage(image, 4.0, exception) : nullptr;
        if (!painted)
            state.SkipWithError("OilPaintImage failed");
        else
            DestroyImage(painted);
    }
    if (image)
        DestroyImage(image);
    DestroyExceptionInfo(exception);
    setStrokes(state, s, params);
}
#endif

// A 1 % sample of known values of a smooth field.
struct SparseField {
    Pelor::MatrixDynamic<float> plane;
    Pelor::MatrixDynamic<unsigned char> mask;
};

SparseField sparseField(int side, double share)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    SparseField f{Pelor::MatrixDynamic<float>(side, side), Pelor::MatrixDynamic<unsigned char>(side, side)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const size_t i = size_t(y) * size_t(side) + size_t(x);
            const bool known = u(rng) < share;
            f.mask.data[i] = known ? 0 : 1;
            f.plane.data[i] = known ? float(100.0 * std::sin(0.01 * x) * std::cos(0.013 * y)) : 0.0f;
        }
    f.mask.data[0] = 0;
    return f;
}

void pelorMembrane(benchmark::State& state, int side, double share)
{
    const SparseField field = sparseField(side, share);
    for (auto _ : state) {
        state.PauseTiming();
        Pelor::MatrixDynamic<float> plane = field.plane;
        state.ResumeTiming();
        fillMaskedByMembrane(plane, field.mask, nullptr);
        benchmark::DoNotOptimize(plane.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// The Laplace system of the empty pixels (free border, known pixels moved
// to the right-hand side), solved densely by LU.
void openCvMembrane(benchmark::State& state, int side, double share)
{
    const SparseField field = sparseField(side, share);
    std::vector<int> index(size_t(side) * size_t(side), -1);
    int n = 0;
    for (size_t i = 0; i < index.size(); ++i)
        if (field.mask.data[i])
            index[i] = n++;
    for (auto _ : state) {
        cv::Mat A = cv::Mat::zeros(n, n, CV_64F), b = cv::Mat::zeros(n, 1, CV_64F), x;
        for (int y = 0; y < side; ++y)
            for (int xx = 0; xx < side; ++xx) {
                const int row = index[size_t(y) * size_t(side) + size_t(xx)];
                if (row < 0)
                    continue;
                const int nb[4][2] = {{xx - 1, y}, {xx + 1, y}, {xx, y - 1}, {xx, y + 1}};
                for (const auto& p : nb) {
                    if (p[0] < 0 || p[0] >= side || p[1] < 0 || p[1] >= side)
                        continue;
                    A.at<double>(row, row) += 1.0;
                    const size_t j = size_t(p[1]) * size_t(side) + size_t(p[0]);
                    if (index[j] >= 0)
                        A.at<double>(row, index[j]) -= 1.0;
                    else
                        b.at<double>(row) += field.plane.data[j];
                }
            }
        cv::solve(A, b, x, cv::DECOMP_LU);
        benchmark::DoNotOptimize(x.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

const bool registered = [] {
    const struct {
        const char* name;
        OilstrParams params;
    } options[] = {{"defaults", OilstrParams()}, {"strongStrokes", strongStrokes()}};
    for (const Size& s : kSizes)
        for (const auto& o : options) {
            const std::string args = "/" + std::to_string(s.w) + "x" + std::to_string(s.h) + "/" + o.name;
            const auto shape = [&](benchmark::internal::Benchmark* b) {
                b->Unit(benchmark::kMillisecond)->UseRealTime();
                if (s.w * s.h > 2000000)
                    b->Iterations(1);
            };
            shape(benchmark::RegisterBenchmark(("oil/Pelor" + args).c_str(), pelorOil, s, o.params));
            shape(benchmark::RegisterBenchmark(("oil/GmicPainting" + args).c_str(), gmicPainting, s, o.params));
#ifdef PELOR_BENCH_MAGICKCORE
            shape(benchmark::RegisterBenchmark(("oil/MagickPaint" + args).c_str(), magickPaint, s, o.params));
#endif
        }
    benchmark::RegisterBenchmark("membrane/Pelor/1024x1024/1pct", pelorMembrane, 1024, 0.01)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("membrane/Pelor/32x32/5pct", pelorMembrane, 32, 0.05)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("membrane/OpenCvDenseLU/32x32/5pct", openCvMembrane, 32, 0.05)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    return true;
}();

} // namespace
