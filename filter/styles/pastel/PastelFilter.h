#pragma once

// The pastel painting style (mode 5): the picture drawn with many short,
// textured chalk strokes on white paper, the strokes running along the
// picture's edges and along the user's stroke-direction lines.
//
// The run, in stages: an edge-preserving smoothing of the colours
// (PastelSmoothing.h); a white canvas, the luminance and a random texture
// (PastelTexture.h); the field of stroke directions (PastelDirections.h); the
// texture smoothed; the colours made noisy by the texture and the texture
// turned into each pixel's stroke opacity; then the strokes
// (PastelStrokes.h) and the canvas written out. One debug line in the log,
// beginning "Pastel Filter: total ", gives the time of every stage.
//
// Buffers hold the rectangle's pixels as 8-bit R, G, B, A, rows packed;
// source and destination may be the same buffer. Only red, green and blue
// are painted: the destination's alpha is the source's. The record is taken
// within its ranges (limitedPastelParams). Pictures of any size from 1 x 1 up
// are painted; an empty rectangle paints nothing.

#include "app/Geometry.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/window/DataUtils.h"

#include <cstdint>

class QObject;

namespace Pelor::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

namespace Pastel {

// Paints the rectangle `rect` of a whole image of `fullSize` (whose diagonal
// sets the scale of the strokes) from source into destination. `lines` are
// the stroke-direction lines in whole-image pixels (checked and bounded, see
// usableDirectionLines). With a receiver (an object with the slot OnShow())
// the white canvas and, at most once a second, the canvas during the strokes
// are written into the destination and shown through the owner. True when
// the destination holds the finished painting; false when the progress
// record's cancel flag stopped the run, at any stage (the destination then
// holds at most the intermediate pictures), and for a rectangle narrower or
// lower than the style's least side (Filter::leastSide, 2 pixels; the
// destination is then not written).
bool Filter(Pelor::DataUtils* owner, const PastelParams& params, const uint8_t* source, uint8_t* destination,
            const Pelor::IRect& rect, const Pelor::ISize& fullSize, const Pelor::OutlineList& lines,
            Pelor::DataStorage::ProgressData* progress, QObject* receiver);

// The preview: the rectangle of the source plane (whole-image size = the
// plane's) painted in place in an RGBA buffer, then written into a new plane
// of the rectangle's size (the source's channels and profile) that replaces
// the result plane. False, with the result plane left alone, when cancelled.
bool FilterPreview(Pelor::DataUtils* owner, const PastelParams& params,
                   const Pelor::DataStorage::PixelPlane& sourcePlane, Pelor::DataStorage::PixelPlane& resultPlane,
                   const Pelor::OutlineList& lines, const Pelor::IRect& rect,
                   Pelor::DataStorage::ProgressData* progress);

} // namespace Pastel
