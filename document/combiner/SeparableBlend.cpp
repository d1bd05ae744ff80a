// The separable blend functions. Every mode but Dissolve is the one frame of
// SeparableBlend with its routing row; Dissolve copies source colours where
// the source alpha is not zero and never reads the backdrop's colour.
//
// Edge rules: colour ids that the backdrop or the source lacks are skipped;
// a null channel set or alpha, a backdrop whose alpha type differs from its
// colour type, and element types the families do not take leave the
// destination untouched (logged), instead of running without an operation.

#include "document/combiner/SeparableBlend.h"

#include "datastorage/blend/BlendPixels.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/processing/CopyNotZero.h"
#include "datastorage/processing/TileDrivers.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/BlendOperations.h"
#include "document/core/Log.h"

namespace Pelor::Document {

using namespace DataStorage;

namespace {

constexpr uint32_t kLabAb = 0xC00u;

bool argumentsPresent(const ChannelSet* channels, const DataChannel* backdropAlpha, const DataChannel* sourceAlpha)
{
    if (channels && backdropAlpha && sourceAlpha)
        return true;
    qCCritical(logCategory, "blend without a channel set or an alpha channel");
    return false;
}

IPoint pointOr0(const IPoint* p)
{
    return p ? *p : IPoint();
}

} // namespace

namespace Detail {

void SeparableBlend(int modeId, const BlendOperations& ops, PELOR_BLEND_FUNCTION_PARAMS)
{
    (void)buffers;
    if (!argumentsPresent(channels, backdropAlpha, sourceAlpha))
        return;
    const int backdropType = backdrop.colorType();
    if (backdropType != backdropAlpha->elementType()) {
        qCCritical(logCategory, "blend of a backdrop whose colour type %d differs from its alpha type %d",
                   backdropType, backdropAlpha->elementType());
        return;
    }
    const BlendChoice choice = chooseBlendOperations(modeId, isCmykBackdrop(backdrop), *channels);
    const int types[5] = {out.colorType(), backdropType, backdropAlpha->elementType(), source.colorType(),
                          sourceAlpha->elementType()};
    auto make = [&](BlendFamily family) {
        BlendOperations::ptr_t op = ops.createFamily(family, types[0], types[1], types[2], types[3], types[4]);
        if (op)
            op->setOpacity(opacity);
        return op;
    };
    const BlendOperations::ptr_t op = make(choice.family);
    if (!op)
        return;
    if (choice.setInverted)
        ops.setInverted(*op, choice.inverted);
    BlendOperations::ptr_t abOp;
    if (choice.abFamily != BlendFamily::None) {
        abOp = make(choice.abFamily);
        if (!abOp)
            return;
    }

    const IPoint sourceAt = pointOr0(sourceOffset);
    const IPoint alphaAt = pointOr0(sourceAlphaOffset);
    BlendPixelChannel runs[ChannelId::Indexed];
    int count = 0;
    for (int id = ChannelId::Gray; id <= ChannelId::Indexed; ++id) {
        if (!channels->contains(id) || !backdrop.hasChannel(id) || !source.hasChannel(id))
            continue;
        DataChannel* target = out.channelForWrite(id);
        if (!target)
            continue;
        // Looked up after channelForWrite: the destination may be the backdrop
        // or the source, whose slot then holds the written channel.
        BaseDataProcessing* run = abOp && ((1u << id) & kLabAb) ? abOp.get() : op.get();
        runs[count++] = {run, target, backdrop.channel(id), source.channel(id)};
    }
    const ProcessingSource alphaSource{sourceAlpha, alphaAt};
    const AlphaStep alpha = alphaStep(out, channels, *backdropAlpha, &alphaSource, opacity);
    runBlendPixels(region, runs, count, backdropAlpha, sourceAlpha, sourceAt, alphaAt, alpha.op.get(), alpha.channel,
                   nullptr);
}

} // namespace Detail

void CmbFn_Dissolve(PELOR_BLEND_FUNCTION_PARAMS)
{
    (void)buffers;
    if (!argumentsPresent(channels, backdropAlpha, sourceAlpha))
        return;
    const BaseDataProcessing::ptr_t op =
        createDataProcessing_copy_not_zero(out.colorType(), source.colorType(), sourceAlpha->elementType());
    if (!op)
        return;
    const IPoint sourceAt = pointOr0(sourceOffset);
    const IPoint alphaAt = pointOr0(sourceAlphaOffset);
    for (int id = ChannelId::Gray; id <= ChannelId::Indexed; ++id) {
        if (!channels->contains(id) || !backdrop.hasChannel(id) || !source.hasChannel(id))
            continue;
        DataChannel* target = out.channelForWrite(id);
        if (!target)
            continue;
        ProcessingTarget dst{target, region};
        runDataProcessing2(op.get(), dst, ProcessingSource{source.channel(id), sourceAt},
                           ProcessingSource{sourceAlpha, alphaAt}, nullptr);
    }
    const ProcessingSource alphaSource{sourceAlpha, alphaAt};
    BlendAlphaChannel(out, region, channels, *backdropAlpha, &alphaSource, opacity);
}

// The 20 modes with a family route: the frame with the mode's id.
#define PELOR_SEPARABLE_BLEND(Name, Id)                                                                        \
    void Name(PELOR_BLEND_FUNCTION_PARAMS)                                                                     \
    {                                                                                                          \
        Detail::SeparableBlend(Id, blendOperations(), out, region, channels, backdrop, backdropAlpha, source, \
                               opacity, sourceAlpha, sourceOffset, sourceAlphaOffset, buffers);                \
    }

PELOR_SEPARABLE_BLEND(CmbFn_Normal, BlendMode::Normal)
PELOR_SEPARABLE_BLEND(CmbFn_Darken, BlendMode::Darken)
PELOR_SEPARABLE_BLEND(CmbFn_Multiply, BlendMode::Multiply)
PELOR_SEPARABLE_BLEND(CmbFn_ColorBurn, BlendMode::ColorBurn)
PELOR_SEPARABLE_BLEND(CmbFn_LinearBurn, BlendMode::LinearBurn)
PELOR_SEPARABLE_BLEND(CmbFn_Lighten, BlendMode::Lighten)
PELOR_SEPARABLE_BLEND(CmbFn_Screen, BlendMode::Screen)
PELOR_SEPARABLE_BLEND(CmbFn_ColorDodge, BlendMode::ColorDodge)
PELOR_SEPARABLE_BLEND(CmbFn_LinearDodge, BlendMode::LinearDodge)
PELOR_SEPARABLE_BLEND(CmbFn_Overlay, BlendMode::Overlay)
PELOR_SEPARABLE_BLEND(CmbFn_SoftLight, BlendMode::SoftLight)
PELOR_SEPARABLE_BLEND(CmbFn_HardLight, BlendMode::HardLight)
PELOR_SEPARABLE_BLEND(CmbFn_LinearLight, BlendMode::LinearLight)
PELOR_SEPARABLE_BLEND(CmbFn_VividLight, BlendMode::VividLight)
PELOR_SEPARABLE_BLEND(CmbFn_PinLight, BlendMode::PinLight)
PELOR_SEPARABLE_BLEND(CmbFn_HardMix, BlendMode::HardMix)
PELOR_SEPARABLE_BLEND(CmbFn_Difference, BlendMode::Difference)
PELOR_SEPARABLE_BLEND(CmbFn_Exclusion, BlendMode::Exclusion)
PELOR_SEPARABLE_BLEND(CmbFn_Subtract, BlendMode::Subtract)
PELOR_SEPARABLE_BLEND(CmbFn_Divide, BlendMode::Divide)

} // namespace Pelor::Document
