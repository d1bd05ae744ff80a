#pragma once

// SSE2 row converters between the element types 8-bit (-1), 16-bit (-2) and
// float (-3). Each converts the leading 16 x floor(count / 16) elements of a
// contiguous run and returns that number; the caller converts the rest with
// the scalar formulas. Buffers must not overlap; aligned buffers take aligned
// loads and stores.
//
// Results: 8 to 16 bits v x 257; 16 to 8 bits (v + 127) / 257; integer to
// float v times the float nearest to 1/255 or 1/65535; float to integer
// v x 255 (or 65535) in single precision, saturated to the type's range with
// NaN as 0, rounded to nearest with ties to even (the scalar formula adds 0.5
// and truncates, so the two differ only at exact halves).
//
// Call only when Simd::level() is above 0.

#include "datastorage/core/ElementTypes.h"

namespace Pelor::DataStorage::Simd {

template <int Dst, int Src>
int convertRow(int count, void* dst, const void* src);

template <> int convertRow<ElementType::UInt16, ElementType::UInt8>(int count, void* dst, const void* src);
template <> int convertRow<ElementType::Float, ElementType::UInt8>(int count, void* dst, const void* src);
template <> int convertRow<ElementType::UInt8, ElementType::UInt16>(int count, void* dst, const void* src);
template <> int convertRow<ElementType::Float, ElementType::UInt16>(int count, void* dst, const void* src);
template <> int convertRow<ElementType::UInt8, ElementType::Float>(int count, void* dst, const void* src);
template <> int convertRow<ElementType::UInt16, ElementType::Float>(int count, void* dst, const void* src);

} // namespace Pelor::DataStorage::Simd
