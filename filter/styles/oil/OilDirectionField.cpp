// Structure tensor at strong edges, random seeds, line pinning, membrane
// fill (full or reduced grid) and the perpendicular of the dominant
// orientation.

#include "filter/styles/oil/OilDirectionField.h"

#include "cmm/core/Numeric.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/outline/ToolSupport.h"
#include "filter/styles/common/DirectionLines.h"
#include "filter/styles/common/GaussianGradient.h"
#include "filter/styles/common/MembraneFill.h"
#include "filter/styles/common/RandomStream.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using Pelor::MatrixDynamic;
using Pelor::CMM::RoundToInt32;
using Outline::Detail::cancelled;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Oil {

namespace {

constexpr float kGradientSigma = 0.85f;
// The limit is itself still filled in full: 1024 x 1024 pixels use every pixel, 1025 x 1024 go to
// the reduced grid.
constexpr int64_t kFullFillLimit = 1048576;
// Serves twice: as the count of strong pixels below which seeds are added, and as the number of
// seeds drawn then.
constexpr int kRandomSeeds = 10;
constexpr int kPinRadius = 3; // 7 x 7 blocks

// Stamps square blocks at the midpoints of n equal steps along the line. Since n is greater than
// length / 6, the steps stay shorter than 6 pixels and neighbouring 7 x 7 blocks leave no gap: a
// length of 60 gives n = 11 and steps of about 5.45.
void pinLine(TensorPlanes& tensor, const Pelor::OutlineLine& line, int left, int top, float t)
{
    const float x0 = line.x1, y0 = line.y1, x1 = line.x2, y1 = line.y2;
    const int w = tensor.mask.cols, h = tensor.mask.rows;
    // A line of no length has no direction to pin.
    if (x0 == x1 && y0 == y1)
        return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    const int n = int(length / 6.0f + 1.0f);
    const float sx = dx / float(n), sy = dy / float(n);
    // The tensor is the outer product of (sy, -sx), the step turned by a right angle, so its
    // dominant orientation lies across the line and the final perpendicular runs along it. A
    // horizontal line has sy = 0 and keeps only the yy component.
    const float a = sy * sy * t / 150.0f;
    const float b = -sx * sy * t / 150.0f;
    const float c = sx * sx * t / 150.0f;

    int lo = 0, hi = n - 1;
    // The bounds reach two pixels beyond the rectangle on each side, so this only limits the work;
    // the test on the rounded centre below decides exactly. Both calls work on the same lo and hi,
    // first for columns, then for rows.
    Pelor::lineSampleRange(x0, sx, double(left) - 2.0, double(left) + w + 1.0, n, lo, hi);
    Pelor::lineSampleRange(y0, sy, double(top) - 2.0, double(top) + h + 1.0, n, lo, hi);
    const size_t W = size_t(w);
    for (int k = lo; k <= hi; ++k) {
        const float px = x0 + (float(k) + 0.5f) * sx;
        const float py = y0 + (float(k) + 0.5f) * sy;
        // Subtracted in 64 bits, as the difference of two 32-bit values may not fit in 32.
        const int64_t cx = int64_t(RoundToInt32(px)) - left;
        const int64_t cy = int64_t(RoundToInt32(py)) - top;
        // A sample counts by its centre alone: one just outside the rectangle pins nothing, even
        // where its block would reach inside.
        if (cx < 0 || cx >= w || cy < 0 || cy >= h)
            continue;
        const int xa = std::max(0, int(cx) - kPinRadius), xb = std::min(w - 1, int(cx) + kPinRadius);
        const int ya = std::max(0, int(cy) - kPinRadius), yb = std::min(h - 1, int(cy) + kPinRadius);
        for (int y = ya; y <= yb; ++y)
            for (int x = xa; x <= xb; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                // Overwrites whatever the pixel held, be it a gradient tensor, a seed or an
                // earlier line's block, so the last line wins where blocks overlap.
                tensor.xx.data[i] = a;
                tensor.xy.data[i] = b;
                tensor.yy.data[i] = c;
                tensor.mask.data[i] = 0;
            }
    }
}

// Structure tensor over the 3 x 3 neighbourhood of every strong pixel.
// Returns the number of strong pixels; t receives the largest component.
int64_t gradientTensor(TensorPlanes& tensor, const float* gx, const float* gy, int w, int h, int threshold,
                       float& t)
{
    // Squared once, so the test per pixel needs no square root.
    const float limit = float(threshold) * float(threshold);
    const size_t W = size_t(w);
    // Counts and largest components per row, then of the rows.
    std::vector<int64_t> rowCount(size_t(std::max(h, 0)), 0);
    // Each row has its own slots, so the workers never write to a shared counter; the rows are
    // combined after they finish.
    std::vector<float> rowLargest(size_t(std::max(h, 0)), 0.0f);
    Pelor::Styles::forRows(h, Pelor::Styles::bandRows(int64_t(w) * 8), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            int64_t& count = rowCount[size_t(y)];
            float& largest = rowLargest[size_t(y)];
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                // The comparison is strict: with a threshold of 0 a flat pixel is still not
                // strong. Written as a negation, it also passes over a gradient that is not a
                // number.
                if (!(gx[i] * gx[i] + gy[i] * gy[i] > limit))
                    continue;
                float sxx = 0.0f, sxy = 0.0f, syy = 0.0f;
                // Neighbours contribute whether or not they are strong themselves. At the border
                // the window is cut, down to 4 pixels in a corner; the sum is not normalised, as
                // the direction depends only on the ratios of the components.
                for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
                    for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                        const size_t j = size_t(yy) * W + size_t(xx);
                        sxx += gx[j] * gx[j];
                        sxy += gx[j] * gy[j];
                        syy += gy[j] * gy[j];
                    }
                tensor.xx.data[i] = sxx;
                tensor.xy.data[i] = sxy;
                tensor.yy.data[i] = syy;
                tensor.mask.data[i] = 0;
                ++count;
                largest = std::max(largest, std::max(std::max(sxx, std::abs(sxy)), syy));
            }
        }
    });
    int64_t count = 0;
    t = 0.0f;
    for (int y = 0; y < h; ++y) {
        count += rowCount[size_t(y)];
        t = std::max(t, rowLargest[size_t(y)]);
    }
    return count;
}

