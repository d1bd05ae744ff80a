// Full-multigrid membrane fill: Gauss-Seidel sweeps, residual restriction to
// the half-size grid, coarse-grid correction by interpolation, and the
// recursive coarse start.

#include "filter/styles/common/MembraneFill.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

using Pelor::MatrixDynamic;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace {

using Plane = MatrixDynamic<float>;
using Mask = MatrixDynamic<unsigned char>;

// A grid narrower or lower than this is not coarsened further.
constexpr int kCoarsestSide = 7;
// The share of a level's progress taken by its coarse level.
constexpr double kCoarseShare = 0.3;

bool isCoarsest(int w, int h) { return w < kCoarsestSide || h < kCoarsestSide; }

template <typename A, typename B>
bool sameSize(const A& a, const B& b)
{
    return a.cols == b.cols && a.rows == b.rows;
}

// Restriction weight along one axis (1-2-1 / 4) and interpolation weight
// along one axis (0.5 at even, 1 at odd coordinates); the 2-D weights are the
// products, all exact in float.
inline float restrictionWeight(int c) { return (c & 1) ? 0.5f : 0.25f; }
inline float interpolationWeight(int c) { return (c & 1) ? 1.0f : 0.5f; }

// The window of coarse pixel (i, j) on a fine grid of w x h.
struct Window {
    int x0, x1, y0, y1; // inclusive
};
inline Window windowOf(int i, int j, int w, int h)
{
    const int x0 = 2 * i, y0 = 2 * j;
    return {x0, x0 + 2 < w - 1 ? x0 + 2 : w - 1, y0, y0 + 2 < h - 1 ? y0 + 2 : h - 1};
}

// The restriction-weighted average of `src` over the window, taking only the
// pixels `take` accepts; the sum of weighted values is divided by the sum of
// the weights used. Returns false when no pixel was taken.
template <typename Take>
bool windowAverage(const Plane& src, const Window& win, Take take, float& out)
{
    const size_t w = size_t(src.cols);
    float sum = 0.0f;
    float weights = 0.0f;
    for (int y = win.y0; y <= win.y1; ++y) {
        const float wy = restrictionWeight(y);
        const float* row = src.data + size_t(y) * w;
        for (int x = win.x0; x <= win.x1; ++x) {
            if (!take(x, y))
                continue;
            const float wt = restrictionWeight(x) * wy;
            sum += wt * row[x];
            weights += wt;
        }
    }
    if (!(weights > 0.0f))
        return false;
    out = sum / weights;
    return true;
}

// Adds each coarse value, times the interpolation weight, to the empty
// pixels of its window on the fine grid. Fine row by fine row, each from the
// coarse rows whose windows hold it, in turn: a fine pixel receives the
// contributions of its windows in the same order as window by window (coarse
// rows in turn, left window first). Bands of fine rows go on the job pool.
void interpolateInto(Plane& fine, const Plane& coarse, const Mask& mask)
{
    const int w = fine.cols, h = fine.rows, cw = coarse.cols;
    const size_t fw = size_t(w);
    const int xEnd = std::min(2 * cw, w - 1); // the last column a window covers
    const int rows = std::min(h, 2 * coarse.rows + 1);
    Pelor::Styles::forRows(rows, Pelor::Styles::bandRows(int64_t(w) * 2), [&](int fromRow, int toRow) {
        for (int y = fromRow; y < toRow; ++y)
            for (int j = y >= 2 ? (y - 1) / 2 : 0; j <= std::min(y / 2, coarse.rows - 1); ++j) {
                const float* c = coarse.data + size_t(j) * size_t(cw);
                const float wy = interpolationWeight(y);
                float* row = fine.data + size_t(y) * fw;
                const unsigned char* m = mask.data + size_t(y) * fw;
                for (int x = 0; x <= xEnd; ++x) {
                    if (m[x] == 0)
                        continue;
                    const float wxy = interpolationWeight(x) * wy;
                    if (x & 1) {
                        row[x] += c[x >> 1] * wxy;
                    } else {
                        const int i = x >> 1;
                        if (i >= 1)
                            row[x] += c[i - 1] * wxy;
                        if (i < cw)
                            row[x] += c[i] * wxy;
                    }
                }
            }
    });
}

// The restriction-weighted average over a whole window (no border cut):
// the weights add up to exactly 1, so the sum is the average.
inline float fullWindowAverage(const float* topLeft, size_t stride)
{
    const float* a = topLeft;
    const float* b = a + stride;
    const float* c = b + stride;
    float sum = 0.0f;
    sum += 0.0625f * a[0];
    sum += 0.125f * a[1];
    sum += 0.0625f * a[2];
    sum += 0.125f * b[0];
    sum += 0.25f * b[1];
    sum += 0.125f * b[2];
    sum += 0.0625f * c[0];
    sum += 0.125f * c[1];
    sum += 0.0625f * c[2];
    return sum;
}

// The masks of every level, finest first, down to the coarsest; the finest
// is the caller's.
struct MaskPyramid {
    const Mask* finest;
    std::vector<Mask> coarser;
    const Mask& at(size_t level) const { return level == 0 ? *finest : coarser[level - 1]; }
};
MaskPyramid maskPyramid(const Mask& finest)
{
    MaskPyramid p{&finest, {}};
    for (const Mask* m = &finest; !isCoarsest(m->cols, m->rows); m = &p.coarser.back()) {
        Mask coarse;
        restrictMask(coarse, *m);
        p.coarser.push_back(std::move(coarse));
    }
    return p;
}

// Sum of the neighbours inside the grid, in the order left, right, up, down,
// added to the start value; n receives their count.
inline float neighbourSum(const float* p, size_t w, int x, int y, int width, int height, float start, int& n)
{
    float s = start;
    n = 0;
    if (x > 0) {
        s += p[-1];
        ++n;
    }
    if (x < width - 1) {
        s += p[1];
        ++n;
    }
    if (y > 0) {
        s += p[-ptrdiff_t(w)];
        ++n;
    }
    if (y < height - 1) {
        s += p[w];
        ++n;
    }
    return s;
}

// The new value of a pixel with n neighbours: corners halve, border pixels
// divide by three, inner pixels quarter (one neighbour: the sum itself).
inline float relaxedValue(float s, int n)
{
    switch (n) {
    case 4: return s * 0.25f;
    case 3: return s / 3.0f;
    case 2: return s * 0.5f;
    default: return s;
    }
}

// The residual f + sum of the neighbours - n u of every empty pixel; 0 at
// fixed pixels.
void computeResidual(Plane& r, const Plane& u, const Plane& f, const Mask& mask)
{
    const int w = u.cols, h = u.rows;
    const size_t sw = size_t(w);
    Pelor::Styles::forRows(h, Pelor::Styles::bandRows(int64_t(w) * 4), [&](int fromRow, int toRow) {
        for (int y = fromRow; y < toRow; ++y) {
            const bool innerRow = y > 0 && y < h - 1;
            for (int x = 0; x < w; ++x) {
                const size_t k = size_t(y) * sw + size_t(x);
                if (mask.data[k] == 0) {
                    r.data[k] = 0.0f;
                    continue;
                }
                const float* p = u.data + k;
                if (innerRow && x > 0 && x < w - 1) {
                    const float s = (((f.data[k] + p[-1]) + p[1]) + p[-ptrdiff_t(sw)]) + p[sw];
                    r.data[k] = s - 4.0f * p[0];
                    continue;
                }
                int n;
                const float s = neighbourSum(p, sw, x, y, w, h, f.data[k], n);
                r.data[k] = s - float(n) * p[0];
            }
        }
    });
}

// After a unit of work: true when the cancel flag is set (the work stops),
// else one step counted.
using Pelor::Styles::rowDone;

} // namespace

