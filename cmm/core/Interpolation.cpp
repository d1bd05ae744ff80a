/*
 * Inverts 1-D tables by searching over the forward interpolation, and prepares the strides that
 * the grid kernels use to walk a grid.
 */
#include "cmm/core/Interpolation.h"

#include <cmath>
#include <utility>

namespace Pelor::CMM {

uint16_t ReverseLinearInterp16(const sCurveParams& p, uint16_t value, const uint16_t* table)
{
    const int32_t d = p.lastIndex;

    // Counts the leading zero entries; an all-zero table gives d.
    int32_t zeros = 0;
    if (table[0] == 0) {
        zeros = d;
        for (int32_t i = 1; i <= d; ++i)
            if (table[i] != 0) {
                zeros = i;
                break;
            }
    }
    if (zeros == 0 && value == 0)
        return 0;

    int32_t poles = 0;
    for (int32_t i = d; i >= 0 && poles < d && table[i] == 0xFFFF; --i)
        ++poles;

    // Candidates are one-based: x stands for input x - 1, so 0x10000 means 0xFFFF.
    int32_t l = 1, r = 0x10000;
    if (zeros >= 2 || poles >= 2) {
        if (value == 0)
            return 0;
        if (zeros >= 2)
            l = int32_t((int64_t(zeros - 1) * 0xFFFF) / d - 1);
        if (poles >= 2)
            r = int32_t((int64_t(d - poles) * 0xFFFF) / d + 1);
    }

    int32_t x = 0;
    while (r > l) {
        x = (l + r) / 2;
        const uint16_t t = uint16_t(x - 1);
        const uint16_t y = LinearInterp16(p, t, table);
        if (y == value)
            return t;
        // Halving relies on a table that does not decrease.
        if (y > value)
            r = x - 1;
        else
            l = x + 1;
    }
    // The search can close on a single candidate without having tried it.
    if (l == r && l >= 1 && l <= 0x10000) {
        const uint16_t t = uint16_t(l - 1);
        if (LinearInterp16(p, t, table) == value)
            return t;
    }

    // No exact hit: refine on the line through the cell around x.
    const int32_t xp = x >= 2 ? x : 1;
    const float pos = float(xp - 1) * (1.0f / 65535.0f) * float(d);
    const int32_t c0 = int32_t(std::floor(pos)), c1 = int32_t(std::ceil(pos));
    if (c0 == c1)
        return uint16_t(xp);
    const float y0 = table[c0], y1 = table[c1];
    const float X0 = 65535.0f * float(c0) / float(d), X1 = 65535.0f * float(c1) / float(d);
    const float a = (y1 - y0) / (X1 - X0);
    // Dividing by a nearly flat slope would throw the result far off, so the search position is
    // used instead.
    if (std::fabs(a) < 0.01f)
        return uint16_t(xp);
    const float b = y0 - a * X0;
    float f = (float(value) - b) / a;
    f = f < 0 ? f - 0.5f : f + 0.5f;
    // The negated test also catches NaN.
    if (!(f > 0))
        return 0;
    if (f >= 65535.0f)
        return 0xFFFF;
    return uint16_t(f);
}

void sInterpParams::Compute(int32_t points, int32_t inputs, int32_t outputs, bool tetra)
{
    gridPoints = points;
    inputCount = inputs;
    outputCount = outputs;
    tetrahedral = tetra;
    lastIndex = points > 0 ? points - 1 : 0;
    // stride[k] is outputs * points^k: 33 points and 3 outputs give 3, 99, 3267 and so on. All
    // eight are filled whatever the input count, so the high ones may wrap, which unsigned
    // arithmetic allows.
    uint32_t s = uint32_t(outputs);
    for (int k = 0; k < 8; ++k) {
        stride[k] = int32_t(s);
        s *= uint32_t(points);
    }
}

void sInterpParams::Swap(sInterpParams& other)
{
    std::swap(*this, other);
}

} // namespace Pelor::CMM
