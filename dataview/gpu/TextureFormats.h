#pragma once

// The eight texture layouts the image view keeps on the video card, with
// their pixel sizes, their alpha and their OpenGL triples, and the GL filters
// that follow from a texture's filter kinds.

#include <cstdint>

namespace Pelor::GPU {

// Texture format numbers, stored in textures and lock records.
enum TextureFormat : int {
    TextureAlpha8 = 0,     // alpha only
    TextureGray8 = 1,      // luminance
    TextureGrayAlpha8 = 2, // luminance, alpha
    TextureRGB565 = 3,     // packed 16-bit colour
    TextureARGB1555 = 4,   // packed 16-bit colour with one alpha bit
    TextureARGB4444 = 5,   // packed 16-bit colour with four alpha bits
    TextureBGRX8 = 6,      // bytes B, G, R and an ignored fourth byte
    TextureBGRA8 = 7,      // bytes B, G, R, A ("32BGRA")
    TextureNoFormat = 8,   // an empty texture, or an image the grid cannot show
};

inline constexpr int TextureFormatCount = 8;

// Bytes per pixel of a format; 0 for a number outside 0..7.
int textureBytesPerPixel(int format);
// True for the formats with alpha (0, 2, 4, 5, 7); false otherwise, also
// outside 0..7.
bool textureHasAlpha(int format);

// The OpenGL description of a texture format.
struct TextureFormatInfo {
    uint32_t internalFormat = 0; // GLenum
    uint32_t glFormat = 0;       // GLenum
    uint32_t glType = 0;         // GLenum
    int bytesPerPixel = 0;
};

// Fills info with the GL triple and pixel size of a format and returns true;
// a format outside 0..7 logs "unknown the texture format: %d\n" and returns
// false with info zeroed.
bool textureFormatInfo(int format, TextureFormatInfo& info);

// The GL minification filter of a filter kind: 1 linear (nearest mip level),
// 2 linear (between mip levels), anything else nearest.
int textureMinFilter(int kind, bool mipmapped);
// The GL magnification filter of a filter kind.
int textureMagFilter(int kind);

} // namespace Pelor::GPU
