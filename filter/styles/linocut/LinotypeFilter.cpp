#include "filter/styles/linocut/LinotypeFilter.h"

#include "app/JobsPool.h"
#include "app/MatrixDynamic.h"
#include "app/RandomGenerator.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/common/GaussianPyramid.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/linocut/LinotypeLabelling.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/OutlineCallback.h"
#include "filter/styles/outline/PlanePreview.h"
#include "filter/styles/outline/PosterCore.h"
#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Linotype {

using Pelor::IRect;
using Pelor::MatrixDynamic;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;
using Outline::Detail::cancelled;

namespace {

constexpr int kMaxCoarseSide = 400;
constexpr float kPyramidSigma = 1.5f;

// Rows [0, rows) in parallel bands.
void forRows(int rows, const std::function<void(int, int)>& body)
{
    if (rows <= 0)
        return;
    parallel_for(0, unsigned(rows), [&](unsigned from, unsigned to) { body(int(from), int(to)); }, 16,
                 Pelor::workerBound());
}

// A 0..255 float as a byte: truncated, saturated, NaN as 0.
uint8_t truncatedByte(float v) { return v > 0.0f ? uint8_t(std::min(v, 255.0f)) : 0; }

// A 0..255 float rounded half away from zero, saturated, NaN as 0.
uint8_t roundedByte(float v) { return v > 0.0f ? uint8_t(std::min(std::floor(v + 0.5f), 255.0f)) : 0; }

using Labels = Pelor::Styles::PlaneVector<int32_t>;
using Mask = Pelor::Styles::PlaneVector<float>;

struct Ink {
    float r, g, b;
};

Ink inkOf(const QColor& c) { return {float(c.red()), float(c.green()), float(c.blue())}; }

// The pixel in the two inks for a mask value s (0 paint, 1 background).
void mix(uint8_t* px, float s, const Ink& paint, const Ink& back)
{
    px[0] = roundedByte(s * back.r + (1.0f - s) * paint.r);
    px[1] = roundedByte(s * back.g + (1.0f - s) * paint.g);
    px[2] = roundedByte(s * back.b + (1.0f - s) * paint.b);
}

// The level's decision drawn over the whole destination (alpha untouched).
void drawLevel(uint8_t* destination, int width, int height, const Labels& labels,
               const std::vector<uint8_t>& values, int levelWidth, int levelHeight, const Ink& paint, const Ink& back)
{
    const float rx = float(levelWidth) / float(width), ry = float(levelHeight) / float(height);
    forRows(height, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const int ly = std::min(int(float(y) * ry), levelHeight - 1);
            uint8_t* row = destination + ptrdiff_t(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                const int lx = std::min(int(float(x) * rx), levelWidth - 1);
                const float v = float(values[size_t(labels[size_t(ly) * size_t(levelWidth) + size_t(lx)])]);
                mix(row + ptrdiff_t(x) * 4, v, paint, back);
            }
        }
    });
}

// The seed mask of the next finer level (w x h pixels) from this level's
// decision: each pixel takes the value of the cluster under its half-size
// position.
std::vector<uint8_t> seedMaskOf(const Labels& labels, const std::vector<uint8_t>& values, int levelWidth,
                                int levelHeight, int w, int h)
{
    std::vector<uint8_t> seed(size_t(w) * size_t(h));
    forRows(h, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const int32_t* row = labels.data() + size_t(std::min(y / 2, levelHeight - 1)) * size_t(levelWidth);
            uint8_t* out = seed.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                out[x] = values[size_t(row[std::min(x / 2, levelWidth - 1)])];
        }
    });
    return seed;
}

// Lab of a level's colours, each channel truncated to an integer first.
// The level's pixels as Lab into `lab` (room for them), every value written.
void labOf(const MatrixDynamic<float>& level, float* lab)
{
    const int w = level.cols / 3, h = level.rows;
    forRows(h, [&](int from, int to) {
        for (size_t i = size_t(from) * size_t(w); i < size_t(to) * size_t(w); ++i)
            Outline::rgbToLab(truncatedByte(level.data[3 * i]), truncatedByte(level.data[3 * i + 1]),
                              truncatedByte(level.data[3 * i + 2]), lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]);
    });
}

