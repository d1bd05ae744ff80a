#pragma once

// Where an element lies in the 64 x 64 tiles of a channel.

#include "app/Geometry.h"

#include <cstddef>

namespace Pelor::DataStorage::Detail {

// Byte offset of channel element (x, y) inside its tile.
inline size_t offsetInTile(int x, int y, int elementSize)
{
    return (size_t(y & 63) * 64 + size_t(x & 63)) * size_t(elementSize);
}

// The rectangle tile (col, row) covers.
inline IRect tileSquare(int col, int row)
{
    return IRect(col * 64, row * 64, col * 64 + 64, row * 64 + 64);
}

} // namespace Pelor::DataStorage::Detail
