// The window sums of the tensor are taken as sums over the window's columns
// of per-column sums over its rows (the same window, another order of the
// float additions).

#include "filter/styles/gouache/GouacheDirection.h"

#include "app/MatrixDynamic.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/GaussianGradient.h"
#include "filter/styles/common/MembraneFill.h"
#include "filter/styles/gouache/GouacheStrokes.h"
#include "filter/styles/common/ProgressSteps.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Gouache {

using Pelor::Styles::cancelled;
using Pelor::Styles::nextStage;

using Pelor::MatrixDynamic;
using Pelor::DataStorage::ProgressData;

namespace {

// Compared with the squared gradient length, so it stands for a length of 2.5 and needs no square
// root.
constexpr float kStrong = 6.25f;
constexpr int kWindow = 2;
constexpr int kFewestStrong = 10;
// Equal to 1024 x 1024; a picture of exactly this size still takes the full resolution path.
constexpr int64_t kFullResolutionLimit = 1048576;



// The three components share one mask. Until the fill has run, a component holds a meaningful
// value only where the mask is 0.
struct Tensor {
    MatrixDynamic<float> Jxx, Jxy, Jyy;
    MatrixDynamic<unsigned char> mask; // 1: to fill
};

// The tensor at the strong pixels; returns their number, or -1 when
// cancelled.
int64_t strongTensor(int W, int H, const float* gx, const float* gy, Tensor& T, ProgressData* progress)
{
    if (progress)
        progress->setTotal(H);
    const size_t w = size_t(W);
    // Each row writes its own slot, so rows can be worked on at once without a shared counter; the
    // slots are added up afterwards.
    std::vector<int64_t> strongInRow(size_t(H), 0);
    const bool done = Pelor::Styles::forRowsCounted(H, Pelor::Styles::bandRows(int64_t(W) * 30), progress, [&](int y) {
        // The buffers are kept per thread and reused from row to row. They still hold the previous
        // row's sums, hence the zeroing before anything is added.
        thread_local std::vector<float> vxx, vxy, vyy;
        vxx.resize(w);
        vxy.resize(w);
        vyy.resize(w);
        int64_t strong = 0;
        const int r0 = std::max(y - kWindow, 0), r1 = std::min(y + kWindow, H - 1);
        std::fill(vxx.begin(), vxx.end(), 0.0f);
        std::fill(vxy.begin(), vxy.end(), 0.0f);
        std::fill(vyy.begin(), vyy.end(), 0.0f);
        // Each column's products are summed once for this row's window, so a strong pixel adds at
        // most five column sums per component instead of 25 products. At a picture corner the
        // window shrinks to 3 x 3.
        for (int r = r0; r <= r1; ++r) {
            const float* ax = gx + size_t(r) * w;
            const float* ay = gy + size_t(r) * w;
            for (size_t x = 0; x < w; ++x) {
                vxx[x] += ax[x] * ax[x];
                vxy[x] += ax[x] * ay[x];
                vyy[x] += ay[x] * ay[x];
            }
        }
        const size_t row = size_t(y) * w;
        for (int x = 0; x < W; ++x) {
            const size_t i = row + size_t(x);
            // A NaN gradient fails this comparison too, so such a pixel is marked for filling.
            if (gx[i] * gx[i] + gy[i] * gy[i] > kStrong) {
                float sxx = 0.0f, sxy = 0.0f, syy = 0.0f;
                for (int c = std::max(x - kWindow, 0); c <= std::min(x + kWindow, W - 1); ++c) {
                    sxx += vxx[size_t(c)];
                    sxy += vxy[size_t(c)];
                    syy += vyy[size_t(c)];
                }
                T.Jxx.data[i] = sxx;
                T.Jxy.data[i] = sxy;
                T.Jyy.data[i] = syy;
                T.mask.data[i] = 0;
                ++strong;
            } else {
                T.mask.data[i] = 1;
            }
        }
        strongInRow[size_t(y)] = strong;
    });
    // -1 keeps a cancelled run apart from a count of 0, which is a valid result and leads to
    // seeding.
    if (!done)
        return -1;
    int64_t strong = 0;
    for (const int64_t n : strongInRow)
        strong += n;
    return strong;
}

// Fills the unknown pixels of `plane` on the grid of 3 x 3 cells.
void fillOnCoarseGrid(MatrixDynamic<float>& plane, const MatrixDynamic<unsigned char>& mask,
                      const MatrixDynamic<unsigned char>& coarseMask, ProgressData* progress)
{
    const int W = plane.cols, H = plane.rows;
    const int cw = coarseMask.cols, ch = coarseMask.rows;
    MatrixDynamic<float> coarse(cw, ch);
    Pelor::Styles::forRows(ch, Pelor::Styles::bandRows(int64_t(cw) * 9), [&](int from, int to) {
        for (int j = from; j < to; ++j)
            for (int i = 0; i < cw; ++i) {
                float sum = 0.0f;
                int count = 0;
                // The upper bounds cut the last cells when W or H is not a multiple of 3, and the
                // mean divides by the pixels really counted.
                for (int y = 3 * j; y < std::min(3 * j + 3, H); ++y)
                    for (int x = 3 * i; x < std::min(3 * i + 3, W); ++x)
                        if (mask(y, x) == 0) {
                            sum += plane(y, x);
                            ++count;
                        }
                // The 0 of a cell without known pixels is a placeholder: coarseMask marks just
                // those cells as to be filled.
                coarse(j, i) = count > 0 ? sum / float(count) : 0.0f;
            }
    });
    fillMaskedByMembrane(coarse, coarseMask, progress);
    Pelor::Styles::forRows(H, Pelor::Styles::bandRows(int64_t(W) * 2), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const int j = y / 3, ry = y % 3;
            // The remainder picks the neighbour: 0 the cell before, 1 the cell itself, 2 the cell
            // after. Pixel x = 5, y = 3 lies in cell (1, 1) with rx = 2, ry = 0, so it takes two
            // parts of that cell and one part of column 2, row 0. At the border the clamp falls
            // back to the cell's own row or column.
            const int jn = std::clamp(j + ry - 1, 0, ch - 1);
            for (int x = 0; x < W; ++x) {
                // Known pixels keep their full resolution tensor; only the gaps take coarse
                // values.
                if (mask(y, x) == 0)
                    continue;
                const int i = x / 3, rx = x % 3;
                if (rx == 1 && ry == 1) {
                    plane(y, x) = coarse(j, i);
                } else {
                    const int in = std::clamp(i + rx - 1, 0, cw - 1);
                    plane(y, x) = (2.0f * coarse(j, i) + coarse(jn, in)) / 3.0f;
                }
            }
        }
    });
}

} // namespace

