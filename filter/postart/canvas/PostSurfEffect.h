#pragma once

// The canvas step of the post-processing pipeline: the relief of a texture
// laid over the painting. The texture's grey values are a height field,
// repeated, mirrored or synthesized over the image (CanvasSample.h), turned
// into normals and lit (CanvasShading.h); each pixel's luminance moves with
// the lighting and is optionally smeared along the slope.
//
// The preview shades one rectangle of the image in a plane of that
// rectangle's size, building its own height map and normals each call. The
// result shades an update rectangle of a whole-image plane from height and
// normal maps kept in the state, rebuilt only when the location, scale, mode
// or image size changes, so rectangles agree at their seams and moving the
// light only re-shades.
//
// The texture is fetched through the library locations (loadImageByUrl)
// when the options name another location than the one last loaded.
//
// Both return true when done or when the step is off, false when the texture
// cannot be loaded, holds no pixels or gives an empty sample at the scale,
// or when the progress is cancelled (the preview plane is then unchanged).
// Options out of their ranges are clamped before use. A texture whose
// location ends in "NotFound.png" is repeated plainly (mode 0), as is a
// sample too small to synthesize from.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"

#include <QImage>
#include <QString>

#include <cstdint>

struct PostSurfOptions;

namespace Pelor {
class ZipModelTree;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

// What the canvas step keeps between calls of one pipeline engine.
struct PostSurfState {
    QImage texture;      // the texture last loaded
    QString textureUrl;  // its "Url" text
    Pelor::DataStorage::DataChannel heightMap; // 8-bit, result image size
    Pelor::DataStorage::PixelPlane normalMap;  // float channels 18, 19, 20: the unit normal's x, y, z
    QString builtUrl;    // what the maps were built from
    int32_t builtScale = 100;
    int32_t builtMode = 1;
    QString failure;     // why the last call failed, in the user's words, when it is known
};

// Shades the image rectangle [topLeft, bottomRight) held by `plane`
// (RGBA 8-bit channels 2, 3, 4, 13) of an image of `imageSize`.
bool PostSurfMakePreview(PostSurfState& state, Pelor::ZipModelTree* library, const PostSurfOptions& options,
                         const Pelor::IPoint& topLeft, const Pelor::IPoint& bottomRight,
                         const Pelor::ISize& imageSize, Pelor::DataStorage::PixelPlane& plane,
                         Pelor::DataStorage::ProgressData* progress);

// Shades [topLeft, bottomRight) of `source` into `destination` (same size,
// possibly the same plane; a destination of another size fails); outside
// the rectangle the destination is left as it is.
bool PostSurfMakeResult(PostSurfState& state, Pelor::ZipModelTree* library, const PostSurfOptions& options,
                        const Pelor::IPoint& topLeft, const Pelor::IPoint& bottomRight,
                        const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                        Pelor::DataStorage::ProgressData* progress);
