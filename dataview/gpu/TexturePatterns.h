#pragma once

// The viewport's pattern textures: checkerboards (transparency backdrop) and
// diagonal stripes, 256 x 256 BGRA, repeated over the view.

#include <QColor>

#include <cstdint>

namespace Pelor::GPU {

class cTexture;

inline constexpr int PatternTextureSize = 256;

// The 256 x 256 pattern pixels as 32-bit ARGB words (QColor::rgba), row by
// row: squares of the largest power of two not above size (at most 128),
// `second` where ((x ^ y) & g) == 0, else `first`.
void fillCheckerPixels(uint32_t* pixels, int size, const QColor& first, const QColor& second);
// Stripes of width g (the largest power of two not above size, at most 64):
// `first` where ((y + 255 - x) & g) == 0, else `second`.
void fillStripePixels(uint32_t* pixels, int size, const QColor& first, const QColor& second);

// Sets the texture up as 256 x 256 BGRA, repeating, without mip levels, and
// uploads the pattern. Needs the texture's context current.
void fillCheckerPattern(cTexture& texture, int size, const QColor& first, const QColor& second);
void fillStripePattern(cTexture& texture, int size, const QColor& first, const QColor& second);

} // namespace Pelor::GPU
