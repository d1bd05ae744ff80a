#pragma once

// The watercolour painting style (mode 4): washes of transparent colour on
// textured paper with soft edges.
//
// The picture is worked at a reduced size whose longer side is at most about
// 800 pixels, the scale taken from the whole image so that a preview
// rectangle is reduced like the image it is cut from: it is averaged down,
// its colours simplified by a per-channel median (radius `simplicity`),
// optionally smeared by an edge-preserving diffusion, converted to Lab with
// the paper grain laid into the lightness; an orientation field comes from
// the lightness gradients at edges, filled in between by the membrane fill;
// the washes (WatercolorStrokes.h) paint a white Lab canvas, which is pulled
// back towards the source where they differ, converted to RGB with the
// saturation change and enlarged bicubically to the destination.
//
// Buffers are 8-bit RGBA (red, green, blue, alpha), rows packed; source and
// destination may be one buffer. Only red, green and blue are painted; the
// destination's alpha bytes are never written. Every size from 1 x 1 up is
// handled; a working side that would round to 0 is taken as 1. Options
// outside their ranges are taken within them (a NaN as the default). The
// picture depends only on the source, the options and the full size.
//
// Progress: stages weighted 7 (reduction), 13 (smearing, when on), 7
// (gradients), 7 (orientation), 280 (washes), 30 (enlargement). A set cancel
// flag ends the run at the next check with false; the destination then holds
// nothing new or an intermediate picture. A cancel flag set before the call
// returns false without writing.

#include "app/Geometry.h"
#include "filter/styles/PaintStyleParams.h"

#include <cstdint>

class QObject;

namespace Pelor {
class DataUtils;
namespace DataStorage {
class PixelPlane;
class ProgressData;
} // namespace DataStorage
} // namespace Pelor

namespace Watercolor {

// Paints the bufferSize picture of src into dst; fullSize is the size of the
// whole image the buffer belongs to (the buffer's own size for a whole image).
// With a receiver (a QObject with the slot OnShow()) the canvas is shown
// through the owner's working result while the washes are laid, at most once
// a second. True when the painting is finished, false when cancelled or
// when the buffer is narrower or lower than the style's least side
// (Filter::leastSide, 3 pixels; dst is then not written).
bool Filter(Pelor::DataUtils* owner, const WatercolorParams& params, const uint8_t* src, uint8_t* dst,
            const Pelor::ISize& bufferSize, const Pelor::ISize& fullSize, Pelor::DataStorage::ProgressData* progress,
            QObject* receiver);

// The preview: the rectangle of the source plane read into an RGBA buffer,
// painted in place at the scale of the whole plane, then written into a new
// plane of the rectangle's size (the source's channels and profile) that
// replaces the result plane. False, with the result plane left alone, when
// cancelled.
bool FilterPreview(Pelor::DataUtils* owner, const WatercolorParams& params,
                   const Pelor::DataStorage::PixelPlane& sourcePlane, Pelor::DataStorage::PixelPlane& resultPlane,
                   const Pelor::IRect& rect, Pelor::DataStorage::ProgressData* progress);

} // namespace Watercolor
