#pragma once

// The oil painting style (mode 0): the picture repainted with short brush
// strokes that follow its edges.
//
// The pipeline: the 8-bit input as floats; a saturation boost; the
// colour-simplifying smoothing, which leaves the working image (the last
// pass) and the canvas (the pass before; zeros without smoothing); the
// direction field from the working image and the stroke-direction lines;
// the stroke pass and the detail strokes, which paint the canvas from the
// working image's colours; the relief; the canvas rounded back to bytes
// (halves away from zero, clamped), the alpha bytes copied from the input.
// Progress: smoothing 0.3 (shared by its passes), direction field 0.1,
// strokes 0.6. Everything is deterministic: a picture and a record always
// give the same painting.
//
// Buffers are packed 8-bit RGBA rows of the rectangle's width (no padding);
// input and output may be the same buffer, since the input is read
// completely before the output is written. The rectangle's left and top only
// place the lines (whole-image coordinates) on the buffers. Options outside
// their ranges are limited to them.

#include "app/Geometry.h"
#include "filter/styles/PaintStyleParams.h"
#include "filter/window/DataUtils.h"

#include <cstdint>

class QObject;

namespace Pelor::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

// Paints the rectangle's pixels of `input` into `output`. With a receiver
// (an object with the slot OnShow()), intermediate pictures go through the
// owner's working result: first a white picture, then the strokes laid so
// far, at most once a second. True for a finished painting (always without
// a progress record); false when the progress record's cancel flag stopped
// it, and for an empty rectangle or one narrower or lower than the style's
// least side (Filter::leastSide, 3 pixels; nothing written). Only the intermediate
// pictures write the output before the painting is finished.
bool FilterOilstr(Pelor::DataUtils* owner, const OilstrParams& params, const uint8_t* input, uint8_t* output,
                  const Pelor::IRect& rect, const Pelor::OutlineList& lines,
                  Pelor::DataStorage::ProgressData* progress, QObject* receiver);

// The preview: paints the rectangle of `source` (read as 8-bit RGBA) in
// place and, when the painting finishes, replaces `result` by a plane of the
// rectangle's size with the source's channels and colour profile. False
// (result untouched) when it does not finish.
bool previewOilstr(Pelor::DataUtils* owner, const OilstrParams& params, const Pelor::DataStorage::PixelPlane& source,
                   Pelor::DataStorage::PixelPlane& result, const Pelor::OutlineList& lines, const Pelor::IRect& rect,
                   Pelor::DataStorage::ProgressData* progress);
