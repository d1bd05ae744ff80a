// Young - van Vliet recursive Gaussian. Rows are filtered one at a time;
// columns in blocks of neighbouring columns, all lanes of a block stepping
// through the recursion together, so that the column pass reads whole cache
// lines. The arithmetic of every lane is that of a single line.

#include "filter/styles/outline/RecursiveGauss.h"

#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Outline {

GaussCoefficients gaussCoefficients(float sigma)
{
    const double s = sigma;
    double q;
    if (s >= 2.5)
        q = 0.98711 * s - 0.96330;
    else if (s >= 0.5)
        q = 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * s);
    else
        q = 0.229541 * s;
    const double q2 = q * q, q3 = q2 * q;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    const double b1 = (2.44413 * q + 2.85619 * q2 + 1.26661 * q3) / b0;
    const double b2 = -(1.4281 * q2 + 1.26661 * q3) / b0;
    const double b3 = 0.422205 * q3 / b0;
    return {float(1.0 - b1 - b2 - b3), float(b1), float(b2), float(b3)};
}

namespace {

// Filters L interleaved lines of N samples (sample k of lane l at k L + l)
// from x into y, with w as the forward buffer. N >= 3.
template <int L>
void filterLines(const float* x, float* w, float* y, int N, const GaussCoefficients& c, int lanes)
{
    const float B = c.B, b1 = c.b1, b2 = c.b2, b3 = c.b3;
    const float oneMinusB = 1.0f - B, b23 = b2 + b3;
    auto at = [](int k, int l) { return size_t(k) * size_t(L) + size_t(l); };
    for (int l = 0; l < lanes; ++l) {
        w[at(0, l)] = x[at(0, l)];
        w[at(1, l)] = B * x[at(1, l)] + oneMinusB * x[at(0, l)];
        w[at(2, l)] = B * x[at(2, l)] + b1 * w[at(1, l)] + b23 * x[at(0, l)];
    }
    for (int k = 3; k < N; ++k)
        for (int l = 0; l < lanes; ++l)
            w[at(k, l)] = B * x[at(k, l)] + b1 * w[at(k - 1, l)] + b2 * w[at(k - 2, l)] + b3 * w[at(k - 3, l)];
    for (int l = 0; l < lanes; ++l) {
        y[at(N - 1, l)] = w[at(N - 1, l)];
        y[at(N - 2, l)] = B * w[at(N - 2, l)] + oneMinusB * y[at(N - 1, l)];
        y[at(N - 3, l)] = B * w[at(N - 3, l)] + b1 * y[at(N - 2, l)] + b23 * y[at(N - 1, l)];
    }
    for (int k = N - 4; k >= 0; --k)
        for (int l = 0; l < lanes; ++l)
            y[at(k, l)] = B * w[at(k, l)] + b1 * y[at(k + 1, l)] + b2 * y[at(k + 2, l)] + b3 * y[at(k + 3, l)];
}

constexpr int kBlock = 16;

} // namespace

bool recursiveGauss(int width, int height, float* plane, float* scratch, Pelor::DataStorage::ProgressData* progress,
                    Pelor::OutlineCallback* callback, float sigma)
{
    if (width <= 0 || height <= 0)
        return !Detail::cancelled(progress);
    const GaussCoefficients c = gaussCoefficients(sigma);
    const size_t w = size_t(width), h = size_t(height);

    std::vector<float> forward(std::max(w, h * kBlock));
    for (int y = 0; y < height; ++y) {
        const float* in = plane + size_t(y) * w;
        float* out = scratch + size_t(y) * w;
        if (width < 3)
            std::copy(in, in + w, out);
        else
            filterLines<1>(in, forward.data(), out, width, c, 1);
        if (Detail::cancelled(progress))
            return false;
        Detail::showAtPeriod(callback, y, height / 2);
    }

    std::vector<float> block(h * kBlock), result(h * kBlock);
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int lanes = std::min(kBlock, width - x0);
        if (height < 3) {
            for (size_t y = 0; y < h; ++y)
                std::copy(scratch + y * w + size_t(x0), scratch + y * w + size_t(x0 + lanes), plane + y * w + size_t(x0));
        } else {
            for (size_t y = 0; y < h; ++y)
                std::copy(scratch + y * w + size_t(x0), scratch + y * w + size_t(x0 + lanes), &block[y * kBlock]);
            filterLines<kBlock>(block.data(), forward.data(), result.data(), height, c, lanes);
            for (size_t y = 0; y < h; ++y)
                std::copy(&result[y * kBlock], &result[y * kBlock] + lanes, plane + y * w + size_t(x0));
        }
        for (int x = x0; x < x0 + lanes; ++x) {
            if (Detail::cancelled(progress))
                return false;
            Detail::showAtPeriod(callback, x, width / 2);
        }
    }
    return true;
}

} // namespace Outline
