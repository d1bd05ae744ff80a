#pragma once

// The blend functions of the layer combiner: each composites a source plane
// onto a backdrop plane over a region for one blend mode and ends with the
// alpha step (BlendAlphaChannel). The separable modes run one operation of
// their blend family per colour channel (SeparableBlend.h); the
// non-separable ones compute per-pixel blend values into a float scratch
// plane first (NonSeparableBlend.h).
//
// Arguments, in order: the destination (written: the requested colour
// channels and, when the set holds Alpha, its alpha, only inside the
// region); the region in destination coordinates; the channel set (colour
// ids 1..12, Alpha 13); the backdrop, read at (0, 0); the backdrop alpha at
// (0, 0); the source; the opacity (applied to the source alpha); the source
// alpha; where the source colour channels and the source alpha lie relative
// to the destination; the scratch-plane manager (read only by the
// non-separable modes). The destination may be the backdrop or the source
// plane itself.
//
// Preconditions the callers keep: the colour channels of a plane share one
// element type among -1, -2, -3; the backdrop alpha has the backdrop's type.
// A function whose operation cannot be made for the planes' types (or that
// gets a null alpha or channel set) logs once at critical level and leaves
// the destination untouched.

#include "app/Geometry.h"
#include "datastorage/core/ElementTypes.h"

namespace Pelor::DataStorage {
class DataChannel;
class PixelPlane;
class Region;
struct ProcessingSource;
template <class Plane>
class tBufferMgr;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

using BlendBuffers = DataStorage::tBufferMgr<DataStorage::PixelPlane>;

#define PELOR_BLEND_FUNCTION_PARAMS                                                                              \
    DataStorage::PixelPlane &out, const DataStorage::Region &region, const DataStorage::ChannelSet *channels,   \
        const DataStorage::PixelPlane &backdrop, const DataStorage::DataChannel *backdropAlpha,                  \
        const DataStorage::PixelPlane &source, float opacity, const DataStorage::DataChannel *sourceAlpha,       \
        const IPoint *sourceOffset, const IPoint *sourceAlphaOffset, BlendBuffers *buffers

using BlendFunction = void (*)(PELOR_BLEND_FUNCTION_PARAMS);

// The alpha step of every blend function: when the set holds Alpha (13), the
// destination alpha over the region becomes the union a1 + a2 o - a1 a2 o of
// the backdrop alpha and the source alpha (at its offset) weighted by the
// opacity; otherwise nothing happens.
void BlendAlphaChannel(DataStorage::PixelPlane& out, const DataStorage::Region& region,
                       const DataStorage::ChannelSet* channels, const DataStorage::DataChannel& backdropAlpha,
                       const DataStorage::ProcessingSource* sourceAlpha, float opacity);

// Separable modes (one blend family per colour channel).
void CmbFn_Normal(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Dissolve(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Darken(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Multiply(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_ColorBurn(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_LinearBurn(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Lighten(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Screen(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_ColorDodge(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_LinearDodge(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Overlay(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_SoftLight(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_HardLight(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_LinearLight(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_VividLight(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_PinLight(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_HardMix(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Difference(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Exclusion(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Subtract(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Divide(PELOR_BLEND_FUNCTION_PARAMS);

// Non-separable modes (per-pixel blend values over all colour channels).
void CmbFn_DarkerColor(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_LighterColor(PELOR_BLEND_FUNCTION_PARAMS);
void CmbFn_Hue(PELOR_BLEND_FUNCTION_PARAMS);
void BlendSaturation(PELOR_BLEND_FUNCTION_PARAMS);
void BlendColor(PELOR_BLEND_FUNCTION_PARAMS);
void BlendLuminosity(PELOR_BLEND_FUNCTION_PARAMS);

} // namespace Pelor::Document