// The 3 x 3 mean of the mask over the pixels inside the picture.
Mask smoothed(const Mask& mask, int w, int h)
{
    Mask out(mask.size()); // every value written below
    forRows(h, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, h - 1);
            for (int x = 0; x < w; ++x) {
                const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, w - 1);
                float sum = 0.0f;
                for (int yy = y0; yy <= y1; ++yy)
                    for (int xx = x0; xx <= x1; ++xx)
                        sum += mask[size_t(yy) * size_t(w) + size_t(xx)];
                out[size_t(y) * size_t(w) + size_t(x)] = sum / float((y1 - y0 + 1) * (x1 - x0 + 1));
            }
        }
    });
    return out;
}

// The picture as colours 0..255, then its pyramid; false when cancelled
// between the two.
bool buildColourPyramid(const uint8_t* source, int width, int height, int levels,
                        std::vector<MatrixDynamic<float>>& pyramid, ProgressData* progress)
{
    MatrixDynamic<float> colours(3 * width, height);
    forRows(height, [&](int from, int to) {
        for (size_t i = size_t(from) * size_t(width); i < size_t(to) * size_t(width); ++i)
            for (size_t ch = 0; ch < 3; ++ch)
                colours.data[3 * i + ch] = float(source[4 * i + ch]);
    });
    if (cancelled(progress))
        return false;
    Pelor::buildGaussianPyramid(std::move(colours), levels, pyramid, 3, kPyramidSigma);
    return true;
}

// Each level's share of the levels' progress: a level weighs four times the
// next coarser one.
std::vector<double> levelShares(int levels)
{
    std::vector<double> weight(size_t(levels), 1.0);
    for (int k = levels - 2; k >= 0; --k)
        weight[size_t(k)] = 4.0 * weight[size_t(k) + 1];
    double total = 0.0;
    for (double w : weight)
        total += w;
    for (double& w : weight)
        w /= total;
    return weight;
}

// A level's segmentation: the Lab pixels without clearing (the workers that
// write them touch their pages first), the labels and the outline, with room
// for the pixels of the largest level it serves (cleared by the pool for each
// level).
struct Segments {
    explicit Segments(const MatrixDynamic<float>& largest)
    {
        const size_t pixels = size_t(largest.cols / 3) * size_t(largest.rows);
        lab.reset(new float[std::max<size_t>(3 * pixels, 1)]);
        labels.reserve(pixels);
        outline.reserve(pixels);
    }

    std::unique_ptr<float[]> lab;
    Labels labels;
    Mask outline;
};

// A level's segmentation into labels and outline; false when cancelled.
bool segmentLevel(const PosterParams& settings, Segments& segments, const MatrixDynamic<float>& level,
                  const IRect& levelRect, ProgressData* progress)
{
    const int w = level.cols / 3, h = level.rows;
    labOf(level, segments.lab.get());
    const size_t pixels = size_t(w) * size_t(h);
    segments.labels.resize(pixels);
    segments.outline.resize(pixels);
    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        std::fill(segments.labels.data() + from, segments.labels.data() + to, 0);
        std::fill(segments.outline.data() + from, segments.outline.data() + to, 0.0f);
    });
    if (!cancelled(progress))
        Poster::FilterCore(settings, levelRect, segments.lab.get(), segments.labels.data(), segments.outline.data(),
                           false, progress, nullptr);
    return !cancelled(progress);
}

