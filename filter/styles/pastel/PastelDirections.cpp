// Structure tensor of the luminance gradient, seeds, direction lines,
// membrane fill (full or coarse) and angles.

#include "filter/styles/pastel/PastelDirections.h"

#include "app/MatrixDynamic.h"
#include "filter/styles/common/DirectionLines.h"
#include "filter/styles/common/GaussianGradient.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/common/MembraneFill.h"
#include "filter/styles/pastel/PastelProgress.h"
#include "filter/styles/common/RandomStream.h"
#include "filter/styles/common/ProgressSteps.h"

#include <algorithm>
#include <cmath>

using Pelor::MatrixDynamic;
using Pelor::DataStorage::ProgressData;

namespace Pastel {

using Pelor::Styles::cancelled;

namespace {

// Turns a luminance plane into one angle per pixel, carrying directions as a symmetric 2x2 tensor
// so that opposite gradients reinforce each other instead of cancelling. directionField computes
// the gradients, gradientTensor keeps the strong ones as known pixels, drawLines writes the given
// lines over them, and fillTensor spreads the known values into the rest before the angles are
// read off. The steps share one Tensor and must run in this order: the lines need the scale the
// gradients set, and the fill needs the final mask.
struct Tensor {
    MatrixDynamic<float> xx, xy, yy;
    MatrixDynamic<unsigned char> unknown; // 1 = to fill, 0 = known
    float scale = 0.0f;                   // T
};


// The tensor of the strong gradients; false when cancelled.
bool gradientTensor(const std::vector<float>& gx, const std::vector<float>& gy, int width, int height, Tensor& t,
                    ProgressData* progress)
{
    StageProgress stage(progress, 0.04, height);
    Pelor::Styles::makeSideBySide(width, height, t.xx, t.xy, t.yy, t.unknown);
    // Every pixel starts as unknown; the row loop below only clears the mark where a gradient is
    // strong.
    Pelor::Styles::forPixels(t.unknown.storage.size(), [&](size_t from, size_t to) {
        std::fill(t.unknown.storage.begin() + ptrdiff_t(from), t.unknown.storage.begin() + ptrdiff_t(to), 1);
    });
    const size_t w = size_t(width);
    // Counts and largest components per row, then of the rows.
    std::vector<int64_t> strongInRow(size_t(height), 0);
    // Each row writes its own element, so rows can run in parallel without a lock; the totals are
    // merged afterwards.
    std::vector<float> largestInRow(size_t(height), 0.0f);
    const bool done = Pelor::Styles::forRowsCounted(height, Pelor::Styles::bandRows(int64_t(width) * 8), progress,
                                                    [&](int y) {
        int64_t& strong = strongInRow[size_t(y)];
        float& largest = largestInRow[size_t(y)];
        // The 3x3 window is cut at the border, so a corner sums four pixels. The sums are not
        // divided by the count, which does not change the angle.
        const int y0 = std::max(0, y - 1), y1 = std::min(height - 1, y + 1);
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * w + size_t(x);
            // Only the centre pixel has to be strong, with a gradient longer than 0.1; its weak
            // neighbours still enter the sums. Written as a negation, the test also skips a NaN
            // gradient.
            if (!(gx[i] * gx[i] + gy[i] * gy[i] > 0.01f))
                continue;
            const int x0 = std::max(0, x - 1), x1 = std::min(width - 1, x + 1);
            float sxx = 0.0f, sxy = 0.0f, syy = 0.0f;
            for (int v = y0; v <= y1; ++v)
                for (int u = x0; u <= x1; ++u) {
                    const size_t j = size_t(v) * w + size_t(u);
                    sxx += gx[j] * gx[j];
                    sxy += gx[j] * gy[j];
                    syy += gy[j] * gy[j];
                }
            t.xx.data[i] = sxx;
            t.xy.data[i] = sxy;
            t.yy.data[i] = syy;
            t.unknown.data[i] = 0;
            ++strong;
            // Only sxy needs the absolute value, the other two being sums of squares.
            largest = std::max({largest, sxx, std::fabs(sxy), syy});
        }
    });
    if (!done || stage.cancelled())
        return false;
    int64_t strong = 0;
    float largest = 0.0f;
    for (int y = 0; y < height; ++y) {
        strong += strongInRow[size_t(y)];
        largest = std::max(largest, largestInRow[size_t(y)]);
    }
    t.scale = largest;

