#pragma once

// The plane blur: several channels of a plane softened at once by the fast
// Gaussian blur (three box passes per axis), as the emboss family and satin
// soften their work planes. With alphaMode set, and a plane whose Alpha (13)
// varies over the area read, colours are blurred premultiplied by Alpha and
// divided by the blurred Alpha afterwards, so that transparent pixels do not
// bleed their colour into opaque ones; the blurred Alpha is then the
// result's Alpha. A uniform Alpha gives a plain blur of the colours and is
// itself left as it is.
//
// One template over the channels' element type (uint8, uint16, float):
// channels of another type are left alone, and premultiplication needs an
// Alpha of the same type (otherwise the blur is plain). Integer results are
// rounded half away from zero; clampResult limits every result to the
// type's range (float 0..1). A pixel whose blurred Alpha is 1e-6 or less
// keeps its premultiplied value. The progress record's cancel flag stops the
// blur between passes, dst then partly written.

#include "app/Geometry.h"
#include "datastorage/core/ElementTypes.h"

namespace Pelor::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

// Blurs every channel of `channels` that both planes hold from src into dst
// over rect ∩ clip, reading src within rect grown by the blur's reach and
// clipped to clip. src and dst may be one plane. Both sigmas 0 or below
// (NaN counts as 0): the channels are copied over rect; rect outside clip:
// nothing is written. progress may be null.
template <class T>
void GaussBlurPlane(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst, const float sigma[2],
                    const IRect& rect, DataStorage::ChannelSet channels, const IRect& clip,
                    DataStorage::ProgressData* progress, bool clampResult, bool alphaMode);

} // namespace Pelor::Document
