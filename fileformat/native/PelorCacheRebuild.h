#pragma once

// The displayed pixels of an older raster record with cached post-processing
// data, computed again on reading: a tint (one colour, or a dithered
// diagonal gradient of two) with an opacity, lit together with the layer's
// own pixels by a relief made from a height channel and an optional
// repeated texture, the lit source composited over the lit tint, the
// result converted into the layer's plane.
//
// Lighting keeps the hue and changes the brightness: diffuse f = max(0,
// n . L) with L = BumpLightDirection, specular e = max(0, 2 f nz - Lz);
// luma Y = (f - 0.602) / 2 + 0.299 r + 0.587 g + 0.114 b, plus e^32 times
// min(1 - Y, 0.8 Y) when e > 0; chroma from the unlit colour (the JFIF
// YCbCr matrix); back to RGB, clamped, rounded half up.
//
// Edge rules: a texture scale that is not a positive number, a texture that
// is not 8-bit, and a texture depth of 0 or less (or not a number) leave the
// texture relief off; relief heights that are not float or not of the
// source's size leave the height relief flat; the tint opacity is clamped to
// 0..1; a source without 8-bit-convertible red, green, blue and alpha counts
// as absent. The gradient's dither draws from a generator of its own seeded
// with 0, so a record always rebuilds to the same pixels.

#include "cmm/values/ColorExchange.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/effects/BufferManager.h"

#include <cstdint>

namespace Pelor::Document::FileFormat {

struct PostProcessingCacheParams {
    enum Flag : uint32_t { TextureRelief = 0x1, Tint = 0x2 };

    uint32_t flags = 0;
    float textureScale = 0;
    float textureDepth = 0;
    float tintOpacity = 0;
    // 1: colour 1 alone, -1: colour 2 alone, anything else a gradient.
    float gradientBalance = 0;
    DataStorage::ColorExchange color1;
    DataStorage::ColorExchange color2;
    // The layer's own pixels: 8-bit red, green, blue, alpha.
    DataStorage::PixelPlane::ptr_t source;
    // One float height per source pixel.
    DataStorage::DataChannel::shared_ptr_t relief;
    // Read but not used by the rebuild.
    DataStorage::DataChannel::shared_ptr_t channelB;
    // 8-bit texture heights, any size.
    DataStorage::DataChannel::shared_ptr_t texture;
};

// Fills the output plane (made by the caller with the document's channels,
// element type and profile and the source's size) from the parameters,
// using the manager's "cachePP" plane as its 8-bit work buffer.
void RebuildPostProcessingCache(const PostProcessingCacheParams& params, DataStorage::PixelPlane& output,
                                DataStorage::tBufferMgr<DataStorage::PixelPlane>& buffers);

} // namespace Pelor::Document::FileFormat
