#pragma once

// The stroke texture of the gouache style (SmoothingAnisotropic): uniform
// random values (one draw of the filter's generator per pixel, row-major,
// divided by 32767) smoothed by the Young-van Vliet recursive Gaussian along
// the rows at sigmaX and then along the columns at sigmaY, then stretched in
// contrast: n becomes clamp((n - 0.5) x contrast + 0.25, 0, 1), NaN giving 0.
// Smoother along columns than along rows, it turns into streaks along every
// stroke once the strokes read it in their own frame.
//
// A picture narrower or lower than 3 pixels is not smoothed (the recursion
// needs three samples per line); its values are only stretched.

#include "filter/styles/gouache/GouacheStrokes.h"

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Gouache {

// noise: W x H floats, written. Opens a progress stage of W + H steps, one
// per row and one per column; a set cancel flag ends the smoothing at once
// (false, the texture then unfinished). The generator continues from where
// the caller left it.
bool SmoothingAnisotropic(Random& random, int W, int H, float sigmaX, float sigmaY, float contrast, float* noise,
                          Pelor::DataStorage::ProgressData* progress);

} // namespace Gouache
