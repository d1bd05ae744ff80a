/*
 * Decides which operation families draw a blend mode over a given backdrop. blendRoute holds the
 * fixed table per mode, and chooseBlendOperations narrows it to one backdrop kind and channel set.
 * isCmykBackdrop derives the backdrop kind from the channels a plane holds. Nothing is stored
 * between calls.
 */
#include "document/combiner/BlendRouting.h"

#include "datastorage/planes/PixelPlane.h"
#include "document/combiner/BlendModeCatalogue.h"

namespace Pelor::Document {

BlendRoute blendRoute(int modeId)
{
    using F = BlendFamily;
    // {family, CMYK family, inverted over CMYK, PlusAb on Lab A and B}
    switch (modeId) {
    case BlendMode::Normal:
        return {F::Blend, F::Blend, false, false};
    case BlendMode::Darken:
        // Ink values are complements, so the darker colour is the larger ink: of 8-bit inks 40 and
        // 200, Darken has to keep 200, which is what Lighten picks.
        return {F::Darken, F::Lighten, false, true};
    case BlendMode::Multiply:
        return {F::Multiply, F::Screen, false, true};
    case BlendMode::ColorBurn:
        return {F::ColorBurn, F::ColorDodge, false, true};
    case BlendMode::LinearBurn:
        return {F::LinearBurn, F::LinearBurn, true, true};
    case BlendMode::Lighten:
        return {F::Lighten, F::Darken, false, true};
    case BlendMode::Screen:
        return {F::Screen, F::Multiply, false, true};
    case BlendMode::ColorDodge:
        return {F::ColorDodge, F::ColorBurn, false, true};
    case BlendMode::LinearDodge:
        return {F::Plus, F::Plus, true, true};
    case BlendMode::Overlay:
        // Overlay's dark and light halves turn into each other under the complement, so the same
        // formula serves inks without inversion.
        return {F::Overlay, F::Overlay, false, false};
    case BlendMode::SoftLight:
        // Not its own dual (its lighter half takes a square root): over CMYK
        // it runs on the complements, as every mode is drawn there.
        return {F::SoftLight, F::SoftLight, true, false};
    case BlendMode::HardLight:
        return {F::HardLight, F::HardLight, false, false};
    case BlendMode::LinearLight:
        return {F::LinearLight, F::LinearLight, false, false};
    case BlendMode::VividLight:
        return {F::VividLight, F::VividLight, false, false};
    case BlendMode::PinLight:
        return {F::PinLight, F::PinLight, false, false};
    case BlendMode::HardMix:
        return {F::HardMix, F::HardMix, false, false};
    case BlendMode::Difference:
        // Equal colours give difference 0, meaning black; as an ink amount 0 would be white, hence
        // the inversion.
        return {F::Difference, F::Difference, true, false};
    case BlendMode::Exclusion:
        return {F::Exclusion, F::Exclusion, true, false};
    case BlendMode::Subtract:
        return {F::Subtract, F::Subtract, true, false};
    case BlendMode::Divide:
        return {F::Divide, F::Divide, true, false};
    default:
        // Pass Through, Dissolve, the six non-separable modes and ids 61 and 62 have no case and
        // end here, as do unknown ids.
        return {};
    }
}

BlendChoice chooseBlendOperations(int modeId, bool cmykBackdrop, DataStorage::ChannelSet channels)
{
    const BlendRoute route = blendRoute(modeId);
    BlendChoice choice;
    choice.family = cmykBackdrop ? route.cmykFamily : route.family;
    // This depends on the mode alone: Linear Burn over RGB sets the flag explicitly to false.
    choice.setInverted = route.invertOnCmyk;
    choice.inverted = route.invertOnCmyk && cmykBackdrop;
    if (route.plusAbForLab && (channels.bits() & 0xC00u))
        choice.abFamily = BlendFamily::PlusAb;
    return choice;
}

bool isCmykBackdrop(const DataStorage::PixelPlane& backdrop)
{
    const uint32_t s = backdrop.presentChannels(DataStorage::kPlaneChannels).bits();
    // The first mask rules out bits 1 to 4 and 9 to 12, so the other two can only be met by bits 5
    // to 8. A set of 0x1E0 passes; an empty one fails.
    return !(s & 0x1E1Eu) && (s & 0x1FE2u) && (s & 0x11FEu);
}

} // namespace Pelor::Document