// Draws all ten seeds however many strong pixels exist, and a seed may land on a known pixel or on
// another seed and replace it. The fixed generator state places them alike for every picture of
// the same size. Width and height must be positive for the remainders below.
void randomSeeds(TensorPlanes& tensor, int w, int h)
{
    Pelor::RandomStream random(10);
    for (int s = 0; s < kRandomSeeds; ++s) {
        // Separate declarations fix the order of the five draws; as arguments of one call their
        // order would be unspecified.
        const int r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next(),
                  r5 = random.next();
        const size_t i = size_t(r2 % h) * size_t(w) + size_t(r1 % w);
        tensor.xx.data[i] = float(r3) / 32767.0f;
        // Maps a draw to a signed value: 0 gives -1 and 32767 gives 1, while the other two
        // components start at 0.
        tensor.xy.data[i] = 2.0f * float(r4) / 32767.0f - 1.0f;
        tensor.yy.data[i] = float(r5) / 32767.0f;
        tensor.mask.data[i] = 0;
    }
}

// The three components are filled side by side (each fill keeps its own
// order of operations).
bool fillFull(TensorPlanes& tensor, ProgressData* progress)
{
    MatrixDynamic<float>* planes[3] = {&tensor.xx, &tensor.xy, &tensor.yy};
    return Pelor::Styles::sideBySide(3, progress, 0.3, [&](int k, ProgressData* record) {
        // The fill's outcome is read from the progress record, so a cancelled fill makes the whole
        // step return false.
        fillMaskedByMembrane(*planes[k], tensor.mask, record);
        return !cancelled(record);
    });
}

