#pragma once

// The render shared by the shadows and glows: the layer's coverage is read
// into a float mask (the work buffer "tmp_pp"), spread or choked and
// blurred, inverted for the inner effects, shaped by the contour, and
// becomes the coverage of the effect plane, whose colour channels get one
// colour. The outer effects grow the layer's bounds by their reach and clear
// the coverage outside them; the inner ones never paint outside the bounds.

#include "cmm/values/ColorExchange.h"
#include "document/effects/EffectContour.h"
#include "document/effects/LayerEffect.h"

#include <limits>

namespace Pelor::Document {

struct sSoftMaskJob {
    IPoint offset;   // where the mask lands relative to the layer
    int size = 0;    // 0..250
    int spread = 0;  // 0..100
    int choke = 0;   // 0..100
    bool outer = true;   // grows bounds, clears coverage outside them
    bool invert = false; // 1 - mask after the blur (inner effects)
    bool unite = false;  // paints over the request and its moved copy
    ContourPass contour;
    DataStorage::ColorExchange color;
};

void RenderSoftMask(const sSoftMaskJob& job, DataStorage::ChannelRegions& request,
                    const DataStorage::DataChannel& layerAlpha, DataStorage::PixelPlane& target, IRect& bounds,
                    int* cancel, LayerEffect::Buffers* buffers);

// The area an effect of the offset and size adds for the changed request:
// the request moved by the offset and grown by the reach, clipped.
void ExpandSoftMaskRegion(const IPoint& offset, int size, const IRect& clip, DataStorage::ChannelSet channels,
                          DataStorage::ChannelRegions& request);

// A size-like value times a factor (in single precision), rounded half away
// from zero, at least 0 and at most the limit (without one, at most the
// largest int).
int ScaleEffectSize(int value, float factor, int limit = std::numeric_limits<int>::max());

} // namespace Pelor::Document
