// Guided filter: means of I and I^2 give the variance, the linear
// coefficients a and b per window, their means the output mean(a) I +
// mean(b). Paired box means run as two tasks of one parallel invocation.

#include "filter/styles/stencil/FastSmartBlur.h"

#include "app/JobsPool.h"
#include "filter/styles/stencil/BoxFilter.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace Stencil {

void FastSmartBlur(int width, int height, int radius, float epsilon, const float* src, float* dst)
{
    if (width <= 0 || height <= 0 || !src || !dst)
        return;
    const float eps = epsilon > 0.0f ? epsilon : 0.0f;
    const size_t n = size_t(width) * size_t(height);
    std::vector<float> image; // a copy of I only when the output overwrites it
    const float* I = src;
    if (dst == src) {
        image.assign(src, src + n);
        I = image.data();
    }
    std::vector<float> meanI(n), sq(n), meanII(n), pI(n), meanP(n), meanPI(n), meanA(n), meanB(n);
    auto box = [&](const float* in, std::vector<float>& out) { BoxFilter(radius, width, height, in, out.data()); };
    // Two box means side by side (one after the other for a single worker).
    auto boxPair = [&](const std::vector<float>& in1, std::vector<float>& out1, const std::vector<float>& in2,
                       std::vector<float>& out2) {
        const std::function<void()> tasks[2] = {[&] { box(in1.data(), out1); }, [&] { box(in2.data(), out2); }};
        if (workerBound() > 1) {
            parallel_invoke(tasks, 2);
        } else {
            tasks[0]();
            tasks[1]();
        }
    };

    box(I, meanI);
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            sq[i] = I[i] * I[i];
    });
    box(sq.data(), meanII);
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float var = meanII[i] - meanI[i] * meanI[i];
            meanII[i] = (var > 0.0f ? var : 0.0f) + eps;
        }
    });
    std::vector<float>& p = sq;
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            p[i] = I[i];
            pI[i] = I[i] * I[i];
        }
    });
    boxPair(p, meanP, pI, meanPI);
    std::vector<float>& a = p;
    std::vector<float>& b = pI;
    const std::vector<float>& var = meanII;
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float ai = var[i] > 0.0f ? (meanPI[i] - meanI[i] * meanP[i]) / var[i] : 0.0f;
            a[i] = ai;
            b[i] = meanP[i] - ai * meanI[i];
        }
    });
    boxPair(a, meanA, b, meanB);
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float v = meanA[i] * I[i] + meanB[i];
            dst[i] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        }
    });
}

} // namespace Stencil
