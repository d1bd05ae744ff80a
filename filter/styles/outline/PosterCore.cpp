// Smoothing, outlines, region growing, merging, boundary smoothing and
// colouring of the comics segmentation.

#include "filter/styles/outline/PosterCore.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/outline/EdgeDetection.h"
#include "filter/styles/outline/Hysteresis.h"
#include "filter/styles/outline/OutlineCallback.h"
#include "filter/styles/outline/RecursiveGauss.h"
#include "filter/styles/outline/SigmaFilter.h"
#include "filter/styles/outline/StrokeFitting.h"
#include "filter/styles/outline/ToolSupport.h"
#include "filter/styles/outline/WaveFill.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace Poster {

using Outline::Detail::cancelled;
using Pelor::DataStorage::ProgressData;

namespace {

using Plane = Pelor::Styles::PlaneVector<float>;
using Counts = Pelor::Styles::PlaneVector<int>;

// The squared distance is enough because merge merely compares distances with one another.
float labDistance2(const float* p, const float* q)
{
    const float dL = p[0] - q[0], da = p[1] - q[1], db = p[2] - q[2];
    return dL * dL + da * da + db * db;
}

// The smallest multiple of step that is > 0 and >= from.
int firstGridLine(int from, int step)
{
    // Starting from at least 1 leaves out coordinate 0. From 130 with step 128 the result is 256;
    // from 0 or below it is the step itself.
    const int start = std::max(from, 1);
    return (start + step - 1) / step * step;
}

// Holds the state that the segmentation steps share. They build on one another: grow labels the
// pixels, merge and smoothBoundaries change the labels, colour turns them into the image, and
// renumber comes last. The image, labels, progress and callback pointers are borrowed.
class Segmentation {
public:
    Segmentation(const PosterParams& s, const Pelor::IRect& r, float* image_, int* labels_, ProgressData* p,
                 Pelor::OutlineCallback* cb)
        : settings(s)
        , rect(r)
        , width(std::max(0, r.width()))
        , height(std::max(0, r.height()))
        , count(size_t(width) * size_t(height))
        , image(image_)
        , labels(labels_)
        , progress(p)
        , callback(cb)
    {
    }

    bool grow(Plane& means, Counts& counts);
    bool merge(const Plane& means, Counts& counts);
    bool smoothBoundaries(const float* magnitude, float threshold);
    bool colour(const Plane& means);
    void renumber();

