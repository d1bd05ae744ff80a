#pragma once

// The intermediate pictures of the stencil filter, painted into the 8-bit
// working image between the paint colour (0) and the background colour (1).
//
// ShowLuminance: each pixel mixed by its lightness clamped to 0..1.
// ShowTone: the result without hatching or pop art, from the tone sums of
// the 7 x 7 window (area 49) and the contour plane; with colorize each
// channel is then multiplied by the source's channel / 255.
//
// Only red, green and blue are written (truncated to integers); other
// channels keep their bytes. A format without 8-bit red, green and blue
// writes nothing.

#include "datastorage/planes/PixelFormat.h"

#include <cstdint>

struct StencilParams;

namespace Stencil {

void ShowLuminance(const StencilParams& params, const Pelor::DataStorage::PixelFormat& format, const float* lightness,
                   uint8_t* image, int width, int height);

void ShowTone(const StencilParams& params, const Pelor::DataStorage::PixelFormat& format, const int32_t* sums,
              const float* edge, uint8_t* image, int area, float medium, int width, int height,
              const uint8_t* source);

} // namespace Stencil
