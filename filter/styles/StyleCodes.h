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
// why in words naming this side) rather than painted as a blank page, one
// flat colour or a page of black. Each is where a sweep of small crops of
// the test photos and of random colours found such pages far less often
// than under it: crops holding dark and light (half the tonal scale or
// more, a quarter of the pixels on each side of the middle), and for the
// styles that paint in the picture's own colours crops of colours close
// together. Comics: its outlines, some 5 pixels thick, cover a small
// picture; under 16 pixels a side crops of dark and light came out near
// black (nine tenths of the page under luma 48) from a third of them at
// 4 x 4 to one in a hundred at 8 x 8 and three in a thousand at 12 x 12
// (from 16 on one or two in a thousand, crops of dense detail drawn as lines
// everywhere, none from 28).
// Linocut: its regions hold at least 50 pixels, and under 16 pixels a side
// a picture has room for too few of them (one region or two, one ink on
// every pixel). Points: under 16 pixels a side its dots on a crop of a photo
// are often all as light as its ground (a blank page). Stencil: its
// analysis takes 10 pixels. Pen and ink: its lines come from edges found
// over a few pixels across; under 8 pixels a side the lines of a photo's
// crop or of random colours are often lost altogether (a white page).
// Gouache: its colours are smoothed over 13 pixels across, and a picture of
// at most 7 pixels a side (under 480 pixels it gets no strokes, only that
// ground) came out in one flat colour for a fifth to a half of the crops of
// close colours (from 8 a side two in a thousand). Watercolour: its working
// picture averages each pixel with its neighbours, which on a picture of at
// most 2 x 2 pixels are all the pixels (one colour); from 3 a side its
// washes lay one colour on under 1.5 % of the crops of close colours, at
// every size up to 20 a side. Oil: its strokes, wider than the picture, laid the
// dark pixels' colour over the light ones of a tenth of the 1 x 2 and 2 x 1
// crops of dark and light and of 6 % of the 2 x 2 ones. Pastel: a column of
// one pixel by two always came out in one flat colour, near black for half
// of those of dark and light; 0 outside 0..8.
inline constexpr int leastSide(int32_t code)
{
    constexpr int sides[kStyleCount] = {3, 16, 8, 16, 3, 2, 8, 16, 10};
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
