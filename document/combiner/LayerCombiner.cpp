// The 54-entry table of blend functions indexed by mode id - 1.

#include "document/combiner/LayerCombiner.h"

#include <array>

namespace Pelor::Document {

namespace {

constexpr std::array<BlendFunction, 54> makeTable()
{
    std::array<BlendFunction, 54> t{};
    for (auto& f : t)
        f = &CmbFn_Normal;
    t[1 - 1] = nullptr;
    t[3 - 1] = &CmbFn_Dissolve;
    t[10 - 1] = &CmbFn_Darken;
    t[11 - 1] = &CmbFn_Multiply;
    t[12 - 1] = &CmbFn_ColorBurn;
    t[13 - 1] = &CmbFn_LinearBurn;
    t[14 - 1] = &CmbFn_DarkerColor;
    t[20 - 1] = &CmbFn_Lighten;
    t[21 - 1] = &CmbFn_Screen;
    t[22 - 1] = &CmbFn_ColorDodge;
    t[23 - 1] = &CmbFn_LinearDodge;
    t[24 - 1] = &CmbFn_LighterColor;
    t[30 - 1] = &CmbFn_Overlay;
    t[31 - 1] = &CmbFn_SoftLight;
    t[32 - 1] = &CmbFn_HardLight;
    t[33 - 1] = &CmbFn_LinearLight;
    t[34 - 1] = &CmbFn_VividLight;
    t[35 - 1] = &CmbFn_PinLight;
    t[36 - 1] = &CmbFn_HardMix;
    t[40 - 1] = &CmbFn_Difference;
    t[41 - 1] = &CmbFn_Exclusion;
    t[42 - 1] = &CmbFn_Subtract;
    t[43 - 1] = &CmbFn_Divide;
    t[51 - 1] = &CmbFn_Hue;
    t[52 - 1] = &BlendSaturation;
    t[53 - 1] = &BlendColor;
    t[54 - 1] = &BlendLuminosity;
    return t;
}

const std::array<BlendFunction, 54> kTable = makeTable();

} // namespace

BlendFunction LayerCombiner::GetBlendFunction(int id)
{
    if (id < 1 || id > 54)
        return &CmbFn_Normal;
    return kTable[size_t(id - 1)];
}

} // namespace Pelor::Document