// The finest level's segmentation on a thread of its own, beside the coarser
// levels' segmentations and decisions: it needs nothing of theirs, only its
// decision waits for the coarser one. It counts on a progress record of its
// own (the painting's record takes one stage at a time); its cancel follows
// the painting's wherever the painting thread looks, and finish() waits in
// 10 ms steps, passing the progress on. An object that goes without finish()
// cancels and joins its thread. Where no thread can be started, finish()
// segments on the painting thread.
class FinestSegmentation {
public:
    FinestSegmentation(const PosterParams& settings, const MatrixDynamic<float>& level, const IRect& levelRect)
        : segments_(level), settings_(settings), level_(level), levelRect_(levelRect)
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }

    ~FinestSegmentation()
    {
        progress_.setCanceled(true);
        if (thread_.joinable())
            thread_.join();
    }

    FinestSegmentation(const FinestSegmentation&) = delete;
    FinestSegmentation& operator=(const FinestSegmentation&) = delete;

    // Cancels the segmentation when the painting was cancelled.
    void follow(const ProgressData* painting)
    {
        if (cancelled(painting))
            progress_.setCanceled(true);
    }

    // Waits for the segmentation, in the painting's current stage; false
    // when it or the painting was cancelled. Rethrows what it threw.
    bool finish(ProgressData* painting)
    {
        if (!thread_.joinable())
            return segmentLevel(settings_, segments_, level_, levelRect_, painting);
        constexpr int kSteps = 1000;
        if (painting)
            painting->setTotal(kSteps);
        int reported = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
            follow(painting);
            const int now = std::clamp(int(progress_.value() * kSteps), 0, kSteps);
            if (painting && now > reported) {
                painting->stepBy(now - reported);
                reported = now;
            }
        }
        if (error_)
            std::rethrow_exception(error_);
        if (painting && reported < kSteps)
            painting->stepBy(kSteps - reported);
        return ok_ && !cancelled(painting);
    }

    Segments& segments() { return segments_; }

private:
    void run()
    {
        bool ok = false;
        std::exception_ptr error;
        try {
            ok = segmentLevel(settings_, segments_, level_, levelRect_, &progress_);
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        ok_ = ok;
        error_ = error;
        done_ = true;
        cv_.notify_all();
    }

    Segments segments_;
    const PosterParams& settings_;
    const MatrixDynamic<float>& level_;
    const IRect levelRect_;
    ProgressData progress_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool ok_ = false;
    std::exception_ptr error_;
    std::thread thread_; // started once the rest is made
};

// What the levels' decisions share: the segmentation's settings, the
// clusters' draws and the seed from the coarser level.
struct LevelWork {
    explicit LevelWork(const Params& params) : segmentation(params.poster), clusterDraws(1)
    {
        segmentation.smoothA = 0.0f;
    }

    PosterParams segmentation;
    Pelor::RandomGenerator clusterDraws;
    std::vector<uint8_t> seed;
};

// A level's decision on its labels, from the coarser level's seed when
// there is one; the coarsest level searches longer.
std::optional<std::vector<uint8_t>> decideLevel(const Params& params, LevelWork& work, const Segments& segments,
                                                const MatrixDynamic<float>& level, bool coarsest,
                                                ProgressData* progress)
{
    const int acceptedMax = coarsest ? 50 : 15, movesMax = coarsest ? 100 : 25;
    ProgressStage labelling(progress);
    if (progress)
        progress->setTotal(acceptedMax * 100 + 4);
    return labelLevel(params, segments.labels.data(), level.data, level.cols / 3, level.rows,
                      work.seed.empty() ? nullptr : work.seed.data(), acceptedMax, movesMax, work.clusterDraws,
                      progress);
}

// The mask of a full-size decision, value(i) 0 or 1 for pixel i, darkened
// along the outlines when asked.
template <class Value>
Mask decisionMask(const Value& value, const Mask& outline, bool edges, int width, int height)
{
    Mask mask(size_t(width) * size_t(height)); // every value written below
    forRows(height, [&](int from, int to) {
        for (size_t i = size_t(from) * size_t(width); i < size_t(to) * size_t(width); ++i) {
            float m = float(value(i));
            if (edges)
                m = std::clamp(m * std::clamp(1.0f - outline[i] / 255.0f, 0.0f, 1.0f), 0.0f, 1.0f);
            mask[i] = m;
        }
    });
    return mask;
}