    // A reference, so the settings must outlive this object; the rectangle is copied.
    const PosterParams& settings;
    const Pelor::IRect rect;
    const int width, height;
    const size_t count;
    float* image;
    int* labels;
    ProgressData* progress;
    Pelor::OutlineCallback* callback;
    // The number of labels grow has handed out. Merging empties labels without lowering it, so it
    // remains the right size for tables indexed by label.
    int regions = 0;

private:
    size_t index(int x, int y) const { return size_t(y) * size_t(width) + size_t(x); }
};

// Seeds regions on ever finer grids, then from what is left over in scan order. The later steps
// use labels as table indices without checking them, so success must leave no pixel at -1.
bool Segmentation::grow(Plane& means, Counts& counts)
{
    Pelor::Styles::forPixels(count, [&](size_t from, size_t to) { std::fill(labels + from, labels + to, -1); });
    Outline::s_addPoint visitor(progress, width, height, image, labels, means.data(), settings.levelPast);
    // Starts the region numbered regions and raises that number once the fill has succeeded, which
    // keeps labels consecutive and counts indexed by label.
    auto create = [&](int x, int y) {
        visitor.startRegion(regions);
        if (!visitor.fill(x, y))
            return false;
        counts[size_t(regions++)] = visitor.regionCount();
        return true;
    };

    // A height of 3000 gives 256, so taller pictures paint at fewer grid rows.
    const int displayPeriod = 128 * std::max(1, height / 1024);
    for (int step : {128, 64, 32, 16, 8}) {
        // Grid lines are multiples of step in the rectangle's own coordinate system, not counted
        // from its corner. With rect.left 100 and step 128 the first seed column is X = 128, which
        // is x = 28 here.
        for (int Y = firstGridLine(rect.top, step); Y < rect.top + height; Y += step) {
            for (int X = firstGridLine(rect.left, step); X < rect.left + width; X += step) {
                const int x = X - rect.left, y = Y - rect.top;
                if (labels[index(x, y)] < 0 && !create(x, y))
                    return false;
            }
            // The preview advances during the coarsest grid alone; the finer grids do not touch
            // it.
            if (step == 128 && callback && Y % displayPeriod == 0)
                callback->paintRegions(false);
        }
    }
    if (progress)
        progress->stepBy(1);
    if (cancelled(progress))
        return false;

    // Seeds the pixels the grids missed, such as small areas between the seeds.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (labels[index(x, y)] < 0 && !create(x, y))
                return false;
    return true;
}

// Sweeps repeatedly: each sweep finds for every region below the minimum the neighbour of closest
// mean colour, then relabels. The means are not recomputed, so a region that takes in others keeps
// its own colour.
bool Segmentation::merge(const Plane& means, Counts& counts)
{
    const int minimum = settings.minRegionSize;
    std::vector<int> target(static_cast<size_t>(regions));
    std::vector<float> best(static_cast<size_t>(regions));
    for (;;) {
        std::fill(target.begin(), target.end(), -1);
        // A neighbour must be nearer than this squared distance to be chosen at all.
        std::fill(best.begin(), best.end(), 1000000.0f);
        bool metSmall = false;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int L = labels[index(x, y)];
                if (counts[size_t(L)] >= minimum)
                    continue;
                metSmall = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // At the picture's edge clamping may lead back to the pixel itself, whose
                        // label is skipped as its own.
                        const int W = labels[index(std::clamp(x + dx, 0, width - 1), std::clamp(y + dy, 0, height - 1))];
                        if (W == L)
                            continue;
                        const float d = labDistance2(&means[3 * size_t(L)], &means[3 * size_t(W)]);
                        // With equal distances the neighbour met first in scan order wins.
                        if (d < best[size_t(L)]) {
                            best[size_t(L)] = d;
                            target[size_t(L)] = W;
                        }
                    }
            }
            if (cancelled(progress))
                return false;
        }
        // Leaves before relabelling once no pixel belongs to a region below the minimum.
        if (!metSmall)
            return true;
        // Relabel; a region that receives pixels stays where it is in this
        // sweep.
        bool moved = false;
        for (size_t i = 0; i < count; ++i) {
            const int t = target[size_t(labels[i])];
            if (t < 0)
                continue;
            labels[i] = t;
            ++counts[size_t(t)];
            // Without this, two small regions that chose each other would swap labels. With labels
            // 0, 1 and targets 1, 0 the first pixel becomes 1, region 1 loses its target, and the
            // second pixel keeps 1.
            target[size_t(t)] = -1;
            moved = true;
        }
        // Small regions with no neighbour to go to (a picture that is one
        // small region) end the merging.
        if (!moved)
            return true;
    }
}

