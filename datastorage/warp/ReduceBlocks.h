#pragma once

// In-place block averaging of interleaved pixel buffers by whole factors: the
// box pre-reduction of the perspective warp (and of other minifying steps).
//
// A width x height image of `channels` interleaved samples is cut into
// fx x fy blocks from its top-left corner; the last column and row of blocks
// may be partial. Block (bx, by) is written to pixel (bx, by) of the same
// buffer, whose row length stays `width`, so the reduced image occupies
// ceil(width / fx) x ceil(height / fy) pixels at the top left.
//
// Edge rules: factors below 1 count as 1; an empty image or no channels does
// nothing. Sums are 64-bit for the integer types (no overflow whatever the
// factors) and float for float samples.

#include <bit>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace Pelor::DataStorage {

// An integer block mean, sum / count truncated (count above 0): a shift when
// the count is a power of two, a 32-bit division when both fit.
inline uint64_t truncatedMean(uint64_t sum, uint64_t count)
{
    if (std::has_single_bit(count))
        return sum >> std::countr_zero(count);
    if (sum <= UINT32_MAX && count <= UINT32_MAX)
        return uint32_t(sum) / uint32_t(count);
    return sum / count;
}

// The running sum of one block channel.
template <class T>
using BlockSum = std::conditional_t<std::is_same_v<T, float>, float, uint64_t>;

// Plain block means: the sum divided by the block's true sample count,
// truncated for the integer types, exact for float.
template <class T>
void reduceBlocks(int fx, int fy, int width, int height, T* data, std::vector<BlockSum<T>>& sums, int channels);

// Block means weighted by a one-channel buffer of the same width and height
// (weight / the type's full value: 255, 65535 or 1): sum(sample x w) divided
// by sum(w), or by 1 when sum(w) < 1e-5; integer results are rounded half
// away from zero and saturated. The weights stay as they are.
template <class T>
void reduceBlocksWeighted(int fx, int fy, int width, int height, T* data, std::vector<double>& sums,
                          const T* weights, std::vector<double>& weightSums, int channels);

} // namespace Pelor::DataStorage
