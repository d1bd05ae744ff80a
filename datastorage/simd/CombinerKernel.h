#pragma once

// The frame of the vector kernels of the separable combiner blend modes, one
// template for every mode and every sample-type combination: the row loop,
// the union alpha, the zero-alpha carry of the backdrop, the complement of
// the inverted (CMYK) blends and the division by the union alpha. A mode adds
// only its numerator, as a term policy.
//
// A kernel computes what the scalar loop of its operation computes
// (blend/CombinerOperationImpl.h) sixteen samples a step, as four groups of
// four single-precision lanes, with the same operations in the same order:
//   A1 = unit(a1); A2 = unit(a2) x opacity; M = A1 x A2; A = (A1 + A2) - M
//   c1, c2 = the unit colours, integers complemented as stored integers and
//            floats as 1 - v when inverted
//   N = Term::numerator; N >= A: 1; else N / A
//   stored in the result type: integers by x 255 or x 65535, saturated, NaN
//   as 0, rounded as the scalar loop rounds (+ 0.5 and truncation, an exact
//   half up: Rounding::HalfUp), so a result never depends on whether the
//   kernel or the loop ran for its part; floats capped to 0..1 with NaN as
//   0, as the scalar loop caps them
//   A == 0 (either zero; NaN is not): the backdrop carried into the result
//   type (convertSamples), of the complemented backdrop when inverted; a
//   float backdrop into integers rounds half up here too
//   inverted: the stored results complemented in the result type
// A step whose sixteen union alphas are all zero stores the carried backdrop
// and reads no source colour; a group of four in which N >= A everywhere
// skips its division. Neither shortcut changes a value.
//
// Layout: rows 64 samples apart in every plane, whatever its type; a tile
// part whose rows are all full width arrives as one row of 64 x height
// samples, so the width is any multiple of 16. Loads and stores are
// unaligned. Every input of a step is read before its result is written, so
// the result may be the backdrop plane itself.
//
// How a mode plugs in (datastorage/simd/<Mode>Kernels.cpp):
//   struct XxxTerm {
//       PELOR_SSE2 static __m128 numerator(const TermLanes& e);
//   };
//   PELOR_COMBINER_KERNELS(XxxFn, XxxTerm)
// with XxxFn declared in BlendKernels.h by PELOR_COMBINER_KERNEL_SET. The
// term sees four lanes at once and returns their numerator; it mirrors its
// mode's scalar numerator operation for operation (the two operands of one
// operation may be swapped). It may test whole groups with anyLane/allLanes
// to skip a division or a second formula that no lane of the group needs,
// and choose per lane with selectLanes; such tests must not change a value.
// The .cpp file goes into the library's sources and its list of combiner
// kernel files (datastorage/CMakeLists.txt), and the mode's check against its
// scalar loop is one PELOR_COMBINER_KERNEL_TEST line in
// tests/datastorage/simd/CombinerKernelTest.cpp.

#include "datastorage/simd/BlendKernels.h"
#include "datastorage/simd/KernelPrimitives.h"

