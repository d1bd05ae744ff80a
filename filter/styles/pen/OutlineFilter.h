#pragma once

// The pen-and-ink style on an 8-bit RGBA buffer (bytes R, G, B, A, rows
// without gaps): lines of the foreground colour on the background colour.
// The line darkness comes from the outline tools: a fixed colour-similarity
// smoothing (radius 4, limit 4), edges (half flag set, deviation `detail`,
// gain sensitivity^4), the tone curve, hysteresis, stroke fitting and, for
// smoothA > 0, a final Gaussian. Alpha is copied from the source.
//
// With a receiver of intermediate pictures (an object with an OnShow() slot)
// the picture is composed and shown after the edges, the tone curve, the
// hysteresis and the stroke fitting.
//
// Filter returns true for a finished picture and false when the progress
// record's cancel flag stopped it or the picture is narrower or lower than
// the style's least side (Filter::leastSide, 8 pixels; the destination is
// then not written). Source and destination may be the same
// buffer. FilterPreview runs it in place on a copy of a plane's rectangle
// (see PlanePreview.h).

#include "app/Geometry.h"
#include "filter/styles/PosterParams.h"

#include <cstddef>
#include <cstdint>

class QObject;

namespace Pelor {
class DataUtils;
namespace DataStorage {
class PixelPlane;
class ProgressData;
} // namespace DataStorage
} // namespace Pelor

namespace Outline {

// What the two-colour composition reads and writes.
struct ComposeContext {
    const OutlineParams* settings;
    const uint8_t* source;
    uint8_t* destination;
    const float* strength;
    size_t count;
};

// For every pixel h = strength / 255 within 0..1; red, green and blue become
// (1 - h) x background + h x foreground (8-bit components, halves rounded
// away from zero); alpha is copied from the source.
void composeColors(const ComposeContext& context);

bool Filter(Pelor::DataUtils* owner, const OutlineParams& settings, const uint8_t* source, uint8_t* destination,
            const Pelor::ISize& size, Pelor::DataStorage::ProgressData* progress, QObject* receiver);

bool FilterPreview(Pelor::DataUtils* owner, const OutlineParams& settings,
                   const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                   const Pelor::IRect& rect, Pelor::DataStorage::ProgressData* progress);

} // namespace Outline
