#pragma once

// Luma and chroma of the non-separable blend modes: full-range YCbCr of
// ITU-R BT.601 (as JPEG uses it, without the offsets of Cb and Cr) with
// five-place coefficients, in single precision and in the fixed grouping the
// modes rely on; the gamut fit that shortens a chroma vector towards the grey
// of its luma until red, green and blue lie in 0..1; and the Lab scalings of
// stored samples. Build without contraction (-ffp-contract=off): the grouping
// decides the last bit.

#include <cmath>

namespace Pelor::Document::Detail {

inline float lumaOf(float r, float g, float b)
{
    return (0.299f * r + 0.587f * g) + 0.114f * b;
}

inline float cbOf(float r, float g, float b)
{
    return (-0.16874f * r + -0.33126f * g) + 0.5f * b;
}

inline float crOf(float r, float g, float b)
{
    return (0.5f * r + -0.41869f * g) + -0.08131f * b;
}

inline float lengthOf(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// A vector of the given length in the direction of (dirX, dirY).
inline void turnTo(float dirX, float dirY, float length, float& x, float& y)
{
    const float theta = std::atan2(dirY, dirX);
    x = length * std::cos(theta);
    y = length * std::sin(theta);
}

inline float greenOf(float y, float cb, float cr)
{
    return -0.71414f * cr + (-0.34414f * cb + y);
}

// Shrinks (cb, cr) by one factor per step, green, then blue, then red, each
// step on what the earlier ones left; comparisons are strict. Luma stays.
inline void fitChromaToGamut(float y, float& cb, float& cr)
{
    auto scale = [&](float s) {
        cb *= s;
        cr *= s;
    };
    float g = greenOf(y, cb, cr);
    if (g < 0.0f) {
        scale(y / (0.71414f * cr + 0.34414f * cb));
        g = greenOf(y, cb, cr);
    }
    if (g > 1.0f)
        scale((y - 1.0f) / (0.71414f * cr + 0.34414f * cb));
    if (y / -1.772f > cb)
        scale(y / (cb * -1.772f));
    if (cb > (1.0f - y) / 1.772f)
        scale((1.0f - y) / (cb * 1.772f));
    if (y / -1.402f > cr)
        scale(y / (cr * -1.402f));
    if (cr > (1.0f - y) / 1.402f)
        scale((1.0f - y) / (cr * 1.402f));
}

// Clamped to 0..1; NaN gives 0.
inline float clampUnit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Red, green and blue of (y, cb, cr), each clamped to 0..1.
inline void rgbOf(float y, float cb, float cr, float rgb[3])
{
    rgb[0] = clampUnit(y + 1.402f * cr);
    rgb[1] = clampUnit(greenOf(y, cb, cr));
    rgb[2] = clampUnit(y + 1.772f * cb);
}

// a* or b* of a stored Lab sample, and back.
inline float labAxisOf(float v)
{
    return v * 240.0f - 120.0f;
}

inline float storedLabAxis(float axis)
{
    return (axis + 120.0f) / 240.0f;
}

} // namespace Pelor::Document::Detail
