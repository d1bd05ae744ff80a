#include "dataview/gpu/TextureConverters.h"

#include "cmm/processing/CMMProcessing.h"
#include "dataview/DataViewLog.h"

namespace Pelor::GPU {

const std::array<TextureConverterPair, 25> TextureConverterPairs = {{
    {396441, TextureWordBGRA8}, // 8-bit B, G, R, A
    {393369, TextureWordBGRA8}, // 8-bit R, G, B, A
    {262297, TextureWordBGRA8}, // 8-bit Lab, alpha
    {327817, TextureWordBGRA8}, // 8-bit gray, alpha
    {524449, TextureWordBGRA8}, // 8-bit CMYK, alpha
    {393370, TextureWordBGRA8}, // 16-bit RGB, alpha
    {262298, TextureWordBGRA8}, // 16-bit Lab, alpha
    {327818, TextureWordBGRA8}, // 16-bit gray, alpha
    {524450, TextureWordBGRA8}, // 16-bit CMYK, alpha
    {393368, TextureWordBGRA8}, // float RGB, alpha
    {262296, TextureWordBGRA8}, // float Lab, alpha
    {327816, TextureWordBGRA8}, // float gray, alpha
    {524448, TextureWordBGRA8}, // float CMYK, alpha
    {393241, TextureWordBGR8},  // 8-bit R, G, B
    {262169, TextureWordBGR8},  // 8-bit Lab
    {327689, TextureWordBGR8},  // 8-bit gray
    {524321, TextureWordBGR8},  // 8-bit CMYK
    {393242, TextureWordBGR8},  // 16-bit RGB
    {262170, TextureWordBGR8},  // 16-bit Lab
    {327690, TextureWordBGR8},  // 16-bit gray
    {524322, TextureWordBGR8},  // 16-bit CMYK
    {393240, TextureWordBGR8},  // float RGB
    {262168, TextureWordBGR8},  // float Lab
    {327688, TextureWordBGR8},  // float gray
    {524320, TextureWordBGR8},  // float CMYK
}};

uint32_t textureConverterDestination(uint32_t sourceWord)
{
    for (const TextureConverterPair& p : TextureConverterPairs)
        if (p.source == sourceWord)
            return p.destination;
    return 0;
}

CMM::cProcessing::ptr_t createTextureConverter(uint32_t sourceWord, const CMM::cXForm::ptr_t& transform)
{
    const uint32_t destination = textureConverterDestination(sourceWord);
    if (destination == 0) {
        qCCritical(dataViewLog, "No texture converter for the pixel format %u", sourceWord);
        return {};
    }
    if (!transform || !transform->IsUsable()) {
        qCCritical(dataViewLog, "No usable colour transform for the texture converter of %u", sourceWord);
        return {};
    }
    // The transform must read the source's colour model and write RGB.
    auto model = [](uint32_t word) { return (word >> 16) & 0x1F; };
    if (model(transform->inputFormat) != model(sourceWord) || model(transform->outputFormat) != model(destination)) {
        qCCritical(dataViewLog, "The colour transform (%u to %u) does not fit the texture converter of %u",
            transform->inputFormat, transform->outputFormat, sourceWord);
        return {};
    }
    CMM::cProcessing* p = DataStorage::Detail::CreateStaticProcessing(sourceWord, destination, transform);
    if (!p) {
        qCCritical(dataViewLog, "No texture converter for the pixel format %u", sourceWord);
        return {};
    }
    return CMM::cProcessing::ptr_t(p);
}

} // namespace Pelor::GPU
