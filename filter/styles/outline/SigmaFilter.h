#pragma once

// Edge-preserving smoothing of a Lab image (three floats per pixel): every
// pixel becomes the mean of the pixels within `radius` along its row, then
// along its column, that are close to it in colour: a neighbour at offset d
// is taken when limit^2 > (its Lab distance to the pixel)^2 + 3 d^2. The row
// pass writes `scratch`; the column pass tests the input pixels and averages
// the scratch values into `output`. The input is not changed; output and
// scratch must be distinct from it. A pixel that takes no neighbour at all
// (limit 0 or NaN) keeps its colour; a negative radius counts as 0.
//
// Reads the cancel flag after every row of either pass and returns false as
// soon as it is set (outputs then incomplete). With a callback the regions
// are painted after every row i > 0 that is a multiple of height / 5.

namespace Pelor {
class OutlineCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Outline {

bool sigmaFilter(int radius, float limit, int width, int height, const float* input, float* output, float* scratch,
                 Pelor::DataStorage::ProgressData* progress, Pelor::OutlineCallback* callback);

} // namespace Outline
