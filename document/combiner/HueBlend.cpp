// Hue: the non-separable frame with the hue recipes (NonSeparableModes.h),
// on the operations of pixel storage. The frame's instances for Hue live
// here.

#include "document/combiner/NonSeparableModes.h"

namespace Pelor::Document {

namespace Detail {

PELOR_NON_SEPARABLE_INSTANCE(, HueMode)

} // namespace Detail

#define PELOR_NON_SEPARABLE_BLEND(Name, Mode)                                                                 \
    void Name(PELOR_BLEND_FUNCTION_PARAMS)                                                                     \
    {                                                                                                          \
        Detail::NonSeparableBlend<Detail::Mode>(blendOperations(), out, region, channels, backdrop,            \
                                                backdropAlpha, source, opacity, sourceAlpha, sourceOffset,     \
                                                sourceAlphaOffset, buffers);                                   \
    }

PELOR_NON_SEPARABLE_BLEND(CmbFn_Hue, HueMode)

} // namespace Pelor::Document
