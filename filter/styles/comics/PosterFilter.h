#pragma once

// The comics style on an 8-bit RGBA buffer (bytes R, G, B, A, rows without
// gaps): the picture in Lab, the comics segmentation, and the flat region
// colours darkened by the outline (with outlines on: colour x (1 - outline /
// 255), outline 255 giving black). Alpha is copied from the source.
//
// With a receiver of intermediate pictures (an object with an OnShow() slot)
// a quarter-size copy is segmented first; the work buffer then turns white
// and the quarter regions are painted into it one by one, 4 x 4 pixels each,
// while the full-size segmentation runs. Pictures whose quarter is under 2
// pixels in a direction get no such display.
//
// Filter returns true for a finished picture and false when the progress
// record's cancel flag stopped it (the work buffer then partly written) or
// the picture is narrower or lower than the style's least side
// (Filter::leastSide, 4 pixels; the destination is then not written).
// Source and destination may be the same buffer. FilterPreview runs the
// filter in place on a copy of a plane's rectangle and, on success, replaces
// the destination plane by a plane of the rectangle's size holding the
// source's channels and colour profile.

#include "app/Geometry.h"
#include "filter/styles/PosterParams.h"

#include <cstdint>

class QObject;

namespace Pelor {
class DataUtils;
namespace DataStorage {
class PixelPlane;
class ProgressData;
} // namespace DataStorage
} // namespace Pelor

namespace Poster {

bool Filter(Pelor::DataUtils* owner, const PosterParams& settings, const uint8_t* source, uint8_t* destination,
            const Pelor::IRect& rect, Pelor::DataStorage::ProgressData* progress, QObject* receiver);

bool FilterPreview(Pelor::DataUtils* owner, const PosterParams& settings,
                   const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                   const Pelor::IRect& rect, Pelor::DataStorage::ProgressData* progress);

} // namespace Poster
