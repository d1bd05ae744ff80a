#pragma once

// Drawing the signature and laying it on the picture.
//
// renderSignature draws a text signature (glyphs at twice fontSize pixels,
// stretched horizontally, a margin of fontSize / 3 + 3 pixels on every side
// for the halo, the halo grown by repeated blurs of the text's alpha) or
// prepares a picture signature (converted to 32-bit ARGB, scaled, turned
// grey, turned a quarter) into a plane of Blue, Green, Red, Alpha bytes.
//
// placeSignature and composeSignature put the signature, converted to the
// target's format, on the picture: on the grid of a side and a corner, or
// freely by offsets in percent and a quarter turn; text on a left or right
// side is stood upright along it. The placed box is the signature less
// fontSize / 3 pixels on every side, so the margin may reach past the edge
// (or past the inner edge of a frame the signature is placed inside).
// The signature is blended with its alpha times the opacity: normal
// compositing over a translucent target (whose alpha grows to the union of
// both), interpolation by the signature's alpha over an opaque one.

#include "app/Geometry.h"

class QImage;
class QString;
struct PostSignOptions;

namespace Pelor::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

// Fills `signPlane` (Blue, Green, Red, Alpha, 8-bit, no profile). The text is
// drawn when useImage is false or the picture is null. False when cancelled,
// or when the text or picture would need a plane larger than 2^27 pixels or
// 32767 pixels a side (the plane is then left as it was; `why`, when given,
// says so with the size). A failure to allocate throws, as Pelor::OutOfMemory
// with the size when it is a picture Qt could not make; the signature step
// catches it.
bool renderSignature(const PostSignOptions& options, const QImage& picture, Pelor::DataStorage::PixelPlane& signPlane,
                     Pelor::DataStorage::ProgressData* progress, QString* why = nullptr);

// Where a signature of signSize goes on a picture of frameSize: the plane's
// rectangle (the placed box grown by fontSize / 3 on every side) in picture
// coordinates, and its quarter turn (0 none, 1 counter-clockwise, 2
// clockwise; the rectangle is already of the turned size). False for a side
// and corner pair off the grid or a free turn outside 0..2.
// With an edge inset the signature is placed on the picture less x pixels
// at the left and the right and y pixels at the top and the bottom, as
// though its edges were there: a frame laid over the edges afterwards
// leaves it in sight. An inset that would leave no picture across its axis
// counts as none there.
bool placeSignature(const PostSignOptions& options, const Pelor::ISize& frameSize, const Pelor::ISize& signSize,
                    Pelor::IRect& rect, int& turn, Pelor::IPoint edgeInset = Pelor::IPoint());

// Blends the converted signature into the target. The area (bottom-right
// exclusive) is the part of the picture being processed; a target whose size
// differs from frameSize holds just the area, with its pixel (0, 0) at the
// area's top-left point. True when nothing is to be done; false when
// cancelled, when placeSignature fails, or when the target's alpha is not
// 8-bit, 16-bit or float (both before the target is touched). A failure
// to allocate throws; the signature step catches it.
// The edge inset is placeSignature's.
bool composeSignature(const PostSignOptions& options, const Pelor::IPoint& areaTopLeft,
                      const Pelor::IPoint& areaBottomRight, const Pelor::ISize& frameSize,
                      const Pelor::DataStorage::PixelPlane& convertedSign, Pelor::DataStorage::PixelPlane& target,
                      Pelor::DataStorage::ProgressData* progress, Pelor::IPoint edgeInset = Pelor::IPoint());