namespace Pelor::DataStorage::Simd {

// ---------------------------------------------------------------------------
// Samples of one step in registers (Samples16 of KernelPrimitives.h)

// The complement of the inverted blends, in the samples' own type: every bit
// of an integer inverted (full - v), 1 - v for a float. Colours take it
// before they become lanes, results after the zero-alpha carry.
template <int Code>
PELOR_SSE2 inline Samples16<Code> complementSamples(const Samples16<Code>& s)
{
    const __m128i ones = _mm_set1_epi32(-1);
    if constexpr (Code == ElementType::UInt8) {
        return {_mm_xor_si128(s.v, ones)};
    } else if constexpr (Code == ElementType::UInt16) {
        return {_mm_xor_si128(s.lo, ones), _mm_xor_si128(s.hi, ones)};
    } else {
        const __m128 one = _mm_set1_ps(1.0f);
        Samples16<Code> r;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            r.f.q[k] = _mm_sub_ps(one, s.f.q[k]);
        return r;
    }
}

// Unit-scale results as stored samples of T0: integers by floatTo8 or
// floatTo16 (saturated, NaN as 0, an exact half up), floats capped to 0..1 with
// NaN as 0 (max with 0 gives 0 for NaN, then min with 1), as the scalar
// loop caps them.
template <int T0>
PELOR_SSE2 inline Samples16<T0> resultSamples(const Lanes16& r)
{
    if constexpr (T0 == ElementType::Float) {
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        Samples16<T0> s;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            s.f.q[k] = _mm_min_ps(_mm_max_ps(r.q[k], zero), one);
        return s;
    } else {
        return convertSamples<T0, ElementType::Float, Rounding::HalfUp>({r});
    }
}

// Four lane masks (all ones or zero in each 32-bit lane) as a mask over the
// sixteen stored samples of T0.
template <int T0>
PELOR_SSE2 inline Samples16<T0> sampleMask(const __m128 (&m)[4])
{
    if constexpr (T0 == ElementType::Float) {
        return {{{m[0], m[1], m[2], m[3]}}};
    } else {
        const __m128i lo = _mm_packs_epi32(_mm_castps_si128(m[0]), _mm_castps_si128(m[1]));
        const __m128i hi = _mm_packs_epi32(_mm_castps_si128(m[2]), _mm_castps_si128(m[3]));
        if constexpr (T0 == ElementType::UInt8)
            return {_mm_packs_epi16(lo, hi)};
        else
            return {lo, hi};
    }
}

PELOR_SSE2 inline __m128i selectBits(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// a where the lane mask is set, else b.
PELOR_SSE2 inline __m128 selectLanes(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// a where the sample mask is set, else b.
template <int Code>
PELOR_SSE2 inline Samples16<Code> selectSamples(const Samples16<Code>& mask, const Samples16<Code>& a,
                                                const Samples16<Code>& b)
{
    if constexpr (Code == ElementType::UInt8) {
        return {selectBits(mask.v, a.v, b.v)};
    } else if constexpr (Code == ElementType::UInt16) {
        return {selectBits(mask.lo, a.lo, b.lo), selectBits(mask.hi, a.hi, b.hi)};
    } else {
        Samples16<Code> r;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            r.f.q[k] = selectLanes(mask.f.q[k], a.f.q[k], b.f.q[k]);
        return r;
    }
}

// ---------------------------------------------------------------------------
// The term interface

// Four lanes as a mode's term sees them (the vector form of
// CombinerElement): the unit colours, complemented when inverted; the
// alphas, a2 with the opacity; their product m as the union alpha used it.
struct TermLanes {
    __m128 c1;
    __m128 c2;
    __m128 a1;
    __m128 a2;
    __m128 m;
};

PELOR_SSE2 inline bool anyLane(__m128 mask)
{
    return _mm_movemask_ps(mask) != 0;
}

PELOR_SSE2 inline bool allLanes(__m128 mask)
{
    return _mm_movemask_ps(mask) == 0xF;
}

// The uncovered parts and the overlap term, as separableNumerator of the
// scalar frame: (x1 (1 - a2) + x2 (1 - a1)) + w, with the premultiplied
// colours x1 = c1 a1 and x2 = c2 a2 that the term has formed already.
PELOR_SSE2 inline __m128 separableNumerator(const TermLanes& e, __m128 x1, __m128 x2, __m128 w)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 t1 = _mm_mul_ps(x1, _mm_sub_ps(one, e.a2));
    const __m128 t2 = _mm_mul_ps(x2, _mm_sub_ps(one, e.a1));
    return _mm_add_ps(_mm_add_ps(t1, t2), w);
}

// ---------------------------------------------------------------------------
// The frame

// One step of sixteen samples at the given pointers; inlined into the row
// loop so that its lanes stay in registers.
template <class Term, int T0, int T1, int T3, int T4>
PELOR_SSE2 __attribute__((always_inline)) inline void combinerStep(bool inverted, __m128 opacity, SampleOf<T0>* dst,
                                                                   const SampleOf<T1>* x1, const SampleOf<T1>* a1,
                                                                   const SampleOf<T3>* x2, const SampleOf<T4>* a2)
{
    const __m128 zero = _mm_setzero_ps();
    Lanes16 A1 = loadLanes<T1, false>(a1);
    Lanes16 A2 = loadLanes<T4, false>(a2);
    Lanes16 M, A;
    __m128 empty[4];
    int emptyBits = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        A2.q[k] = _mm_mul_ps(A2.q[k], opacity);
        M.q[k] = _mm_mul_ps(A1.q[k], A2.q[k]);
        A.q[k] = _mm_sub_ps(_mm_add_ps(A1.q[k], A2.q[k]), M.q[k]);
        empty[k] = _mm_cmpeq_ps(A.q[k], zero);
        emptyBits |= _mm_movemask_ps(empty[k]) << (4 * k);
    }

    // The backdrop carried into the result type where the union alpha is
    // zero: converted as convertSamples converts (the same type unchanged, 8
    // to 16 bits x 257, 16 to 8 bits floor((x + 128) / 257), floats to
    // integers by floatTo8/floatTo16 with halves up), of the complemented backdrop when
    // inverted, and complemented back with the results.
    Samples16<T1> c1 = loadSamples<T1, false>(x1);
    if (inverted)
        c1 = complementSamples<T1>(c1);
    if (emptyBits == 0xFFFF) {
        Samples16<T0> out = convertSamples<T0, T1, Rounding::HalfUp>(c1);
        if (inverted)
            out = complementSamples<T0>(out);
        storeSamples<T0, Store::Unaligned>(dst, out);
        return;
    }

    Samples16<T3> c2 = loadSamples<T3, false>(x2);
    if (inverted)
        c2 = complementSamples<T3>(c2);
    const Lanes16 C1 = convertSamples<ElementType::Float, T1>(c1).f;
    const Lanes16 C2 = convertSamples<ElementType::Float, T3>(c2).f;

    const __m128 one = _mm_set1_ps(1.0f);
    Lanes16 r;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const TermLanes e{C1.q[k], C2.q[k], A1.q[k], A2.q[k], M.q[k]};
        const __m128 n = Term::numerator(e);
        // Ordered: a NaN numerator or alpha is divided, and stored as 0.
        const __m128 full = _mm_cmpge_ps(n, A.q[k]);
        r.q[k] = allLanes(full) ? one : selectLanes(full, one, _mm_div_ps(n, A.q[k]));
    }