bool CreateDirection(int W, int H, const float* L, float* theta, ProgressData* progress)
{
    // Leaving here also keeps the seed draws below from a remainder by zero.
    if (W <= 0 || H <= 0)
        return !cancelled(progress);
    Pelor::DataStorage::ProgressStage stage(progress);
    const size_t n = size_t(W) * size_t(H);

    Tensor T;
    int64_t strong = 0;
    {
        // The block ends before the fills, so both gradient planes are released before further
        // working memory is needed.
        std::vector<float> gx(n), gy(n);
        nextStage(progress, 0.08);
        GaussianGradient(W, H, L, gx.data(), gy.data(), progress, 0.85f);
        if (cancelled(progress))
            return false;
        nextStage(progress, 0.02);
        T.Jxx.resize(W, H);
        T.Jxy.resize(W, H);
        T.Jyy.resize(W, H);
        T.mask.resize(W, H);
        strong = strongTensor(W, H, gx.data(), gy.data(), T, progress);
        if (strong < 0)
            return false;
    }

    // The fill needs known pixels to spread from, which a flat picture would not supply. Draws may
    // coincide or land on a strong pixel, whose tensor is then replaced. The seed tensor gives
    // theta = 0.5 atan2(-2, 0) = -pi/4, a diagonal.
    if (strong < kFewestStrong) {
        Random seeds(10);
        for (int k = 0; k < 10; ++k) {
            // The column must be drawn before the row; swapping the two draws would move the
            // seeds.
            const int x = seeds.next() % W;
            const int y = seeds.next() % H;
            T.mask(y, x) = 0;
            T.Jxx(y, x) = 1.0f;
            T.Jxy(y, x) = -1.0f;
            T.Jyy(y, x) = 1.0f;
        }
    }

    MatrixDynamic<float>* const components[3] = {&T.Jxx, &T.Jxy, &T.Jyy};
    if (int64_t(W) * int64_t(H) <= kFullResolutionLimit) {
        for (MatrixDynamic<float>* J : components) {
            nextStage(progress, 0.3);
            fillMaskedByMembrane(*J, T.mask, progress);
            if (cancelled(progress))
                return false;
        }
    } else {
        // Rounded up so that a partial cell at the edge is counted: W = 1000 gives 334 cells. The
        // 64-bit sum cannot overflow for a W near the int limit.
        const int cw = int((int64_t(W) + 2) / 3), ch = int((int64_t(H) + 2) / 3);
        MatrixDynamic<unsigned char> coarseMask(cw, ch);
        for (int j = 0; j < ch; ++j)
            for (int i = 0; i < cw; ++i) {
                // One known pixel makes the whole cell known, so both inner loops stop at the
                // first one found. This matches the count > 0 test in fillOnCoarseGrid.
                bool known = false;
                for (int y = 3 * j; y < std::min(3 * j + 3, H) && !known; ++y)
                    for (int x = 3 * i; x < std::min(3 * i + 3, W) && !known; ++x)
                        known = T.mask(y, x) == 0;
                coarseMask(j, i) = known ? 0 : 1;
            }
        nextStage(progress, 0.3);
        for (int c = 0; c < 3; ++c) {
            if (c > 0) {
                nextStage(progress, 0.3);
                if (cancelled(progress))
                    return false;
            }
            // The mask stays unchanged between components, so all three are filled from the same
            // known pixels.
            fillOnCoarseGrid(*components[c], T.mask, coarseMask, progress);
            if (cancelled(progress))
                return false;
        }
    }

    // Theta is written only after the last cancel check. Halving the angle gives an orientation
    // without a sign: a change purely along x gives 0, one purely along y gives atan2(0, negative)
    // / 2 = pi/2. A zero tensor gives 0.
    Pelor::Styles::forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            theta[i] = 0.5f * std::atan2(2.0f * T.Jxy.data[i], T.Jxx.data[i] - T.Jyy.data[i]);
    });
    return true;
}

} // namespace Gouache
