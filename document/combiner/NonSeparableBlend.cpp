#include "document/combiner/NonSeparableBlend.h"

#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/SeparableBlend.h"

namespace Pelor::Document::Detail {

using namespace DataStorage;

ColorModel colorModelOf(const PixelPlane& plane)
{
    switch (plane.presentChannels(kColorChannels).bits()) {
    case 0x2u:
        return ColorModel::Gray;
    case 0x1Cu:
        return ColorModel::Rgb;
    case 0x1E0u:
        return ColorModel::Cmyk;
    case 0xE00u:
        return ColorModel::Lab;
    case 0x1000u:
        return ColorModel::Indexed;
    default:
        return ColorModel::Other;
    }
}

ChannelSet channelsOfModel(ColorModel model)
{
    switch (model) {
    case ColorModel::Gray:
        return 0x2u;
    case ColorModel::Rgb:
        return 0x1Cu;
    case ColorModel::Cmyk:
        return 0x1E0u;
    case ColorModel::Lab:
        return 0xE00u;
    case ColorModel::Indexed:
        return 0x1000u;
    default:
        return 0u;
    }
}

bool sourceFitsRecipe(const ModelRecipe& recipe, const PixelPlane& source, int type)
{
    for (int k = 0; k < recipe.count; ++k) {
        if (source.channelType(recipe.ids[k]) != type)
            return false;
    }
    return true;
}

bool prepareNonSeparable(NonSeparableSetup& setup, const ModelRecipe* recipe, int fallbackMode,
                         const BlendOperations& ops, PELOR_BLEND_FUNCTION_PARAMS)
{
    if (!channels || !backdropAlpha || !sourceAlpha) {
        qCCritical(logCategory, "blend without a channel set or an alpha channel");
        return false;
    }
    const ColorModel model = colorModelOf(backdrop);
    if (model == ColorModel::Gray) {
        SeparableBlend(fallbackMode, ops, out, region, channels, backdrop, backdropAlpha, source, opacity,
                       sourceAlpha, sourceOffset, sourceAlphaOffset, nullptr);
        return false;
    }
    const int type = backdrop.channelType(0);
    const bool standard =
        type == ElementType::UInt8 || type == ElementType::UInt16 || type == ElementType::Float;
    if (!recipe || !standard || !sourceFitsRecipe(*recipe, source, type)) {
        // No blend values can be computed: composite as Normal instead of
        // with what an earlier call left in the scratch plane.
        SeparableBlend(BlendMode::Normal, ops, out, region, channels, backdrop, backdropAlpha, source, opacity,
                       sourceAlpha, sourceOffset, sourceAlphaOffset, nullptr);
        return false;
    }
    if (backdrop.colorType() != backdropAlpha->elementType()) {
        qCCritical(logCategory, "blend of a backdrop whose colour type %d differs from its alpha type %d",
                   backdrop.colorType(), backdropAlpha->elementType());
        return false;
    }
    setup.composite = ops.createComposite(out.colorType(), backdrop.colorType(), backdropAlpha->elementType(),
                                          source.colorType(), sourceAlpha->elementType(), ElementType::Float);
    if (!setup.composite)
        return false;
    setup.composite->setOpacity(opacity);
    setup.model = model;
    setup.recipe = recipe;
    setup.type = type;
    BlendBuffers* manager = buffers ? buffers : &setup.localBuffers;
    setup.scratch =
        manager->GetBuffer(QString::fromLatin1(kScratchPlaneName), ElementType::Float, backdrop.size(),
                           channelsOfModel(model), true);
    setup.region = Region::intersected(region, backdrop.rect());

    const IPoint at = sourceOffset ? *sourceOffset : IPoint();
    const bool sameGrid = at.x == 0 && at.y == 0 && source.width() == backdrop.width() &&
                          source.height() == backdrop.height();
    if (!sameGrid && recipe->count > 0) {
        ChannelSet listed;
        for (int k = 0; k < recipe->count; ++k)
            listed.insert(recipe->ids[k]);
        setup.aligned = PixelPlane(listed, type, backdrop.size());
        copyRegion(setup.aligned, setup.region, source, listed, at);
        setup.useAligned = true;
    }
    return true;
}

void compositeBlendValues(const ModelRecipe& recipe, BaseDataProcessing& composite, PixelPlane& scratch,
                          const Region& valueRegion, PELOR_BLEND_FUNCTION_PARAMS)
{
    (void)buffers;
    const IPoint sourceAt = sourceOffset ? *sourceOffset : IPoint();
    const IPoint alphaAt = sourceAlphaOffset ? *sourceAlphaOffset : IPoint();
    for (int c = 0; c < recipe.copyCount; ++c) {
        const ChannelCopy& copy = recipe.copies[c];
        const PixelPlane& from = copy.fromSource ? source : backdrop;
        DataChannel* to = scratch.channelForWrite(copy.id);
        if (to && from.hasChannel(copy.id))
            copyRegion(*to, valueRegion, from, copy.id, copy.fromSource ? sourceAt : IPoint());
    }
    for (int id = ChannelId::Gray; id <= ChannelId::Indexed; ++id) {
        if (!channels->contains(id) || !backdrop.hasChannel(id) || !source.hasChannel(id) ||
            !scratch.hasChannel(id))
            continue;
        DataChannel* target = out.channelForWrite(id);
        if (!target)
            continue;
        ProcessingTarget dst{target, region};
        runDataProcessing5(&composite, dst, ProcessingSource{backdrop.channel(id), IPoint()},
                           ProcessingSource{backdropAlpha, IPoint()}, ProcessingSource{source.channel(id), sourceAt},
                           ProcessingSource{sourceAlpha, alphaAt}, ProcessingSource{scratch.channel(id), IPoint()},
                           nullptr);
    }
    const ProcessingSource alphaSource{sourceAlpha, alphaAt};
    BlendAlphaChannel(out, region, channels, *backdropAlpha, &alphaSource, opacity);
}

} // namespace Pelor::Document::Detail
