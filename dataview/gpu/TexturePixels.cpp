/*
 * Prepares pixel buffers in client memory and makes no OpenGL calls. The work is split into
 * conversion, mip reduction and the uniform test, which share no state; each gets its pixel size
 * from the format number it is given. cTexture::Unlock runs them in order: the fourth bytes of
 * BGRX pixels are filled first, then the uniform test may end the upload early, then other formats
 * are converted, and last each mip level is reduced from the one before it.
 */
#include "dataview/gpu/TexturePixels.h"

#include "dataview/DataViewLog.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureFormats.h"

#include <cstring>

namespace Pelor::GPU {

namespace TexturePixelsDetail {
namespace {

// Copying through memcpy lets p have any alignment, which a cast to a uint32_t pointer would not
// allow.
uint32_t loadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

void storeWord(uint8_t* p, uint32_t w)
{
    std::memcpy(p, &w, sizeof w);
}

// One destination row of a conversion between two formats.
template <class PixelFn>
void convertRows(uint8_t* dst, int dstStride, int dstSize, const uint8_t* src, int srcSize, int width, int height,
    PixelFn pixel)
{
    // The row offsets are computed in 64 bits, since y * width * srcSize can exceed an int for
    // large images. Bytes between the end of a destination row and dstStride are left untouched.
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + int64_t(y) * width * srcSize;
        uint8_t* d = dst + int64_t(y) * dstStride;
        for (int x = 0; x < width; ++x, s += srcSize, d += dstSize)
            pixel(d, s);
    }
}

} // namespace
} // namespace TexturePixelsDetail

bool convertTexturePixels(void* dstBuffer, int dstFormat, int dstStride, const void* srcBuffer, int width,
    int height, int srcFormat)
{
    using namespace TexturePixelsDetail;
    auto* dst = static_cast<uint8_t*>(dstBuffer);
    const auto* src = static_cast<const uint8_t*>(srcBuffer);
    // The pair is checked before the size, so an unsupported pair fails even for an empty image,
    // while a supported pair with nothing to convert counts as success.
    const bool known = (dstFormat == TextureBGRA8
                           && (srcFormat == TextureAlpha8 || srcFormat == TextureGray8
                               || srcFormat == TextureGrayAlpha8 || srcFormat == TextureBGRX8))
        || (dstFormat == TextureGrayAlpha8 && (srcFormat == TextureGray8 || srcFormat == TextureAlpha8));
    if (!known) {
        qCCritical(dataViewLog, "Unsupported convertion texture format (source: %d, destination: %d)\n", srcFormat,
            dstFormat);
        return false;
    }
    if (width <= 0 || height <= 0 || !dst || !src)
        return true;
    const int srcSize = textureBytesPerPixel(srcFormat), dstSize = textureBytesPerPixel(dstFormat);
    // Formats are below 8, so source * 8 + destination is different for each pair: 1 to 7 gives 15
    // and 1 to 2 gives 10. A pair added to the check above needs a case here too, or the function
    // returns true without writing.
    switch (srcFormat * 8 + dstFormat) {
    case TextureAlpha8 * 8 + TextureBGRA8:
        convertRows(dst, dstStride, dstSize, src, srcSize, width, height, [](uint8_t* d, const uint8_t* s) {
            // Alpha-only pixels become white with that alpha.
            d[0] = d[1] = d[2] = 255;
            d[3] = s[0];
        });
        break;
    case TextureGray8 * 8 + TextureBGRA8:
        convertRows(dst, dstStride, dstSize, src, srcSize, width, height, [](uint8_t* d, const uint8_t* s) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = 255;
        });
        break;
    case TextureGrayAlpha8 * 8 + TextureBGRA8:
        convertRows(dst, dstStride, dstSize, src, srcSize, width, height, [](uint8_t* d, const uint8_t* s) {
            const uint8_t l = s[0], a = s[1];
            d[0] = d[1] = d[2] = l;
            d[3] = a;
        });
        break;
    case TextureBGRX8 * 8 + TextureBGRA8:
        if (dst == src && dstStride == width * 4) {
            // In place: only the fourth bytes change.
            const int64_t n = int64_t(width) * height;
            for (int64_t i = 0; i < n; ++i)
                dst[i * 4 + 3] = 255;
            break;
        }
        convertRows(dst, dstStride, dstSize, src, srcSize, width, height, [](uint8_t* d, const uint8_t* s) {
            // On a little-endian machine the top byte of the word is the fourth byte in memory,
            // the alpha of a BGRA pixel.
            storeWord(d, loadWord(s) | 0xFF000000u);
        });
        break;
    case TextureGray8 * 8 + TextureGrayAlpha8:
        convertRows(dst, dstStride, dstSize, src, srcSize, width, height, [](uint8_t* d, const uint8_t* s) {
            d[0] = s[0];
            d[1] = 255;
        });
        break;
    case TextureAlpha8 * 8 + TextureGrayAlpha8:
        convertRows(dst, dstStride, dstSize, src, srcSize, width, height, [](uint8_t* d, const uint8_t* s) {
            d[1] = s[0];
            d[0] = 255;
        });
        break;
    }
    return true;
}

