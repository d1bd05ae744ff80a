#pragma once

// The largest picture the library accepts from outside (files, the channel,
// sizes computed from document values): a side above kMaxImageSide or an
// area above kMaxImagePixels is refused before any pixel is allocated.

#include <cstdint>

namespace Pelor::DataStorage {

inline constexpr int kMaxImageSide = 300000;
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 30;

// Whether a picture of width x height (each at least 1) is within the limits.
inline bool imageSizeAccepted(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

} // namespace Pelor::DataStorage
