#pragma once

// Gaussian smoothing of a float plane by the recursive filter of Young and
// van Vliet: every row is filtered forward and backward into the scratch
// plane (at least width x height floats), then every column back into the
// plane. The start values repeat the line's end samples, so a constant plane
// stays constant. Lines shorter than 3 samples are left as they are. The
// coefficients are youngVanVlietCoefficients(sigma).
//
// Reads the cancel flag after every row and column and returns false at once
// (the plane then partly filtered). With a callback the regions are painted
// after every row that is a multiple of height / 2 and every column that is
// a multiple of width / 2.

#include "filter/styles/common/YoungVanVliet.h"

namespace Pelor {
class OutlineCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Outline {

bool recursiveGauss(int width, int height, float* plane, float* scratch, Pelor::DataStorage::ProgressData* progress,
                    Pelor::OutlineCallback* callback, float sigma);

} // namespace Outline
