#pragma once

// The objects of the library's "2-Pattern" folder: small pictures with alpha
// (PNG) that the pattern frame scatters around the picture, drawn with
// antialiased paths and gradients on a transparent ground and cut to their
// extent plus a transparent margin of 2 pixels: at most 256 pixels on their
// longer side, their proportions those of the shape.
//   1-Christmas & NY   001 snowflake, 002 gold star, 003 red bauble, 004 fir tree
//   2-Happy Birthday   001 balloon, 002 gift box, 003 party hat
//   3-Halloween        001 pumpkin, 002 bat, 003 ghost
//   4-St.Valentine     001 red heart, 002 pink heart, 003 two hearts
//   5-Nature           001 green leaf, 002 maple leaf, 003 daisy, 004 tulip,
//                      005 pink blossom (the default), 006 autumn leaf
//   6-Stars            001 gold star, 002 silver star, 003 blue six-pointed star

#include "LibraryPicture.h"

#include <vector>

namespace Pelor::TextureLib {

std::vector<LibraryPicture> patternObjects();

// The picture cut to the bounding box of its non-transparent pixels, grown by
// `margin` transparent pixels on every side (ARGB32, not premultiplied).
QImage cropToContent(const QImage& image, int margin);

} // namespace Pelor::TextureLib