// The pixels' own split where the finest level's decision would paint the
// page in one colour (one region, or every region in one ink, with no
// outline across them): no move can split a single cluster, so the whole
// page would take its one ink, though the picture may hold dark and light
// (a small picture's few seeds merge a dark detail on a light field into one
// region). A picture whose colour sums span kDarkAndLightSpan or more is
// split pixel by pixel, background from the middle of its own range up (a
// fixed mid-grey could leave one pixel on its far side); none for a
// narrower span. Values as the levels' (0 paint, 1 background), one per
// pixel.
std::optional<std::vector<uint8_t>> pixelSplit(const uint8_t* source, int width, int height)
{
    const size_t pixels = size_t(width) * size_t(height);
    auto sum = [source](size_t i) { return int(source[4 * i]) + int(source[4 * i + 1]) + int(source[4 * i + 2]); };
    int lo = 765, hi = 0;
    for (size_t i = 0; i < pixels; ++i) {
        lo = std::min(lo, sum(i));
        hi = std::max(hi, sum(i));
    }
    if (hi - lo < Pelor::Filter::kDarkAndLightSpan)
        return std::nullopt;
    const int from = lo + (hi - lo + 1) / 2;
    std::vector<uint8_t> values(pixels);
    for (size_t i = 0; i < pixels; ++i)
        values[i] = sum(i) >= from ? 1 : 0;
    return values;
}

// Whether the two inks by the smoothed mask make one colour on every pixel.
bool mixesFlat(const Mask& smooth, const Ink& paint, const Ink& back)
{
    if (smooth.empty())
        return true;
    uint8_t first[4], px[4];
    mix(first, smooth[0], paint, back);
    for (float s : smooth) {
        mix(px, s, paint, back);
        if (px[0] != first[0] || px[1] != first[1] || px[2] != first[2])
            return false;
    }
    return true;
}

// The destination in the two inks by the smoothed mask, with the source's
// alpha.
void mixInks(const uint8_t* source, const Mask& smooth, const Ink& paint, const Ink& back,
             uint8_t* destination, int width, int height)
{
    forRows(height, [&](int from, int to) {
        for (size_t i = size_t(from) * size_t(width); i < size_t(to) * size_t(width); ++i) {
            const uint8_t alpha = source[4 * i + 3];
            mix(destination + 4 * i, smooth[i], paint, back);
            destination[4 * i + 3] = alpha;
        }
    });
}

// Level k's rectangle in the level's pixels.
IRect levelRect(const IRect& rect, const MatrixDynamic<float>& level, int k)
{
    return {rect.left >> k, rect.top >> k, (rect.left >> k) + level.cols / 3, (rect.top >> k) + level.rows};
}

// The levels coarse to fine: each one's segmentation, then its decision from
// the coarser one's seed (show draws it), the finest level's segmentation
// running beside the coarser levels' work. The finest level's segments with
// its decision in `values` (none when it has none); nothing when cancelled.
std::optional<Segments> decideLevels(const Params& params, const std::vector<MatrixDynamic<float>>& pyramid,
                                     const IRect& rect, std::optional<std::vector<uint8_t>>& values,
                                     const std::function<void(const Segments&, int, int)>& show,
                                     ProgressData* progress)
{
    ProgressStage levelStage(progress);
    if (cancelled(progress))
        return std::nullopt;
    const int levels = int(pyramid.size());
    const std::vector<double> shares = levelShares(levels);
    LevelWork work(params);
    auto nextStage = [&](int k) {
        if (progress)
            progress->nextStage(shares[size_t(k)] / 2.0);
    };
    // Level k's decision on its segments, and the finer level's seed.
    auto decide = [&](int k, const Segments& segments) {
        nextStage(k);
        const MatrixDynamic<float>& level = pyramid[size_t(k)];
        const int w = level.cols / 3, h = level.rows;
        values = decideLevel(params, work, segments, level, k == levels - 1, progress);
        show(segments, w, h);
        if (cancelled(progress))
            return false;
        if (k > 0) {
            const MatrixDynamic<float>& finer = pyramid[size_t(k - 1)];
            // A level without a decision leaves the next one to its brightness.
            work.seed = values ? seedMaskOf(segments.labels, *values, w, h, finer.cols / 3, finer.rows)
                               : std::vector<uint8_t>();
        }
        return true;
    };

    if (levels == 1) {
        Segments only(pyramid[0]);
        nextStage(0);
        if (!segmentLevel(work.segmentation, only, pyramid[0], levelRect(rect, pyramid[0], 0), progress) ||
            !decide(0, only))
            return std::nullopt;
        return only;
    }
    FinestSegmentation finest(work.segmentation, pyramid[0], levelRect(rect, pyramid[0], 0));
    {
        Segments coarse(pyramid[1]);
        for (int k = levels - 1; k >= 1; --k) {
            nextStage(k);
            const bool segmented =
                segmentLevel(work.segmentation, coarse, pyramid[size_t(k)], levelRect(rect, pyramid[size_t(k)], k),
                             progress);
            finest.follow(progress);
            if (!segmented || !decide(k, coarse))
                return std::nullopt;
            finest.follow(progress);
        }
    }
    nextStage(0);
    if (!finest.finish(progress))
        return std::nullopt;
    Segments segments = std::move(finest.segments());
    if (!decide(0, segments))
        return std::nullopt;
    return segments;
}

} // namespace

