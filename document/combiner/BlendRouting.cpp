#include "document/combiner/BlendRouting.h"

#include "datastorage/planes/PixelPlane.h"

namespace Pelor::Document {

BlendRoute blendRoute(int modeId)
{
    using F = BlendFamily;
    // {family, CMYK family, inverted over CMYK, PlusAb on Lab A and B}
    switch (modeId) {
    case 2:
        return {F::Blend, F::Blend, false, false};
    case 10:
        return {F::Darken, F::Lighten, false, true};
    case 11:
        return {F::Multiply, F::Screen, false, true};
    case 12:
        return {F::ColorBurn, F::ColorDodge, false, true};
    case 13:
        return {F::LinearBurn, F::LinearBurn, true, true};
    case 20:
        return {F::Lighten, F::Darken, false, true};
    case 21:
        return {F::Screen, F::Multiply, false, true};
    case 22:
        return {F::ColorDodge, F::ColorBurn, false, true};
    case 23:
        return {F::Plus, F::Plus, true, true};
    case 30:
        return {F::Overlay, F::Overlay, false, false};
    case 31:
        return {F::SoftLight, F::SoftLight, false, false};
    case 32:
        return {F::HardLight, F::HardLight, false, false};
    case 33:
        return {F::LinearLight, F::LinearLight, false, false};
    case 34:
        return {F::VividLight, F::VividLight, false, false};
    case 35:
        return {F::PinLight, F::PinLight, false, false};
    case 36:
        return {F::HardMix, F::HardMix, false, false};
    case 40:
        return {F::Difference, F::Difference, true, false};
    case 41:
        return {F::Exclusion, F::Exclusion, true, false};
    case 42:
        return {F::Subtract, F::Subtract, true, false};
    case 43:
        return {F::Divide, F::Divide, true, false};
    default:
        return {};
    }
}

BlendChoice chooseBlendOperations(int modeId, bool cmykBackdrop, DataStorage::ChannelSet channels)
{
    const BlendRoute route = blendRoute(modeId);
    BlendChoice choice;
    choice.family = cmykBackdrop ? route.cmykFamily : route.family;
    choice.setInverted = route.invertOnCmyk;
    choice.inverted = route.invertOnCmyk && cmykBackdrop;
    if (route.plusAbForLab && (channels.bits() & 0xC00u))
        choice.abFamily = BlendFamily::PlusAb;
    return choice;
}

bool isCmykBackdrop(const DataStorage::PixelPlane& backdrop)
{
    const uint32_t s = backdrop.presentChannels(DataStorage::kPlaneChannels).bits();
    return !(s & 0x1E1Eu) && (s & 0x1FE2u) && (s & 0x11FEu);
}

} // namespace Pelor::Document