void restrictMask(Mask& coarse, const Mask& fine)
{
    const int w = fine.cols, h = fine.rows;
    coarse.resize(w / 2, h / 2);
    const size_t fw = size_t(w);
    for (int j = 0; j < coarse.rows; ++j)
        for (int i = 0; i < coarse.cols; ++i) {
            const Window win = windowOf(i, j, w, h);
            unsigned char all = 1;
            for (int y = win.y0; y <= win.y1 && all; ++y)
                for (int x = win.x0; x <= win.x1; ++x)
                    if ((fine.data[size_t(y) * fw + size_t(x)] & 1) == 0) {
                        all = 0;
                        break;
                    }
            coarse.data[size_t(j) * size_t(coarse.cols) + size_t(i)] = all;
        }
}

void relaxMembrane(Plane& u, const Plane& rhs, const Mask& mask)
{
    if (!sameSize(u, rhs) || !sameSize(u, mask))
        return;
    const int w = u.cols, h = u.rows;
    const size_t sw = size_t(w);

    // A pixel on the border of the grid, with the neighbours it has.
    const auto edge = [&](int x, int y) {
        const size_t k = size_t(y) * sw + size_t(x);
        if (mask.data[k] == 0)
            return;
        int n;
        const float s = neighbourSum(u.data + k, sw, x, y, w, h, rhs.data[k], n);
        if (n > 0)
            u.data[k] = relaxedValue(s, n);
    };
    // An inner pixel, in the same order of additions as neighbourSum.
    const auto inner = [&](size_t k) {
        if (mask.data[k] == 0)
            return;
        float* p = u.data + k;
        p[0] = ((((rhs.data[k] + p[-1]) + p[1]) + p[-ptrdiff_t(sw)]) + p[sw]) * 0.25f;
    };
    const auto pixel = [&](int x, int y) {
        if (y == 0 || y == h - 1 || x == 0 || x == w - 1)
            edge(x, y);
        else
            inner(size_t(y) * sw + size_t(x));
    };

    // A pixel takes its upper and left neighbours updated and its right and
    // lower ones not, as in the row by row sweep; any order that keeps this
    // gives the sweep's values. Inner rows go by in groups of four as a
    // wavefront, each row one pixel behind the row above, so that the four
    // rows' dependency chains overlap.
    constexpr int kRows = 4;
    float* const U = u.data;
    const float* const F = rhs.data;
    const unsigned char* const M = mask.data;
    const ptrdiff_t up = -ptrdiff_t(sw), down = ptrdiff_t(sw);
    // Rows [y0, y1) over the columns [x0, x1).
    const auto sweep = [&](int y0, int y1, int x0, int x1) {
        const int n = x1 - x0;
        int y = y0;
        while (y < y1) {
            if (y == 0 || y + kRows > std::min(y1, h - 1)) {
                for (int x = x0; x < x1; ++x)
                    pixel(x, y);
                ++y;
                continue;
            }
            const auto wavefrontStep = [&](int step) {
                for (int r = 0; r < kRows; ++r) {
                    const int x = x0 + step - r;
                    if (x >= x0 && x < x1)
                        pixel(x, y + r);
                }
            };
            // Steps at which every row of the group is at an inner column.
            const int fastFrom = std::max(x0, 1) - x0 + kRows - 1;
            const int fastTo = std::min(x1, w - 1) - x0;
            const int steps = n + kRows - 1;
            int step = 0;
            for (; step < std::min(fastFrom, steps); ++step)
                wavefrontStep(step);
            const size_t base = size_t(y) * sw + size_t(x0);
            for (; step < fastTo; ++step) {
                size_t k = base + size_t(step);
                for (int r = 0; r < kRows; ++r, k += sw - 1)
                    if (M[k])
                        U[k] = ((((F[k] + U[k - 1]) + U[k + 1]) + U[ptrdiff_t(k) + up]) + U[ptrdiff_t(k) + down]) *
                               0.25f;
            }
            for (; step < steps; ++step)
                wavefrontStep(step);
            y += kRows;
        }
    };

    // On the job pool: bands of rows, each band sweeping column blocks in
    // turn, a block once the band above has finished that block (its last
    // row is then updated there, and the band's first row not yet).
    const unsigned workers = Pelor::Styles::workerBound();
    constexpr int kMinBandRows = 2 * kRows;
    const int bands = int(std::min<int64_t>(workers, h / kMinBandRows));
    if (bands < 2 || int64_t(w) * h < int64_t(2 * Pelor::Styles::workGrain())) {
        sweep(0, h, 0, w);
        return;
    }
    const int blocks = std::min(4 * bands, std::max(1, w / 16));
    // Blocks each band has finished, one cache line each.
    struct alignas(64) Finished {
        std::atomic<int> blocks{0};
    };
    std::vector<Finished> done(static_cast<size_t>(bands));
    std::atomic<int> next{0};
    Pelor::Styles::forRanges(unsigned(bands), 1, [&](unsigned, unsigned) {
        for (int b; (b = next.fetch_add(1)) < bands;) {
            const int y0 = int(int64_t(h) * b / bands), y1 = int(int64_t(h) * (b + 1) / bands);
            for (int c = 0; c < blocks; ++c) {
                if (b > 0)
                    for (int spins = 0; done[size_t(b - 1)].blocks.load(std::memory_order_acquire) <= c; ++spins)
                        if (spins > 64)
                            std::this_thread::yield();
                sweep(y0, y1, int(int64_t(w) * c / blocks), int(int64_t(w) * (c + 1) / blocks));
                done[size_t(b)].blocks.store(c + 1, std::memory_order_release);
            }
        }
    });
}

