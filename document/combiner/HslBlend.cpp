// Saturation, Color and Luminosity: the non-separable frame with their
// luma-chroma recipes (NonSeparableModes.h), on the operations of pixel
// storage. The frame's instances for the three modes live here.

#include "document/combiner/NonSeparableModes.h"

namespace Pelor::Document {

namespace Detail {

PELOR_NON_SEPARABLE_INSTANCE(, SaturationMode)
PELOR_NON_SEPARABLE_INSTANCE(, ColorMode)
PELOR_NON_SEPARABLE_INSTANCE(, LuminosityMode)

} // namespace Detail

#define PELOR_NON_SEPARABLE_BLEND(Name, Mode)                                                                 \
    void Name(PELOR_BLEND_FUNCTION_PARAMS)                                                                     \
    {                                                                                                          \
        Detail::NonSeparableBlend<Detail::Mode>(blendOperations(), out, region, channels, backdrop,            \
                                                backdropAlpha, source, opacity, sourceAlpha, sourceOffset,     \
                                                sourceAlphaOffset, buffers);                                   \
    }

PELOR_NON_SEPARABLE_BLEND(BlendSaturation, SaturationMode)
PELOR_NON_SEPARABLE_BLEND(BlendColor, ColorMode)
PELOR_NON_SEPARABLE_BLEND(BlendLuminosity, LuminosityMode)

} // namespace Pelor::Document
