#pragma once

// The preview helpers' frame: a zero-filled 8-bit RGBA buffer of the
// rectangle, read from the source plane, painted in place by a filter, and on
// success written into a new plane of the rectangle's size with the source's
// channels (each of its own type) and colour profile, which then replaces the
// destination plane. A failed filter leaves the destination as it was.

#include "app/Geometry.h"

#include <cstdint>
#include <functional>

namespace Pelor::DataStorage {
class PixelPlane;
}

namespace Outline {

bool filterPlaneRect(const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                     const Pelor::IRect& rect, const std::function<bool(uint8_t* buffer)>& filter);

} // namespace Outline
