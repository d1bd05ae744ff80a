#pragma once

// Laying a rendered frame onto a picture.
//
// compositeFramePlane puts a plane with an Alpha channel (the classic,
// pattern and passe-partout frames) over a target; paintThroughMask paints
// one colour through a 16-bit coverage mask (strokes, vignette, shadows);
// eraseThroughMask lowers the target's alpha through such a mask.
//
// Rectangles: the source rectangle is clipped to the source (plane or mask),
// then moved by (position - its original top-left) and clipped to the
// target; target pixel (x, y) reads source pixel (x, y) minus that move.
// Empty results do nothing and count as success. Masks hold uint16 samples,
// 0 untouched and 65535 fully covered.

#include "app/Geometry.h"

#include <QColor>

namespace Pelor::DataStorage {
class DataChannel;
class PixelPlane;
} // namespace Pelor::DataStorage

// With an Alpha channel in the target: every other channel of the target is
// composited by the normal blend (target as backdrop, source as layer), then
// the target's alpha becomes a1 + a2 - a1 a2. Without one: every channel
// moves towards the source by the source's alpha. False when the source has
// no Alpha channel, lacks a colour channel the target has, or the target's
// channels and alpha differ in element type.
bool compositeFramePlane(const Pelor::DataStorage::PixelPlane& frame, Pelor::DataStorage::PixelPlane& target,
                         const Pelor::IRect& sourceRect, const Pelor::IPoint& position);

// Paints the colour through the mask; the colour's alpha is the opacity.
// Colour channels (ids 1..12) are composited by the normal blend with the
// mask as the layer's alpha and the target's alpha becomes
// a + w - a w, w = opacity x mask; without an Alpha channel the colour
// channels move towards the colour by mask x opacity. False only for a mask
// that is not uint16 or a target whose colour channels and alpha differ in
// element type (nothing is painted then).
bool paintThroughMask(Pelor::DataStorage::PixelPlane& target, const Pelor::DataStorage::DataChannel& mask,
                      const QColor& color, const Pelor::IRect& sourceRect, const Pelor::IPoint& position);

// alpha x (1 - o' x mask), o' = round(opacity x 255) / 255 (opacity clamped
// to 0..1, NaN as 0). A target without alpha, an alpha of another element
// type than uint8, uint16 or float, or a mask that is not uint16 is left
// unchanged.
void eraseThroughMask(Pelor::DataStorage::PixelPlane& target, const Pelor::DataStorage::DataChannel& mask,
                      const Pelor::IRect& sourceRect, const Pelor::IPoint& position, float opacity);
