#pragma once

// Fills of one pixel value or one channel value over a row, a block or one
// channel of an interleaved block: the inner loops behind uniform tiles and
// rectangle fills. They branch on the pixel size once per call.

// Writes count copies of the pixelSize-byte value at `pixel` one after another
// from dst. A count of 0 or less writes nothing.
void fillPixelRow(void* dst, const void* pixel, int pixelSize, int count);

// Writes the pixel value into every pixel of a width x height block whose rows
// start rowStride bytes apart; bytes between rows stay untouched.
void fillPixels(void* dst, const void* pixel, int pixelSize, int width, int height, int rowStride);

// Writes the valueSize-byte value at `value` into one channel of every pixel of
// a block: dst is the channel's address in the first pixel, pixels lie
// pixelStride bytes apart and rows rowStride bytes apart. The pixels' other
// bytes stay untouched.
void fillPixelChannel(void* dst, const void* value, int valueSize, int width, int height, int pixelStride,
                      int rowStride);
