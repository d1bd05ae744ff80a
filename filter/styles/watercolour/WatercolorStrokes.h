#pragma once

// The watercolour washes: up to 1700 translucent washes laid onto a Lab
// canvas (white paper at the start), each where the canvas still differs
// most from the source.
//
// A wash starts at the worst of 40 random candidates (the first P washes
// sweep a grid of cells row by row), takes the orientation of the structure
// tensor there and grows a straight spine across it, both ways, for as long
// as the source colour stays close to the start colour (at most 114 pixels
// each way). Around the spine lies a capsule of radius R; its rim competes
// with the spine in a shortest-path race whose steps cost more across colour
// edges, so the wash fills its part of the picture and stops at edges. The
// region's mask is softened with the recursive Gaussian, darkened along its
// rim, broken up by the paper grain and laid on the canvas: a and b mixed
// linearly, the lightness harmonically (overlaps darken).
//
// Sizes: f = (W H / 640000)^0.75, N = round(1700 f) washes (at least 1), a
// grid of G = 25 cells a side (round(31 f) when f <= 0.7) for the first
// P = 625 (trunc(600 f)) washes. Random integers come from one generator
// per call seeded with 1, drawn per wash as 40 (column, row) pairs, one for
// the colour shift and one for the radius, so a picture is the same in
// every run. A cell that rounds to 0 pixels counts as 1. A wash touches
// only the pixels of its capsule's box; its scratch and window planes are
// sized from the box itself (the scratch planes lent by the caller are handed
// back as they came: labels 2, costs 1e20). Masks narrower or lower than 3
// pixels are not blurred along that axis.
//
// With more than one worker the washes after the one being laid are shaped
// ahead on the job pool, each by a task of its own, from the start it takes on
// the canvas as the washes shaped before it will leave it (judged again when
// one of those completes), and laid in order where the start, chosen again on
// the canvas the washes before it left, is the one its wash was shaped from
// (else the wash is shaped again): the result is the one-worker result.
//
// Progress: one stage of N steps, one per wash; a set cancel flag ends the
// stage after the current wash, the canvas holding the washes laid so far.
// With a callback the canvas is shown after a wash whose number is a multiple
// of 16 once more than a second has passed since the last display.

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Watercolor {

class WatercolorCallback;

// All planes W x H, packed rows. labels (every byte 2) and costs (every
// value 1e20) are scratch lent by the caller.
void paintWatercolorStrokes(int W, int H, float* canvasL, float* canvasA, float* canvasB, const float* sourceL,
                            float variance, float strokeIntensity, float blurring, float glazing,
                            const float* sourceA, const float* sourceB, const float* noise, const float* T11,
                            const float* T12, const float* T22, uint8_t* labels, double* costs,
                            Pelor::DataStorage::ProgressData* progress, WatercolorCallback* callback);

// The counts the stage derives from the working size.
struct WashCounts {
    float f;
    int washes;     // N
    int grid;       // G
    int gridWashes; // P
    int cellWidth, cellHeight;
};
WashCounts washCounts(int W, int H);

} // namespace Watercolor