// Runs four majority votes over the window around pixels near a region boundary. Strong edges are
// left out, so boundaries that follow a visible edge keep their place. A false return can leave
// labels between two rounds.
bool Segmentation::smoothBoundaries(const float* magnitude, float threshold)
{
    // A radius of half the picture or more leaves no pixel to vote on.
    const int r = std::min(settings.segSmooth, std::max(width, height));
    Counts copy(count);
    // The copy must be complete: the frame of r pixels is not written in any round, so both planes
    // need the same labels there from the start.
    Pelor::Styles::copyInParallel(labels, count, copy.data());
    // For r = 2 the window has 25 cells and this is 12, so a label holding 12 of them keeps its
    // pixel.
    const int majority = (2 * r + 1) * (2 * r + 1) / 2;
    const int period = (height - 2 * r) / 6;
    const int side = 2 * r + 1;
    // The number of rounds has to stay even: odd rounds write into labels, so the fourth leaves
    // the result there and not in the copy.
    for (int iteration = 0; iteration < 4; ++iteration) {
        const int* src = iteration % 2 == 0 ? labels : copy.data();
        int* dst = iteration % 2 == 0 ? copy.data() : labels;
        // Rows read one plane and write the other, so they go in bands (a
        // row's work grows with its width: every pixel looks along the
        // window's cross, and one near a boundary reads the whole window). The
        // window's labels are counted in a list of its distinct labels, in
        // the order they first appear, with the count that makes a label the
        // most frequent as the window is read row by row.
        const int rowWork = int(std::min<int64_t>(int64_t(width) * side * 4, std::numeric_limits<int>::max()));
        const bool done = Outline::Detail::forRowsCancellable(height - r, rowWork, progress, [&](int y) {
            // Rows closer than r to the top have no full window; the row count passed above leaves
            // out those at the bottom.
            if (y < r)
                return;
            std::vector<int> seen, tally;
            seen.reserve(size_t(side * side));
            tally.reserve(size_t(side * side));
            for (int x = r; x < width - r; ++x) {
                const size_t i = index(x, y);
                const int own = src[i];
                // Written before any of the early exits, because dst still holds labels from an
                // older round.
                dst[i] = own;
                if (!(magnitude[i] < threshold))
                    continue;
                // A cheap look along the four arms of the cross decides whether the whole window
                // is worth counting.
                bool otherNear = false;
                for (int k = 1; k <= r && !otherNear; ++k)
                    otherNear = src[i + size_t(k)] != own || src[i - size_t(k)] != own ||
                                src[index(x, y + k)] != own || src[index(x, y - k)] != own;
                if (!otherNear)
                    continue;
                seen.clear();
                tally.clear();
                int bestLabel = own, bestCount = 0;
                for (int wy = y - r; wy <= y + r; ++wy)
                    for (int wx = x - r; wx <= x + r; ++wx) {
                        const int l = src[index(wx, wy)];
                        size_t at = 0;
                        while (at < seen.size() && seen[at] != l)
                            ++at;
                        if (at == seen.size()) {
                            seen.push_back(l);
                            tally.push_back(0);
                        }
                        // The strict comparison lets the label that reaches a count first keep the
                        // lead in a tie.
                        if (++tally[at] > bestCount) {
                            bestCount = tally[at];
                            bestLabel = l;
                        }
                    }
                int ownCount = 0;
                for (size_t at = 0; at < seen.size(); ++at)
                    if (seen[at] == own)
                        ownCount = tally[at];
                // With r = 1 the majority is 4: a pixel whose own label has 3 cells gives way to
                // one with 4. If its own label still leads below the majority, bestLabel is that
                // label and nothing changes.
                if (ownCount < majority)
                    dst[i] = bestLabel;
            }
        });
        if (!done)
            return false;
        Outline::Detail::showPass(callback, r, height - r, period);
        // These are the four steps FilterCore adds to the total when segSmooth is positive.
        if (progress)
            progress->stepBy(1);
        if (cancelled(progress))
            return false;
    }
    return true;
}

// Paints inner pixels in their region's mean and averages the means over the 3 x 3 window at
// boundaries, which softens them by one pixel. Six cells of L 40 and three of L 70 give 50. Labels
// are merely read, so rows are independent.
bool Segmentation::colour(const Plane& means)
{
    return Outline::Detail::forRowsCancellable(height, 9 * width, progress, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = index(x, y);
            const int own = labels[i];
            const float* m = &means[3 * size_t(own)];
            bool mixed = false;
            for (int dy = -1; dy <= 1 && !mixed; ++dy)
                for (int dx = -1; dx <= 1 && !mixed; ++dx) {
                    const int cx = x + dx, cy = y + dy;
                    mixed = cx >= 0 && cy >= 0 && cx < width && cy < height && labels[index(cx, cy)] != own;
                }
            float* out = image + 3 * i;
            if (!mixed) {
                out[0] = m[0], out[1] = m[1], out[2] = m[2];
                continue;
            }
            // Each cell of the window inside the picture counts once.
            float sum[3] = {0, 0, 0};
            int cells = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int cx = x + dx, cy = y + dy;
                    if (cx < 0 || cy < 0 || cx >= width || cy >= height)
                        continue;
                    const float* c = &means[3 * size_t(labels[index(cx, cy)])];
                    sum[0] += c[0], sum[1] += c[1], sum[2] += c[2];
                    ++cells;
                }
            // At least 1, since the pixel itself is inside the picture; a corner pixel has at most
            // 4 cells.
            const float n = float(cells);
            out[0] = sum[0] / n, out[1] = sum[1] / n, out[2] = sum[2] / n;
        }
    });
}

// Closes the gaps merging left by numbering labels in order of first appearance: 7, 7, 2, 7
// becomes 0, 0, 1, 0. The table of means still follows the old numbers, so this must come after
// colour.
void Segmentation::renumber()
{
    std::vector<int> number(static_cast<size_t>(regions), -1);
    int next = 0;
    for (size_t i = 0; i < count; ++i) {
        int& n = number[size_t(labels[i])];
        if (n < 0)
            n = next++;
        labels[i] = n;
    }
}

} // namespace

