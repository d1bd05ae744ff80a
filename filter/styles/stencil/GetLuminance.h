#pragma once

// Lightness of an interleaved 8-bit colour image as a float plane 0..1: the
// sRGB samples linearised, Y = 0.2126 R + 0.7152 G + 0.0722 B, then the L*
// curve divided by 100 (L = 1.16 f(Y) - 0.16, clamped to 0..1).
//
// The red, green and blue bytes are read at their offsets in the format; the
// pixel stride is the format's pixel size. A format without 8-bit red, green
// and blue leaves the plane as it was. Rows run over the job pool; with a
// progress record the function opens a nested stage whose step total is the
// height, and a set cancel flag stops each worker after its current row.

#include "datastorage/planes/PixelFormat.h"

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void GetLuminance(int width, int height, const uint8_t* src, float* dst, const Pelor::DataStorage::PixelFormat& format,
                  Pelor::DataStorage::ProgressData* progress);

// The byte offsets of red, green and blue in an 8-bit format; false when one
// of them is missing or not 8-bit.
bool rgbOffsets(const Pelor::DataStorage::PixelFormat& format, int& red, int& green, int& blue);

} // namespace Stencil
