#pragma once

// The gouache painting style (mode 6): opaque, matte strokes of flat colour
// with a streaky texture, on an 8-bit RGBA buffer (bytes R, G, B, A, rows
// without gaps).
//
// Filter smooths the source colours (FilterTranscate), converts them to Lab,
// makes the stroke texture and the direction field, lays the primary
// strokes and then the additional strokes on a white Lab canvas, and writes
// the canvas back as RGB with a and b quantised to multiples of 6. Stroke
// counts are strokeDensity and spotDensity per 24,000 pixels (truncated);
// where none comes the smoothed colours show as a ground. The random
// generator starts at 0 for every call, so a picture and a record always
// give the same painting.
//
// Source and destination may be the same buffer; the destination's alpha is
// the source's. With a receiver of intermediate pictures (an object with an
// OnShow() slot) the canvas is shown before the strokes and about once a
// second while they are laid, through the destination buffer, which then
// also holds the last shown canvas if the run is cancelled.
//
// Returns true for a finished painting, false when the progress record's
// cancel flag stopped it (the destination then not written but for the
// displays) and for a picture narrower or lower than the style's least side
// (Filter::leastSide, 8 pixels; the destination not written). A failed
// allocation throws std::bad_alloc.

#include "app/Geometry.h"
#include "filter/styles/PaintStyleParams.h"

#include <cstdint>

class QObject;

namespace Pelor {
class DataUtils;
namespace DataStorage {
class PixelPlane;
class ProgressData;
} // namespace DataStorage
} // namespace Pelor

namespace Gouache {

// The numbers of primary and additional strokes for a W x H picture, in
// single precision as the filter counts them: f = W x H / 2,400,000 x 100
// (the pixel count taken in 64 bits), strokeDensity x f and f x spotDensity
// truncated (saturated to the int range, NaN giving 0).
struct StrokeCounts {
    int primary = 0;
    int spots = 0;
};
StrokeCounts strokeCounts(const GouacheParams& params, int W, int H);

bool Filter(Pelor::DataUtils* owner, const GouacheParams& params, const uint8_t* source, uint8_t* destination,
            const Pelor::ISize& size, Pelor::DataStorage::ProgressData* progress, QObject* receiver);

} // namespace Gouache

// The preview: paints the rectangle of `source` (read as 8-bit R, G, B, A)
// in place and, when that finishes, replaces `output` by a plane of the
// rectangle's size holding the painting, with the channels and the colour
// profile of `source`. False (output untouched) when the painting does not
// finish.
bool previewGouache(Pelor::DataUtils* owner, const GouacheParams& params, const Pelor::DataStorage::PixelPlane& source,
                    Pelor::DataStorage::PixelPlane& output, const Pelor::IRect& rect,
                    Pelor::DataStorage::ProgressData* progress);
