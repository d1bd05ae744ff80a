#pragma once

// The frame step of the post-processing pipeline: renders the frame of the
// chosen kind at the whole picture's size, keeps it in the engine's state
// (re-rendered only when the options that shape it or the size change, the
// texture reloaded only when its location changes) and puts it onto the
// preview rectangle or the result. The result can shrink the picture into a
// classic or passe-partout frame.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "filter/frames/FrameOptions.h"

#include <QImage>
#include <QString>

namespace Pelor {
class ZipModelTree;
}
namespace Pelor::DataStorage {
class ProgressData;
}

struct PostFrameState {
    QImage texture;     // the last texture loaded for a classic, pattern or inner classic frame
    QString textureUrl; // where it came from ("Url" of the texture)
    Pelor::DataStorage::DataChannel mask;      // 16-bit coverage of the strokes or vignette frame
    Pelor::DataStorage::PixelPlane framePlane; // 8-bit colours and alpha of the other kinds
    FrameOptions options;                      // what mask or framePlane was made with
    QString failure; // why the last call failed, in the user's words, when it is known
};

// Frames the preview plane (the preview rectangle of a picture of
// imageSize) in place; true at once when the frame is off.
bool PostFrameMakePreview(PostFrameState& state, Pelor::ZipModelTree* library, const FrameOptions& options,
                          const Pelor::IRect& previewRect, const Pelor::ISize& imageSize,
                          Pelor::DataStorage::PixelPlane& preview, Pelor::DataStorage::ProgressData* progress);

// Writes the framed rectangle of the source into the target (which may be
// the source); with the frame off the rectangle is copied.
bool PostFrameMakeResult(PostFrameState& state, Pelor::ZipModelTree* library, const FrameOptions& options,
                         const Pelor::IRect& rect, const Pelor::DataStorage::PixelPlane& source,
                         Pelor::DataStorage::PixelPlane& target, Pelor::DataStorage::ProgressData* progress);

// How deep the frame lies over the picture's edges, in pixels, on a picture
// of that size: the classic band, the objects' band, the passe-partout's
// board (or its inner classic frame where that reaches further in). 0 when
// the frame is off, and for the strokes and the vignette, which shade the
// edges rather than cover them.
int frameEdgeDepth(const FrameOptions& options, const Pelor::ISize& size);

// How far the result shrinks the picture into a classic or passe-partout
// frame with "Scale Image to Frame" on, on a picture of that size: the
// longer side loses that many pixels at each end, the shorter side as many
// in proportion (the picture keeps its shape, about its centre). 0 when the
// frame does not scale the picture.
long frameScaleInset(const FrameOptions& options, const Pelor::ISize& size);

// Renders the frame of the options' kind at the size: into the mask for
// strokes and vignette, into the frame plane for classic, pattern and
// passe-partout. False for any other kind and when an engine fails; the
// engines that can tell why say it in `failure` when one is given.
bool renderFrame(Pelor::ZipModelTree* library, const FrameOptions& options, const QImage& texture,
                 const Pelor::ISize& size, Pelor::DataStorage::DataChannel& mask,
                 Pelor::DataStorage::PixelPlane& framePlane, Pelor::DataStorage::ProgressData* progress,
                 QString* failure = nullptr);
