// 8-bit sRGB to lightness: a table of the 256 linearised sample values, then
// the luminance sum and the L* curve per pixel.

#include "filter/styles/stencil/GetLuminance.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <array>
#include <cmath>

namespace ChannelId = Pelor::DataStorage::ChannelId;
namespace ElementType = Pelor::DataStorage::ElementType;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

namespace {

// Finds the three colour offsets once per call, then converts rows in parallel by table lookup,
// weighted sum and lightness curve. The table is a local static, initialised once even with
// concurrent callers, and GetLuminance fetches it before the workers start, so they only read it.
const std::array<float, 256>& linearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float c = float(i) / 255.0f;
            // Sample 10 is 0.0392 and takes the linear part, giving 0.00304. Sample 11 is 0.0431
            // and takes the power part, giving about 0.00335.
            t[size_t(i)] = c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
        }
        return t;
    }();
    return table;
}

int byteOffset(const PixelFormat& format, int id)
{
    const int k = format.indexOf(id);
    // The index is tested first so that type is not asked about a channel that was not found.
    if (k < 0 || format.type(k) != ElementType::UInt8)
        return -1;
    return format.offset(k);
}

} // namespace

bool rgbOffsets(const PixelFormat& format, int& red, int& green, int& blue)
{
    // All three outputs are written even on failure, so a caller that gets false may find -1 in
    // any of them.
    red = byteOffset(format, ChannelId::Red);
    green = byteOffset(format, ChannelId::Green);
    blue = byteOffset(format, ChannelId::Blue);
    return red >= 0 && green >= 0 && blue >= 0;
}

void GetLuminance(int width, int height, const uint8_t* src, float* dst, const PixelFormat& format,
                  ProgressData* progress)
{
    int r = 0, g = 0, b = 0;
    if (width <= 0 || height <= 0 || !src || !dst || !rgbOffsets(format, r, g, b))
        return;
    const size_t stride = size_t(format.pixelSize());
    const std::array<float, 256>& lin = linearTable();
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(height);
    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        for (unsigned y = from; y < to; ++y) {
            const uint8_t* p = src + size_t(y) * size_t(width) * stride;
            float* out = dst + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x, p += stride) {
                const float Y = 0.2126f * lin[p[r]] + 0.7152f * lin[p[g]] + 0.0722f * lin[p[b]];
                // At Y = 0 the straight part gives 0.13793103, and 1.16 times that is 0.16, so
                // black comes out as 0. At Y = 1 the result is 1.
                const float f = Y > 0.008856f ? std::cbrt(Y) : 7.787f * Y + 0.13793103f;
                const float L = 1.16f * f - 0.16f;
                out[x] = L > 0.0f ? (L < 1.0f ? L : 1.0f) : 0.0f;
            }
            // Stopping here leaves the remaining rows of this range unwritten.
            if (rowDone(progress))
                return;
        }
    });
}

} // namespace Stencil
