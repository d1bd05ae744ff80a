#pragma once

// Tile arithmetic of the strip blurs: 64-pixel tiles, tile indices of pixel
// coordinates rounded down or up (any sign), and the tiles a pixel
// rectangle touches, all saturated to the int range.

#include "app/Geometry.h"
#include "datastorage/core/IntegerDivision.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Pelor::DataStorage::BlurTiles {

inline constexpr int kTile = 64;

inline int saturatedInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

inline int64_t floorTiles(int64_t a)
{
    return floorDiv(a, kTile);
}

inline int64_t ceilTiles(int64_t a)
{
    return ceilDiv(a, kTile);
}

// The tile rectangle of a pixel rectangle.
inline IRect tilesOf(const IRect& r)
{
    return {saturatedInt(floorTiles(r.left)), saturatedInt(floorTiles(r.top)), saturatedInt(ceilTiles(r.right)),
            saturatedInt(ceilTiles(r.bottom))};
}

} // namespace Pelor::DataStorage::BlurTiles
