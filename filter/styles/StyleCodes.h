#pragma once

// The nine painting styles by code (the style list's order, the index of
// each style's record, panel and preset file) with the word that names each
// in the host's parameter tree and in preset files.

#include <cstdint>

namespace Pelor::Filter {

enum StyleCode : int32_t {
    StyleOil = 0,
    StyleComics = 1,
    StylePenInk = 2,
    StyleLinocut = 3,
    StyleWatercolor = 4,
    StylePastel = 5,
    StyleGouache = 6,
    StylePoints = 7,
    StyleStencil = 8,
};

inline constexpr int kStyleCount = 9;

// "Oil", "Comics", "Pen & Ink", "Linotype", "Watercolor", "Pastel",
// "Gouache", "Points", "Stencil"; null outside 0..8.
inline constexpr const char* styleName(int32_t code)
{
    constexpr const char* names[kStyleCount] = {"Oil",    "Comics",  "Pen & Ink", "Linotype", "Watercolor",
                                                "Pastel", "Gouache", "Points",    "Stencil"};
    return code >= 0 && code < kStyleCount ? names[code] : nullptr;
}

// The least side, in pixels, of a picture each style paints: a narrower or
// lower one is refused (the filter returns false; the painting run tells
// why in words naming this side) rather than painted as a blank page or one
// flat colour. Stencil: its analysis takes 10 pixels. Points: under 16
// pixels a side its dots on a crop of a photo are often all as light as its
// ground (a blank page). Linocut: its regions hold at least 50 pixels, and
// under 16 pixels a side a picture has room for too few of them (one region
// or two, one ink on every pixel). Pen and ink: its lines come from edges
// found over a few pixels across; under 8 pixels a side the lines of a
// photo's crop or of random colours are often lost altogether (a white
// page). Comics: under 4 pixels a side its regions' merging leaves one
// region (one flat colour; random colours came out all black). Watercolour:
// its working picture averages each pixel with its neighbours, which on a
// picture of at most 2 x 2 pixels are all the pixels (one colour). The
// others paint any size; 0 outside 0..8.
inline constexpr int leastSide(int32_t code)
{
    constexpr int sides[kStyleCount] = {1, 4, 8, 16, 3, 1, 1, 16, 10};
    return code >= 0 && code < kStyleCount ? sides[code] : 0;
}

// The span of colour sums (red + green + blue, 8-bit) from which a picture
// holds dark and light for linocut and stencil: 64 levels a channel. Where
// their one region or one tone zone would paint such a picture in one ink,
// they split it at the middle of its own range instead.
inline constexpr int kDarkAndLightSpan = 3 * 64;

// Whether a picture of w x h pixels is below the style's least side.
inline constexpr bool belowLeastSide(int32_t code, int w, int h)
{
    return w < leastSide(code) || h < leastSide(code);
}

} // namespace Pelor::Filter
