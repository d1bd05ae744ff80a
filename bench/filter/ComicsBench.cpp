// The comics style on 1024 x 1024 pictures (a smooth photo and a detail-rich
// one), without a live receiver as the preset thumbnails run it and with one
// (the quarter-size segmentation and region painting), beside OpenCV's
// mean-shift segmentation with Canny edges (pyrMeanShiftFiltering sp 10,
// sr 20) and its stylization filter; and the colour-similarity smoothing
// (radius 4) beside OpenCV's bilateral filter (d 9) on the same Lab image.
// Our styles run on one thread; OpenCV is held to one thread too.

#include "datastorage/planes/PixelPlane.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/SigmaFilter.h"
#include "filter/window/DataUtils.h"
#include "bench/filter/StyleBenchPictures.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <QCoreApplication>
#include <QObject>

#include <string>
#include <vector>

using namespace Pelor::Bench;

namespace {

// A receiver that takes every picture at once.
class NullReceiver : public QObject {
    Q_OBJECT
public slots:
    // The empty body keeps a call almost free, so the live rows time the filter and not a
    // receiver's work.
    void OnShow() {}
};

// `live` switches two arguments together: the owner and the receiver are both passed, or both are
// null. The picture is made before the loop, outside the timing.
void comicsPelor(benchmark::State& state, const BenchPicture* picture, bool live)
{
    const std::vector<uint8_t>& src = picture->make(kBenchSize);
    std::vector<uint8_t> dst(src.size());
    Pelor::DataUtils owner;
    // Given its full size before the loop, so that this allocation isn't timed. The row without a
    // receiver makes it too but never passes it on.
    owner.workingResult =
        Pelor::DataStorage::PixelPlane(Pelor::DataStorage::rgba8Format, Pelor::ISize(kBenchSize, kBenchSize));
    NullReceiver receiver;
    for (auto _ : state) {
        const bool ok = Poster::Filter(live ? &owner : nullptr, PosterParams(), src.data(), dst.data(),
                                       Pelor::IRect(0, 0, kBenchSize, kBenchSize), nullptr,
                                       live ? &receiver : nullptr);
        benchmark::DoNotOptimize(ok);
    }
}

cv::Mat bgrOf(const std::vector<uint8_t>& rgba)
{
    // `in` only borrows the bytes of `rgba`, and the cast is there because cv::Mat takes a
    // non-const pointer; the pixels are just read. cvtColor gives `bgr` its own storage, so the
    // result may outlive `rgba`. Both OpenCV styles need this 8-bit, three-channel form.
    cv::Mat in(kBenchSize, kBenchSize, CV_8UC4, const_cast<uint8_t*>(rgba.data())), bgr;
    cv::cvtColor(in, bgr, cv::COLOR_RGBA2BGR);
    return bgr;
}

void comicsMeanShift(benchmark::State& state, const BenchPicture* picture)
{
    // The setting holds for the whole process, so each OpenCV row makes it itself and doesn't
    // depend on which rows ran before.
    cv::setNumThreads(1);
    const cv::Mat bgr = bgrOf(picture->make(kBenchSize));
    cv::Mat flat, grey, edges;
    for (auto _ : state) {
        // Writes all of `flat` anew from `bgr`, so the black edges drawn in the last iteration
        // don't reach the next segmentation.
        cv::pyrMeanShiftFiltering(bgr, flat, 10, 20);
        cv::cvtColor(flat, grey, cv::COLOR_BGR2GRAY);
        // Gradients above 150 start an edge; those from 50 to 150 stay only where they connect to
        // one. A gradient of 100 standing alone is dropped.
        cv::Canny(grey, edges, 50, 150);
        flat.setTo(cv::Scalar(0, 0, 0), edges);
        benchmark::DoNotOptimize(flat.data);
    }
}

void comicsStylization(benchmark::State& state, const BenchPicture* picture)
{
    cv::setNumThreads(1);
    const cv::Mat bgr = bgrOf(picture->make(kBenchSize));
    cv::Mat out;
    for (auto _ : state) {
        cv::stylization(bgr, out);
        benchmark::DoNotOptimize(out.data);
    }
}

std::vector<float> labOf(const std::vector<uint8_t>& rgba)
{
    // Three floats a pixel, alpha left out: pixel 2 reads bytes 8 to 10 and fills floats 6 to 8.
    std::vector<float> lab(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size() / 4; ++i)
        Outline::rgbToLab(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]);
    return lab;
}

void sigmaPelor(benchmark::State& state, const BenchPicture* picture)
{
    const std::vector<float> lab = labOf(picture->make(kBenchSize));
    std::vector<float> out(lab.size()), scratch(lab.size());
    for (auto _ : state) {
        // Radius 4 spans 2 * 4 + 1 = 9 pixels, the d of 9 in sigmaBilateral, and 8.8 is the colour
        // sigma there as well. Change them in both places or the rows stop being comparable.
        const bool ok = Outline::sigmaFilter(4, 8.8f, kBenchSize, kBenchSize, lab.data(), out.data(), scratch.data(),
                                             nullptr, nullptr);
        benchmark::DoNotOptimize(ok);
    }
}

void sigmaBilateral(benchmark::State& state, const BenchPicture* picture)
{
    cv::setNumThreads(1);
    std::vector<float> lab = labOf(picture->make(kBenchSize));
    // A header over `lab` without a copy, so the vector must live as long as `in`. The result goes
    // to another Mat because bilateralFilter can't work in place.
    const cv::Mat in(kBenchSize, kBenchSize, CV_32FC3, lab.data());
    cv::Mat out;
    for (auto _ : state) {
        cv::bilateralFilter(in, out, 9, 8.8, 4.0);
        benchmark::DoNotOptimize(out.data);
    }
}

const bool registered = [] {
    // Static, since QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Taken by reference: the rows keep &p and use it when they run, long after this loop. A copy
    // would leave them a dangling pointer.
    for (const BenchPicture& p : kBenchPictures) {
        const std::string args = std::string("/") + p.name;
        benchmark::RegisterBenchmark(("comics/Pelor" + args).c_str(), comicsPelor, &p, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("comicsLive/Pelor" + args).c_str(), comicsPelor, &p, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("comics/OpenCVMeanShiftCanny" + args).c_str(), comicsMeanShift, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("comics/OpenCVStylization" + args).c_str(), comicsStylization, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("sigmaFilter/Pelor" + args).c_str(), sigmaPelor, &p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("sigmaFilter/OpenCVBilateral" + args).c_str(), sigmaBilateral, &p)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

#include "ComicsBench.moc"