int pyramidLevels(int width, int height)
{
    int n = std::min(width, height), levels = 1;
    while (n > kMaxCoarseSide) {
        n /= 2;
        ++levels;
    }
    return levels;
}

bool Filter(Pelor::DataUtils* owner, const Params& params, const uint8_t* source, uint8_t* destination,
            const IRect& rect, ProgressData* progress, QObject* callbackTarget)
{
    ProgressStage outer(progress);
    const int width = std::max(rect.width(), 0), height = std::max(rect.height(), 0);
    Pelor::OutlineCallback callback(owner, destination, width, height, Pelor::DataStorage::rgba8Format);
    const bool showLevels = callbackTarget && callback.connectReceiver(callbackTarget);
    if (width == 0 || height == 0)
        return !cancelled(progress);
    if (Pelor::Filter::belowLeastSide(Pelor::Filter::StyleLinocut, width, height))
        return false;
    const Ink paint = inkOf(params.linotypeFore), back = inkOf(params.linotypeBack);

    const int levels = pyramidLevels(width, height);
    std::vector<MatrixDynamic<float>> pyramid;
    if (!buildColourPyramid(source, width, height, levels, pyramid, progress))
        return false;

    std::optional<std::vector<uint8_t>> values;
    const auto show = [&](const Segments& segments, int w, int h) {
        if (showLevels && values) {
            drawLevel(destination, width, height, segments.labels, *values, w, h, paint, back);
            callback.ShowBuffer();
        }
    };
    std::optional<Segments> finest = decideLevels(params, pyramid, rect, values, show, progress);
    if (!finest)
        return false;
    pyramid = {};
    finest->lab.reset();

    const bool edges = params.poster.edges;
    Mask mask;
    if (!values) {
        mask = Pelor::Styles::filledPlane(size_t(width) * size_t(height), 1.0f);
    } else {
        const Labels& labels = finest->labels;
        mask = decisionMask([&](size_t i) { return (*values)[size_t(labels[i])]; }, finest->outline, edges, width,
                            height);
    }
    if (cancelled(progress))
        return false;
    Mask smooth = smoothed(mask, width, height);
    if (cancelled(progress))
        return false;
    if (values && mixesFlat(smooth, paint, back)) {
        if (const auto split = pixelSplit(source, width, height)) {
            mask = decisionMask([&](size_t i) { return (*split)[i]; }, finest->outline, edges, width, height);
            smooth = smoothed(mask, width, height);
            if (cancelled(progress))
                return false;
        }
    }
    mixInks(source, smooth, paint, back, destination, width, height);
    return !cancelled(progress);
}

bool FilterPreview(Pelor::DataUtils* owner, const Params& params, const Pelor::DataStorage::PixelPlane& sourcePlane,
                   Pelor::DataStorage::PixelPlane& resultPlane, const IRect& rect, ProgressData* progress)
{
    return Outline::filterPlaneRect(sourcePlane, resultPlane, rect, [&](uint8_t* buffer) {
        return Filter(owner, params, buffer, buffer, rect, progress, nullptr);
    });
}

} // namespace Linotype
