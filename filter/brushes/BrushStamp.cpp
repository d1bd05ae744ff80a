/*
 * Computes a brush's strengths once on a grid, then places that grid at fractional positions.
 * Build picks the falloff width, sizes the grid, evaluates each pixel centre in the frame of the
 * unrotated shape and records the extent of the non-zero samples. DabSampler derives its rectangle
 * from that extent and its four weights from the fractional position. It holds a reference to the
 * stamp, so the stamp must be built first, outlive it and not be rebuilt while it is in use.
 */
#include "filter/brushes/BrushStamp.h"

#include "filter/styles/StyleMath.h"

#include <algorithm>
#include <cmath>

namespace Pelor {

namespace {

// The smooth edge 2q^3 - 3q^2 + 1, from 1 at q = 0 to 0 at q = 1.
inline float smoothEdge(float q)
{
    return 2.0f * q * q * q - 3.0f * q * q + 1.0f;
}

// The supersampling pattern: 9 x 9 points per pixel.
constexpr int kSub = 9;
constexpr float kSubStep = 0.11111111f;

} // namespace

void BrushStamp::Build(float a, float S)
{
    const float U = aspect;
    const float phi = angle;
    inner_ = a;
    outer_ = S;

    // Falloff width r and the radius I up to which the strength is full.
    const float c = S - a;
    float e = c;
    if (c < 2.0f && S * U >= 10.0f)
        e = 2.0f;
    // The width is never zero, so falloff can divide by it. A hard brush with S = 20, a = 19.5 and
    // aspect 1 gets r = 2 and I = 18; one with S = a = 4 gets r = 1 and I = 3.
    const float r = e < 1.0f ? std::min(S, 1.0f) : e;
    const float I = S - r;
    // Supersampling band, off where the soft edge is wide.
    const float w = (c * U <= 10.0f && S >= 1.0f) ? 0.71f : 0.0f;

    // A rotated rectangle's corners reach up to the square root of 2 times further out. With S =
    // 10 the grid is 24 wide, or 32 for a rotated rectangle.
    const float f = ellipse ? 1.0f : (phi != 0.0f ? 1.41421354f : 1.0f);
    const int N = int(std::lround(f * 2.0f * S)) + 4;
    size_ = N;
    grid_.assign(size_t(N) * size_t(N), 0);

    // Minor radius t and the scale that turns the ellipse into a circle of
    // radius S.
    const float t = std::max(std::min(S, 1.0f), U > 1.0f ? S / U : S * U);
    // With S = 20, an aspect of 0.5 gives t = 10 and v = 0.5, so y distances are doubled; an
    // aspect of 2 gives the same t but v = 2, and x distances are doubled. The lower bound on t
    // keeps very thin brushes from vanishing.
    const float v = U > 1.0f ? S / t : t / S;
    const bool vertical = v > 1.0f;
    const float Yx = v > 1.0f ? v : 1.0f;
    const float Yy = v < 1.0f ? 1.0f / v : 1.0f;
    const float M = float(N) / 2.0f;
    const float cosPhi = std::cos(phi);
    const float sinPhi = std::sin(phi);
    const bool rotated = phi != 0.0f;
    // Turns a grid point about the centre into the shape's own frame, so the shape tests below can
    // ignore rotation.
    auto map = [&](float x, float y, float& px, float& py) {
        if (!rotated) {
            px = x;
            py = y;
            return;
        }
        const float dx = x - M;
        const float dy = y - M;
        px = M + (dx * cosPhi - dy * sinPhi);
        py = M + (dx * sinPhi + dy * cosPhi);
    };
    auto falloff = [&](float rho) { return rho <= I ? 1.0f : smoothEdge((rho - I) / r); };
    auto circleRadius = [&](float px, float py) { return std::hypot((px - M) * Yx, (py - M) * Yy); };

    // Ellipse foci, on the major axis.
    const float D = std::sqrt(std::max(0.0f, S * S - t * t));
    const float f1x = vertical ? M : M - D, f1y = vertical ? M - D : M;
    const float f2x = vertical ? M : M + D, f2y = vertical ? M + D : M;
    // Rectangle: half extents, corner softness and inner half extents.
    const float hx = vertical ? t : S;
    const float hy = vertical ? S : t;
    // The soft border shrinks with the minor radius: S = 20, t = 10 and r = 4 give J = 2 and,
    // lying flat, inner half extents of 18 and 8.
    const float J = r * t / S;
    const float Kx = hx - J, Ky = hy - J;
    auto box = [&](float qx, float qy) {
        const float ox = std::fabs(qx - M) - Kx;
        const float oy = std::fabs(qy - M) - Ky;
        if (ox <= 0.0f && oy <= 0.0f)
            return 1.0f;
        const float rho = ox <= 0.0f ? oy : (oy <= 0.0f ? ox : std::sqrt(ox * ox + oy * oy));
        if (rho >= J)
            return 0.0f;
        if (rho <= 0.0f)
            return 1.0f;
        return smoothEdge(rho / J);
    };
    auto supersample = [&](int j, int i, auto&& sample) {
        float sum = 0.0f;
        for (int k = 0; k < kSub; ++k)
            for (int l = 0; l < kSub; ++l) {
                float qx, qy;
                map(float(j) + (float(l) + 0.5f) * kSubStep, float(i) + (float(k) + 0.5f) * kSubStep, qx, qy);
                sum += sample(qx, qy);
            }
        return sum / 81.0f;
    };
    auto ellipseSample = [&](float qx, float qy) {
        const float rho = circleRadius(qx, qy);
        return rho < S ? falloff(rho) : 0.0f;
    };

    // Both shapes are symmetric about the grid's centre at any angle, so half the rows suffice.
    // For odd N the middle row is among those computed.
    const bool mirror = S > 32.0f && N >= 2;
    const int rows = mirror ? (N + 1) / 2 : N;
    // Starting from the centre means that an all-zero grid still has an extent of 1 x 1.
    int minX = N / 2, maxX = N / 2, minY = N / 2, maxY = N / 2;
    for (int i = 0; i < rows; ++i) {
        uint16_t* row = grid_.data() + size_t(i) * size_t(N);
        for (int j = 0; j < N; ++j) {
            float px, py;
            map(float(j) + 0.5f, float(i) + 0.5f, px, py);
            float value = 0.0f;
            if (ellipse) {
                // Half the sum of the distances to the foci equals S on the outline. With S = 20
                // and t = 10 the foci lie 17.32 from the centre, and the end of the minor axis
                // gives hypot(17.32, 10) = 20.
                const float d = (std::hypot(px - f1x, py - f1y) + std::hypot(px - f2x, py - f2y)) * 0.5f;
                if (d > S + w)
                    continue;
                value = d > S - w ? supersample(j, i, ellipseSample) : falloff(circleRadius(px, py));
            } else {
                const float ox = std::fabs(px - M);
                const float oy = std::fabs(py - M);
                if (ox > hx + w || oy > hy + w)
                    continue;
                value = (ox > hx - w || oy > hy - w) ? supersample(j, i, box) : box(px, py);
            }
            const long stored = std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f);
            // Samples that round to zero must not widen the extent.
            if (stored == 0)
                continue;
            row[j] = uint16_t(stored);
            minX = std::min(minX, j);
            maxX = std::max(maxX, j);
            minY = std::min(minY, i);
            maxY = std::max(maxY, i);
        }
    }
    if (mirror) {
        // Point symmetry: row N - 1 - i is row i reversed.
        for (int i = 0; i < N / 2; ++i) {
            const uint16_t* src = grid_.data() + size_t(i) * size_t(N);
            uint16_t* dst = grid_.data() + size_t(N - 1 - i) * size_t(N);
            std::reverse_copy(src, src + N, dst);
        }
        // The computed rows were measured as they were filled; only the mirrored ones remain.
        for (int i = N - N / 2; i < N; ++i) {
            const uint16_t* row = grid_.data() + size_t(i) * size_t(N);
            for (int j = 0; j < N; ++j)
                if (row[j]) {
                    minX = std::min(minX, j);
                    maxX = std::max(maxX, j);
                    minY = std::min(minY, i);
                    maxY = std::max(maxY, i);
                }
        }
    }
    extent_ = {maxX - minX + 1, maxY - minY + 1};
}

