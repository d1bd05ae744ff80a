#pragma once

// Helpers of the strip-based blur drivers beside the box passes.

#include <vector>

namespace Pelor::DataStorage {

// One-dimensional erosion of a row of flag bits: afterwards dst bit k
// (0 <= k < count) is set exactly when src bits max(0, k-n) .. min(count-1, k+n)
// are all set; bits outside 0..count-1 take no part. With n <= 0 dst becomes a
// copy of the first count bits of src; count <= 0 touches nothing. Rows are not
// resized: both must hold at least count bits (std::invalid_argument
// otherwise), and they must be different rows. Runs in time proportional to
// count whatever n is.
//
// The blur drivers keep one bit per tile row of a column strip, set for a
// uniform tile that continues the current run of one value, and erode it by
// the blur's reach in strips to find the strips the blur cannot change.
void erodeBitRow(std::vector<bool>& dst, const std::vector<bool>& src, int count, int n);

} // namespace Pelor::DataStorage
