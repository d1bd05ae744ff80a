// The public non-separable blend functions: the frame with each mode's
// recipe, on the operations of pixel storage. Instances of the frame for
// all six modes live here.

#include "document/combiner/NonSeparableModes.h"

namespace Pelor::Document {

#define PELOR_NON_SEPARABLE_BLEND(Name, Mode)                                                                 \
    void Name(PELOR_BLEND_FUNCTION_PARAMS)                                                                     \
    {                                                                                                          \
        Detail::NonSeparableBlend<Detail::Mode>(blendOperations(), out, region, channels, backdrop,            \
                                                backdropAlpha, source, opacity, sourceAlpha, sourceOffset,     \
                                                sourceAlphaOffset, buffers);                                   \
    }

PELOR_NON_SEPARABLE_BLEND(CmbFn_DarkerColor, DarkerColorMode)
PELOR_NON_SEPARABLE_BLEND(CmbFn_LighterColor, LighterColorMode)
PELOR_NON_SEPARABLE_BLEND(CmbFn_Hue, HueMode)
PELOR_NON_SEPARABLE_BLEND(BlendSaturation, SaturationMode)
PELOR_NON_SEPARABLE_BLEND(BlendColor, ColorMode)
PELOR_NON_SEPARABLE_BLEND(BlendLuminosity, LuminosityMode)

} // namespace Pelor::Document
