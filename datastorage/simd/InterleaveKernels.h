#pragma once

// Moving channels' bytes between interleaved pixels of 2, 3 or 4 bytes and
// plain runs, sixteen pixels a step with SSSE3 byte shuffles: the transfers
// between a caller's pixel buffer and a channel's tiles.
//
// gatherBytes: dst[x] = src[x * step]; scatterBytes: dst[x * step] = src[x],
// every other byte of dst kept. Both handle pixels 0 .. n - 1 and return n,
// a multiple of 16 chosen so that neither reads nor writes a byte past the
// last pixel's own byte (the last group is left to the caller's scalar loop:
// n = (count - 1) / 16 x 16, 0 for counts below 17); scatterBytes rewrites
// the bytes between with the values they hold, so a buffer whose other
// channels another thread writes at the same time must not be passed.
// Steps other than 2, 3 and 4 return 0.
//
// SSSE3: call only when Simd::hasSSSE3().

#include <cstddef>
#include <cstdint>

namespace Pelor::DataStorage::Simd {

int gatherBytes(int step, int count, uint8_t* dst, const uint8_t* src);
int scatterBytes(int step, int count, uint8_t* dst, const uint8_t* src);

// Whole pixels of `step` bytes (2, 3 or 4) at once. splitBytes: dst[k][x] =
// src[x * step + k] for every k whose dst[k] is set; joinBytes: dst[x * step
// + k] = src[k][x] for every k (all set). Both handle pixels 0 .. n - 1 and
// return n = count / 16 x 16, touching no byte outside those pixels; other
// steps return 0.
int splitBytes(int step, int count, uint8_t* const dst[], const uint8_t* src);
// splitBytes over every pixel of `height` rows of `width` pixels (the last
// pixels of each row too): row y of channel k starts at dst[k] + y x
// dstStride, of the pixels at src + y x srcStride. False, writing nothing,
// for steps other than 2, 3 and 4.
bool splitPixelRows(int step, int width, int height, uint8_t* const dst[], int dstStride, const uint8_t* src,
                    size_t srcStride);
// splitPixelRows for rows of exactly 64 pixels into whole tile rows
// (dst[k] 16-byte aligned, dstStride a multiple of 16), written with
// non-temporal stores that skip reading the tile's lines first; the stores
// are fenced before it returns. For a tile filled once and not read again
// soon (a decoder's output).
bool splitTileRows(int step, int height, uint8_t* const dst[], int dstStride, const uint8_t* src, size_t srcStride);
int joinBytes(int step, int count, uint8_t* dst, const uint8_t* const src[]);

} // namespace Pelor::DataStorage::Simd
