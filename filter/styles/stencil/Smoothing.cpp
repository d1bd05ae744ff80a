// Young-van Vliet recursion with its coefficients from sigma in single
// precision. Columns are filtered in groups of neighbouring columns side by
// side, so that each row of the group is read once per pass.

#include "filter/styles/stencil/Smoothing.h"

#include "filter/styles/common/YoungVanVliet.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Stencil {

namespace {

using Coefficients = Pelor::YoungVanVlietCoefficients;

// Fills k and returns true only if the recursion can run with it; on false the caller copies the
// plane instead. Sigma is first turned into q by one of three fits: sigma 3 takes the first and
// gives q = 0.98711 * 3 - 0.9633 = 1.998.
bool coefficients(float s, Coefficients& k)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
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
    k.b1 = b1 / b0;
    k.b2 = b2 / b0;
    k.b3 = b3 / b0;
    // The gain B and the three feedback weights add up to 1, so a constant line keeps its value.
    k.B = 1.0f - k.b1 - k.b2 - k.b3;
    // A huge sigma overflows q3 to infinity, and the divisions by b0 then give NaN, which is
    // caught here.
    return std::isfinite(k.B) && std::isfinite(k.b1) && std::isfinite(k.b2) && std::isfinite(k.b3);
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
        // Source and destination may overlap, hence memmove; equal pointers need no copy.
        if (src != dst)
            std::memmove(dst, src, count * sizeof(float));
        return;
    }
    // The row pass writes only here, so src is fully read before dst is touched and the two may be
    // the same plane.
    std::vector<float> mid(count, 0.0f);
    const size_t stride = size_t(width);

    if (width >= 3) {
        forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
            std::vector<float> w(stride);
            for (unsigned y = from; y < to; ++y)
                Pelor::youngVanVlietLines(k, width, 1, src + size_t(y) * stride, w.data(), mid.data() + size_t(y) * stride);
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
                // The last group may be narrower: width 35 gives 3 groups, the last starting at
                // column 32 with 3 lanes. Rows in x are packed by lanes, not by kColumnGroup, so
                // both copies and the filter call must use the same count.
                const size_t lanes = std::min<size_t>(kColumnGroup, stride - x0);
                for (size_t y = 0; y < size_t(height); ++y)
                    std::memcpy(&x[y * lanes], &mid[y * stride + x0], lanes * sizeof(float));
                Pelor::youngVanVlietLines(k, height, int(lanes), x.data(), w.data(), x.data());
                for (size_t y = 0; y < size_t(height); ++y)
                    std::memcpy(&dst[y * stride + x0], &x[y * lanes], lanes * sizeof(float));
            }
        });
    } else {
        std::memcpy(dst, mid.data(), count * sizeof(float));
    }
}

} // namespace Stencil
