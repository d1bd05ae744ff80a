#pragma once

// The frame of the separable blend functions: one family operation (two for
// the A and B channels of Lab in the burn and dodge modes) made for the
// planes' element types, run over each requested colour channel that
// backdrop and source both have, then the alpha step, all in one walk over
// the tiles (datastorage/blend/BlendPixels.h: the results of the four-input
// driver per channel and then the alpha's).
// Which family and flags a mode takes is BlendRouting's; Dissolve copies the
// source wherever its alpha is not zero.

#include "datastorage/processing/BaseDataProcessing.h"
#include "document/combiner/BlendFunction.h"

namespace Pelor::Document {

struct BlendOperations;

namespace Detail {

// The operation and the destination alpha of the alpha step; no operation
// where BlendAlphaChannel does nothing (after the same messages).
struct AlphaStep {
    DataStorage::BaseDataProcessing::ptr_t op;
    DataStorage::DataChannel* channel = nullptr;
};
AlphaStep alphaStep(DataStorage::PixelPlane& out, const DataStorage::ChannelSet* channels,
                    const DataStorage::DataChannel& backdropAlpha, const DataStorage::ProcessingSource* sourceAlpha,
                    float opacity);

// The separable function of a mode id with a family route (BlendRouting.h).
void SeparableBlend(int modeId, const BlendOperations& ops, PELOR_BLEND_FUNCTION_PARAMS);

} // namespace Detail

} // namespace Pelor::Document
