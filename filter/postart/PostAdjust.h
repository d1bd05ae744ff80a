#pragma once

// The adjust step: lays the photograph over the painting with one of the
// layer combiner's blend modes at blend / 100 opacity. It runs only for
// blend >= 1. On a grey painting the modes that need colour (14, 24, 51..54)
// blend as Normal.
//
// Both calls fail (false, nothing written, a warning logged) when the sizes
// do not fit, the colour models of painting and photograph differ, the
// photograph is missing or has no alpha channel, or the rectangle does not
// lie inside the picture; a cancelled progress gives false after the blend.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/effects/BufferManager.h"
#include "filter/postart/PostArtOptions.h"

#include <QString>

namespace Pelor::DataStorage {
class ProgressData;
}

struct PostAdjustState {
    // The photograph at working size in the painting's colour model, with
    // an alpha channel (id 13). Whoever owns the engine fills it.
    Pelor::DataStorage::PixelPlane photo;
    // Opaque alpha for a painting without one; refitted when the size or
    // element type no longer fits.
    Pelor::DataStorage::DataChannel spareAlpha;
    // Scratch planes the blend functions reuse between calls.
    Pelor::DataStorage::tBufferMgr<Pelor::DataStorage::PixelPlane> blendCache;
    // Why the last call failed, in the user's words, when it is known.
    QString failure;

    PostAdjustState() = default;
    PostAdjustState(const PostAdjustState&) = delete;
    PostAdjustState& operator=(const PostAdjustState&) = delete;
};

// Blends the photograph's part under the preview rectangle onto the preview
// plane in place; the preview plane is the rectangle of the working image.
bool PostAdjustMakePreview(PostAdjustState& state, const PostAdjustOptions& options, const Pelor::IRect& previewRect,
                           const Pelor::ISize& imageSize, Pelor::DataStorage::PixelPlane& preview,
                           Pelor::DataStorage::ProgressData* progress);

// Blends the photograph over the working plane into the destination within
// the rectangle; all three planes have the working image's size.
bool PostAdjustMakeResult(PostAdjustState& state, const PostAdjustOptions& options, const Pelor::IRect& rect,
                          const Pelor::DataStorage::PixelPlane& working, Pelor::DataStorage::PixelPlane& destination,
                          Pelor::DataStorage::ProgressData* progress);
