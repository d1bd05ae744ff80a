#pragma once

// Pixels between separate planes (the host document's layout) and one row of
// interleaved pixels (a rectangle's layout on the channel: the planes one
// after another within each pixel). Three 8-bit planes, the common case, use
// a vector kernel when the processor has SSSE3; the scalar loops are the
// reference.

#include <cstddef>

namespace Pelor::HostEmu {

// Writes `count` pixels of `nPlanes` samples of `sampleBytes` bytes each
// (1, 2 or 4) from planes[0..nPlanes-1] to `out`.
void interleavePlanes(unsigned char* out, const unsigned char* const* planes, int nPlanes, int count,
                      int sampleBytes);

// The inverse: `count` interleaved pixels from `in` into the planes.
void deinterleavePlanes(unsigned char* const* planes, const unsigned char* in, int nPlanes, int count,
                        int sampleBytes);

} // namespace Pelor::HostEmu
