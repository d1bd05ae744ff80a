#pragma once

// Hysteresis of a strength plane, in place: every 8-connected run of
// strengths >= 150 that holds a strength >= 250 keeps its strengths, every
// other pixel becomes 0. Seeds are taken row by row, left to right. When the
// cancel flag is seen (after each front of a fill) it returns false at once
// and leaves the plane as it was.

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Outline {

bool hysteresis(int width, int height, float* strength, Pelor::DataStorage::ProgressData* progress);

} // namespace Outline
