// Stroke fitting around every edge pixel and the distance fall-off.

#include "filter/styles/outline/StrokeFitting.h"

#include "filter/styles/outline/EdgeDetection.h"
#include "filter/styles/outline/ToolSupport.h"
#include "filter/styles/outline/WaveFill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Outline {

namespace {

// One fitted line with its chord around P0.
struct Stroke {
    bool horizontal; // y = a x + b (else x = c y + d)
    float slope, offset;
    float x1, y1, x2, y2;
};

// The chord of the fitted line in the circle of radius R around (x0, y0), or
// false when the line passes farther away. `slope` and `offset` describe
// v = slope u + offset with (u, v) = (x, y) for a horizontal line, (y, x)
// for a vertical one.
bool chord(float slope, float offset, float u0, float v0, float R2, float& u1, float& u2)
{
    const float e = v0 - slope * u0 - offset;
    const float delta = (1.0f + slope * slope) * R2 - e * e;
    if (!(delta >= 0.0f))
        return false;
    const float root = std::sqrt(delta);
    const float mid = u0 + slope * (v0 - offset);
    u1 = (mid - root) / (1.0f + slope * slope);
    u2 = (mid + root) / (1.0f + slope * slope);
    return true;
}

// The strokes of the centres in rows from .. to - 1, their distances and
// strengths kept in D and M, planes of the picture's width whose first row is
// row `top`. False when cancelled.
bool fitBand(s_MPoint& visitor, int width, int height, const float* strength, int R, float R2, int from, int to,
             int top, float* D, float* M, const Pelor::DataStorage::ProgressData* progress)
{
    const size_t w = size_t(width);
    for (int y0 = from; y0 < to; ++y0) {
        for (int x0 = 0; x0 < width; ++x0) {
            const float s0 = strength[size_t(y0) * w + size_t(x0)];
            if (!(s0 >= 1.0f))
                continue;
            visitor.setCentre(x0, y0);
            if (!visitor.fill(x0, y0))
                return false;

            // Collect the taken points and clear their mask cells.
            int64_t n = 0, Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
            for (int y = std::max(0, y0 - R); y <= std::min(height - 1, y0 + R); ++y)
                for (int x = std::max(0, x0 - R); x <= std::min(width - 1, x0 + R); ++x) {
                    uint8_t& cell = visitor.cell(x, y);
                    if (!cell)
                        continue;
                    cell = 0;
                    ++n;
                    Sx += x;
                    Sy += y;
                    Sxx += int64_t(x) * x;
                    Syy += int64_t(y) * y;
                    Sxy += int64_t(x) * y;
                }
            if (n < 4)
                continue;
            const int64_t Qx = n * Sxx - Sx * Sx, Qy = n * Syy - Sy * Sy, Cxy = n * Sxy - Sx * Sy;
            if (Qx != 0 && Qy != 0 && float(Cxy * Cxy) / float(Qx * Qy) < 0.18f)
                continue;

            const bool useA = Qx >= Qy; // both are non-negative
            const bool both = Qx == Qy;
            const float fx0 = float(x0), fy0 = float(y0);
            Stroke stroke{};
            if (useA) {
                const float a = float(Cxy) / float(Qx);
                const float b = float(__int128(Sxx) * Sy - __int128(Sx) * Sxy) / float(Qx);
                float u1, u2;
                if (!chord(a, b, fx0, fy0, R2, u1, u2))
                    continue;
                stroke = {true, a, b, u1, a * u1 + b, u2, a * u2 + b};
            }
            if (!useA || both) {
                const float c = float(Cxy) / float(Qy);
                const float d = float(__int128(Syy) * Sx - __int128(Sy) * Sxy) / float(Qy);
                float u1, u2;
                if (!chord(c, d, fy0, fx0, R2, u1, u2))
                    continue;
                if (!useA)
                    stroke = {false, c, d, c * u1 + d, u1, c * u2 + d, u2};
            }

            // Distances of the window's pixels to the stroke.
            const float ux = stroke.x2 - stroke.x1, uy = stroke.y2 - stroke.y1;
            const float norm = std::sqrt(1.0f + stroke.slope * stroke.slope);
            for (int Y = std::max(0, y0 - R - 2); Y <= std::min(height - 1, y0 + R + 2); ++Y)
                for (int X = std::max(0, x0 - R - 2); X <= std::min(width - 1, x0 + R + 2); ++X) {
                    const float fX = float(X), fY = float(Y);
                    const float along1 = ux * (fX - stroke.x1) + uy * (fY - stroke.y1);
                    const float along2 = ux * (fX - stroke.x2) + uy * (fY - stroke.y2);
                    float dist;
                    if (along1 > 0.0f && along2 < 0.0f) {
                        dist = stroke.horizontal ? std::fabs(fY - stroke.slope * fX - stroke.offset) / norm
                                                 : std::fabs(fX - stroke.slope * fY - stroke.offset) / norm;
                    } else {
                        const float d1x = fX - stroke.x1, d1y = fY - stroke.y1;
                        const float d2x = fX - stroke.x2, d2y = fY - stroke.y2;
                        dist = std::min(std::sqrt(d1x * d1x + d1y * d1y), std::sqrt(d2x * d2x + d2y * d2y));
                    }
                    const size_t i = size_t(Y - top) * w + size_t(X);
                    if (dist < D[i]) {
                        D[i] = dist;
                        M[i] = s0;
                    }
                }
            if (Detail::cancelled(progress))
                return false;
        }
    }

    return true;
}

} // namespace

