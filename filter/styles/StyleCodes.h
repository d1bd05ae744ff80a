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

} // namespace Pelor::Filter
