// Separable derivative-of-Gaussian gradients: per channel a vertical and a
// horizontal smoothing (kept in the two output planes), then the derivative
// across each, accumulated into the x and y gradients; then the suppression.

#include "filter/styles/outline/EdgeDetection.h"

#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Outline {

using Detail::cancelled;

// Samples both kernels at whole-pixel distances from the centre. Neither is normalised, so the
// smoothing scales a flat area by the sum of its taps. With sigma 1 and half set, G[5] is about
// 0.000015 and G[6] is below 0.00001, so taps becomes 6.
EdgeKernels edgeKernels(float sigma, bool half)
{
    EdgeKernels k;
    const float o = half ? 0.5f : 0.25f;
    const float twoSigma2 = 2.0f * sigma * sigma;
    const float sigma2 = sigma * sigma;
    auto e = [&](float x) { return std::exp(-(x * x) / twoSigma2); };
    k.taps = 25;
    for (int j = 0; j < 25; ++j) {
        const float fj = float(j);
        k.G[j] = (e(fj) + e(fj + o) + e(fj - o)) / 3.0f;
        k.D[j] = -fj * std::exp(-(fj * fj) / twoSigma2) / sigma2;
        // The test on taps keeps the first cut. Entries from there on are still filled, but
        // detectEdges stops before them.
        if (k.G[j] < 0.00001f && k.taps == 25)
            k.taps = j;
    }
    // NaN or non-positive sigma gives no usable kernel: the centre alone.
    if (!(sigma > 0.0f)) {
        k = EdgeKernels{};
        k.taps = 1;
        k.G[0] = 1.0f;
    }
    return k;
}

namespace {

// A row copied with `pad` repeated border samples on either side.
void padRow(const float* row, int width, int pad, float* out)
{
    for (int i = 0; i < pad; ++i)
        out[i] = row[0];
    std::copy(row, row + width, out + pad);
    for (int i = 0; i < pad; ++i)
        out[pad + width + i] = row[width - 1];
}

} // namespace

