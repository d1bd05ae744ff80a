#pragma once

// The frame of the separable blend functions: one family operation (two for
// the A and B channels of Lab in the burn and dodge modes) made for the
// planes' element types, run with the four-input driver over each requested
// colour channel that backdrop and source both have, then the alpha step.
// Which family and flags a mode takes is BlendRouting's; Dissolve copies the
// source wherever its alpha is not zero.

#include "document/combiner/BlendFunction.h"

namespace Pelor::Document {

struct BlendOperations;

namespace Detail {

// The separable function of a mode id with a family route (BlendRouting.h).
void SeparableBlend(int modeId, const BlendOperations& ops, PELOR_BLEND_FUNCTION_PARAMS);

} // namespace Detail

} // namespace Pelor::Document
