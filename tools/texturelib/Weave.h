#pragma once

// The height field of a plain-woven fabric (canvas, linen, jute, and the
// fabric covering of frame liners): vertical warp and horizontal weft
// threads passing over and under each other in turn. Threads vary in
// thickness, swell into slubs along their length, meander slightly and carry
// fine fibre streaks. Thread counts are whole numbers and every noise term is
// periodic over the picture, so the field tiles without a seam.

#include "Field.h"

#include <cstdint>

namespace Pelor::TextureLib {

struct WeaveParams {
    int threadsX = 64;                // warp threads across the width
    int threadsY = 64;                // weft threads down the height
    float threadWidth = 0.9f;         // share of the pitch a thread covers (the rest is gap)
    float thicknessVariation = 0.1f;  // relative spread of the threads' thickness
    float slub = 0.15f;               // relative swelling along a thread
    float fibre = 0.1f;               // fine streaks along the threads
    float wobble = 1.0f;              // meander of the threads in pixels
    uint32_t seed = 1;
};

// Rendered with 2 x 2 samples per pixel so that fine weaves do not alias.
Field weave(int width, int height, const WeaveParams& params);

} // namespace Pelor::TextureLib
