// Darker Color and Lighter Color: the non-separable frame with the
// luminosity-selecting recipes (NonSeparableModes.h), on the operations of
// pixel storage. The frame's instances for both modes live here.

#include "document/combiner/NonSeparableModes.h"

namespace Pelor::Document {

namespace Detail {

PELOR_NON_SEPARABLE_INSTANCE(, DarkerColorMode)
PELOR_NON_SEPARABLE_INSTANCE(, LighterColorMode)

} // namespace Detail

#define PELOR_NON_SEPARABLE_BLEND(Name, Mode)                                                                 \
    void Name(PELOR_BLEND_FUNCTION_PARAMS)                                                                     \
    {                                                                                                          \
        Detail::NonSeparableBlend<Detail::Mode>(blendOperations(), out, region, channels, backdrop,            \
                                                backdropAlpha, source, opacity, sourceAlpha, sourceOffset,     \
                                                sourceAlphaOffset, buffers);                                   \
    }

PELOR_NON_SEPARABLE_BLEND(CmbFn_DarkerColor, DarkerColorMode)
PELOR_NON_SEPARABLE_BLEND(CmbFn_LighterColor, LighterColorMode)

} // namespace Pelor::Document
