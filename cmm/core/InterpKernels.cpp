// Grid kernels: evaluation of a grid of 16-bit nodes at a vector of 16-bit
// inputs. Positions are computed once per call; the per-output loops are
// integer only. Arithmetic that the engine defines as 32-bit wrap-around is
// done in unsigned 32-bit, so it is exact and free of undefined behaviour.

#include "cmm/core/Interpolation.h"

#include "cmm/core/Log.h"
#include "cmm/core/Tetrahedron.h"

#include <QtGlobal>
#include <cmath>

namespace Pelor::CMM {

namespace {

// Position along one input: offset of the lower node, the offset to the upper
// node (0 at the last node or on a one-point axis) and the fraction.
struct Axis {
    int32_t lo;
    int32_t step;
    uint32_t r;
};

// Maps 0..0xFFFF onto the nodes 0..last as a 16.16 position. The added rounded quotient makes
// 0xFFFF land exactly on the last node. For v = 0x8000 and last = 32, p is 1048576, the quotient
// 16 and f 1048592, which is node 16 with fraction 16. The sum fits 32 bits for last up to 32767.
inline Axis locate(uint16_t v, int32_t last, int32_t stride)
{
    const int32_t p = int32_t(v) * last;
    const int32_t f = p + (p + 32767) / 65535;
    Axis a;
    a.lo = (f >> 16) * stride;
    a.r = uint32_t(f & 0xFFFF);
    // At 0xFFFF the lower node is already the last one, so a full stride would read past the grid.
    a.step = (v == 0xFFFF || last == 0) ? 0 : stride;
    return a;
}

inline uint16_t blend(uint32_t a, uint32_t b, uint32_t r)
{
    // The product may wrap, but its upper half stays right modulo 65536, and the final cast
    // restores the value. With a = 0, b = 0xFFFF and r = 0x8000 the sum is 0x80000000, d is -32768
    // and the result 32768. Falling values work too: 100 to 50 at half way gives d = -25, so 75.
    const int32_t d = int32_t((b - a) * r + 32768u) >> 16;
    return uint16_t(a + uint32_t(d));
}

// Peels off the first input, evaluates the two subgrids on either side of it and blends them. The
// recursion ends in the tetrahedral kernel for the last three inputs, so 4 inputs cost two of
// those evaluations and 8 inputs cost 32.
template <int N>
void evalN(const sInterpParams& p, const uint16_t* in, uint16_t* out, const uint16_t* grid)
{
    if constexpr (N == 3) {
        p.EvalTetrahedral(in, out, grid);
    } else {
        const Axis a = locate(in[0], p.lastIndex, p.stride[N - 1]);
        // The buffers bound outputCount at 16 for grids of four or more inputs.
        uint16_t lo[16], hi[16];
        evalN<N - 1>(p, in + 1, lo, grid + a.lo);
        evalN<N - 1>(p, in + 1, hi, grid + a.lo + a.step);
        const int n = p.outputCount;
        for (int k = 0; k < n; ++k)
            out[k] = blend(lo[k], hi[k], a.r);
    }
}

} // namespace

// The tetrahedral flag matters for three inputs only; the kernels for four and more always end in
// tetrahedral steps. The result is a member pointer, to be called on a record with the same
// inputCount, and it must be checked for null first.
InterpRoutine sInterpParams::SelectRoutine() const
{
    switch (inputCount) {
    case 1: return &sInterpParams::Eval1;
    case 3: return tetrahedral ? &sInterpParams::EvalTetrahedral : &sInterpParams::EvalTrilinear;
    case 4: return &sInterpParams::Eval4;
    case 5: return &sInterpParams::Eval5;
    case 6: return &sInterpParams::Eval6;
    case 7: return &sInterpParams::Eval7;
    case 8: return &sInterpParams::Eval8;
    default:
        qCritical("Unsupported restoration (%d channels)", inputCount);
        return nullptr;
    }
}

void sInterpParams::Eval1(const uint16_t* in, uint16_t* out, const uint16_t* grid) const
{
    const Axis a = locate(in[0], lastIndex, stride[0]);
    const uint16_t* lo = grid + a.lo;
    const uint16_t* hi = lo + a.step;
    for (int k = 0; k < outputCount; ++k)
        out[k] = blend(lo[k], hi[k], a.r);
}

namespace {

// The tetrahedral kernel for N outputs (0: the record's count).
template <int N>
inline void tetrahedralKernel(const sInterpParams& p, const uint16_t* in, uint16_t* out, const uint16_t* grid)
{
    // The first input takes the largest stride, so it varies slowest in the grid; NodeIndex relies
    // on the same order.
    const Axis x = locate(in[0], p.lastIndex, p.stride[2]);
    const Axis y = locate(in[1], p.lastIndex, p.stride[1]);
    const Axis z = locate(in[2], p.lastIndex, p.stride[0]);
    const uint16_t* base = grid + x.lo + y.lo + z.lo;
    // The path depends on fractions and steps alone, so one choice serves all outputs.
    const Detail::TetrahedronPath t = Detail::ChooseTetrahedron(x.r, y.r, z.r, x.step, y.step, z.step);
    const int outputs = N ? N : p.outputCount;
    for (int k = 0; k < outputs; ++k)
        out[k] = Detail::TetrahedralValue(base, t, k);
}

} // namespace

void sInterpParams::EvalTetrahedral(const uint16_t* in, uint16_t* out, const uint16_t* grid) const
{
    // The common counts get a loop bound known at compile time; the values are the same as from
    // the general kernel.
    switch (outputCount) {
    case 1: tetrahedralKernel<1>(*this, in, out, grid); break;
    case 3: tetrahedralKernel<3>(*this, in, out, grid); break;
    case 4: tetrahedralKernel<4>(*this, in, out, grid); break;
    default: tetrahedralKernel<0>(*this, in, out, grid); break;
    }
}

void sInterpParams::EvalTrilinear(const uint16_t* in, uint16_t* out, const uint16_t* grid) const
{
    const Axis x = locate(in[0], lastIndex, stride[2]);
    const Axis y = locate(in[1], lastIndex, stride[1]);
    const Axis z = locate(in[2], lastIndex, stride[0]);
    const uint16_t* b = grid + x.lo + y.lo + z.lo;
    const int32_t X = x.step, Y = y.step, Z = z.step;

    for (int k = 0; k < outputCount; ++k) {
        // The digits stand for the upper or lower node in y and then z. Eight corners shrink to
        // four along x, two along y and one along z. Each blend rounds to 16 bits, so changing the
        // axis order can change the last digit of the result.
        const uint16_t x00 = blend(b[k], b[X + k], x.r);
        const uint16_t x01 = blend(b[Z + k], b[X + Z + k], x.r);
        const uint16_t x10 = blend(b[Y + k], b[X + Y + k], x.r);
        const uint16_t x11 = blend(b[Y + Z + k], b[X + Y + Z + k], x.r);
        const uint16_t y0 = blend(x00, x10, y.r);
        const uint16_t y1 = blend(x01, x11, y.r);
        out[k] = blend(y0, y1, z.r);
    }
}

void sInterpParams::Eval4(const uint16_t* in, uint16_t* out, const uint16_t* grid) const
{
    evalN<4>(*this, in, out, grid);
}

void sInterpParams::Eval5(const uint16_t* in, uint16_t* out, const uint16_t* grid) const
{
    evalN<5>(*this, in, out, grid);
}

void sInterpParams::Eval6(const uint16_t* in, uint16_t* out, const uint16_t* grid) const
{
    evalN<6>(*this, in, out, grid);
}

void sInterpParams::Eval7(const uint16_t* in, uint16_t* out, const uint16_t* grid) const
{
    evalN<7>(*this, in, out, grid);
}

void sInterpParams::Eval8(const uint16_t* in, uint16_t* out, const uint16_t* grid) const
{
    evalN<8>(*this, in, out, grid);
}

int32_t sInterpParams::NodeIndex(const uint16_t* in, int count) const
{
    // This also bounds k, which holds four entries.
    if (count != 1 && count != 3 && count != 4) {
        LogCritical("(internal) %d Channels are not supported on PatchLUT", count);
        return -1;
    }
    const float q = 1.0f / 65535.0f;
    const float lq = float(lastIndex) * q;
    int32_t k[4];
    for (int i = 0; i < count; ++i) {
        const float x = float(in[i]) * lq;
        k[i] = int32_t(x);
        // A fractional part means the input lies between nodes, and one such input rejects the
        // whole vector.
        if (float(k[i]) != x)
            return -1;
    }
    int32_t offset = 0;
    for (int i = 0; i < count; ++i)
        offset += k[i] * stride[count - 1 - i];
    return offset;
}

} // namespace Pelor::CMM