bool thickenLines(int width, int height, float* strength, const float* magnitude, int radius, float decay,
                  Pelor::DataStorage::ProgressData* progress, Pelor::OutlineCallback* callback)
{
    if (width <= 0 || height <= 0)
        return !Detail::cancelled(progress);
    const int R = std::clamp(radius, 0, 64);
    const size_t w = size_t(width);
    const size_t count = w * size_t(height);
    const float far = float(int64_t(width) * width + int64_t(height) * height);
    const float R2 = float(R * R);
    const int period = height / 4;
    const int reach = R + 2;

    // The centres P0 go in bands of rows. Every band keeps the distances and
    // strengths its strokes leave in the rows they reach, starting from the
    // far distance as the whole plane does; the bands are then merged in
    // order, a later band's distance replacing only a strictly larger one, so
    // every pixel ends with the nearest stroke and, among equally near ones,
    // the first in row order: the single pass's result.
    struct Band {
        int from = 0, to = 0;     // rows of the centres
        int top = 0, bottom = 0;  // rows the strokes reach
        std::vector<float> D, M;
    };
    // A few bands per worker, none lower than twice the reach (the merge
    // does not depend on how the rows are cut).
    const int64_t work = int64_t(count) * (2 * R + 1);
    const int most = std::max(1, height / (2 * reach + 1));
    const int wanted = work < (int64_t(1) << 20) ? 1 : int(4 * Pelor::Styles::workerBound());
    const int bandHeight = (height + std::min(wanted, most) - 1) / std::min(wanted, most);
    const int bandCount = (height + bandHeight - 1) / bandHeight;
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    Pelor::Styles::forRanges(unsigned(bandCount), 1, [&](unsigned first, unsigned last) {
        for (unsigned b = first; b < last && !Detail::cancelled(progress); ++b) {
            Band& band = bands[b];
            band.from = int(b) * bandHeight;
            band.to = std::min(height, band.from + bandHeight);
            band.top = std::max(0, band.from - reach);
            band.bottom = std::min(height, band.to + reach);
            const size_t rows = size_t(band.bottom - band.top);
            band.D.assign(rows * w, far);
            band.M.assign(rows * w, 255.0f);
            s_MPoint visitor(progress, width, height, strength, R);
            if (!fitBand(visitor, width, height, strength, R, R2, band.from, band.to, band.top, band.D.data(),
                         band.M.data(), progress))
                return;
        }
    });
    if (Detail::cancelled(progress))
        return false;
    Detail::showPass(callback, 0, height, period);

    std::vector<float> D(count, far), M(count, 255.0f);
    Pelor::Styles::forRows(height, Detail::bandRows(width), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            float* d = D.data() + size_t(y) * w;
            float* m = M.data() + size_t(y) * w;
            const int firstBand = std::max(0, (y - reach) / bandHeight);
            const int lastBand = std::min(bandCount - 1, (y + reach) / bandHeight);
            for (int b = firstBand; b <= lastBand; ++b) {
                const Band& band = bands[size_t(b)];
                if (y < band.top || y >= band.bottom)
                    continue;
                const float* bd = band.D.data() + size_t(y - band.top) * w;
                const float* bm = band.M.data() + size_t(y - band.top) * w;
                for (size_t x = 0; x < w; ++x)
                    if (bd[x] < d[x]) {
                        d[x] = bd[x];
                        m[x] = bm[x];
                    }
            }
        }
    });
    bands.clear();

    Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            strength[i] = expApprox(-decay * D[i] * expApprox(-0.01f * magnitude[i])) * M[i];
    });
    return true;
}

} // namespace Outline
