#pragma once

// The analysis stages of the points filter, which depend only on the picture
// and the median radius and are therefore kept in the cache between calls:
//  - the median simplifies every colour byte of the picture;
//  - the colour stage splits the result into its lightness (into `height`)
//    and a light ground colour (its L*a*b* colour with L* = 100, into
//    `chroma`);
//  - the gradient stage takes the derivative-of-Gaussian gradient (sigma 1)
//    of the lightness into `gradX`, `gradY` and `maxGradient`.
// Buffers are packed rows of interleaved 8-bit pixels (the format's channel
// count is the pixel step). Each stage opens its own nested range on the
// progress record (null allowed) and returns false when the record's cancel
// flag stops it.

#include "datastorage/planes/PixelFormat.h"
#include "filter/styles/common/ProgressSteps.h"

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Points {

struct Cache;

using Pelor::Styles::cancelled;

// Median of the (2r + 1) x (2r + 1) window centred on each pixel, edge
// pixels repeated, for every byte position of a pixel except alpha's:
// the smallest value v with at least ((2r + 1)^2 + 1) / 2 window values <= v.
// Alpha bytes of dst are not written. radius >= 1.
bool medianFilter(const uint8_t* src, uint8_t* dst, int width, int height,
                  const Pelor::DataStorage::PixelFormat& format, int radius,
                  Pelor::DataStorage::ProgressData* progress);

// Lightness and ground colour of every pixel of the buffer into the cache's
// `height` and `chroma` (sized for width x height).
bool colourStage(const uint8_t* buffer, int width, int height, const Pelor::DataStorage::PixelFormat& format,
                 Cache& cache, Pelor::DataStorage::ProgressData* progress);

// Gradient of the cache's `height` into `gradX`, `gradY` and `maxGradient`;
// uses the first two thirds of `canvas` as scratch.
bool gradientStage(Cache& cache, int width, int height, Pelor::DataStorage::ProgressData* progress);

// The smoothing kernel k and the derivative kernel d of the gradient stage
// (sigma 1, at most 13 taps per side); returns the tap count n (taps
// -(n - 1) .. n - 1).
int gradientKernels(float (&k)[13], float (&d)[13]);

} // namespace Points
