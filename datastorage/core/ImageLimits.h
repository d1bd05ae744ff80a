#pragma once

// The largest picture the library accepts from outside (files, the channel,
// sizes computed from document values): a side above kMaxImageSide or an
// area above kMaxImagePixels is refused before any pixel is allocated, and
// a refusal that a user reads gives the size and the limits in words.

#include <QString>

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

// The words of a refusal by these limits: "The image of 40,000 × 30,000
// pixels is larger than <what>: at most 300,000 pixels a side and
// 1,073,741,824 pixels (1,024 megapixels) in all." (numbers with English
// thousands separators, context "QObject"). `what` names what refuses it,
// translated by the caller: "the filter paints".
QString imageLimitText(int64_t width, int64_t height, const QString& what);

} // namespace Pelor::DataStorage
