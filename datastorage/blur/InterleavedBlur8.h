#pragma once

// Gaussian blur of a rectangle of an interleaved 8-bit buffer, channel by
// channel: three box passes per axis (FastGaussBlur), the buffer's edge
// pixels repeated beyond its borders, each result rounded to the nearest
// integer (halves away from zero) and limited to 0..255.
//
// Pixels are pixelSize bytes, one per channel; strides are in pixels. The
// selection holds one byte per channel, non-zero for a channel to blur;
// channels not selected are copied unchanged over the whole buffer when
// source and destination differ, and left alone when they are the same
// buffer. Only the rectangle (cut to the buffer) is written in the selected
// channels; only the blur's reach around it is read.
//
// With an alpha index inside the pixel (and more than one byte per pixel) the
// colours are weighted by alpha: each selected colour channel becomes
// blur(colour x alpha) / blur(alpha) where the divisor is above 1e-6, and the
// alpha (blurred when selected, else as it was) is written over the
// rectangle. -1: no weighting.
//
// Both sigmas 0 or below: the whole buffer is copied when source and
// destination differ, nothing else. A sigma of 1e-6 or less in magnitude
// leaves its axis unblurred.

#include "app/Geometry.h"
#include "datastorage/blur/BoxBlurBuffers.h"

#include <cstdint>

namespace Pelor::DataStorage {

class ProgressData;

// scratch (may be null: one is allocated for the call) holds at least
// width x height floats of the buffer's size; buffers are built for that
// size. Strides below the width, a pixel size below 1 or null pointers throw
// std::invalid_argument before anything is written. Progress: one stage, a
// share per selected channel; a cancelled record ends the call without
// writing the selected channels.
void blurInterleaved8(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride,
                      int pixelSize, const uint8_t* selection, float sigmaX, float sigmaY, float* scratch,
                      BoxBlurBuffers<float>& buffers, const IRect& rect, const ISize& size, ProgressData* progress,
                      int alphaIndex);

} // namespace Pelor::DataStorage