    // A nearly flat image gets ten scattered known pixels so that the fill has something to
    // spread. The fixed seed 10 makes the result repeatable. The tensor (1, -1, 1) reads back as
    // 0.5 * atan2(-2, 0), or -45 degrees.
    if (strong < 10) {
        Pelor::RandomStream random(10);
        const float lastX = float(width - 1), lastY = float(height - 1);
        for (int k = 0; k < 10; ++k) {
            const int x = int(float(random.next()) / 32767.0f * lastX);
            const int y = int(float(random.next()) / 32767.0f * lastY);
            const size_t i = size_t(y) * w + size_t(x);
            t.xx.data[i] = 1.0f;
            t.xy.data[i] = -1.0f;
            t.yy.data[i] = 1.0f;
            t.unknown.data[i] = 0;
        }
        // The lines are then weighted to match these unit seeds, not the few weak gradients.
        t.scale = 1.0f;
    }
    return true;
}

// Rounds half away from zero; the lines are bounded, so the value fits.
inline int roundedPixel(float v) { return int(std::round(v)); }

// Each line sets the tensor of its direction at its samples in the rectangle.
void drawLines(const Pelor::OutlineList& lines, const Pelor::IRect& rect, Tensor& t)
{
    const int width = t.xx.cols, height = t.xx.rows;
    for (const Pelor::OutlineLine& line : Pelor::usableDirectionLines(lines, rect)) {
        // A line of no length has no direction to give.
        if (line.x1 == line.x2 && line.y1 == line.y2)
            continue;
        const float dx = line.x2 - line.x1, dy = line.y2 - line.y1;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Samples end up less than 6 pixels apart: length 20 gives n = 4 and a spacing of 5,
        // length 3 a single sample in the middle.
        const int n = int(length / 6.0f + 1.0f);
        const float sx = (line.x1 - line.x2) / float(n), sy = (line.y2 - line.y1) / float(n);
        // This is the tensor of the vector (sy, sx), which is perpendicular to the line, because a
        // gradient runs across an edge. A horizontal line of length 12 has n = 3, sx = -4, sy = 0,
        // so only jyy = 16 T is set and the angle becomes 90 degrees. T ties the line to the
        // strongest gradient component.
        const float jxx = sy * sy * t.scale, jxy = sx * sy * t.scale, jyy = sx * sx * t.scale;
        const float ex = dx / float(n), ey = dy / float(n);
        // Only the samples that can land in the rectangle are visited.
        int first = 0, last = n - 1;
        Pelor::lineSampleRange(line.x1, ex, double(rect.left) - 1.0, double(rect.left) + width + 1.0, n, first, last);
        Pelor::lineSampleRange(line.y1, ey, double(rect.top) - 1.0, double(rect.top) + height + 1.0, n, first, last);
        for (int k = first; k <= last; ++k) {
            // The half step puts each sample in the middle of its piece: with ex = 4 they lie 2, 6
            // and 10 from the start.
            const float f = float(k) + 0.5f;
            // Rounding comes before the rectangle's offset is subtracted, so a line hits the same
            // image pixels whichever rectangle is computed.
            const int x = roundedPixel(line.x1 + f * ex) - rect.left;
            const int y = roundedPixel(line.y1 + f * ey) - rect.top;
            // The sample range was found with a margin of one pixel, so samples just outside still
            // arrive here.
            if (x < 0 || y < 0 || x >= width || y >= height)
                continue;
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // A later line overwrites an earlier one and any gradient at the same pixel; clearing
            // the mark makes the fill keep the value.
            t.xx.data[i] = jxx;
            t.xy.data[i] = jxy;
            t.yy.data[i] = jyy;
            t.unknown.data[i] = 0;
        }
    }
}

// The fill of one component on the grid three times coarser: block means of
// the known pixels, the membrane over the blocks without any, and each
// unknown pixel from its block and the neighbouring block on its side.
void fillCoarse(MatrixDynamic<float>& plane, const MatrixDynamic<unsigned char>& unknown,
                const MatrixDynamic<unsigned char>& blockUnknown, ProgressData* progress)
{
    const int width = plane.cols, height = plane.rows;
    const int w3 = blockUnknown.cols, h3 = blockUnknown.rows;
    MatrixDynamic<float> coarse(w3, h3);
    Pelor::Styles::forRows(h3, Pelor::Styles::bandRows(int64_t(w3) * 9), [&](int fromRow, int toRow) {
        for (int by = fromRow; by < toRow; ++by)
            for (int bx = 0; bx < w3; ++bx) {
                if (blockUnknown(by, bx))
                    continue;
                float sum = 0.0f;
                int count = 0;
                for (int y = 3 * by; y < std::min(height, 3 * by + 3); ++y)
                    for (int x = 3 * bx; x < std::min(width, 3 * bx + 3); ++x)
                        if (!unknown(y, x)) {
                            sum += plane(y, x);
                            ++count;
                        }
                // The count cannot be zero, because a block not marked unknown holds at least one
                // known pixel.
                coarse(by, bx) = sum / float(count);
            }
    });
    fillMaskedByMembrane(coarse, blockUnknown, progress);
    Pelor::Styles::forRows(height, Pelor::Styles::bandRows(int64_t(width) * 2), [&](int fromRow, int toRow) {
        for (int y = fromRow; y < toRow; ++y) {
            // The first row of a block leans to the block above, the middle row to its own, the
            // last to the one below: y = 3 gives by 1, ny 0, and y = 5 gives by 1, ny 2. At the
            // image's edge the clamp falls back to the block itself.
            const int by = y / 3, ny = std::clamp(by + y % 3 - 1, 0, h3 - 1);
            for (int x = 0; x < width; ++x) {
                if (!unknown(y, x))
                    continue;
                const int bx = x / 3, nx = std::clamp(bx + x % 3 - 1, 0, w3 - 1);
                // The block's centre pixel takes its value as it is; the others mix two thirds of
                // their own block with one third of the neighbour, which softens the steps between
                // blocks. Pixel (5, 4) gets (2 coarse(1, 1) + coarse(1, 2)) / 3.
                plane(y, x) = x % 3 == 1 && y % 3 == 1 ? coarse(by, bx)
                                                       : (2.0f * coarse(by, bx) + coarse(ny, nx)) / 3.0f;
            }
        }
    });
}

// Fills the three components; false when cancelled.
bool fillTensor(Tensor& t, ProgressData* progress)
{
    const int width = t.xx.cols, height = t.xx.rows;
    MatrixDynamic<float>* components[] = {&t.xx, &t.xy, &t.yy};
    // The three components are filled side by side (each fill keeps its own
    // order of operations).
    if (int64_t(width) * int64_t(height) <= kFullFillLimit)
        return Pelor::Styles::sideBySide(3, progress, 0.3, [&](int k, ProgressData* record) {
            fillMaskedByMembrane(*components[k], t.unknown, record);
            return !cancelled(record);
        });
    // Rounded up, so a partial block covers the remainder: width 10 gives 4 blocks, the last one
    // pixel wide.
    const int w3 = (width + 2) / 3, h3 = (height + 2) / 3;
    MatrixDynamic<unsigned char> blockUnknown(w3, h3);
    Pelor::Styles::forRows(h3, Pelor::Styles::bandRows(int64_t(w3) * 9), [&](int fromRow, int toRow) {
        for (int by = fromRow; by < toRow; ++by)
            for (int bx = 0; bx < w3; ++bx) {
                bool anyKnown = false;
                for (int y = 3 * by; y < std::min(height, 3 * by + 3) && !anyKnown; ++y)
                    for (int x = 3 * bx; x < std::min(width, 3 * bx + 3); ++x)
                        anyKnown = anyKnown || !t.unknown(y, x);
                // The block mask is the same for all three components, so it is built once and
                // only read by the fills.
                blockUnknown(by, bx) = anyKnown ? 0 : 1;
            }
    });
    return Pelor::Styles::sideBySide(3, progress, 0.3, [&](int k, ProgressData* record) {
        fillCoarse(*components[k], t.unknown, blockUnknown, record);
        return !cancelled(record);
    });
}

} // namespace

