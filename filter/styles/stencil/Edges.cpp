// Contours: non-maximum suppression, hysteresis by flood fill, local line
// fits painted as soft strokes, and a light blur.

#include "filter/styles/stencil/Edges.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/stencil/FillWave.h"
#include "filter/styles/stencil/Smoothing.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

namespace {

// GetEdge passes one plane through four stages. MakeEdge fills edge and magnitude from the
// gradients, Hysteresis rewrites edge in place, Vectorize reads both planes and repaints edge as
// strokes, and Smoothing softens the result. The order matters because Vectorize takes every value
// of at least 1 as an edge pixel, which after Hysteresis means a surviving contour pixel, and it
// still needs the magnitudes MakeEdge stored. Stroke painting is sequential since ties between
// lines go to the earlier centre.
constexpr float kStrong = 220.0f;
constexpr float kWeak = 100.0f;
constexpr int kSupportRadius = 3; // 7 x 7 line support
constexpr int kPaintRadius = 5;   // 11 x 11 stroke

// Piecewise approximation of exp for x <= 0 (0 for NaN).
inline float approxExp(float x)
{
    // The pieces join without a jump: at x = -1 both give 0.3872, and the straight piece reaches 0
    // at about -2.4938, where the constant 0 takes over, so the result does not go negative. At x
    // = -0.5 the quadratic gives 0.6052 where exp gives 0.6065.
    if (x > -1.0f)
        return 1.0f + 0.9664f * x + 0.3536f * x * x;
    if (x > -2.4938f)
        return 0.6464f + 0.2592f * x;
    return 0.0f;
}

} // namespace

// Rows are processed in parallel and read the gradients of the rows above and below, so edge and
// magnitude must not share memory with gx or gy.
void MakeEdge(int width, int height, float gain, float* edge, float* magnitude, const float* gx, const float* gy)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t w = size_t(width);
    auto energy = [&](int x, int y) {
        const size_t i = size_t(y) * w + size_t(x);
        return gx[i] * gx[i] + gy[i] * gy[i];
    };
    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y) {
            const int up = std::max(y - 1, 0);
            const int down = std::min(y + 1, height - 1);
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * w + size_t(x);
                edge[i] = 0.0f;
                magnitude[i] = 0.0f;
                const float e = gx[i] * gx[i] + gy[i] * gy[i];
                // A zero gradient has no direction, and the ratio of its components below would be
                // 0 / 0. Both outputs stay 0.
                if (e == 0.0f)
                    continue;
                magnitude[i] = 255.0f * e;
                const int left = std::max(x - 1, 0);
                const int right = std::min(x + 1, width - 1);
                const float ax = std::fabs(gx[i]);
                const float ay = std::fabs(gy[i]);
                // Rows grow downwards, so components of equal sign point along the diagonal from
                // upper left to lower right. If one component is 0 the diagonal gets weight 0 and
                // the choice has no effect.
                const bool sameSign = gx[i] * gy[i] > 0.0f;
                float side1, side2;
                if (ay > ax) {
                    // With gx = 1 and gy = 2, wd is 0.5, so each side is half the diagonal
                    // neighbour's energy and half that of the pixel straight below or above.
                    const float wd = ax / ay;
                    const float diagBelow = sameSign ? energy(right, down) : energy(left, down);
                    const float diagAbove = sameSign ? energy(left, up) : energy(right, up);
                    side1 = wd * diagBelow + (1.0f - wd) * energy(x, down);
                    side2 = wd * diagAbove + (1.0f - wd) * energy(x, up);
                } else {
                    const float wd = ay / ax;
                    const float diagLeft = sameSign ? energy(left, up) : energy(left, down);
                    const float diagRight = sameSign ? energy(right, down) : energy(right, up);
                    side1 = wd * diagLeft + (1.0f - wd) * energy(left, y);
                    side2 = wd * diagRight + (1.0f - wd) * energy(right, y);
                }
                const float strength = e * gain;
                // Only a strictly weaker pixel is suppressed, so equal neighbours both survive.
                // The same holds at the border, where a clamped neighbour can be the pixel itself.
                edge[i] = strength < std::max(side1, side2) * gain ? 0.0f : std::min(strength, 255.0f);
            }
        }
    });
}

