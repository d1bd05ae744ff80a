/*
 * Turns format numbers and filter kinds into OpenGL values without making any OpenGL call. The
 * functions share only one constant table. A number outside 0..7 never reaches that table and
 * gives a neutral result: zero bytes, no alpha, or a zeroed record with a log line.
 */
#include "dataview/gpu/TextureFormats.h"

#include "dataview/DataViewLog.h"

#include <GL/gl.h>

namespace Pelor::GPU {

namespace TextureFormatsDetail {
namespace {

// Rows are indexed by the TextureFormat value, so their order must follow that enum. The last two
// rows are equal; only textureHasAlpha tells formats 6 and 7 apart.
constexpr TextureFormatInfo Formats[TextureFormatCount] = {
    {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1},
    {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
    {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
    {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
    {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
};

} // namespace
} // namespace TextureFormatsDetail

int textureBytesPerPixel(int format)
{
    if (format < 0 || format >= TextureFormatCount)
        return 0;
    return TextureFormatsDetail::Formats[format].bytesPerPixel;
}

bool textureHasAlpha(int format)
{
    switch (format) {
    case TextureAlpha8:
    case TextureGrayAlpha8:
    case TextureARGB1555:
    case TextureARGB4444:
    case TextureBGRA8: return true;
    default: return false;
    }
}

bool textureFormatInfo(int format, TextureFormatInfo& info)
{
    if (format < 0 || format >= TextureFormatCount) {
        qCCritical(dataViewLog, "unknown the texture format: %d\n", format);
        info = TextureFormatInfo();
        return false;
    }
    info = TextureFormatsDetail::Formats[format];
    return true;
}

int textureMinFilter(int kind, bool mipmapped)
{
    switch (kind) {
    case 1: return mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    case 2: return mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    default: return mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    }
}

int textureMagFilter(int kind)
{
    // Magnification uses no smaller mip levels, so kinds 1 and 2 give the same filter.
    return kind == 1 || kind == 2 ? GL_LINEAR : GL_NEAREST;
}

} // namespace Pelor::GPU
