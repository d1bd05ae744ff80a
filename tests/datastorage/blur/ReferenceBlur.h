#pragma once

// The fast Gaussian blur in double precision as plain convolutions, the
// oracle of the blur tests: each box pass is the two-box kernel (innerWeight
// on |d| < radius, plus outerWeight on |d| <= radius) with the edge samples
// repeated, applied `passes` times per axis.

#include "datastorage/blur/FastGaussBlur.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Pelor::Test {

// One axis of the blur over a width x height plane (row-major, no padding);
// an identity axis leaves the plane as it is.
inline std::vector<double> convolve(const std::vector<double>& in, int width, int height,
                                    const DataStorage::FastGaussBlur::Axis& axis, bool vertical)
{
    std::vector<double> cur = in, next(in.size());
    if (axis.identity)
        return cur;
    const int r = axis.radius;
    const int n = vertical ? height : width;
    for (int p = 0; p < axis.passes; ++p) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int i = vertical ? y : x;
                double sum = 0;
                for (int d = -r; d <= r; ++d) {
                    const int k = std::clamp(i + d, 0, n - 1);
                    const double v = vertical ? cur[size_t(k) * width + x] : cur[size_t(y) * width + k];
                    const double w = double(axis.outerWeight) + (std::abs(d) < r ? double(axis.innerWeight) : 0.0);
                    sum += w * v;
                }
                next[size_t(y) * width + x] = sum;
            }
        cur.swap(next);
    }
    return cur;
}

// Both axes: along y first, then along x.
inline std::vector<double> convolve2D(const std::vector<double>& in, int width, int height,
                                      const DataStorage::FastGaussBlur& blur)
{
    return convolve(convolve(in, width, height, blur.y, true), width, height, blur.x, false);
}

} // namespace Pelor::Test