DabSampler::DabSampler(const BrushStamp& stamp, float x, float y) : stamp_(stamp), half_(stamp.width() / 2)
{
    const ISize e = stamp.extent();
    const int x0 = Filter::truncSaturated(double(x - float(e.w) * 0.5f));
    const int y0 = Filter::truncSaturated(double(y - float(e.h) * 0.5f));
    // One pixel more than the extent each way, because a fractional position spreads the grid over
    // an extra column and row.
    rect_ = IRect(x0, y0, x0 + e.w + 1, y0 + e.h + 1);

    const bool even = (stamp.width() & 1) == 0;
    // Splits a position into a pixel and a shift from -0.5 up to 0.5. At 10.7 an even grid,
    // centred between samples, gives 11 and -0.3; an odd one, centred on a sample, gives 10 and
    // 0.2.
    auto anchor = [&](float p, int& ip, float& fp) {
        ip = int(std::floor(p));
        fp = p - float(ip);
        if (even && fp >= 0.5f) {
            ++ip;
            fp = p - float(ip);
        } else if (!even) {
            fp -= 0.5f;
        }
    };
    float fx, fy;
    anchor(x, ix_, fx);
    anchor(y, iy_, fy);
    // A dab shifted right takes part of each value from the sample to the left, and the other way
    // round.
    sx_ = fx >= 0.0f ? -1 : 1;
    sy_ = fy >= 0.0f ? -1 : 1;
    const uint32_t ax = uint32_t(std::lround(std::fabs(fx) * 10000.0f));
    const uint32_t ay = uint32_t(std::lround(std::fabs(fy) * 10000.0f));
    // A shift of 0.2 in x alone gives w00_ = 8000 and w10_ = 2000. Each division rounds down, so
    // the weights sum to at most 10000 and a dab value cannot exceed 65535.
    w00_ = (10000 - ay) * (10000 - ax) / 10000;
    w10_ = (10000 - ay) * ax / 10000;
    w01_ = (10000 - ax) * ay / 10000;
    w11_ = ax * ay / 10000;
}

IRect tileAligned(const IRect& rect, const ISize& size)
{
    // Without this, an empty rectangle inside a tile would grow to the whole tile.
    if (rect.isEmpty())
        return {};
    // Masking rounds down for negative edges too, and the 64-bit sums keep + 63 from overflowing.
    // Edges 10 and 70 become 0 and 128, then 100 if the picture ends there.
    const IRect a(rect.left & ~63, rect.top & ~63, int((int64_t(rect.right) + 63) & ~int64_t(63)),
                  int((int64_t(rect.bottom) + 63) & ~int64_t(63)));
    return a.intersected(IRect(size));
}

} // namespace Pelor