// Runs the whole chain in place on image, labels and outline. Any step that fails or sees the
// cancel flag ends it with false, and the three planes then keep what was written so far.
bool FilterCore(const PosterParams& settings, const Pelor::IRect& rect, float* image, int* labels, float* outline,
                bool comicsStyle, ProgressData* progress, Pelor::OutlineCallback* callback)
{
    Pelor::DataStorage::ProgressStage stage(progress);
    const bool smoothing = settings.distanceDiff > 0 && settings.colorDiff > 0;
    // Boundary smoothing needs the gradient magnitude even when no outlines are wanted, so edge
    // detection runs for either.
    const bool outlines = settings.segSmooth > 0 || settings.edges;
    // Must match the steps made below. The fixed 4 are one inside grow and one each after grow,
    // merge and colour; edge detection with its tone curve makes 3, and hysteresis, thickening and
    // the final Gaussian one each.
    int total = 4 + (smoothing ? 1 : 0) + (settings.segSmooth > 0 ? 4 : 0);
    if (outlines)
        total += !settings.edges ? 3 : settings.smoothA > 0 ? 6 : 5;
    if (progress)
        progress->setTotal(total);
    auto step = [&](int n) {
        if (progress)
            progress->stepBy(n);
        return !cancelled(progress);
    };

    Segmentation seg(settings, rect, image, labels, progress, callback);
    const int width = seg.width, height = seg.height;
    const size_t count = seg.count;
    // Scratch of the smoothing and of the final Gaussian, then the table of
    // region mean colours. The photo-sized planes are cleared by the pool.
    Plane second = Pelor::Styles::filledPlane(3 * count, 0.0f);

    if (smoothing) {
        Plane smoothed = Pelor::Styles::filledPlane(3 * count, 0.0f);
        if (!Outline::sigmaFilter(settings.distanceDiff, settings.colorDiff, width, height, image, smoothed.data(),
                                  second.data(), progress, callback))
            return false;
        // The later steps read image, so the smoothed colours have to go back into it.
        Pelor::Styles::copyInParallel(smoothed.data(), smoothed.size(), image);
        if (!step(1))
            return false;
    }

    // Stays empty without outlines; smoothBoundaries, which reads it, runs under a condition that
    // implies them.
    Plane magnitude;
    if (outlines) {
        magnitude = Pelor::Styles::filledPlane(count, 0.0f);
        // The gain is the fourth power of the sensitivity: 2 gives 16.
        const float s2 = settings.sensitivity * settings.sensitivity;
        if (!Outline::detectEdges(width, height, image, magnitude.data(), outline, comicsStyle, settings.detail,
                                  s2 * s2, progress, callback) ||
            !step(2))
            return false;
        Outline::compressEdges(outline, magnitude.data(), count);
        if (!step(1))
            return false;
        if (settings.edges) {
            if (!Outline::hysteresis(width, height, outline, progress) || !step(1))
                return false;
            if (!Outline::thickenLines(width, height, outline, magnitude.data(), settings.reg, settings.thickness,
                                       progress, callback) ||
                !step(1))
                return false;
            // Still uses second as scratch, so it has to come before grow fills that plane with
            // means.
            if (settings.smoothA > 0 &&
                (!Outline::recursiveGauss(width, height, outline, second.data(), progress, callback,
                                          settings.smoothA) ||
                 !step(1)))
                return false;
        }
    }

    // Three floats per pixel are enough for the means even if every pixel became a region of its
    // own; counts is sized for the same case.
    Plane& means = second;
    Counts counts = Pelor::Styles::filledPlane(count, 0);
    if (!seg.grow(means, counts) || !step(1))
        return false;
    if (!seg.merge(means, counts) || !step(1))
        return false;
    // The threshold is compared with the magnitude after the tone curve, on its 0..255 scale.
    if (settings.segSmooth > 0 && !seg.smoothBoundaries(magnitude.data(), comicsStyle ? 80.0f : 40.0f))
        return false;
    if (!seg.colour(means) || !step(1))
        return false;
    if (!comicsStyle)
        seg.renumber();
    // Paints whatever part of the quarter-size preview is still missing; a cancelled run does not
    // get here.
    if (callback)
        callback->paintRegions(true);
    return true;
}

} // namespace Poster
