#pragma once

// Small conversions between the pixel storage types and Qt's images: a
// thumbnail of a plane or of one channel no larger than a given side, a
// channel shown through a two-colour ramp, a fast four-sample image
// resampler, and the conversion of a 32-bit image from sRGB into a profile.
//
// Thumbnail size: for a source of w x h whose larger side M exceeds maxSide,
// the larger side becomes maxSide and the other follows the aspect ratio,
// rounded half away from zero, at least 1. Sources more than twice the
// thumbnail are first rescaled (nearest neighbour) to twice its size, then
// rendered and resampled.

#include "app/Geometry.h"
#include "cmm/manager/ManagerXForm.h"

#include <QColor>
#include <QImage>

namespace Pelor::DataStorage {

class DataChannel;
class PixelPlane;

// The size of a thumbnail of a w x h source (the source size when it already
// fits).
ISize thumbnailSize(const ISize& source, int maxSide);

// A plane rendered (RGB forced, no target profile: grey, CMYK and Lab planes
// through the colour engine into the working RGB profile) at a larger side of at
// most maxSide; a plane of one channel (among ids 1..30) as that channel from
// black to white. False, out unchanged, when the plane cannot be rendered.
bool thumbnail(QImage& out, const PixelPlane& plane, int maxSide);
// One channel ramping from black (0) to color (full value); always true.
bool thumbnail(QImage& out, const DataChannel& channel, const QColor& color, int maxSide);

// The channel through a 256-entry ramp from `from` to `to`, as a 32-bit RGB
// image of ramp entries or an 8-bit indexed image with the ramp as its table.
// Element v selects entry v (8 bits), v / 257 (16 bits) or round(v x 255)
// clamped to 0..255, NaN to 0 (float and double). An empty channel gives a
// null image; a user element type leaves out unchanged.
void channelToQImage(QImage& out, const DataChannel& channel, const QColor& from, const QColor& to, bool rgb32);

// The image resampled so that its larger side becomes maxSide.
QImage scaledToMaxSide(const QImage& image, int maxSide);

// The image resampled to width x height (each at least 1) as 32-bit RGB or
// ARGB: each output pixel the byte-wise average of four source pixels taken
// on an 8.8 fixed-point grid, rounding down at each pairwise step. A null
// image gives a null image.
QImage resampled(const QImage& image, int width, int height);

// Converts the pixels in place from sRGB (the built-in "*sRGB") into the
// profile (a null one stands for the working RGB profile); an image that is
// not 32-bit RGB or ARGB becomes one first. A null image is left alone;
// nothing changes when no conversion is needed or none can be made.
void convertQImageFromSRGB(QImage& image, const CMM::cProfile::ptr_t& profile, const sXFormOptions& options);

} // namespace Pelor::DataStorage
