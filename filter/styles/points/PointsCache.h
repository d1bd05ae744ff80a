#pragma once

// The state the points filter keeps for one caller between calls: the
// analysis results of a rectangle (ground colour, lightness gradient and its
// largest magnitude), valid for one rectangle and one median radius, and the
// work planes every call repaints (paint height, canvas colours, coverage,
// distortion maps). Pixel vectors are row-major over the rectangle.
//
// `valid` is set only when a complete analysis of `rect` with `cachedRadius`
// is held: a call that is cancelled while it analyses leaves the cache
// invalid, so the next call analyses afresh.

#include "app/Geometry.h"

#include <cstdint>
#include <vector>

namespace Points {

struct Cache {
    bool valid = false;
    Pelor::IRect rect;
    std::vector<uint8_t> chroma;     // ground colour, 3 bytes R, G, B per pixel
    std::vector<float> gradX, gradY; // lightness gradient
    float maxGradient = 0.0f;        // largest gradient magnitude of the rectangle
    int32_t cachedRadius = -1;       // median radius of the analysis; -1: none
    std::vector<float> height;       // lightness, then the height of the paint
    std::vector<float> warpedHeight; // height resampled through the distortion
    std::vector<float> canvas;       // painted colours, 3 floats R, G, B (0..255)
    std::vector<uint8_t> coverage;   // paint received, 0..255
    std::vector<float> mapX, mapY;   // distorted source coordinates

    // Sets `rect` and sizes every plane for it (existing elements kept, new
    // ones zero; no pixels for an empty rectangle); maxGradient becomes 0.
    void resize(const Pelor::IRect& rect);
    // Empty: not valid, no rectangle, no radius. The planes are kept.
    void reset();
};

} // namespace Points