// The two output planes are reused three times over: as smoothings for each channel, then
// magnitude for the squared gradient, then strength for the suppressed result. After a false
// return they hold whatever the interrupted pass left there.
bool detectEdges(int width, int height, const float* lab, float* magnitude, float* strength, bool half, float sigma,
                 float gain, Pelor::DataStorage::ProgressData* progress, Pelor::OutlineCallback* callback)
{
    if (width <= 0 || height <= 0)
        return !cancelled(progress);
    const EdgeKernels k = edgeKernels(sigma, half);
    const int n = k.taps;
    // The farthest tap reaches n - 1 pixels, so this much padding lets the row loops run without
    // border tests. With a single tap the pad is 0, the derivative loops do not run and both
    // gradients stay 0.
    const int pad = n - 1;
    const size_t w = size_t(width);
    const size_t count = w * size_t(height);
    const int period = height / 2;

    // The gradients must start at zero because all three channels add to them.
    std::vector<float> gx(count, 0.0f), gy(count, 0.0f), channel(count);
    float* V = magnitude; // vertical smoothing
    float* H = strength;  // horizontal smoothing
    auto clampRow = [&](int y) { return size_t(std::clamp(y, 0, height - 1)) * w; };
    const int band = Detail::bandRows(2 * n * width);
    // Bands of rows on the job pool, each with its own padded row and sums;
    // false when cancelled.
    auto rows = [&](const std::function<void(int y, float* padded, float* sums)>& rowBody) {
        Pelor::Styles::forRows(height, band, [&](int from, int to) {
            std::vector<float> padded(w + 2 * size_t(pad)), sums(w);
            for (int y = from; y < to && !cancelled(progress); ++y)
                rowBody(y, padded.data(), sums.data());
        });
        // A band that stops early reports nothing itself, so the flag is read again here to tell
        // the caller that rows may be missing.
        return !cancelled(progress);
    };

    const float weights[3] = {2.0f, 0.6f, 0.6f};
    for (int c = 0; c < 3; ++c) {
        // The channel gets a plane of its own so that the tap loops below walk adjacent floats
        // instead of every third one.
        Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                channel[i] = lab[3 * i + size_t(c)];
        });

        const bool smoothed = rows([&](int y, float* padded, float*) {
            const float* I = channel.data() + size_t(y) * w;
            float* v = V + size_t(y) * w;
            for (size_t x = 0; x < w; ++x)
                v[x] = k.G[0] * I[x];
            // Rows beyond the top or bottom are clamped to the border row, which matches what
            // padRow does for columns.
            for (int l = 1; l < n; ++l) {
                const float* below = channel.data() + clampRow(y + l);
                const float* above = channel.data() + clampRow(y - l);
                for (size_t x = 0; x < w; ++x)
                    v[x] += k.G[l] * (below[x] + above[x]);
            }
            // Tap by tap across the row: each pixel's sum is formed in the
            // same order as tap by tap per pixel.
            padRow(I, width, pad, padded);
            const float* p = padded + pad;
            float* h = H + size_t(y) * w;
            for (size_t x = 0; x < w; ++x)
                h[x] = k.G[0] * p[x];
            for (int l = 1; l < n; ++l) {
                const float* right = p + l;
                const float* left = p - l;
                for (size_t x = 0; x < w; ++x)
                    h[x] += k.G[l] * (right[x] + left[x]);
            }
        });
        if (!smoothed)
            return false;
        Detail::showPass(callback, 0, height, period);

        const float weight = weights[c];
        // This has to be a separate pass after the smoothing: the y derivative reads rows of H
        // above and below, which another band may have written.
        const bool derived = rows([&](int y, float* padded, float* sums) {
            padRow(V + size_t(y) * w, width, pad, padded);
            const float* p = padded + pad;
            std::fill(sums, sums + w, 0.0f);
            for (int l = 1; l < n; ++l) {
                const float* left = p - l;
                const float* right = p + l;
                // D is negative or zero for l >= 1, so left minus right gives a positive sum where
                // values grow to the right. The y loop uses up minus down and is positive where
                // values grow downwards.
                for (size_t x = 0; x < w; ++x)
                    sums[x] += k.D[l] * (left[x] - right[x]);
            }
            float* gxRow = gx.data() + size_t(y) * w;
            for (size_t x = 0; x < w; ++x)
                gxRow[x] += weight * sums[x];
            // The same sums row serves both directions, so it is cleared again once the x sums
            // have been added to gx.
            std::fill(sums, sums + w, 0.0f);
            for (int l = 1; l < n; ++l) {
                const float* up = H + clampRow(y - l);
                const float* down = H + clampRow(y + l);
                for (size_t x = 0; x < w; ++x)
                    sums[x] += k.D[l] * (up[x] - down[x]);
            }
            float* gyRow = gy.data() + size_t(y) * w;
            for (size_t x = 0; x < w; ++x)
                gyRow[x] += weight * sums[x];
        });
        if (!derived)
            return false;
        Detail::showPass(callback, 0, height, period);
    }

    // The smoothings are no longer needed once the last channel is done, so magnitude can be
    // overwritten. The value stays squared; no root is taken.
    Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            magnitude[i] = gx[i] * gx[i] + gy[i] * gy[i];
    });

    // Non-maximum suppression: the magnitude against its two neighbours along
    // the gradient, each interpolated between an axis neighbour and a
    // diagonal one. A pixel without gradient has magnitude 0 already, so the
    // magnitude plane is only read here and its rows may go in any order.
    return rows([&](int y, float*, float*) {
        const float* up = magnitude + clampRow(y - 1);
        const float* mid = magnitude + size_t(y) * w;
        const float* down = magnitude + clampRow(y + 1);
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * w + size_t(x);
            const float ux = gx[i], uy = gy[i];
            // Leaving here also keeps the divisions below from becoming 0 / 0.
            if (ux == 0.0f && uy == 0.0f) {
                strength[i] = 0.0f;
                continue;
            }
            const int xl = std::max(x - 1, 0), xr = std::min(x + 1, width - 1);
            const float m = mid[x];
            // Equal signs mean the gradient runs between upper left and lower right, otherwise
            // between upper right and lower left. If one component is 0, so is t, and the diagonal
            // chosen carries no weight.
            const bool sameSign = ux * uy > 0.0f;
            float first, second;
            // The larger component picks the axis neighbour and t, at most 1, shares the weight
            // with the diagonal. For ux = 1 and uy = 2, t is 0.5 and first is half up[xl] plus
            // half up[x].
            if (std::fabs(uy) > std::fabs(ux)) {
                const float t = std::fabs(ux) / std::fabs(uy);
                const float diagAbove = sameSign ? up[xl] : up[xr];
                const float diagBelow = sameSign ? down[xr] : down[xl];
                first = t * diagAbove + (1.0f - t) * up[x];
                second = t * diagBelow + (1.0f - t) * down[x];
            } else {
                const float t = std::fabs(uy) / std::fabs(ux);
                const float diagRight = sameSign ? down[xr] : up[xr];
                const float diagLeft = sameSign ? up[xl] : down[xl];
                first = t * diagRight + (1.0f - t) * mid[xr];
                second = t * diagLeft + (1.0f - t) * mid[xl];
            }
            // The comparison is strict, so a pixel equal to its larger neighbour survives and a
            // flat ridge is not erased.
            strength[i] = m < std::max(first, second) ? 0.0f : std::min(255.0f, m * gain);
        }
    });
}

// The pieces meet without a jump: both give 0.3872 at -1, and the line reaches about 0 at -2.4938.
// NaN fails both tests and gives 0.
float expApprox(float x)
{
    if (x > -1.0f)
        return 0.3536f * (x * x) + 0.9664f * x + 1.0f;
    if (x > -2.4938f)
        return 0.2592f * x + 0.6464f;
    return 0.0f;
}

// A strength of 0 stays 0 and the cap of 255 becomes about 393. The 250 that hysteresis asks of a
// seed is reached from about 107 before the curve, and its 150 from about 55.
void compressEdges(float* strength, float* magnitude, size_t count)
{
    Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            strength[i] = (1.0f - expApprox(-0.0063095726f * strength[i])) * 510.0f;
            magnitude[i] = (1.0f - expApprox(-0.000074989424f * magnitude[i])) * 255.0f;
        }
    });
}

} // namespace Outline
