#pragma once

// Two constant tables of the native layered format, built once per process
// and only read afterwards.
//
// DctBasis16: the orthonormal 16-point DCT-II basis, entry [x][u] (sample
// position x, frequency u) = c(u) cos((2x + 1) u pi / 32), c(0) = 0.25 and,
// for u >= 1, the cosine taken in double precision times 0.3535533845424652
// (the float nearest 1 / (2 sqrt 2)), rounded to float. DctBasis16T is its
// transpose, [u][x]. The lossy tile codec's forward matrix is DctBasis16T,
// its inverse matrix DctBasis16.
//
// BumpLightDirection: the unit light vector of the cache rebuild of older
// raster records, (-0.39931771, -0.69163871, 0.60181504) as the floats with
// the bit patterns 0xBECC735F, 0xBF310F3C, 0x3F1A108D: light from the upper
// left at about 37 degrees of elevation.

#include <array>

namespace Pelor::Document::FileFormat {

using DctMatrix16 = std::array<std::array<float, 16>, 16>;

const DctMatrix16& DctBasis16();
const DctMatrix16& DctBasis16T();
const std::array<float, 3>& BumpLightDirection();

} // namespace Pelor::Document::FileFormat
