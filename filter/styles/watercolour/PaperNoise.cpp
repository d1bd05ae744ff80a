// Lattice hash, value noise and the octave texture, all in single
// precision and in the order of operations the grain is defined by.

#include "filter/styles/watercolour/PaperNoise.h"

#include "filter/styles/StyleMath.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/watercolour/KeysCubic.h"

#include <algorithm>
#include <cstddef>

namespace Watercolor {

namespace {

// 32-bit two's-complement arithmetic that wraps on overflow.
int32_t wrap(uint32_t v) { return int32_t(v); }
// The product is formed in unsigned arithmetic because signed overflow is undefined in C++, and
// the hash relies on wrapping.
int32_t mul(int32_t a, int32_t b) { return wrap(uint32_t(a) * uint32_t(b)); }
int32_t add(int32_t a, int32_t b) { return wrap(uint32_t(a) + uint32_t(b)); }
int32_t sub(int32_t a, int32_t b) { return wrap(uint32_t(a) - uint32_t(b)); }

} // namespace

// Worked case X = 0, Y = 1: E = 16807 * 28 = 470596 and G = 0, so O = 470596; E % 13 = 9 makes the
// product 4235364, and the result is about 0.0098.
float latticeValue(int32_t X, int32_t Y)
{
    const int32_t E = mul(mul(16807, Y), add(mul(69069, X), 28));
    const int32_t G = mul(X, sub(985517088, mul(698050805, add(Y, 2))));
    const int32_t O = add(E, G);
    // Both small remainders can be negative, and so can the wrapped product. Clearing the sign bit
    // first keeps the last remainder, and with it the lattice value, from going below 0.
    const int32_t h = int32_t(uint32_t(mul(O, E % 13 + G % 31)) & 0x7FFFFFFFu) % 432435136;
    return float(h) / 432435136.0f;
}

float bicubicValueNoise(float x, float y)
{
    // The kernel reaches less than 2 points and x lies within half a point of X0, so offsets -2 to
    // 2 cover it. For x = 3.25, X0 is 3, fx is -0.25 and the distances run from -2.25 to 1.75; the
    // first weighs 0.
    const int32_t X0 = Pelor::Filter::roundAwaySaturated(x), Y0 = Pelor::Filter::roundAwaySaturated(y);
    const float fx = float(X0) - x, fy = float(Y0) - y;
    float result = 0.0f;
    for (int j = -2; j <= 2; ++j) {
        float row = 0.0f;
        for (int i = -2; i <= 2; ++i)
            row += keysCubic(float(i) + fx) * latticeValue(add(X0, i), add(Y0, j));
        result += keysCubic(float(j) + fy) * row;
    }
    return result;
}

std::vector<float> paperNoise(int rw, int rh)
{
    if (rw < 1 || rh < 1)
        return {};
    // Rounding up keeps a side of 1 at 1 instead of 0: 5 becomes 3 and 1 stays 1.
    const int hw = int(0.5f * float(rw) + 0.5f), hh = int(0.5f * float(rh) + 0.5f);
    std::vector<float> half(size_t(hw) * size_t(hh));
    // Each point costs four octaves of 25 lattice values, which matches the factor 100. A range
    // writes just its own rows of half, so the workers share no output.
    Pelor::Styles::forRows(hh, Pelor::Styles::bandRows(int64_t(hw) * 100), [&](int from, int to) {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < hw; ++x) {
                const float fx = float(x), fy = float(y);
                const float n = bicubicValueNoise((fx + 0.5f) / 40.0f, (fy + 0.5f) / 40.0f) +
                                0.45f * bicubicValueNoise(2.0f * fx / 40.0f, 2.0f * fy / 40.0f) +
                                0.2025f * bicubicValueNoise(4.0f * fx / 40.0f, 4.0f * fy / 40.0f) +
                                0.091125f * bicubicValueNoise(8.0f * fx / 40.0f, 8.0f * fy / 40.0f);
                // The divisor is the sum of the octave weights, 1 + 0.45 + 0.2025 + 0.091125.
                half[size_t(y) * size_t(hw) + size_t(x)] = n / 1.743625f;
            }
    });

    // Bilinear enlargement, centre-aligned; the taps of each column first.
    const float px = float(hw) / float(rw), py = float(hh) / float(rh);
    const size_t columns = size_t(rw);
    std::vector<int> x0s(columns), x1s(columns);
    std::vector<float> txs(columns);
    for (int x = 0; x < rw; ++x) {
        // With rw = 4 and hw = 2, px is 0.5 and the positions are -0.25 (raised to 0), 0.25, 0.75
        // and 1.25. The last one has x0 = 1 and its right neighbour is held at column 1, so the
        // edge value repeats instead of being read past the row.
        const float u = std::max(0.0f, (float(x) + 0.5f) * px - 0.5f);
        x0s[size_t(x)] = int(u);
        x1s[size_t(x)] = std::min(x0s[size_t(x)] + 1, hw - 1);
        txs[size_t(x)] = u - float(x0s[size_t(x)]);
    }
    std::vector<float> out(size_t(rw) * size_t(rh));
    Pelor::Styles::forRows(rh, Pelor::Styles::bandRows(int64_t(rw) * 4), [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const float v = std::max(0.0f, (float(y) + 0.5f) * py - 0.5f);
            const int y0 = int(v), y1 = std::min(y0 + 1, hh - 1);
            const float ty = v - float(y0);
            const float* r0 = &half[size_t(y0) * size_t(hw)];
            const float* r1 = &half[size_t(y1) * size_t(hw)];
            float* o = &out[size_t(y) * size_t(rw)];
            for (int x = 0; x < rw; ++x) {
                const int a = x0s[size_t(x)], b = x1s[size_t(x)];
                const float tx = txs[size_t(x)];
                // The four weights sum to 1 apart from rounding, so the enlargement adds no
                // overshoot of its own.
                o[x] = (1.0f - ty) * (1.0f - tx) * r0[a] + (1.0f - ty) * tx * r0[b] + ty * (1.0f - tx) * r1[a] +
                       ty * tx * r1[b];
            }
        }
    });
    return out;
}

} // namespace Watercolor
