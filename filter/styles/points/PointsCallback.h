#pragma once

// The callback object of the points filter: what it shows while it paints
// (through BaseCallback) and what the final picture is composed from.
//
// makeBuff writes the red, green and blue bytes of the destination buffer
// from the float canvas. For the final picture it resamples the canvas and
// the paint height through the distortion maps (when the distortion ran) and
// shades the colours with a relief lit from the direction (1, 1, 1) / sqrt(3);
// for the periodic display while painting it copies the flat canvas. Colours
// are rounded to nearest (halves away from zero) and clamped to 0..255;
// alpha bytes are never written. A cancelled progress record stops it between
// passes or rows, leaving the rows not yet written as they were.

#include "filter/window/BaseCallback.h"

#include <cstdint>

namespace Pelor {

namespace DataStorage {
class ProgressData;
}

class PointsCallback : public BaseCallback {
public:
    // The buffer is the destination that makeBuff writes.
    PointsCallback(DataUtils* owner, uint8_t* buffer, int width, int height, const DataStorage::PixelFormat& format);
    ~PointsCallback() override;

    // Composes the destination buffer; progress may be null. finalPass adds
    // the resampling and the relief.
    void makeBuff(DataStorage::ProgressData* progress, bool finalPass);

    // Planes of width x height pixels, owned by the caller's cache.
    float* canvas = nullptr;       // 3 floats R, G, B per pixel
    float* height = nullptr;       // paint height
    float* warpedHeight = nullptr; // paint height resampled through the maps
    float reliefStrength = 0.0f;   // relief / 100
    float* mapX = nullptr;         // distortion maps: source position of each pixel
    float* mapY = nullptr;
    bool distorted = false;        // the maps are filled
};

} // namespace Pelor
