#pragma once

// The vector kernels of interpolation between two inputs: a moved towards b
// by a weight, weight 0 giving a and full weight giving b. They serve the
// three-way interpolation (interpolation/Interpolate3.h) and the normal
// blend over an opaque backdrop. Each call computes one tile part, 16
// samples a step, rows 64 samples apart, any width that is a multiple of 16
// (a part of full-width rows may arrive as one row of 64 x height samples);
// a height of 0 or below writes nothing. Callers take a kernel only behind
// vectorKernelFits (SSE2 alone: no member uses a later instruction set).
//
// Members take the type codes of the result, a, b and the mask (for
// applyConst: the type the weight came from), -1 uint8, -2 uint16, -3 float:
//
//   applyMask         w = the mask in the domain of a and b
//   applyConst        one weight w for the whole call
//   applyMaskOpacity  w = opacity x mask in the domain of a, b and the mask
//
// The domain is promotedType (interpolation/DomainArithmetic.h) of the inputs
// named; the arithmetic is domainMul and domainIpol there, bit for bit, with
// the samples entering and leaving the domain by the conversions of
// KernelPrimitives.h. Those round a float to an integer by R: half to even
// by default (the three-way interpolation), where the scalar loops add 0.5
// and truncate, so the two paths differ only where a float becomes an integer
// at an exact half (or at the float just below 1/2); Rounding::HalfUp rounds
// as those loops do (the normal blend, whose result must not depend on the
// width of its part). Everything else, a float result's -0.0 turned into +0.0
// included, is equal.
//
// Calls whose blocks are all 16-byte aligned write with streaming stores and
// end with a store fence; the others use unaligned loads and stores. A step
// loads all its inputs before it stores, so dst may be an input of its type.

#include "datastorage/interpolation/DomainArithmetic.h"
#include "datastorage/simd/KernelPrimitives.h"

#include <type_traits>

namespace Pelor::DataStorage::Simd {

struct Ipol3Fn {
    // The form of applyConst's weight and of applyMaskOpacity's opacity: a
    // float (used as passed, unclamped) when a, b and the mask type are all
    // float, otherwise an int on the scale of promotedType(T1, T2, T3) of
    // which only the low 8 or 16 bits count.
    template <int T1, int T2, int T3>
    using Scalar = std::conditional_t<promotedType(T1, T2, T3) == -3, float, int>;

    // The mask code of the applyConst member that serves mask type t3: mask
    // types giving the same weight form share one member (in the 16-bit
    // domain all three, in the 8-bit domain uint8 and float).
    static constexpr int constWeightCode(int t1, int t2, int t3)
    {
        const int domain = promotedType(t1, t2);
        if (domain == ElementType::UInt16)
            return ElementType::UInt8;
        if (domain == ElementType::UInt8)
            return t3 == ElementType::UInt16 ? ElementType::UInt16 : ElementType::UInt8;
        return t3;
    }

    template <int T0, int T1, int T2, int T3, Rounding R = Rounding::TiesToEven>
    static void applyMask(const int size[2], void* dst, const void* a, const void* b, const void* mask)
    {
        applyMaskStep<T0, T1, T2, T3, R>(size, 16, dst, a, b, mask);
    }

    template <int T0, int T1, int T2, int T3, Rounding R = Rounding::TiesToEven>
    static void applyMaskStep(const int size[2], int step, void* dst, const void* a, const void* b,
                              const void* mask);

    // w on the scale of promotedType(T1, T2, T3): for the three-way
    // interpolation domainMul(opacity, mask value), for the normal blend
    // domainMul(opacity form, source alpha value), before any conversion to
    // the domain of a and b.
    template <int T0, int T1, int T2, int T3, Rounding R = Rounding::TiesToEven>
    static void applyConst(const int size[2], Scalar<T1, T2, T3> w, void* dst, const void* a, const void* b)
    {
        applyConstStep<T0, T1, T2, constWeightCode(T1, T2, T3), R>(size, 16, w, dst, a, b);
    }

    // Exists for the 42 codes whose T3 is constWeightCode(T1, T2, T3).
    template <int T0, int T1, int T2, int T3, Rounding R = Rounding::TiesToEven>
    static void applyConstStep(const int size[2], int step, Scalar<T1, T2, T3> w, void* dst, const void* a,
                               const void* b);

    template <int T0, int T1, int T2, int T3, Rounding R = Rounding::TiesToEven>
    static void applyMaskOpacity(const int size[2], Scalar<T1, T2, T3> opacity, void* dst, const void* a,
                                 const void* b, const void* mask)
    {
        applyMaskOpacityStep<T0, T1, T2, T3, R>(size, 16, opacity, dst, a, b, mask);
    }

    template <int T0, int T1, int T2, int T3, Rounding R = Rounding::TiesToEven>
    static void applyMaskOpacityStep(const int size[2], int step, Scalar<T1, T2, T3> opacity, void* dst,
                                     const void* a, const void* b, const void* mask);
};

} // namespace Pelor::DataStorage::Simd
