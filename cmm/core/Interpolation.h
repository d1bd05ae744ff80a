#pragma once
// Integer primitives of the 16-bit pipelines: linear interpolation in 1-D
// tables and its inverse, the s15.16 matrix step, the conversions between the
// 16-bit and the s15.16 domain, and the parameter records of 1-D tables and
// multidimensional grids. The grid kernels themselves are in InterpKernels.cpp.

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Pelor::CMM {

// 16-bit value to s15.16: 0xFFFF becomes 0x10000.
inline int32_t ToFixedDomain(int32_t x)
{
    return x + ((x + 0x7FFF) / 0xFFFF);
}

// s15.16 back to the 16-bit domain; the caller clamps. Computed in 64 bits:
// hostile matrices can bring v up to the ends of the 32-bit range.
inline int32_t FromFixedDomain(int32_t v)
{
    return int32_t(int64_t(v) - ((int64_t(v) + 0x7FFF) >> 16));
}

inline uint16_t ClampWord(int32_t v)
{
    return uint16_t(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

// Parameters of a set of 1-D tables of equal length.
struct sCurveParams {
    int32_t entryCount = 0;
    int32_t lastIndex = 0;

    sCurveParams() = default;
    explicit sCurveParams(int32_t entries)
        : entryCount(entries)
        , lastIndex(entries > 0 ? entries - 1 : 0)
    {
    }
};

// Linear interpolation in a table of 16-bit entries at a 16-bit input. The cell
// is located in 64-bit arithmetic, so tables of any length up to 65536 entries
// are read correctly and never beyond their last entry.
inline int32_t LinearInterpFixedValue(const sCurveParams& p, uint16_t x, const uint16_t* table)
{
    if (x == 0xFFFF || p.lastIndex == 0)
        return table[p.lastIndex];
    int64_t v = int64_t(x) * p.lastIndex;
    v += (v + 0x7FFF) / 0xFFFF;
    const int64_t cell = v >> 16;
    const uint32_t r = uint32_t(v & 0xFFFF);
    const int32_t a = table[cell], b = table[cell + 1];
    const int32_t d = int32_t((r * uint32_t(b - a) + 0x8000u)) >> 16;
    return uint16_t(a + d);
}

inline uint16_t LinearInterp16(const sCurveParams& p, uint16_t x, const uint16_t* table)
{
    return uint16_t(LinearInterpFixedValue(p, x, table));
}

inline void LinearInterpFixed(int32_t& out, const sCurveParams& p, uint16_t x, const uint16_t* table)
{
    out = LinearInterpFixedValue(p, x, table);
}

// The 16-bit input whose interpolated output is value (increasing tables).
uint16_t ReverseLinearInterp16(const sCurveParams& p, uint16_t value, const uint16_t* table);

// out_i = (m_i0 in_0 + m_i1 in_1 + m_i2 in_2 + 0x8000) >> 16 in 64 bits; m is
// a row-major 3x3 s15.16 matrix.
inline void EvalMatrix(int32_t out[3], const int32_t m[9], const int32_t in[3])
{
    for (int i = 0; i < 3; ++i) {
        const int64_t s = int64_t(m[3 * i]) * in[0] + int64_t(m[3 * i + 1]) * in[1] + int64_t(m[3 * i + 2]) * in[2];
        // Saturated: a profile's matrix can hold any s15.16 numbers.
        out[i] = int32_t(std::clamp<int64_t>((s + 0x8000) >> 16, INT32_MIN, INT32_MAX));
    }
}

struct sInterpParams;

// A grid kernel: (input vector, output vector, grid).
using InterpRoutine = void (sInterpParams::*)(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;

// Parameters of a grid of gridPoints^inputCount nodes of outputCount values.
struct sInterpParams {
    int32_t gridPoints = 0;
    int32_t inputCount = 0;
    int32_t outputCount = 0;
    int32_t lastIndex = 0;
    int32_t stride[8] = {};
    bool tetrahedral = false;

    void Compute(int32_t gridPoints, int32_t inputCount, int32_t outputCount, bool tetrahedral);
    void Swap(sInterpParams& other);

    // The kernel for inputCount and tetrahedral, or null (after a message)
    // for input counts without a kernel (0, 2, 9 and above).
    InterpRoutine SelectRoutine() const;

    void Eval1(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;
    void EvalTetrahedral(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;
    void EvalTrilinear(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;
    void Eval4(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;
    void Eval5(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;
    void Eval6(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;
    void Eval7(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;
    void Eval8(const uint16_t* in, uint16_t* out, const uint16_t* grid) const;

    // Offset (in values) of the node that the first count inputs hit exactly,
    // or -1. count must be 1, 3 or 4.
    int32_t NodeIndex(const uint16_t* in, int count) const;
};

} // namespace Pelor::CMM
