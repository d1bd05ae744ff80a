// One-dimensional Gaussian kernel weights, in single precision.

#include "datastorage/blur/GaussianWeights.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataStorage {

void gaussianWeights(std::vector<float>& weights, int limit, float sigma)
{
    if (std::isnan(sigma))
        sigma = 0.0f;
    limit = std::max(limit, 0);
    // 6 sigma rounded half away from zero; beyond the int range only the cap
    // matters.
    const float six = 6.0f * sigma;
    int length;
    if (!(std::fabs(six) < 2.0e9f)) {
        length = six > 0.0f ? limit : 3;
    } else {
        const int s = int(six + (six < 0.0f ? -0.5f : 0.5f));
        length = s >= 3 ? s + 1 : 3;
    }
    if (limit < length)
        length = limit;
    length |= 1;
    weights.assign(size_t(length), 0.0f);
    const int c = (length - 1) / 2;
    weights[size_t(c)] = 1.0f;
    float sum = 1.0f;
    if (length >= 3) {
        const float f = -1.0f / (2.0f * sigma * sigma);
        for (int k = 1; k <= c; ++k) {
            const float w = std::exp(float(k * k) * f);
            weights[size_t(c - k)] = w;
            weights[size_t(c + k)] = w;
            sum += 2.0f * w;
        }
    }
    for (float& w : weights)
        w /= sum;
}

} // namespace Pelor::DataStorage
