// Derivative-of-Gaussian gradient: a smoothing pass and a derivative pass,
// both with edge-clamped coordinates, the row sum and the column sum of a
// pixel formed side by side.

#include "filter/styles/common/GaussianGradient.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/StyleJobs.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace {

constexpr int kMaxTaps = 13;
constexpr float kTapFloor = 1e-5f;

struct Kernels {
    float smooth[kMaxTaps] = {};
    float derivative[kMaxTaps] = {};
    int length = 1;
};

// Taps in single precision; a sigma that is not positive leaves one tap and
// so zero derivatives.
Kernels makeKernels(float sigma)
{
    Kernels k;
    if (!(sigma > 0.0f))
        return k;
    const float sigma2 = sigma * sigma;
    const float twoSigma2 = 2.0f * sigma2;
    auto e = [twoSigma2](float t) { return std::exp(-(t * t) / twoSigma2); };
    int l = 0;
    for (; l < kMaxTaps; ++l) {
        const float t = float(l);
        const float g = (e(t) + e(t + 0.5f) + e(t - 0.5f)) / 3.0f;
        if (g < kTapFloor)
            break;
        k.smooth[l] = g;
        k.derivative[l] = -t * e(t) / sigma2;
    }
    k.length = l > 0 ? l : 1;
    return k;
}

inline int clampIndex(int i, int last) { return i < 0 ? 0 : (i > last ? last : i); }

} // namespace

void GaussianGradient(int width, int height, const float* src, float* gx, float* gy, ProgressData* progress,
                      float sigma)
{
    if (width < 0 || height < 0)
        throw std::length_error("GaussianGradient: negative image size");
    const Kernels k = makeKernels(sigma);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(2 * height);
    if (width == 0 || height == 0)
        return;

    const size_t w = size_t(width);
    const size_t n = w * size_t(height);
    std::vector<float> alongX(n, 0.0f); // smoothed along rows
    std::vector<float> alongY(n, 0.0f); // smoothed along columns
    const int lastX = width - 1;
    const int lastY = height - 1;

    const int band = Pelor::Styles::bandRows(int64_t(w) * 4 * k.length);
    const bool smoothed = Pelor::Styles::forRowsCounted(height, band, progress, [&](int y) {
        const float* row = src + size_t(y) * w;
        for (int x = 0; x < width; ++x) {
            const float centre = row[x];
            float sy = k.smooth[0] * centre;
            float sx = k.smooth[0] * centre;
            for (int l = 1; l < k.length; ++l) {
                const float up = src[size_t(clampIndex(y - l, lastY)) * w + size_t(x)];
                const float down = src[size_t(clampIndex(y + l, lastY)) * w + size_t(x)];
                const float left = row[clampIndex(x - l, lastX)];
                const float right = row[clampIndex(x + l, lastX)];
                sy = sy + k.smooth[l] * (up + down);
                sx = sx + k.smooth[l] * (left + right);
            }
            alongX[size_t(y) * w + size_t(x)] = sx;
            alongY[size_t(y) * w + size_t(x)] = sy;
        }
    });
    if (!smoothed)
        return;

    Pelor::Styles::forRowsCounted(height, band, progress, [&](int y) {
        const float* rowX = alongX.data() + size_t(y) * w;
        for (int x = 0; x < width; ++x) {
            float dy = 0.0f;
            float dx = 0.0f;
            for (int l = 1; l < k.length; ++l) {
                const float up = alongY[size_t(clampIndex(y - l, lastY)) * w + size_t(x)];
                const float down = alongY[size_t(clampIndex(y + l, lastY)) * w + size_t(x)];
                const float left = rowX[clampIndex(x - l, lastX)];
                const float right = rowX[clampIndex(x + l, lastX)];
                dy = dy + k.derivative[l] * (up - down);
                dx = dx + k.derivative[l] * (left - right);
            }
            gx[size_t(y) * w + size_t(x)] = dx;
            gy[size_t(y) * w + size_t(x)] = dy;
        }
    });
}
