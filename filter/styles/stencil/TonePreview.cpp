// Tone previews of the stencil filter.

#include "filter/styles/stencil/TonePreview.h"

#include "filter/styles/StencilParams.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/stencil/GetLuminance.h"

#include <cstddef>

using Pelor::DataStorage::PixelFormat;
using Pelor::Filter::truncToByte;

namespace Stencil {

void ShowLuminance(const StencilParams& params, const PixelFormat& format, const float* lightness, uint8_t* image,
                   int width, int height)
{
    int off[3];
    if (width <= 0 || height <= 0 || !lightness || !image || !rgbOffsets(format, off[0], off[1], off[2]))
        return;
    const float paint[3] = {float(params.paintColor.red()), float(params.paintColor.green()),
                            float(params.paintColor.blue())};
    const float back[3] = {float(params.backgroundColor.red()), float(params.backgroundColor.green()),
                           float(params.backgroundColor.blue())};
    const size_t pixel = size_t(format.pixelSize());
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) {
        const float l = lightness[i];
        // Both comparisons are false for a NaN, so it ends as 0 and shows the plain paint colour;
        // 1.5 is cut to 1 and shows the background.
        const float v = l > 0.0f ? (l < 1.0f ? l : 1.0f) : 0.0f;
        uint8_t* p = image + i * pixel;
        for (int k = 0; k < 3; ++k)
            p[off[k]] = truncToByte(back[k] * v + paint[k] * (1.0f - v));
    }
}

void ShowTone(const StencilParams& params, const PixelFormat& format, const int32_t* sums, const float* edge,
              uint8_t* image, int area, float medium, int width, int height, const uint8_t* source)
{
    int off[3];
    // An area below 2 would make area / 2 zero, and the tone curve divides by it.
    if (width <= 0 || height <= 0 || !sums || !edge || !image || area < 2 ||
        !rgbOffsets(format, off[0], off[1], off[2]))
        return;
    const float paint[3] = {float(params.paintColor.red()), float(params.paintColor.green()),
                            float(params.paintColor.blue())};
    const float back[3] = {float(params.backgroundColor.red()), float(params.backgroundColor.green()),
                           float(params.backgroundColor.blue())};
    const bool colorize = params.colorize && source;
    // Integer halving: area 49 gives n = 24, so a surplus of 24 light cells already reaches full
    // tone.
    const float n = float(area / 2);
    const float c0 = 255.0f * medium;
    const size_t pixel = size_t(format.pixelSize());
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const float s = float(sums[i]);
        // Two straight pieces meet at sum 0, where the tone is c0. With n = 24 and medium 0.5, c0
        // is 127.5: a sum of -12 gives 63.75, 12 gives 191.25 and 24 gives 255. Larger sums
        // overshoot until h is clamped.
        const float g = s <= 0.0f ? (s + n) * c0 / n : s * (255.0f - c0) / n + c0;
        // The edge's factor falls from +1 at tone 0 through 0 at 127.5 to -1 at 255, so a positive
        // edge lightens dark tones and darkens light ones. Tone 63.75 with edge 100 becomes 63.75
        // + 0.5 * 80 = 103.75.
        const float hRaw = (g + (1.0f - g / 127.5f) * 0.8f * edge[i]) / 255.0f;
        const float h = hRaw > 0.0f ? (hRaw < 1.0f ? hRaw : 1.0f) : 0.0f;
        uint8_t* p = image + i * pixel;
        for (int k = 0; k < 3; ++k) {
            int v = truncToByte(back[k] * h + paint[k] * (1.0f - h));
            // The source is indexed with the image's pixel size and offsets, so both need the same
            // layout. Integer division truncates: 200 * 128 / 255 gives 100.
            if (colorize)
                v = int(source[i * pixel + size_t(off[k])]) * v / 255;
            p[off[k]] = uint8_t(v);
        }
    }
}

} // namespace Stencil
