#pragma once

// Colour conversions of the gouache style between sRGB (D65 white) and CIE
// L*a*b*, in single precision with the constants the style fixes.
//
// RGB_LAB converts the smoothed source colours (floats on the 0..255 scale)
// in place. LAB_RGB writes the painted canvas into the destination buffer:
// a and b are first quantised to multiples of 6 (halves away from zero),
// which gives the painting its flat colour areas; L is kept. Bytes are the
// companded values x 255 rounded half away from zero and clamped to 0..255
// (NaN gives 0).

#include <cstddef>
#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Gouache {

struct Lab {
    float L;
    float a;
    float b;
};

// L*, a*, b* of one colour with channels on the 0..255 scale.
Lab rgbToLab(float R, float G, float B);

// The bytes of one canvas colour, a and b quantised first.
void labToRgb(float L, float a, float b, uint8_t rgb[3]);

// The planes hold red, green and blue on entry and L, a, b on return.
void RGB_LAB(float* L, float* a, float* b, size_t count);

// Writes red, green and blue of every destination pixel (W x H, 4 bytes per
// pixel R, G, B, A) from the canvas planes and alpha from the source pixel;
// source and destination may be the same buffer. One progress step per row.
void LAB_RGB(int W, int H, const float* L, const float* a, const float* b, const uint8_t* source,
             uint8_t* destination, Pelor::DataStorage::ProgressData* progress);

} // namespace Gouache
