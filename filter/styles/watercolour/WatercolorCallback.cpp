// The canvas display: Lab to sRGB per working pixel into the callback's own
// float image, then nearest-neighbour sampling into the destination bytes.

#include "filter/styles/watercolour/WatercolorCallback.h"

#include "filter/styles/StyleMath.h"
#include "filter/styles/watercolour/WatercolorColor.h"

#include <algorithm>
#include <cstddef>

namespace Watercolor {

namespace ChannelId = Pelor::DataStorage::ChannelId;
namespace ElementType = Pelor::DataStorage::ElementType;

// The buffer is held by plain pointer and nothing here frees it, so it must outlive the callback.
WatercolorCallback::WatercolorCallback(Pelor::DataUtils* owner_, uint8_t* image_, int width_, int height_,
                                       const Pelor::DataStorage::PixelFormat& format_)
    : BaseCallback(owner_, image_, width_, height_, format_)
    , image(image_)
{
}

WatercolorCallback::~WatercolorCallback() = default;

void showWatercolorCanvas(WatercolorCallback* callback, int W, int H, const float* L, const float* a, const float* b)
{
    // The three planes are not tested: the caller must pass W * H values in each.
    if (!callback || W < 1 || H < 1 || !callback->image || callback->width < 1 || callback->height < 1)
        return;
    const Pelor::DataStorage::PixelFormat& format = callback->format;
    const int ir = format.indexOf(ChannelId::Red), ig = format.indexOf(ChannelId::Green),
              ib = format.indexOf(ChannelId::Blue);
    // The index tests come first, so type() is not asked about a channel that is absent.
    if (ir < 0 || ig < 0 || ib < 0 || format.type(ir) != ElementType::UInt8 ||
        format.type(ig) != ElementType::UInt8 || format.type(ib) != ElementType::UInt8)
        return;
    const size_t count = size_t(W) * size_t(H);
    // Resizing to the same canvas size on a later call reuses the vector's storage.
    callback->rgb.resize(3 * count);
    float* rgb = callback->rgb.data();
    for (size_t i = 0; i < count; ++i) {
        // Out-of-gamut colours may lie below 0 or above 255 here; they stay so until roundToByte.
        labToRgb(L[i], a[i], b[i], rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        rgb[3 * i] *= 255.0f;
        rgb[3 * i + 1] *= 255.0f;
        rgb[3 * i + 2] *= 255.0f;
    }

    const int width = callback->width, height = callback->height;
    const size_t pixel = size_t(format.pixelSize());
    const size_t offR = size_t(format.offset(ir)), offG = size_t(format.offset(ig)), offB = size_t(format.offset(ib));
    const float scaleX = float(width) / float(W), scaleY = float(height) / float(H);
    // The column choice is the same for each output row, so it is worked out once. With width 4
    // and W = 2 the scale is 2, and the positions 0.25, 0.75, 1.25 and 1.75 pick columns 0, 0, 1
    // and 1. The clamp guards the last column against float rounding.
    std::vector<size_t> column(static_cast<size_t>(width));
    for (int u = 0; u < width; ++u)
        column[size_t(u)] = size_t(std::clamp(int((float(u) + 0.5f) / scaleX), 0, W - 1));
    for (int r = 0; r < height; ++r) {
        const size_t row = size_t(std::clamp(int((float(r) + 0.5f) / scaleY), 0, H - 1));
        const float* src = rgb + 3 * row * size_t(W);
        // Output rows are packed, with no padding between them.
        uint8_t* out = callback->image + size_t(r) * size_t(width) * pixel;
        for (int u = 0; u < width; ++u) {
            const float* p = src + 3 * column[size_t(u)];
            uint8_t* o = out + size_t(u) * pixel;
            o[offR] = Pelor::Filter::roundToByte(p[0]);
            o[offG] = Pelor::Filter::roundToByte(p[1]);
            o[offB] = Pelor::Filter::roundToByte(p[2]);
        }
    }
    // Shown last, when the whole image has been converted.
    callback->ShowBuffer();
}

} // namespace Watercolor