namespace {

// One V-cycle on the level of the pyramid that u belongs to.
void vCycle(Plane& u, const Plane& rhs, const MaskPyramid& masks, size_t level, ProgressData* progress)
{
    ProgressStage stage(progress);
    const Mask& mask = masks.at(level);
    const int w = u.cols, h = u.rows;
    const bool coarsest = isCoarsest(w, h);
    const double c = coarsest ? 0.0 : kCoarseShare;

    if (progress) {
        progress->nextStage(0.25 * (1.0 - c));
        progress->setTotal(1);
    }
    relaxMembrane(u, rhs, mask);
    if (rowDone(progress))
        return;

    if (!coarsest) {
        Plane residual(w, h);
        computeResidual(residual, u, rhs, mask);
        const Mask& coarseMask = masks.at(level + 1);
        Plane coarseRhs(coarseMask.cols, coarseMask.rows);
        const size_t fw = size_t(w);
        Pelor::Styles::forRows(coarseMask.rows, Pelor::Styles::bandRows(int64_t(coarseMask.cols) * 9),
                               [&](int fromRow, int toRow) {
            for (int j = fromRow; j < toRow; ++j)
                for (int i = 0; i < coarseMask.cols; ++i) {
                    const size_t k = size_t(j) * size_t(coarseMask.cols) + size_t(i);
                    if (coarseMask.data[k] == 0)
                        continue;
                    const Window win = windowOf(i, j, w, h);
                    if (win.x1 == win.x0 + 2 && win.y1 == win.y0 + 2) {
                        coarseRhs.data[k] = fullWindowAverage(residual.data + size_t(win.y0) * fw + size_t(win.x0), fw);
                        continue;
                    }
                    float avg = 0.0f;
                    if (windowAverage(residual, win, [](int, int) { return true; }, avg))
                        coarseRhs.data[k] = avg;
                }
        });
        Plane coarseU(coarseMask.cols, coarseMask.rows);
        if (progress)
            progress->nextStage(c);
        vCycle(coarseU, coarseRhs, masks, level + 1, progress);
        if (progress && progress->isCanceled())
            return;
        interpolateInto(u, coarseU, mask);
    }

    if (progress) {
        progress->nextStage(0.75 * (1.0 - c));
        progress->setTotal(3);
    }
    for (int k = 0; k < 3; ++k) {
        relaxMembrane(u, rhs, mask);
        if (rowDone(progress))
            return;
    }
}

void fill(Plane& plane, const MaskPyramid& masks, size_t level, ProgressData* progress)
{
    const Mask& mask = masks.at(level);
    const int w = plane.cols, h = plane.rows;
    const Plane rhs(w, h);
    ProgressStage stage(progress);
    const bool coarsest = isCoarsest(w, h);
    const double c = coarsest ? 0.0 : kCoarseShare;

    if (!coarsest) {
        // The coarse start: empty coarse pixels average the whole window,
        // the others only the window's fixed pixels.
        const Mask& coarseMask = masks.at(level + 1);
        Plane coarse(coarseMask.cols, coarseMask.rows);
        const size_t fw = size_t(w);
        Pelor::Styles::forRows(coarseMask.rows, Pelor::Styles::bandRows(int64_t(coarseMask.cols) * 18),
                               [&](int fromRow, int toRow) {
            for (int j = fromRow; j < toRow; ++j)
                for (int i = 0; i < coarseMask.cols; ++i) {
                    const size_t k = size_t(j) * size_t(coarseMask.cols) + size_t(i);
                    const Window win = windowOf(i, j, w, h);
                    float avg = 0.0f;
                    bool taken = false;
                    if (coarseMask.data[k] == 0)
                        taken = windowAverage(
                            plane, win, [&](int x, int y) { return mask.data[size_t(y) * fw + size_t(x)] == 0; }, avg);
                    // A window whose bytes are neither all empty nor hold a 0
                    // (bytes other than 0 and 1) averages all its pixels.
                    if (!taken)
                        windowAverage(plane, win, [](int, int) { return true; }, avg);
                    coarse.data[k] = avg;
                }
        });
        if (progress)
            progress->nextStage(c);
        fill(coarse, masks, level + 1, progress);
        if (progress && progress->isCanceled())
            return;
        Pelor::Styles::forPixels(plane.storage.size(), [&](size_t from, size_t to) {
            for (size_t k = from; k < to; ++k)
                if (mask.data[k] != 0)
                    plane.data[k] = 0.0f;
        });
        interpolateInto(plane, coarse, mask);
    }

    for (int cycle = 0; cycle < 4; ++cycle) {
        if (progress)
            progress->nextStage(0.25 * (1.0 - c));
        vCycle(plane, rhs, masks, level, progress);
        if (progress && progress->isCanceled())
            break;
    }
}

} // namespace

void membraneVCycle(Plane& u, const Plane& rhs, const Mask& mask, ProgressData* progress)
{
    if (!sameSize(u, rhs) || !sameSize(u, mask) || u.cols == 0 || u.rows == 0)
        return;
    vCycle(u, rhs, maskPyramid(mask), 0, progress);
}

void fillMaskedByMembrane(Plane& plane, const Mask& mask, ProgressData* progress)
{
    if (!sameSize(plane, mask) || plane.cols == 0 || plane.rows == 0)
        return;
    fill(plane, maskPyramid(mask), 0, progress);
}