    Samples16<T0> out = resultSamples<T0>(r);
    if (emptyBits != 0)
        out = selectSamples<T0>(sampleMask<T0>(empty), convertSamples<T0, T1, Rounding::HalfUp>(c1), out);
    if (inverted)
        out = complementSamples<T0>(out);
    storeSamples<T0, Store::Unaligned>(dst, out);
}

// The row loop (forEachStep): size[1] rows of size[0] samples (a multiple
// of 16), rows 64 samples apart in every plane, advancing step samples (16)
// a vector step. Nothing is read or written when either size is 0 or
// negative.
template <class Term, int T0, int T1, int T3, int T4>
PELOR_SSE2 void combinerRows(const int size[2], int step, bool inverted, void* dst, const void* x1, const void* a1,
                             const void* x2, float opacity, const void* a2)
{
    const __m128 op = _mm_set1_ps(opacity);
    auto* d = static_cast<SampleOf<T0>*>(dst);
    auto* p1 = static_cast<const SampleOf<T1>*>(x1);
    auto* q1 = static_cast<const SampleOf<T1>*>(a1);
    auto* p2 = static_cast<const SampleOf<T3>*>(x2);
    auto* q2 = static_cast<const SampleOf<T4>*>(a2);
    forEachStep(size, step, [&](long o) {
        combinerStep<Term, T0, T1, T3, T4>(inverted, op, d + o, p1 + o, q1 + o, p2 + o, q2 + o);
    });
}

} // namespace Pelor::DataStorage::Simd

// The members of a kernel set Fn (declared by PELOR_COMBINER_KERNEL_SET in
// BlendKernels.h) over the term policy Term, and their 81 explicit
// instances (x1 and a1 of one type): for the one .cpp file of each mode.
#define PELOR_COMBINER_KERNELS(Fn, Term)                                                                        \
    template <int T0, int T1, int T2, int T3, int T4>                                                           \
    void Fn::apply(const int size[2], bool inverted, void* dst, const void* x1, const void* a1, const void* x2, \
                   float opacity, const void* a2)                                                               \
    {                                                                                                           \
        applyStep<T0, T1, T2, T3, T4>(size, 16, inverted, dst, x1, a1, x2, opacity, a2);                        \
    }                                                                                                           \
    template <int T0, int T1, int T2, int T3, int T4>                                                           \
    void Fn::applyStep(const int size[2], int step, bool inverted, void* dst, const void* x1, const void* a1,   \
                       const void* x2, float opacity, const void* a2)                                           \
    {                                                                                                           \
        static_assert(T1 == T2, "x1 and a1 share one type");                                                    \
        combinerRows<Term, T0, T1, T3, T4>(size, step, inverted, dst, x1, a1, x2, opacity, a2);                 \
    }                                                                                                           \
    PELOR_COMBINER_KERNELS_T1(Fn, -1)                                                                           \
    PELOR_COMBINER_KERNELS_T1(Fn, -2)                                                                           \
    PELOR_COMBINER_KERNELS_T1(Fn, -3)

#define PELOR_COMBINER_KERNEL_INSTANCE(Fn, T0, T1, T3, T4)                                                       \
    template void Fn::apply<T0, T1, T1, T3, T4>(const int[2], bool, void*, const void*, const void*, const void*, \
                                                float, const void*);                                             \
    template void Fn::applyStep<T0, T1, T1, T3, T4>(const int[2], int, bool, void*, const void*, const void*,     \
                                                    const void*, float, const void*);
#define PELOR_COMBINER_KERNELS_T4(Fn, T0, T1, T3)      \
    PELOR_COMBINER_KERNEL_INSTANCE(Fn, T0, T1, T3, -1) \
    PELOR_COMBINER_KERNEL_INSTANCE(Fn, T0, T1, T3, -2) \
    PELOR_COMBINER_KERNEL_INSTANCE(Fn, T0, T1, T3, -3)
#define PELOR_COMBINER_KERNELS_T3(Fn, T0, T1)  \
    PELOR_COMBINER_KERNELS_T4(Fn, T0, T1, -1) \
    PELOR_COMBINER_KERNELS_T4(Fn, T0, T1, -2) \
    PELOR_COMBINER_KERNELS_T4(Fn, T0, T1, -3)
#define PELOR_COMBINER_KERNELS_T1(Fn, T0)  \
    PELOR_COMBINER_KERNELS_T3(Fn, T0, -1) \
    PELOR_COMBINER_KERNELS_T3(Fn, T0, -2) \
    PELOR_COMBINER_KERNELS_T3(Fn, T0, -3)