// The fill on cells of 3 x 3 pixels: known cells carry the mean of their
// known pixels, the coarse membrane is interpolated back into the unknown
// pixels; the components side by side.
bool fillReduced(TensorPlanes& tensor, ProgressData* progress)
{
    const int w = tensor.mask.cols, h = tensor.mask.rows;
    // Rounded up, so a partial cell at the right or bottom edge still counts: a width of 1000
    // gives 334 cells, the last one pixel wide.
    const int cw = (w + 2) / 3, ch = (h + 2) / 3;
    const size_t W = size_t(w), CW = size_t(cw);
    MatrixDynamic<unsigned char> coarseMask(cw, ch);
    const int band = Pelor::Styles::bandRows(int64_t(cw) * 9);
    Pelor::Styles::forRows(ch, band, [&](int fromRow, int toRow) {
        for (int j = fromRow; j < toRow; ++j)
            for (int i = 0; i < cw; ++i) {
                bool known = false;
                for (int y = 3 * j; y < std::min(3 * j + 3, h) && !known; ++y)
                    for (int x = 3 * i; x < std::min(3 * i + 3, w); ++x)
                        if (tensor.mask.data[size_t(y) * W + size_t(x)] == 0) {
                            known = true;
                            break;
                        }
                // One known pixel is enough to make the cell known. This mask is finished before
                // the three components start and serves all of them.
                coarseMask.data[size_t(j) * CW + size_t(i)] = known ? 0 : 1;
            }
    });
    MatrixDynamic<float>* planes[3] = {&tensor.xx, &tensor.xy, &tensor.yy};
    return Pelor::Styles::sideBySide(3, progress, 0.3, [&](int p, ProgressData* record) {
        MatrixDynamic<float>& plane = *planes[p];
        MatrixDynamic<float> coarse(cw, ch);
        Pelor::Styles::forRows(ch, band, [&](int fromRow, int toRow) {
            for (int j = fromRow; j < toRow; ++j)
                for (int i = 0; i < cw; ++i) {
                    float sum = 0.0f;
                    int count = 0;
                    for (int y = 3 * j; y < std::min(3 * j + 3, h); ++y)
                        for (int x = 3 * i; x < std::min(3 * i + 3, w); ++x) {
                            const size_t k = size_t(y) * W + size_t(x);
                            if (tensor.mask.data[k] == 0) {
                                sum += plane.data[k];
                                ++count;
                            }
                        }
                    // Cells skipped here are exactly those marked 1 in coarseMask, since both
                    // passes test the same pixels; the membrane supplies their values.
                    if (count > 0)
                        coarse.data[size_t(j) * CW + size_t(i)] = sum / float(count);
                }
        });
        fillMaskedByMembrane(coarse, coarseMask, record);
        Pelor::Styles::forRows(h, Pelor::Styles::bandRows(int64_t(w) * 2), [&](int fromRow, int toRow) {
            for (int y = fromRow; y < toRow; ++y) {
                const int j = y / 3, v = y % 3;
                // The position within the cell picks the neighbour: 0 the previous row, 1 the
                // same, 2 the next, clamped at the picture's edge.
                const int j2 = std::clamp(j + v - 1, 0, ch - 1);
                for (int x = 0; x < w; ++x) {
                    const size_t k = size_t(y) * W + size_t(x);
                    // Known pixels keep their full-resolution tensor; only the gaps take coarse
                    // values.
                    if (tensor.mask.data[k] == 0)
                        continue;
                    const int i = x / 3, u = x % 3;
                    const float value = coarse.data[size_t(j) * CW + size_t(i)];
                    // The centre pixel would be blended with its own cell, so it takes the value
                    // directly.
                    if (u == 1 && v == 1) {
                        plane.data[k] = value;
                    } else {
                        const int i2 = std::clamp(i + u - 1, 0, cw - 1);
                        // Two parts own cell, one part the neighbour on the pixel's side, diagonal
                        // for corner pixels: 30 beside 60 gives 40.
                        plane.data[k] = (2.0f * value + coarse.data[size_t(j2) * CW + size_t(i2)]) / 3.0f;
                    }
                }
            }
        });
        return !cancelled(record);
    });
}

} // namespace

