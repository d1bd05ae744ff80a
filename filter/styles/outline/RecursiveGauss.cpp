// Young - van Vliet recursive Gaussian with its coefficients in double
// precision. Rows are filtered one at a time; columns in blocks of
// neighbouring columns, all lanes of a block stepping through the recursion
// together, so that the column pass reads whole cache lines.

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
            Pelor::youngVanVlietLines(c, width, 1, in, forward.data(), out);
        if (Detail::cancelled(progress))
            return false;
        Detail::showAtPeriod(callback, y, height / 2);
    }

    std::vector<float> block(h * kBlock);
    for (int x0 = 0; x0 < width; x0 += kBlock) {
        const int lanes = std::min(kBlock, width - x0);
        if (height < 3) {
            for (size_t y = 0; y < h; ++y)
                std::copy(scratch + y * w + size_t(x0), scratch + y * w + size_t(x0 + lanes), plane + y * w + size_t(x0));
        } else {
            for (size_t y = 0; y < h; ++y)
                std::copy(scratch + y * w + size_t(x0), scratch + y * w + size_t(x0 + lanes), &block[y * size_t(lanes)]);
            Pelor::youngVanVlietLines(c, height, lanes, block.data(), forward.data(), block.data());
            for (size_t y = 0; y < h; ++y)
                std::copy(&block[y * size_t(lanes)], &block[y * size_t(lanes)] + lanes, plane + y * w + size_t(x0));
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
