#pragma once
// The normalised weights of a one-dimensional Gaussian kernel: an odd number
// of weights (about six sigmas, at least three, at most `limit` rounded up to
// odd) that sum to 1, symmetric around the largest, central one.
//
// A cap below 0 counts as 0 (a single weight 1). A sigma of 0 (and a NaN
// sigma, taken as 0) gives (0, 1, 0) when the cap allows three weights; a
// negative sigma gives three weights of its magnitude's shape; a sigma too
// large for an int length takes the cap's length.

#include <vector>

namespace Pelor::DataStorage {

void gaussianWeights(std::vector<float>& weights, int limit, float sigma);

} // namespace Pelor::DataStorage
