#pragma once

// Row converters between the element types 8-bit (-1), 16-bit (-2) and float
// (-3), sixteen samples a step. convertRow<Dst, Src>(count, dst, src)
// converts samples 0 .. n - 1 of a contiguous run, n = (count / 16) x 16 with
// the division truncating toward zero, and returns n; the caller converts
// samples n .. count - 1 with the scalar formulas. A count below 16 converts
// nothing (a negative count returns a negative multiple of 16 or 0, never a
// length). Buffers must not overlap. When both are 16-byte aligned the
// converter loads aligned and writes with streaming stores followed by a
// store fence, otherwise it loads and stores unaligned; both give the same
// values.
//
// Results are the primitives of KernelPrimitives.h: 8 to 16 bits v x 257;
// 16 to 8 bits (v + 128) / 257 rounded down, the nearest of v x 255 / 65535;
// integer to float v times the float nearest 1/255 or 1/65535; float to
// integer v x 255 (or 65535) in single precision, saturated to the type's
// range with NaN as 0, rounded to nearest with ties to even (the scalar formula adds 0.5 and truncates, so
// the two differ only where that addition rounds otherwise: at exact halves).
//
// SSE2 only: call only when Simd::level() is above 0.

#include "datastorage/core/ElementTypes.h"

namespace Pelor::DataStorage::Simd {

template <int Dst, int Src>
int convertRow(int count, void* dst, const void* src);

extern template int convertRow<ElementType::UInt16, ElementType::UInt8>(int, void*, const void*);
extern template int convertRow<ElementType::Float, ElementType::UInt8>(int, void*, const void*);
extern template int convertRow<ElementType::UInt8, ElementType::UInt16>(int, void*, const void*);
extern template int convertRow<ElementType::Float, ElementType::UInt16>(int, void*, const void*);
extern template int convertRow<ElementType::UInt8, ElementType::Float>(int, void*, const void*);
extern template int convertRow<ElementType::UInt16, ElementType::Float>(int, void*, const void*);

} // namespace Pelor::DataStorage::Simd
