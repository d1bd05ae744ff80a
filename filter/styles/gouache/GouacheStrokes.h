#pragma once

// One pass of gouache strokes on the Lab canvas (DrawStroke).
//
// Each stroke is seeded at the best of a few random free pixels (largest
// squared Lab difference between source and canvas), grows from the seed
// in 2-pixel steps along the direction field (turned by a random deviation)
// in both directions while the source keeps within the tolerance of the
// seed colour, takes its half-widths from walks across the axis at a third
// and two thirds of its length, and is painted in the seed colour with an
// opacity that falls off quadratically towards its edges, tapers with the
// fourth root of the distance from its ends and is broken up by the noise
// texture, read in the stroke's own frame so that the texture streaks run
// along the stroke.
//
// A stroke shorter than the minimum length or with a cross section narrower
// than its width / 5.7 is rejected: it paints nothing and does not count,
// though its seed stays used and its random numbers are drawn. A stroke
// whose direction cannot be normalised (a zero or non-finite vector) is
// rejected the same way. The pass ends after N strokes, when no free seed
// turns up in five random pairs, when tries < 1, or when the progress
// record's cancel flag is set (checked before each stroke).

#include "filter/styles/PaintStyleParams.h"
#include "filter/styles/common/RandomStream.h"

#include <cstdint>

namespace Pelor {
class GouacheCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Gouache {

// The generator of the gouache filter: state x 214013 + 2531011, draws of
// 15 bits, started at 0 for every call.
using Random = Pelor::RandomStream;

struct StrokePass {
    int count = 0;          // strokes to lay (N)
    int tries = 0;          // candidate seeds per stroke
    float tolerance = 0.0f; // largest squared Lab distance from the seed colour
    float maxLength = 0.0f; // 2-pixel steps each way, truncated
    float thickness = 0.0f; // nominal half-width in 2-pixel steps
    float deviation = 0.0f; // random turn of the direction
    int minLength = 0;      // pixels
};

// The primary strokes' and the additional strokes' parameters for a W x H
// picture: the record's values, the minimum length capped at min(W, H) / 8.
StrokePass PatchStroke(const GouacheParams& params, int count, int W, int H);
StrokePass PatchSpot(const GouacheParams& params, int count, int W, int H);

// The W x H planes a pass reads and writes.
struct StrokePlanes {
    const float* sourceL;
    const float* sourceA;
    const float* sourceB;
    float* canvasL;
    float* canvasA;
    float* canvasB;
    const float* theta;  // direction field, radians
    const float* noise;  // texture, 0..1
    uint8_t* seedMask;   // 1 for a pixel already used as a seed
    // When given: the share of the paper each pixel still shows, multiplied
    // by the keep factor of every stroke that paints it.
    float* paper = nullptr;
};

// With a callback the canvas is shown every 64 strokes once a second has
// passed since the last showing. One progress step per stroke attempt.
void DrawStroke(Random& random, int W, int H, const StrokePass& pass, const StrokePlanes& planes,
                Pelor::DataStorage::ProgressData* progress, Pelor::GouacheCallback* callback);

} // namespace Gouache