void Vectorize(int width, int height, float* edge, const float* magnitude, float distanceFalloff,
               float magnitudeFalloff)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t w = size_t(width);
    const size_t n = w * size_t(height);
    // The squared image diagonal exceeds any distance a stroke can offer, so the first stroke to
    // reach a pixel is accepted.
    std::vector<float> dist(n, float(int64_t(width) * width + int64_t(height) * height));
    std::vector<float> value(n, 255.0f);
    constexpr int side = 2 * kSupportRadius + 1;
    uint8_t mask[side * side] = {};

    for (int cy = 0; cy < height; ++cy)
        for (int cx = 0; cx < width; ++cx) {
            // Strokes go to dist and value, and edge is not overwritten until the last loop, so
            // each centre sees the contours as they came in. The negated test also skips NaN.
            const float centreValue = edge[size_t(cy) * w + size_t(cx)];
            if (!(centreValue >= 1.0f))
                continue;
            s_MPoint support(width, height, edge, mask, cx, cy);
            // The fill relies on an all-zero mask, since a cell left at 1 would count as already
            // visited.
            s_fillWave::fill(support, cx, cy);
            // Moments of the marked pixels, relative to the centre.
            int64_t m = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (int y = std::max(cy - kSupportRadius, 0); y <= std::min(cy + kSupportRadius, height - 1); ++y)
                for (int x = std::max(cx - kSupportRadius, 0); x <= std::min(cx + kSupportRadius, width - 1); ++x) {
                    uint8_t& marked = mask[(x - cx + kSupportRadius) + (y - cy + kSupportRadius) * side];
                    if (!marked)
                        continue;
                    // Clearing while reading restores the zero mask for the next centre. The
                    // clipped loops cover every cell the fill can mark.
                    marked = 0;
                    const int64_t dx = x - cx, dy = y - cy;
                    ++m;
                    sx += dx;
                    sy += dy;
                    sxx += dx * dx;
                    syy += dy * dy;
                    sxy += dx * dy;
                }
            if (m < 4)
                continue;
            // Centred moments times m, exact.
            const int64_t cxx = m * sxx - sx * sx;
            const int64_t cyy = m * syy - sy * sy;
            const int64_t cxy = m * sxy - sx * sy;
            // A zero variance means that the points share a column or a row. They already form a
            // line, and the division would be by zero.
            if (cxx != 0 && cyy != 0) {
                const float r2 = (float(cxy) * float(cxy)) / (float(cyy) * float(cxx));
                // A covariance of exactly 0 passes although r2 is 0 too, so shapes symmetric about
                // an axis still get a stroke.
                if (r2 < 0.17f && cxy != 0)
                    continue;
            }
            // This is the direction of the longest spread. Adding pi / 2 makes (c, s) the line's
            // normal, and d0 the offset of the centroid along it. For four pixels at dx = 0..3 on
            // one row, cxx = 4 * 14 - 36 = 20 and the others are 0, so theta is pi / 2 and the
            // distance is the row difference.
            const float half = 0.5f * std::atan2(2.0f * float(cxy), float(cxx - cyy));
            const float theta = float(double(half) + std::numbers::pi / 2);
            const float c = std::cos(theta);
            const float s = std::sin(theta);
            const float d0 = (float(sx) * c + float(sy) * s) / float(m);
            for (int y = std::max(cy - kPaintRadius, 0); y <= std::min(cy + kPaintRadius, height - 1); ++y)
                for (int x = std::max(cx - kPaintRadius, 0); x <= std::min(cx + kPaintRadius, width - 1); ++x) {
                    const size_t q = size_t(y) * w + size_t(x);
                    const float d = std::fabs(float(x - cx) * c + float(y - cy) * s - d0);
                    if (d < dist[q]) {
                        dist[q] = d;
                        value[q] = centreValue;
                    }
                }
        }

    const float k1 = distanceFalloff;
    const float k2 = magnitudeFalloff;
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // A large magnitude lowers fade and so widens the stroke. Once fade is 0, distance no
            // longer counts and the pixel takes its full value, which is 255 where no stroke
            // reached it.
            const float fade = approxExp(-k2 * magnitude[i]);
            edge[i] = approxExp(-k1 * fade * (dist[i] * dist[i])) * value[i];
        }
    });
}

void Hysteresis(int width, int height, float* edge)
{
    if (width <= 0 || height <= 0 || !edge)
        return;
    const size_t w = size_t(width);
    const size_t n = w * size_t(height);
    // The value -1 marks a pixel as not yet reached, which works because reached pixels hold
    // source values of at least 100.
    std::vector<float> kept(n, -1.0f);
    s_accPoint fill(width, height, edge, kept.data(), kWeak);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * w + size_t(x);
            // Seeds already reached by an earlier fill are skipped, so each connected contour is
            // walked once.
            if (edge[i] >= kStrong && kept[i] < 0.0f)
                s_fillWave::fill(fill, x, y);
        }
    for (size_t i = 0; i < n; ++i)
        edge[i] = std::max(kept[i], 0.0f);
}

void GetEdge(int width, int height, float* edge, const float* gx, const float* gy, ProgressData* progress,
             float gain, float magnitudeFalloff, float distanceFalloff)
{
    if (width <= 0 || height <= 0 || !edge || !gx || !gy)
        return;
    const size_t w = size_t(width);
    const size_t n = w * size_t(height);
    std::vector<float> magnitude(n, 0.0f);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(4);
    // Returns true when the run is to stop. A cancelled stage is not counted as a step.
    auto stepDone = [progress] {
        if (cancelled(progress))
            return true;
        if (progress)
            progress->step();
        return false;
    };

    MakeEdge(width, height, gain, edge, magnitude.data(), gx, gy);
    if (stepDone())
        return;

    Hysteresis(width, height, edge);
    if (stepDone())
        return;

    Vectorize(width, height, edge, magnitude.data(), distanceFalloff, magnitudeFalloff);
    if (stepDone())
        return;

    Smoothing(0.7f, width, height, edge, edge);
    stepDone();
}

} // namespace Stencil
