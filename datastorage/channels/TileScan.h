#pragma once

// Comparisons of tile elements with one value, in machine words for the
// common element sizes. Blocks have rows 64 elements apart.

#include <cstdint>

namespace Pelor::DataStorage::Detail {

// Whether every element of a w x h block equals the element at `value`.
bool blockEqualsValue(const uint8_t* block, int elementSize, int w, int h, const uint8_t* value);

// Whether every element of the block equals the block's first element.
inline bool blockUniform(const uint8_t* block, int elementSize, int w, int h)
{
    return w <= 0 || h <= 0 || blockEqualsValue(block, elementSize, w, h, block);
}

// Whether `count` consecutive elements all equal the element at `value`.
bool runEqualsValue(const uint8_t* run, int elementSize, int count, const uint8_t* value);

} // namespace Pelor::DataStorage::Detail
