#pragma once

// The strokes frame: soft brush strokes scattered along the four edges of a
// picture, as a 16-bit coverage mask of the picture's size (0 untouched,
// 65535 covered) that the frame step paints the strokes colour through or
// cuts the picture away with.
//
// Per edge (left, right, top, bottom) strokeCount strokes, each from three
// draws of the frame generator seeded with randomSeed: depth within the
// stroke zone (width / 100 x min(W, H) / 3), middle and half-length along the
// edge. A stroke is a tent along its span times a linear fall-off across its
// half-width (strokeWidth / 1000 x min(W, H) / 3, at least 1); strokes
// accumulate like a screen blend. Spans are clipped to the picture; a span
// shorter than two pixels draws nothing. Option values outside the panel
// ranges are brought into them.

#include "app/Geometry.h"

struct StrokesFrameOptions;

namespace Pelor::DataStorage {
class DataChannel;
class ProgressData;
} // namespace Pelor::DataStorage

// True when the mask is complete (also when it stays all 0); false for an
// empty size (mask untouched), a failed allocation or a cancel (mask all 0).
bool makeStrokesFrame(const StrokesFrameOptions& options, Pelor::ISize size, Pelor::DataStorage::DataChannel& mask,
                      Pelor::DataStorage::ProgressData* progress);
