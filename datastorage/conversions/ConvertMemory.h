#pragma once

// The one place where element values change their element type.
//
// Formulas (v the source value):
//   8 -> 16 bits      v x 257
//   16 -> 8 bits      (v + 128) / 257 rounded down: v x 255 / 65535 to
//                     nearest (never an exact half)
//   integer -> float  v times the float nearest to 1/255 (1/65535)
//   integer -> double v times the double nearest to 1/255 (1/65535)
//   float -> integer  t = v x 255 (65535) in single precision, t + 0.5
//                     truncated; saturated to the type's range, NaN to 0
//   double -> integer the same in double precision
//   float <-> double  widened or rounded after adding 0.0 (-0 becomes +0)
//   same type         the bytes copied unchanged
// Contiguous runs of the pairs among 8-bit, 16-bit and float go through the
// SSE2 row converters first when Simd::level() allows; those round float to
// integer to nearest with ties to even, so at exact halves the two paths
// differ by one.
//
// Supported pairs: all sixteen of the standard types -1..-4, and a user type
// to the same user type. Any other pair is logged at critical level in
// "lib.ds" and reported by a false result, with nothing written.

namespace Pelor::DataStorage {

// Converts count contiguous elements. True on success (also for count 0).
bool convertMemory(void* dst, const void* src, int dstType, int srcType, int count);

// Converts a width x height rectangle whose elements lie dstStep / srcStep
// bytes apart and whose rows lie dstStride / srcStride bytes apart. Only the
// named destination elements change; a byte copy into pixels 2 to 4 bytes
// apart rewrites the bytes between them with the values they hold (vector
// stores), so no other thread may write those pixels meanwhile. True on
// success (also when empty).
bool convertMemory2D(void* dst, const void* src, int dstType, int srcType, int width, int height, int dstStep,
                     int srcStep, int dstStride, int srcStride);

// Whether convertMemory can convert from srcType to dstType.
bool canConvert(int dstType, int srcType);

} // namespace Pelor::DataStorage
