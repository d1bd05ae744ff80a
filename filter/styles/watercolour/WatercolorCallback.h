#pragma once

// How the watercolour filter shows its canvas while it paints: the Lab
// canvas, at the working size, converted to sRGB and scaled by nearest
// neighbour into the destination buffer's red, green and blue bytes (alpha
// and any other bytes untouched), which then goes to the owner's working
// result and the receiver through BaseCallback::ShowBuffer.

#include "filter/window/BaseCallback.h"

#include <cstdint>
#include <vector>

namespace Watercolor {

class WatercolorCallback : public Pelor::BaseCallback {
public:
    // `image` is the destination buffer of width x height pixels in `format`
    // (8-bit samples with red, green and blue), written by showCanvas.
    WatercolorCallback(Pelor::DataUtils* owner, uint8_t* image, int width, int height,
                       const Pelor::DataStorage::PixelFormat& format);
    ~WatercolorCallback() override;

    uint8_t* image;
    // The converted canvas, 3 floats (0..255 scale) per working pixel.
    std::vector<float> rgb;
};

// Converts the W x H canvas (planes L, a, b) into the callback's image:
// output column u takes canvas column trunc((u + 0.5) / (image width / W)),
// rows alike; values rounded half away from zero and clamped to 0..255. Then
// shows the image. Nothing for a null callback, an empty canvas or an image
// format without 8-bit red, green and blue.
void showWatercolorCanvas(WatercolorCallback* callback, int W, int H, const float* L, const float* a,
                          const float* b);

} // namespace Watercolor
