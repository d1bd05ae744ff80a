#pragma once

// Pixel work on texture buffers before they reach OpenGL: conversion between
// texture formats, reduction to the next mip level and the test for buffers
// that hold one value. Buffers are tightly packed rows unless a stride is
// given.

#include <cstdint>

namespace Pelor::GPU {

class cTexture;

// Converts width x height pixels from srcFormat to dstFormat. Source rows are
// width x source pixel size bytes apart, destination rows dstStride bytes.
// The pairs: 0, 1, 2 and 6 to 7; 0 and 1 to 2. The conversion 6 -> 7 may
// run in place (dst == src, same stride). Any other pair is logged as an
// unsupported conversion, nothing is written and false is returned.
bool convertTexturePixels(void* dst, int dstFormat, int dstStride, const void* src, int width, int height,
    int srcFormat);

// Writes the next smaller mip level of a tightly packed width x height source
// in `format` (each byte component averaged separately) into dst, whose rows
// are dstStride bytes apart. The destination is max(1, width / 2) x
// max(1, height / 2): 2 x 2 blocks with (a + b + c + d + 2) / 4, a single
// column with (a + b + 1) / 2 of vertical pairs, a single row with
// (a + b + 1) / 2 of horizontal pairs; a 1 x 1 source writes nothing, nor
// does a format outside 0..7.
void reduceMipLevel(void* dst, int dstStride, const void* src, int width, int height, int format);

// Uniform test of a tightly packed buffer of texture.width x texture.height
// pixels in `format`. Returns 0 when not uniform, 1 for one visible value,
// -1 for identical, fully transparent pixels, -2 for fully transparent pixels
// that differ; value receives the 32-bit uniform value (memory order B, G, R,
// A for colour; the alpha in the top byte for format 0; l, l, l, 255 for
// format 1), 0 when not uniform. Only the buffer's own bytes are read.
int classifyUniform(uint32_t& value, const void* buffer, const cTexture& texture, int format);
// The same over an explicit pixel count.
int classifyUniformPixels(uint32_t& value, const void* buffer, int64_t pixelCount, int format);

} // namespace Pelor::GPU
