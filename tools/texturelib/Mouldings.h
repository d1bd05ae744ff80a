#pragma once

// The frame mouldings and liners of the library's "1-Classic" folder: strips
// of 512 x 128 pixels, the top row being the frame's outer edge and the bottom
// row the edge next to the picture (the classic frame lays the strip that way
// round and repeats it along each side, so every strip joins its own left and
// right ends without a seam). Each is lit from above, as a moulding sample is
// photographed.
//   1-Antique  011 gilded with leaves and pearls (the default), 012 Florentine
//              bronze gilt, 013 antique silver
//   2-Wooden   021 oak, 022 walnut, 023 maple
//   3-Plastic  031 white, 032 black gloss, 033 red lacquer
//   4-Fabric   041 cream linen liner, 042 grey linen liner, 043 green velvet liner
//              (liners with a gilt sight edge, also the passe-partout's inner frame)

#include "LibraryPicture.h"

#include <vector>

namespace Pelor::TextureLib {

inline constexpr int kMouldingWidth = 512;
inline constexpr int kMouldingDepth = 128;

std::vector<LibraryPicture> frameMouldings();

} // namespace Pelor::TextureLib
