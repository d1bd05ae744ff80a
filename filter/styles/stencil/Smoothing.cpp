// Young-van Vliet recursion: coefficients from sigma in single precision, a
// steady-state start at both ends. Columns are filtered in groups of
// neighbouring columns side by side, so that each row of the group is read
// once per pass; every column follows the same operations as alone.

#include "filter/styles/stencil/Smoothing.h"

#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Stencil {

namespace {

struct Coefficients {
    float B, c1, c2, c3;
};

bool coefficients(float s, Coefficients& k)
{
    if (!(s > 0.0f))
        return false;
    float q;
    if (s >= 2.5f)
        q = 0.98711f * s - 0.9633f;
    else if (s >= 0.5f)
        q = 3.97156f - 4.14554f * std::sqrt(1.0f - 0.26891f * s);
    else
        q = 0.229541f * s;
    const float q2 = q * q;
    const float q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    const float b2 = -(1.4281f * q2 + 1.26661f * q3);
    const float b3 = 0.422205f * q3;
    k.c1 = b1 / b0;
    k.c2 = b2 / b0;
    k.c3 = b3 / b0;
    k.B = 1.0f - k.c1 - k.c2 - k.c3;
    return std::isfinite(k.B) && std::isfinite(k.c1) && std::isfinite(k.c2) && std::isfinite(k.c3);
}

// Filters `lanes` interleaved lines of n >= 3 samples: x[j * lanes + l] is
// sample j of line l. The forward pass goes into w, the backward pass into
// out (which may be x).
void filterLines(const Coefficients& k, int n, int lanes, const float* x, float* w, float* out)
{
    const size_t L = size_t(lanes);
    const float B = k.B, c1 = k.c1, c2 = k.c2, c3 = k.c3;
    const float oneMinusB = 1.0f - B;
    const float c23 = c2 + c3;
    for (size_t l = 0; l < L; ++l) {
        const float x0 = x[l];
        w[l] = x0;
        w[L + l] = B * x[L + l] + oneMinusB * x0;
        w[2 * L + l] = B * x[2 * L + l] + c1 * w[L + l] + c23 * x0;
    }
    for (size_t j = 3; j < size_t(n); ++j) {
        const float* xj = x + j * L;
        float* wj = w + j * L;
        const float* w1 = wj - L;
        const float* w2 = w1 - L;
        const float* w3 = w2 - L;
        for (size_t l = 0; l < L; ++l)
            wj[l] = B * xj[l] + c1 * w1[l] + c2 * w2[l] + c3 * w3[l];
    }
    const size_t last = size_t(n) - 1;
    for (size_t l = 0; l < L; ++l) {
        const float wEnd = w[last * L + l];
        const float v1 = B * w[(last - 1) * L + l] + oneMinusB * wEnd;
        const float v2 = B * w[(last - 2) * L + l] + c1 * v1 + c23 * wEnd;
        out[last * L + l] = wEnd;
        out[(last - 1) * L + l] = v1;
        out[(last - 2) * L + l] = v2;
    }
    for (size_t j = last - 2; j-- > 0;) {
        const float* wj = w + j * L;
        float* vj = out + j * L;
        const float* v1 = vj + L;
        const float* v2 = v1 + L;
        const float* v3 = v2 + L;
        for (size_t l = 0; l < L; ++l)
            vj[l] = B * wj[l] + c1 * v1[l] + c2 * v2[l] + c3 * v3[l];
    }
}

constexpr int kColumnGroup = 16;

} // namespace

void Smoothing(float sigma, int width, int height, const float* src, float* dst)
{
    if (width <= 0 || height <= 0 || !src || !dst)
        return;
    const size_t count = size_t(width) * size_t(height);
    Coefficients k;
    if (!coefficients(sigma, k)) {
        if (src != dst)
            std::memmove(dst, src, count * sizeof(float));
        return;
    }
    std::vector<float> mid(count, 0.0f);
    const size_t stride = size_t(width);

    if (width >= 3) {
        forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
            std::vector<float> w(stride);
            for (unsigned y = from; y < to; ++y)
                filterLines(k, width, 1, src + size_t(y) * stride, w.data(), mid.data() + size_t(y) * stride);
        });
    } else {
        std::memcpy(mid.data(), src, count * sizeof(float));
    }

    if (height >= 3) {
        const unsigned groups = unsigned((width + kColumnGroup - 1) / kColumnGroup);
        forRanges(groups, 1, [&](unsigned from, unsigned to) {
            std::vector<float> x(size_t(height) * kColumnGroup), w(x.size());
            for (unsigned g = from; g < to; ++g) {
                const size_t x0 = size_t(g) * kColumnGroup;
                const size_t lanes = std::min<size_t>(kColumnGroup, stride - x0);
                for (size_t y = 0; y < size_t(height); ++y)
                    std::memcpy(&x[y * lanes], &mid[y * stride + x0], lanes * sizeof(float));
                filterLines(k, height, int(lanes), x.data(), w.data(), x.data());
                for (size_t y = 0; y < size_t(height); ++y)
                    std::memcpy(&dst[y * stride + x0], &x[y * lanes], lanes * sizeof(float));
            }
        });
    } else {
        std::memcpy(dst, mid.data(), count * sizeof(float));
    }
}

} // namespace Stencil
