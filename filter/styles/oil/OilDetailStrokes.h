#pragma once

// The detail strokes of the oil style, after the stroke pass: painted
// pixels farther than microdetails x 100 (squared RGB distance) from the
// working image become empty again, and every empty pixel is then painted
// by short strokes that start where the paint strays most from the working
// image.
//
// The picture is cut into cells of trunc(sqrt(W)) x trunc(sqrt(H)) pixels;
// each cell keeps its empty pixel of largest error (the first in row order
// among equals). A detail stroke starts at the largest error of all cells,
// traces both ways along the direction field in steps of 0.4 pixel while the
// working image stays within 300 of the seed's colour, the pixels are empty
// and the half length L is not exceeded, and paints 3 x 3 blocks along the
// trace with weights exp(-0.9 d) (d the distance from the trace) and a
// texture offset a1 |dx| + a2 |dy| - 8 (a1, a2 drawn 1..8); painted pixels
// are painted again. Only the seed's cell is evaluated anew after a stroke.
// The pass ends when no cell holds an empty pixel: every pixel is painted.

#include "filter/styles/oil/OilStrokes.h"

namespace Oil {

struct DetailCells {
    int width, height;   // cell size
    int columns, rows;   // cell counts
};
// Cell sizes trunc(sqrt(W)), trunc(sqrt(H)) and counts trunc(W / cw + 1),
// trunc(H / ch + 1), in single precision.
DetailCells detailCells(int width, int height);

// The correction and the detail strokes; `random` continues from the
// stroke pass. False when cancelled.
bool detailPass(const PaintingPlanes& planes, float halfLength, int microdetails, Random& random,
                Pelor::DataStorage::ProgressData* progress);

} // namespace Oil