// Levels are reduced one after another, so dst must not overlap src: the caller still owns the
// source and frees it afterwards. With an odd width above 1 the last column is dropped, as width /
// 2 rounds down.
void reduceMipLevel(void* dstBuffer, int dstStride, const void* srcBuffer, int width, int height, int format)
{
    const int bpp = textureBytesPerPixel(format);
    if (bpp == 0 || width <= 0 || height <= 0 || !dstBuffer || !srcBuffer)
        return;
    auto* dst = static_cast<uint8_t*>(dstBuffer);
    const auto* src = static_cast<const uint8_t*>(srcBuffer);
    const int64_t srcStride = int64_t(width) * bpp;
    if (height % 2 == 0) {
        // A single column needs its own branch because width / 2 is 0 here and the block loop
        // below would write nothing.
        if (width == 1) {
            // One column: vertical pairs.
            for (int y = 0; y < height / 2; ++y) {
                const uint8_t* a = src + 2 * y * srcStride;
                const uint8_t* b = a + srcStride;
                uint8_t* d = dst + int64_t(y) * dstStride;
                for (int c = 0; c < bpp; ++c)
                    d[c] = uint8_t((a[c] + b[c] + 1) / 2);
            }
            return;
        }
        for (int y = 0; y < height / 2; ++y) {
            const uint8_t* a = src + 2 * y * srcStride;
            const uint8_t* b = a + srcStride;
            uint8_t* d = dst + int64_t(y) * dstStride;
            for (int x = 0; x < width / 2; ++x) {
                const uint8_t* a0 = a + 2 * x * bpp;
                const uint8_t* b0 = b + 2 * x * bpp;
                // Components are summed as int, so four bytes cannot overflow, and adding 2 rounds
                // to nearest: 10, 11, 11, 11 sum to 43 and give 45 / 4 = 11.
                for (int c = 0; c < bpp; ++c)
                    d[x * bpp + c] = uint8_t((a0[c] + a0[bpp + c] + b0[c] + b0[bpp + c] + 2) / 4);
            }
        }
        return;
    }
    // One row (power-of-two sources have an odd height only when it is 1).
    for (int x = 0; x < width / 2; ++x) {
        const uint8_t* a = src + 2 * x * bpp;
        for (int c = 0; c < bpp; ++c)
            dst[x * bpp + c] = uint8_t((a[c] + a[bpp + c] + 1) / 2);
    }
}

int classifyUniformPixels(uint32_t& value, const void* buffer, int64_t n, int format)
{
    using namespace TexturePixelsDetail;
    // Set first, so that every early return of 0 leaves value at 0 as well.
    value = 0;
    if (!buffer || n <= 0)
        return 0;
    // Pixels are compared one by one in their own size, so that a buffer of
    // fewer bytes than a comparison word is read only within its bytes.
    const auto* b = static_cast<const uint8_t*>(buffer);
    switch (format) {
    case TextureAlpha8:
    case TextureGray8: {
        const uint8_t v = b[0];
        for (int64_t i = 1; i < n; ++i)
            if (b[i] != v)
                return 0;
        // Zero alpha is invisible and gives -1. Gray without alpha is opaque, so it gives 1 even
        // for black, with value 0xFF000000.
        if (format == TextureAlpha8) {
            value = uint32_t(v) << 24;
            return v == 0 ? -1 : 1;
        }
        value = uint32_t(v) | uint32_t(v) << 8 | uint32_t(v) << 16 | 0xFF000000u;
        return 1;
    }
    case TextureGrayAlpha8: {
        const uint8_t l0 = b[0], a0 = b[1];
        // A single pixel has no second one to read, so it is compared with itself.
        const uint8_t l1 = n > 1 ? b[2] : l0, a1 = n > 1 ? b[3] : a0;
        const bool firstDiffer = l0 != l1 || a0 != a1;
        if (firstDiffer && (a0 != 0 || a1 != 0))
            return 0;
        // The first two pixels are equal here, since a difference with any alpha between them has
        // already returned. A visible buffer must match in both luminance and alpha throughout.
        if (a0 != 0) {
            for (int64_t i = 1; i < n; ++i)
                if (b[2 * i] != l0 || b[2 * i + 1] != a0)
                    return 0;
            value = uint32_t(l0) | uint32_t(l0) << 8 | uint32_t(l0) << 16 | uint32_t(a0) << 24;
            return 1;
        }
        // From here every pixel must have zero alpha; one non-zero alpha makes the buffer not
        // uniform. Differing luminance cannot be seen and only changes the result from -1 to -2.
        int result = firstDiffer ? -2 : -1;
        for (int64_t i = 1; i < n; ++i) {
            if (b[2 * i + 1] != 0)
                return 0;
            if (b[2 * i] != l0)
                result = -2;
        }
        value = uint32_t(l0) | uint32_t(l1) << 8 | uint32_t(l1) << 16;
        return result;
    }
    case TextureBGRX8:
    case TextureBGRA8: {
        // The fourth byte is read as alpha for BGRX8 too, so it must be filled before the call, or
        // pixels whose fourth byte is 0 would count as transparent.
        const uint32_t w0 = loadWord(b);
        if ((w0 >> 24) != 0) {
            for (int64_t i = 1; i < n; ++i)
                if (loadWord(b + 4 * i) != w0)
                    return 0;
            value = w0;
            return 1;
        }
        int result = -1;
        for (int64_t i = 1; i < n; ++i) {
            const uint32_t w = loadWord(b + 4 * i);
            if ((w >> 24) != 0)
                return 0;
            if (w != w0)
                result = -2;
        }
        // Transparent pixels that differ have no common colour, so white with zero alpha stands
        // for them: 0x00102030 followed by 0x00405060 gives -2 and 0x00FFFFFF.
        value = result == -1 ? w0 : 0x00FFFFFFu;
        return result;
    }
    default: return 0;
    }
}

int classifyUniform(uint32_t& value, const void* buffer, const cTexture& texture, int format)
{
    if (texture.width <= 0 || texture.height <= 0) {
        value = 0;
        return 0;
    }
    // The count covers the whole texture and is multiplied in 64 bits.
    return classifyUniformPixels(value, buffer, int64_t(texture.width) * texture.height, format);
}

} // namespace Pelor::GPU
