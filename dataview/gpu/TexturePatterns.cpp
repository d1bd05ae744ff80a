/*
 * Computes two tiling patterns and passes them to a texture through its lock. The texture
 * functions wrap a pixel filler in a lambda; fillPattern sets the texture up, locks it, runs the
 * filler on the locked buffer and unlocks, which starts the upload. The pixel fillers themselves
 * need only a buffer of 256 x 256 words.
 */
#include "dataview/gpu/TexturePatterns.h"

#include "dataview/gpu/Texture.h"

#include <cstring>

namespace Pelor::GPU {

namespace TexturePatternsDetail {
namespace {

// The largest power of two not above size (1 for sizes up to 1), at most limit.
uint32_t patternStep(int size, uint32_t limit)
{
    uint32_t g = 1;
    // Comparing with size / 2 keeps g from overflowing. Size 20 stops at 16, because 16 is above
    // 10.
    while (size > 1 && g <= uint32_t(size) / 2)
        g *= 2;
    return g < limit ? g : limit;
}

template <class PixelFn>
void fillPattern(cTexture& texture, PixelFn fill)
{
    texture.Setup(PatternTextureSize, PatternTextureSize, TextureBGRA8, 0, false, 0, 0);
    cTexture::sLock lock;
    if (!texture.Lock(lock, 0))
        return;
    if (lock.format == TextureBGRA8 && lock.stride == PatternTextureSize * 4 && lock.height == PatternTextureSize)
        fill(static_cast<uint32_t*>(lock.data));
    cTexture::Unlock(lock);
}

} // namespace
} // namespace TexturePatternsDetail

void fillCheckerPixels(uint32_t* pixels, int size, const QColor& first, const QColor& second)
{
    // The period 2g is at most 256, so repeated copies join without a seam. Size 20 gives g = 16:
    // (0, 0) gets second, (16, 0) first.
    const uint32_t g = TexturePatternsDetail::patternStep(size, 128);
    const uint32_t a = first.rgba(), b = second.rgba();
    for (uint32_t y = 0; y < PatternTextureSize; ++y)
        for (uint32_t x = 0; x < PatternTextureSize; ++x)
            pixels[y * PatternTextureSize + x] = ((x ^ y) & g) == 0 ? b : a;
}

void fillStripePixels(uint32_t* pixels, int size, const QColor& first, const QColor& second)
{
    // Adding 255 keeps the unsigned sum from wrapping below zero for x up to 255.
    const uint32_t g = TexturePatternsDetail::patternStep(size, 64);
    const uint32_t a = first.rgba(), b = second.rgba();
    for (uint32_t y = 0; y < PatternTextureSize; ++y)
        for (uint32_t x = 0; x < PatternTextureSize; ++x)
            pixels[y * PatternTextureSize + x] = ((y + 255 - x) & g) == 0 ? a : b;
}

void fillCheckerPattern(cTexture& texture, int size, const QColor& first, const QColor& second)
{
    TexturePatternsDetail::fillPattern(
        texture, [&](uint32_t* pixels) { fillCheckerPixels(pixels, size, first, second); });
}

void fillStripePattern(cTexture& texture, int size, const QColor& first, const QColor& second)
{
    TexturePatternsDetail::fillPattern(
        texture, [&](uint32_t* pixels) { fillStripePixels(pixels, size, first, second); });
}

} // namespace Pelor::GPU
