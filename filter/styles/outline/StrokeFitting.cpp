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
    std::vector<float> D(count, far), M(count, 255.0f);
    s_MPoint visitor(progress, width, height, strength, R);
    const float R2 = float(R * R);
    const int period = height / 4;

    for (int y0 = 0; y0 < height; ++y0) {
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
                    const size_t i = size_t(Y) * w + size_t(X);
                    if (dist < D[i]) {
                        D[i] = dist;
                        M[i] = s0;
                    }
                }
            if (Detail::cancelled(progress))
                return false;
        }
        Detail::showAtPeriod(callback, y0, period);
    }

    for (size_t i = 0; i < count; ++i)
        strength[i] = expApprox(-decay * D[i] * expApprox(-0.01f * magnitude[i])) * M[i];
    return true;
}

} // namespace Outline