// The luminance holds width times height values, row by row. On a cancel this returns false and
// leaves `angle` as it was, since it is written only after the last check.
bool directionField(const std::vector<float>& luminance, const Pelor::IRect& rect, const Pelor::OutlineList& lines,
                    std::vector<float>& angle, ProgressData* progress)
{
    const int width = rect.width(), height = rect.height();
    const size_t n = size_t(width) * size_t(height);
    Tensor t;
    {
        // The gradients live only in this scope, so their memory is released before the fill.
        std::vector<float> gx(n), gy(n);
        if (progress)
            progress->nextStage(0.06);
        GaussianGradient(width, height, luminance.data(), gx.data(), gy.data(), progress, 0.85f);
        if (cancelled(progress))
            return false;
        if (!gradientTensor(gx, gy, width, height, t, progress))
            return false;
    }
    drawLines(lines, rect, t);
    if (!fillTensor(t, progress))
        return false;
    angle.assign(n, 0.0f);
    // The angle is that of the tensor's main axis, across the edges, from -pi/2 to pi/2. It
    // depends only on the ratio of the components, not on their size: (1, 0, 0) gives 0 and (0, 0,
    // 1) gives pi/2.
    Pelor::Styles::forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            angle[i] = 0.5f * std::atan2(2.0f * t.xy.data[i], t.xx.data[i] - t.yy.data[i]);
    });
    return true;
}

} // namespace Pastel
