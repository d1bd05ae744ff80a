#pragma once

// The eyedropper's sampling: the mean of a square of source pixels around an
// image pixel, each colour weighted by its pixel's alpha (pixels below
// 10/255 alpha do not count), in the colour kind and profile of the source.
// The source is one of four pixel stores; the first set one is used.

#include "app/Geometry.h"
#include "datastorage/pyramids/DataPyramid.h"

namespace Pelor::DataStorage {
class ColorExchange;
class PixelPlane;
class PlanePyramid;
} // namespace Pelor::DataStorage

namespace Pelor::DataView {

// The alpha below which a pixel does not count and a mean fails: 10/255 in
// single precision.
constexpr float kEyeDropperMinAlpha = 0.039215688f;

struct EyeDropperSource {
    DataStorage::PixelPlane* plane = nullptr;
    // Read at level 0.
    DataStorage::DataPyramid* pyramid = nullptr;
    // One level; image coordinates are scaled by 2^-L for level L.
    DataStorage::DataPyramid::Level* level = nullptr;
    // Read at level 0.
    DataStorage::PlanePyramid* planePyramid = nullptr;

    bool IsSet() const { return plane || pyramid || level || planePyramid; }
};

// Samples the square of side `size` (values below 1 count as 1) whose centre
// pixel is p, in image pixels; baseImageSize is the view's base image, which
// p must lie in. The square is clipped to the source. True with the mean in
// out (alpha set to 1 for colour kinds); false, with out unchanged, when no
// source is set, p is outside the base image, the source has no levels or
// no readable channels, the clipped square is empty, or the mean alpha is
// below minAlpha (kEyeDropperMinAlpha unless the caller has its own
// threshold); pixels below minAlpha do not count.
bool sampleEyeDropper(const EyeDropperSource& source, const ISize& baseImageSize, const IPoint& p, int size,
                      DataStorage::ColorExchange& out, float minAlpha = kEyeDropperMinAlpha);

} // namespace Pelor::DataView
