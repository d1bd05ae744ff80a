#pragma once

// CIE L*a*b* (D65 white) of 8-bit sRGB samples and back, in single precision,
// for the comics, pen-and-ink and linocut styles. A Lab image is three floats
// (L, a, b) per pixel, rows one after another.
//
// rgbToLab takes channel values 0..255 (L 0..100). labToRgb gives channel
// values on the 0..255 scale neither rounded nor clamped; callers round
// halves away from zero and clamp with toChannel8.

#include <cstddef>
#include <cstdint>

namespace Outline {

void rgbToLab(uint8_t r, uint8_t g, uint8_t b, float& L, float& A, float& B);
void labToRgb(float L, float A, float B, float& r, float& g, float& b);

// rgbToLab of the first three bytes of `count` pixels of four bytes each,
// into a Lab image; pixels go in chunks on the job pool.
void rgbaToLab(const uint8_t* rgba, size_t count, float* lab);

// A 0..255 channel value as a byte: halves rounded away from zero, clamped,
// NaN giving 0.
uint8_t toChannel8(float v);

} // namespace Outline
