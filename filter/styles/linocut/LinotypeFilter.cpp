#include "filter/styles/linocut/LinotypeFilter.h"

#include "app/JobsPool.h"
#include "app/MatrixDynamic.h"
#include "app/RandomGenerator.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/GaussianPyramid.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/linocut/LinotypeLabelling.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/OutlineCallback.h"
#include "filter/styles/outline/PlanePreview.h"
#include "filter/styles/outline/PosterCore.h"
#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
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

// What the levels share: the segmentation's settings and draws, the seed
// from the coarser level, and the buffers made once for the finest level:
// the Lab pixels without clearing (the workers that write them touch their
// pages first), the labels and outline with room for them all (cleared by the
// pool for each level).
struct LevelWork {
    LevelWork(const Params& params, const MatrixDynamic<float>& finestLevel)
        : segmentation(params.poster), clusterDraws(1)
    {
        segmentation.smoothA = 0.0f;
        const size_t finest = size_t(finestLevel.cols / 3) * size_t(finestLevel.rows);
        lab.reset(new float[std::max<size_t>(3 * finest, 1)]);
        labels.reserve(finest);
        outline.reserve(finest);
    }

    PosterParams segmentation;
    Pelor::RandomGenerator clusterDraws;
    std::unique_ptr<float[]> lab;
    Labels labels;
    Mask outline;
    std::vector<uint8_t> seed;
};

// A level's segmentation into labels and outline, in the first half of its
// share of the progress; false when cancelled.
bool segmentLevel(LevelWork& work, const MatrixDynamic<float>& level, const IRect& levelRect, double share,
                  ProgressData* progress)
{
    const int w = level.cols / 3, h = level.rows;
    if (progress)
        progress->nextStage(share / 2.0);
    labOf(level, work.lab.get());
    const size_t pixels = size_t(w) * size_t(h);
    work.labels.resize(pixels);
    work.outline.resize(pixels);
    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        std::fill(work.labels.data() + from, work.labels.data() + to, 0);
        std::fill(work.outline.data() + from, work.outline.data() + to, 0.0f);
    });
    if (!cancelled(progress))
        Poster::FilterCore(work.segmentation, levelRect, work.lab.get(), work.labels.data(), work.outline.data(),
                           false, progress, nullptr);
    if (cancelled(progress))
        return false;
    if (progress)
        progress->nextStage(share / 2.0);
    return true;
}

// A level's decision on its labels, from the coarser level's seed when
// there is one; the coarsest level searches longer.
std::optional<std::vector<uint8_t>> decideLevel(const Params& params, LevelWork& work,
                                                const MatrixDynamic<float>& level, bool coarsest,
                                                ProgressData* progress)
{
    const int acceptedMax = coarsest ? 50 : 15, movesMax = coarsest ? 100 : 25;
    ProgressStage labelling(progress);
    if (progress)
        progress->setTotal(acceptedMax * 100 + 4);
    return labelLevel(params, work.labels.data(), level.data, level.cols / 3, level.rows,
                      work.seed.empty() ? nullptr : work.seed.data(), acceptedMax, movesMax, work.clusterDraws,
                      progress);
}

// The mask of the full-size decision (1 where none was made), darkened
// along the outlines when asked.
Mask decisionMask(const std::optional<std::vector<uint8_t>>& values, const Labels& labels, const Mask& outline,
                  bool edges, int width, int height)
{
    if (!values)
        return Pelor::Styles::filledPlane(size_t(width) * size_t(height), 1.0f);
    Mask mask(size_t(width) * size_t(height)); // every value written below
    forRows(height, [&](int from, int to) {
        for (size_t i = size_t(from) * size_t(width); i < size_t(to) * size_t(width); ++i) {
            float m = float((*values)[size_t(labels[i])]);
            if (edges)
                m = std::clamp(m * std::clamp(1.0f - outline[i] / 255.0f, 0.0f, 1.0f), 0.0f, 1.0f);
            mask[i] = m;
        }
    });
    return mask;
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
    const Ink paint = inkOf(params.linotypeFore), back = inkOf(params.linotypeBack);

    const int levels = pyramidLevels(width, height);
    std::vector<MatrixDynamic<float>> pyramid;
    if (!buildColourPyramid(source, width, height, levels, pyramid, progress))
        return false;

    // Coarse to fine: segmentation and decision per level.
    LevelWork work(params, pyramid[0]);
    std::optional<std::vector<uint8_t>> values;
    {
        ProgressStage levelStage(progress);
        if (cancelled(progress))
            return false;
        const std::vector<double> shares = levelShares(levels);
        for (int k = levels - 1; k >= 0; --k) {
            const MatrixDynamic<float>& level = pyramid[size_t(k)];
            const int w = level.cols / 3, h = level.rows;
            const IRect levelRect{rect.left >> k, rect.top >> k, (rect.left >> k) + w, (rect.top >> k) + h};
            if (!segmentLevel(work, level, levelRect, shares[size_t(k)], progress))
                return false;
            values = decideLevel(params, work, level, k == levels - 1, progress);
            if (showLevels && values) {
                drawLevel(destination, width, height, work.labels, *values, w, h, paint, back);
                callback.ShowBuffer();
            }
            if (cancelled(progress))
                return false;
            if (k > 0) {
                const MatrixDynamic<float>& finer = pyramid[size_t(k - 1)];
                // A level without a decision leaves the next one to its brightness.
                work.seed = values ? seedMaskOf(work.labels, *values, w, h, finer.cols / 3, finer.rows)
                                   : std::vector<uint8_t>();
            }
        }
    }
    pyramid = {};
    work.lab.reset();

    const Mask mask =
        decisionMask(values, work.labels, work.outline, params.poster.edges, width, height);
    if (cancelled(progress))
        return false;
    const Mask smooth = smoothed(mask, width, height);
    if (cancelled(progress))
        return false;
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
