// Full-multigrid membrane fill: Gauss-Seidel sweeps, residual restriction to
// the half-size grid, coarse-grid correction by interpolation, and the
// recursive coarse start.

#include "filter/styles/common/MembraneFill.h"

#include "datastorage/core/ProgressData.h"

#include <cstddef>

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
// pixels of its window on the fine grid.
void interpolateInto(Plane& fine, const Plane& coarse, const Mask& mask)
{
    const int w = fine.cols, h = fine.rows;
    const size_t fw = size_t(w);
    for (int j = 0; j < coarse.rows; ++j)
        for (int i = 0; i < coarse.cols; ++i) {
            const float v = coarse.data[size_t(j) * size_t(coarse.cols) + size_t(i)];
            const Window win = windowOf(i, j, w, h);
            for (int y = win.y0; y <= win.y1; ++y) {
                const float wy = interpolationWeight(y);
                float* row = fine.data + size_t(y) * fw;
                const unsigned char* m = mask.data + size_t(y) * fw;
                for (int x = win.x0; x <= win.x1; ++x)
                    if (m[x] != 0)
                        row[x] += v * (interpolationWeight(x) * wy);
            }
        }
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
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t k = size_t(y) * sw + size_t(x);
            if (mask.data[k] == 0) {
                r.data[k] = 0.0f;
                continue;
            }
            int n;
            const float s = neighbourSum(u.data + k, sw, x, y, w, h, f.data[k], n);
            r.data[k] = s - float(n) * u.data[k];
        }
}

// Checks the cancel flag after a unit of work and counts the step; true when
// the work must stop.
bool cancelledAfterStep(ProgressData* progress)
{
    if (!progress)
        return false;
    if (progress->isCanceled())
        return true;
    progress->step();
    return false;
}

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
    for (int y = 0; y < h; ++y) {
        float* row = u.data + size_t(y) * sw;
        const float* f = rhs.data + size_t(y) * sw;
        const unsigned char* m = mask.data + size_t(y) * sw;
        const bool inner = y > 0 && y < h - 1;
        for (int x = 0; x < w; ++x) {
            if (m[x] == 0)
                continue;
            float* p = row + x;
            if (inner && x > 0 && x < w - 1) {
                // The common case, in the same order of additions as neighbourSum.
                p[0] = ((((f[x] + p[-1]) + p[1]) + p[-ptrdiff_t(sw)]) + p[sw]) * 0.25f;
                continue;
            }
            int n;
            const float s = neighbourSum(p, sw, x, y, w, h, f[x], n);
            if (n > 0)
                p[0] = relaxedValue(s, n);
        }
    }
}

void membraneVCycle(Plane& u, const Plane& rhs, const Mask& mask, ProgressData* progress)
{
    if (!sameSize(u, rhs) || !sameSize(u, mask) || u.cols == 0 || u.rows == 0)
        return;
    ProgressStage stage(progress);
    const int w = u.cols, h = u.rows;
    const bool coarsest = isCoarsest(w, h);
    const double c = coarsest ? 0.0 : kCoarseShare;

    if (progress) {
        progress->nextStage(0.25 * (1.0 - c));
        progress->setTotal(1);
    }
    relaxMembrane(u, rhs, mask);
    if (cancelledAfterStep(progress))
        return;

    if (!coarsest) {
        Plane residual(w, h);
        computeResidual(residual, u, rhs, mask);
        Mask coarseMask;
        restrictMask(coarseMask, mask);
        Plane coarseRhs(coarseMask.cols, coarseMask.rows);
        for (int j = 0; j < coarseMask.rows; ++j)
            for (int i = 0; i < coarseMask.cols; ++i) {
                const size_t k = size_t(j) * size_t(coarseMask.cols) + size_t(i);
                if (coarseMask.data[k] == 0)
                    continue;
                float avg = 0.0f;
                if (windowAverage(residual, windowOf(i, j, w, h), [](int, int) { return true; }, avg))
                    coarseRhs.data[k] = avg;
            }
        Plane coarseU(coarseMask.cols, coarseMask.rows);
        if (progress)
            progress->nextStage(c);
        membraneVCycle(coarseU, coarseRhs, coarseMask, progress);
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
        if (cancelledAfterStep(progress))
            return;
    }
}

void fillMaskedByMembrane(Plane& plane, const Mask& mask, ProgressData* progress)
{
    if (!sameSize(plane, mask) || plane.cols == 0 || plane.rows == 0)
        return;
    const int w = plane.cols, h = plane.rows;
    const Plane rhs(w, h);
    ProgressStage stage(progress);
    const bool coarsest = isCoarsest(w, h);
    const double c = coarsest ? 0.0 : kCoarseShare;

    if (!coarsest) {
        // The coarse start: empty coarse pixels average the whole window,
        // the others only the window's fixed pixels.
        Mask coarseMask;
        restrictMask(coarseMask, mask);
        Plane coarse(coarseMask.cols, coarseMask.rows);
        const size_t fw = size_t(w);
        for (int j = 0; j < coarseMask.rows; ++j)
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
        if (progress)
            progress->nextStage(c);
        fillMaskedByMembrane(coarse, coarseMask, progress);
        if (progress && progress->isCanceled())
            return;
        for (size_t k = 0; k < plane.storage.size(); ++k)
            if (mask.data[k] != 0)
                plane.data[k] = 0.0f;
        interpolateInto(plane, coarse, mask);
    }

    for (int cycle = 0; cycle < 4; ++cycle) {
        if (progress)
            progress->nextStage(0.25 * (1.0 - c));
        membraneVCycle(plane, rhs, mask, progress);
        if (progress && progress->isCanceled())
            break;
    }
}
