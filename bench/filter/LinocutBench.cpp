// The linocut style on the astronaut photo scaled to 400 x 400, 800 x 800,
// 1600 x 1600 and 4000 x 3000 (pyramids of 1 to 4 levels), with default
// options and no receiver (the thumbnail path), beside G'MIC's two-tone
// "stencilbw 15,10" run in process; the run split into its segmentation
// (Lab conversion and the comics segmentation of every level) and its
// labelling (the two-ink decision of every level, seed masks included).
// Then the Gaussian pyramid of the same pictures beside repeated OpenCV
// pyrDown, both on one thread.

#include "app/MatrixDynamic.h"
#include "app/RandomGenerator.h"
#include "bench/filter/StyleBenchPictures.h"
#include "filter/styles/LinotypeParams.h"
#include "filter/styles/common/GaussianPyramid.h"
#include "filter/styles/linocut/LinotypeFilter.h"
#include "filter/styles/linocut/LinotypeLabelling.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/PosterCore.h"

#include <benchmark/benchmark.h>
#include <gmic.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

using Pelor::MatrixDynamic;

namespace {

// Packs R, G and B side by side in rows of 3 * w floats, dropping alpha and keeping the 0 to 255
// range. The index i runs straight across row ends, so neither buffer may have gaps between rows:
// pixel 5 goes from bytes 20 to 22 into floats 15 to 17.
MatrixDynamic<float> coloursOf(int w, int h)
{
    const std::vector<uint8_t>& px = Pelor::Bench::smoothPhoto(w, h);
    MatrixDynamic<float> m(3 * w, h);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (size_t c = 0; c < 3; ++c)
            m.data[3 * i + c] = float(px[4 * i + c]);
    return m;
}

void linocutPelor(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(w, h);
    std::vector<uint8_t> dst(src.size());
    const Linotype::Params params;
    for (auto _ : state) {
        Linotype::Filter(nullptr, params, src.data(), dst.data(), Pelor::IRect(0, 0, w, h), nullptr, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void linocutGmic(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<uint8_t>& src = Pelor::Bench::smoothPhoto(w, h);
    for (auto _ : state) {
        // The command changes the list in place, so the picture is laid out again as separate
        // colour planes while the clock is stopped; otherwise a second run would start from the
        // first one's result.
        state.PauseTiming();
        gmic_list<float> images;
        gmic_list<char> names;
        images.assign(1);
        gmic_image<float>& img = images[0];
        img.assign(unsigned(w), unsigned(h), 1, 3);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    img(x, y, 0, c) = float(src[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)]);
        state.ResumeTiming();
        // This form of the call builds a new interpreter, so its set-up counts in the measured
        // time.
        gmic("stencilbw 15,10", images, names);
        benchmark::DoNotOptimize(images[0]._data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

// The pyramid and every level's Lab image, as the filter makes them.
struct Levels {
    std::vector<MatrixDynamic<float>> pyramid;
    std::vector<std::vector<float>> lab;
    // Left empty by levelsOf; labellingPelor fills it, one label per pixel, at the same index as
    // the level in pyramid.
    std::vector<std::vector<int32_t>> labels;
};

Levels levelsOf(int w, int h)
{
    Levels l;
    const int levels = Linotype::pyramidLevels(w, h);
    Pelor::buildGaussianPyramid(coloursOf(w, h), levels, l.pyramid, 3, 1.5f);
    for (const auto& level : l.pyramid) {
        // cols counts floats, not pixels, hence the division by 3 here and wherever a level's
        // width is needed.
        const size_t n = size_t(level.cols / 3) * size_t(level.rows);
        std::vector<float> lab(3 * n);
        // The casts cut the blurred floats down to whole bytes, 127.9 to 127, before the Lab
        // conversion.
        for (size_t i = 0; i < n; ++i)
            Outline::rgbToLab(uint8_t(level.data[3 * i]), uint8_t(level.data[3 * i + 1]),
                              uint8_t(level.data[3 * i + 2]), lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]);
        l.lab.push_back(std::move(lab));
    }
    return l;
}

// The filter's default poster settings except for smoothA. Both split benchmarks take them from
// here, so labelling is timed on the same kind of segmentation that segmentationPelor measures.
PosterParams segmentationSettings()
{
    PosterParams s = Linotype::Params().poster;
    s.smoothA = 0.0f;
    return s;
}

// levelsOf runs ahead of the loop, so neither the pyramid nor the Lab conversion is in the time.
// Items are pixels of the full picture; the coarser levels add time but no items.
void segmentationPelor(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const Levels l = levelsOf(w, h);
    const PosterParams settings = segmentationSettings();
    for (auto _ : state) {
        // Counts an unsigned index down from the coarsest level: the test comes before the
        // decrement, so three levels give k = 2, 1, 0. A plain k >= 0 test would never fail for
        // size_t.
        for (size_t k = l.pyramid.size(); k-- > 0;) {
            const int lw = l.pyramid[k].cols / 3, lh = l.pyramid[k].rows;
            // FilterCore gets a writable pointer, so it works on a copy and the next iteration
            // starts from the same Lab values. The copy is part of the time.
            std::vector<float> lab = l.lab[k];
            std::vector<int32_t> labels(size_t(lw) * size_t(lh));
            std::vector<float> outline(labels.size());
            Poster::FilterCore(settings, Pelor::IRect(0, 0, lw, lh), lab.data(), labels.data(), outline.data(), false,
                               nullptr, nullptr);
            benchmark::DoNotOptimize(labels.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void labellingPelor(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Levels l = levelsOf(w, h);
    const PosterParams settings = segmentationSettings();
    for (size_t k = 0; k < l.pyramid.size(); ++k) {
        const int lw = l.pyramid[k].cols / 3, lh = l.pyramid[k].rows;
        std::vector<int32_t> labels(size_t(lw) * size_t(lh));
        std::vector<float> outline(labels.size());
        // No copy of the Lab plane is needed here, since each level is segmented once and its
        // plane is not read again.
        Poster::FilterCore(settings, Pelor::IRect(0, 0, lw, lh), l.lab[k].data(), labels.data(), outline.data(), false,
                           nullptr, nullptr);
        l.labels.push_back(std::move(labels));
    }
    const Linotype::Params params;
    for (auto _ : state) {
        // Made anew with the same seed in each iteration, so the runs start from the same random
        // state.
        Pelor::RandomGenerator draws(1);
        std::vector<uint8_t> seed;
        const int levels = int(l.pyramid.size());
        for (int k = levels - 1; k >= 0; --k) {
            const int lw = l.pyramid[size_t(k)].cols / 3, lh = l.pyramid[size_t(k)].rows;
            const bool coarsest = k == levels - 1;
            // The coarsest level has no seed mask and gets the larger pair 50 and 100; finer
            // levels get 15 and 25. With a single level, level 0 is the coarsest and takes the
            // larger pair.
            const auto values =
                Linotype::labelLevel(params, l.labels[size_t(k)].data(), l.pyramid[size_t(k)].data, lw, lh,
                                     seed.empty() ? nullptr : seed.data(), coarsest ? 50 : 15, coarsest ? 100 : 25,
                                     draws, nullptr);
            if (k > 0 && values) {
                const int fw = l.pyramid[size_t(k - 1)].cols / 3, fh = l.pyramid[size_t(k - 1)].rows;
                seed.assign(size_t(fw) * size_t(fh), 0);
                // Carries the decision one level down: a fine pixel finds its coarse pixel by
                // halving its coordinates, reads the segment label there and takes that segment's
                // value. The clamp matters for odd sizes: with 401 fine and 200 coarse columns, x
                // = 400 halves to 200 and is held at 199.
                for (int y = 0; y < fh; ++y)
                    for (int x = 0; x < fw; ++x)
                        seed[size_t(y) * size_t(fw) + size_t(x)] =
                            (*values)[size_t(l.labels[size_t(k)][size_t(std::min(y / 2, lh - 1)) * size_t(lw) +
                                                                 size_t(std::min(x / 2, lw - 1))])];
            }
            benchmark::DoNotOptimize(values);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void pyramidPelor(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), levels = int(state.range(2));
    const MatrixDynamic<float> image = coloursOf(w, h);
    std::vector<MatrixDynamic<float>> pyramid;
    for (auto _ : state) {
        Pelor::buildGaussianPyramid(image, levels, pyramid, 3, 1.5f);
        benchmark::DoNotOptimize(pyramid.back().data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void pyramidOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int w = int(state.range(0)), h = int(state.range(1)), levels = int(state.range(2));
    const MatrixDynamic<float> image = coloursOf(w, h);
    // Wraps the matrix memory without copying, so image must outlive src and its rows must have no
    // gaps. The const_cast serves the constructor; the pixels are only read.
    const cv::Mat src(h, w, CV_32FC3, const_cast<float*>(image.data));
    for (auto _ : state) {
        std::vector<cv::Mat> pyramid{src.clone()};
        // levels includes the full-size picture, so 4 levels mean three reductions: 4000 x 3000 to
        // 2000 x 1500, 1000 x 750 and 500 x 375.
        for (int u = 1; u < levels; ++u) {
            cv::Mat next;
            const cv::Mat& prev = pyramid.back();
            // The size is given because pyrDown by default rounds odd sizes up, while this
            // division rounds down. prev refers into the vector and may dangle after the push_back
            // below, so it is fetched again on each turn.
            cv::pyrDown(prev, next, cv::Size(prev.cols / 2, prev.rows / 2), cv::BORDER_REPLICATE);
            pyramid.push_back(next);
        }
        benchmark::DoNotOptimize(pyramid.back().data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({400, 400})->Args({800, 800})->Args({1600, 1600})->Args({4000, 3000});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The third argument is the level count, written out by hand: a change in Linotype::pyramidLevels
// does not reach these rows.
void pyramidSizes(benchmark::internal::Benchmark* b)
{
    b->Args({800, 800, 2})->Args({1600, 1600, 3})->Args({4000, 3000, 4});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(linocutPelor)->Name("linocut/Pelor")->Apply(sizes);
BENCHMARK(linocutGmic)->Name("linocut/GMIC-stencilbw")->Apply(sizes);
BENCHMARK(segmentationPelor)->Name("linocutSegmentation/Pelor")->Apply(sizes);
BENCHMARK(labellingPelor)->Name("linocutLabelling/Pelor")->Apply(sizes);
BENCHMARK(pyramidPelor)->Name("gaussianPyramid/Pelor")->Apply(pyramidSizes);
BENCHMARK(pyramidOpenCV)->Name("gaussianPyramid/OpenCV-pyrDown")->Apply(pyramidSizes);
