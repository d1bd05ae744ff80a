/*
 * Derives the recursion's four weights from sigma and runs the two passes over interleaved lines.
 * The forward pass fills w completely before the backward pass starts from its far end. Since the
 * backward pass reads only w and its own results, out may overwrite x.
 */
#include "filter/styles/common/YoungVanVliet.h"

#include <cmath>

namespace Pelor {

YoungVanVlietCoefficients youngVanVlietCoefficients(float sigma)
{
    const double s = sigma;
    double q;
    // The square root is taken only below 2.5, where its argument stays above 0.32; it would turn
    // negative near sigma 3.72. For example, sigma 2 gives q of about 1.153. A NaN fails both
    // tests and passes through the last branch into the coefficients.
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

void youngVanVlietLines(const YoungVanVlietCoefficients& c, int n, int lanes, const float* x, float* w, float* out)
{
    const size_t L = size_t(lanes);
    const float B = c.B, b1 = c.b1, b2 = c.b2, b3 = c.b3;
    // The weights of all three earlier samples fall on the end sample at the second position, and
    // b2 + b3 at the third.
    const float oneMinusB = 1.0f - B;
    const float b23 = b2 + b3;
    for (size_t l = 0; l < L; ++l) {
        const float x0 = x[l];
        w[l] = x0;
        w[L + l] = B * x[L + l] + oneMinusB * x0;
        w[2 * L + l] = B * x[2 * L + l] + b1 * w[L + l] + b23 * x0;
    }
    for (size_t j = 3; j < size_t(n); ++j) {
        const float* xj = x + j * L;
        float* wj = w + j * L;
        const float* w1 = wj - L;
        const float* w2 = w1 - L;
        const float* w3 = w2 - L;
        for (size_t l = 0; l < L; ++l)
            wj[l] = B * xj[l] + b1 * w1[l] + b2 * w2[l] + b3 * w3[l];
    }
    const size_t last = size_t(n) - 1;
    // Needs at least three samples, otherwise last - 2 wraps around.
    for (size_t l = 0; l < L; ++l) {
        const float wEnd = w[last * L + l];
        const float v1 = B * w[(last - 1) * L + l] + oneMinusB * wEnd;
        const float v2 = B * w[(last - 2) * L + l] + b1 * v1 + b23 * wEnd;
        out[last * L + l] = wEnd;
        out[(last - 1) * L + l] = v1;
        out[(last - 2) * L + l] = v2;
    }
    // The decrement in the test makes n - 4 the first index: five samples visit 1 and then 0,
    // three samples visit none.
    for (size_t j = last - 2; j-- > 0;) {
        const float* wj = w + j * L;
        float* vj = out + j * L;
        const float* v1 = vj + L;
        const float* v2 = v1 + L;
        const float* v3 = v2 + L;
        for (size_t l = 0; l < L; ++l)
            vj[l] = B * wj[l] + b1 * v1[l] + b2 * v2[l] + b3 * v3[l];
    }
}

} // namespace Pelor
