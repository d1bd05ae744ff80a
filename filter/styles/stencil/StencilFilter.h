#pragma once

// The stencil style: a photograph reduced to three tone zones (dark,
// midtone, light) painted in two colours, with optional contour lines and
// an optional hatching or pop-art pattern in the midtone zone.
//
// The pipeline: median, lightness, tone curve, (reduced size) flow smoothing
// along the image's structure, contours, a three-zone mask cleaned by 16
// majority votes over 7 x 7 windows, hatching or pop art, and the two-colour
// result (optionally multiplied with the source colours). Images with
// W + H above 1200 are worked on at 1200 / (W + H) of their size (never below
// a quarter) where full resolution is not needed; the scale follows the
// whole image, so a preview rectangle is processed as the image it is cut
// from. The heavy stages run over the job pool; the result does not depend
// on the number of workers.

#include "app/Geometry.h"
#include "datastorage/planes/PixelFormat.h"

#include <cstdint>

class QObject;
struct StencilParams;

namespace Pelor {
class BaseCallback;
class DataUtils;
namespace DataStorage {
class PixelPlane;
class ProgressData;
} // namespace DataStorage
} // namespace Pelor

namespace Stencil {

// Renders the rectangle's w x h pixels of `src` into `dst` (interleaved
// 8-bit samples as the format describes; the two may be one buffer). Only
// red, green and blue are written. True for a finished picture; false, with
// the source copied, for a rectangle under the style's least side
// (Filter::leastSide, 10 pixels) wide or high or a format
// without 8-bit red, green and blue; false when cancelled (the destination
// then holds a partial picture). With a callback, intermediate pictures are
// shown through it.
bool FilterCore(const uint8_t* src, uint8_t* dst, const Pelor::IRect& rect, const Pelor::ISize& imageSize,
                const Pelor::DataStorage::PixelFormat& format, const StencilParams& params,
                Pelor::BaseCallback* callback, Pelor::DataStorage::ProgressData* progress);

// The entry of the calculation thread and of the preset thumbnails: with a
// receiver, intermediate pictures go into the owner's working result and to
// the receiver's OnShow() (blocking while the receiver takes them, so the
// receiver must live on another thread).
bool Filter(Pelor::DataUtils* owner, const StencilParams& params, const uint8_t* src, uint8_t* dst,
            const Pelor::IRect& rect, const Pelor::ISize& imageSize, const Pelor::DataStorage::PixelFormat& format,
            Pelor::DataStorage::ProgressData* progress, QObject* receiver);

// The preview: the rectangle of the source plane rendered as RGBA and, when
// finished, swapped into `dst` as a new plane of the rectangle's size with
// the source's channels and profile. On false `dst` is left as it was.
bool FilterPreview(Pelor::DataUtils* owner, const StencilParams& params, const Pelor::DataStorage::PixelPlane& src,
                   Pelor::DataStorage::PixelPlane& dst, const Pelor::IRect& rect,
                   Pelor::DataStorage::ProgressData* progress);

} // namespace Stencil