void computeGrey(const float* rgba, size_t pixels, float* grey)
{
    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            grey[i] = greyOf(rgba + 4 * i);
    });
}

bool fillsOnReducedGrid(int width, int height) { return int64_t(width) * int64_t(height) > kFullFillLimit; }

void pinDirectionLines(TensorPlanes& tensor, const Pelor::OutlineList& lines, int left, int top, float t)
{
    // The rectangle's far edges saturate at the end of the integer range.
    const auto farEdge = [](int start, int size) { return int(std::min<int64_t>(int64_t(start) + size, INT32_MAX)); };
    // The far edges are exclusive, one past the last column and row.
    const Pelor::IRect picture(left, top, farEdge(left, tensor.mask.cols), farEdge(top, tensor.mask.rows));
    for (const Pelor::OutlineLine& line : Pelor::usableDirectionLines(lines, picture))
        pinLine(tensor, line, left, top, t);
}

// The order matters: all pixels start unknown, then strong pixels, seeds and lines mark theirs
// known, later ones replacing earlier ones, and the fill relies on the finished mask. dirX and
// dirY are written only in the last step, so a false return leaves them untouched, though grey is
// already filled.
bool directionField(const float* working, float* grey, int width, int height, int gradientThreshold,
                    const Pelor::OutlineList& lines, int left, int top, float* dirX, float* dirY,
                    ProgressData* progress)
{
    const int w = width, h = height;
    const size_t pixels = size_t(w) * size_t(h);
    computeGrey(working, pixels, grey);
    if (cancelled(progress))
        return false;
    if (progress)
        progress->nextStage(0.1);
    // Lives until the function returns, so the shares claimed below divide this stage: 0.1 for the
    // gradient and three times 0.3 for the fills.
    ProgressStage stage(progress);

    TensorPlanes tensor;
    Pelor::Styles::makeSideBySide(w, h, tensor.xx, tensor.xy, tensor.yy, tensor.mask);
    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        std::fill(tensor.mask.data + from, tensor.mask.data + to, 1);
    });
    float t = 0.0f;
    int64_t strong = 0;
    {
        // The block releases both gradient planes before the fills need memory of their own.
        auto gx = Pelor::Styles::filledPlane(pixels, 0.0f), gy = Pelor::Styles::filledPlane(pixels, 0.0f);
        if (progress)
            progress->nextStage(0.1);
        GaussianGradient(w, h, grey, gx.data(), gy.data(), progress, kGradientSigma);
        if (cancelled(progress))
            return false;
        strong = gradientTensor(tensor, gx.data(), gy.data(), w, h, gradientThreshold, t);
    }
    if (cancelled(progress))
        return false;
    // Only gradient pixels count here, so a picture with few strong edges gets seeds even when
    // lines are given; pinning afterwards lets a line replace a seed.
    if (strong < kRandomSeeds)
        randomSeeds(tensor, w, h);
    pinDirectionLines(tensor, lines, left, top, t);

    if (!(fillsOnReducedGrid(w, h) ? fillReduced(tensor, progress) : fillFull(tensor, progress)))
        return false;

    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // Halving the angle gives the dominant orientation. A vertical edge with xx = 100 and
            // the rest 0 gives theta = 0 and the direction (0, -1), along the edge; with only yy =
            // 100 theta is a quarter turn and the direction horizontal.
            float theta = 0.5f * std::atan2(2.0f * tensor.xy.data[i], tensor.xx.data[i] - tensor.yy.data[i]);
            // True only for a value that is not a number; such a pixel gets the direction (0, -1),
            // so the result is still a unit vector.
            if (!(theta == theta))
                theta = 0.0f;
            dirX[i] = std::sin(theta);
            dirY[i] = -std::cos(theta);
        }
    });
    return true;
}

} // namespace Oil
