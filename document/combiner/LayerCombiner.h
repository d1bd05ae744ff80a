#pragma once

// The layer combiner's table of blend functions by mode id, for callers that
// blend without a combiner object (the post-processing adjust step).
//
// Id 1 (Pass Through) has no function and gives null; ids below 1 or above
// 54 and the ids without a mode of their own give CmbFn_Normal.

#include "document/combiner/BlendFunction.h"

namespace Pelor::Document {

class LayerCombiner {
public:
    using BlendFunction = Pelor::Document::BlendFunction;

    static BlendFunction GetBlendFunction(int id);
};

} // namespace Pelor::Document
