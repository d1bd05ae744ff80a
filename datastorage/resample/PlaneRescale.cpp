/*
 * Rescales a rectangle of one plane into a rectangle of another by nearest neighbour, one channel
 * at a time. rescalePlaneNearest makes the checks and picks the route, on which both helpers rely
 * without checking again. plainPath resamples the channels as they are; premultipliedPath
 * resamples alpha first, because each colour is afterwards divided by that result. Cancellation is
 * polled between steps, so channels already finished stay written when false is returned.
 */
#include "datastorage/resample/PlaneRescale.h"

#include "datastorage/planes/AlphaMultiply.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/RescaleNearest.h"

#include <QString>

namespace Pelor::DataStorage {

namespace {


bool cancelled(const ProgressData* progress)
{
    return progress && progress->isCanceled();
}

bool plainPath(PixelPlane* dst, const IRect& dstRect, const PixelPlane* src, const IRect& srcRect, ChannelSet set,
               ProgressData* progress)
{
    ProgressStage stage(progress);
    const int n = set.count();
    for (int id = 1; id <= 30; ++id) {
        if (!set.contains(id))
            continue;
        // Each channel gets an equal share, 0.25 for four channels; in simple mode no stage is
        // opened here.
        if (progress && !progress->simpleMode())
            progress->nextStage(1.0 / n);
        if (!rescaleNearestRect(dst->channelForWrite(id), src->channel(id), dstRect, srcRect, progress) ||
            cancelled(progress))
            return false;
    }
    return true;
}

bool premultipliedPath(PixelPlane* dst, const IRect& dstRect, const PixelPlane* src, const IRect& srcRect,
                       ChannelSet colours, ProgressData* progress)
{
    ProgressStage stage(progress);
    const int n = colours.count();
    // For three colours the weights are 1, 3, 3 and 3; dividing the colour shares by n below gives
    // each colour step the same weight as the alpha step.
    StageWeights weights;
    weights.add("alphaScale", 1);
    weights.add("colorMul", n);
    weights.add("colorScale", n);
    weights.add("colorDiv", n);

    const DataChannel& srcAlpha = *src->channel(ChannelId::Alpha);
    DataChannel& dstAlpha = *dst->channelForWrite(ChannelId::Alpha);
    DataChannel alphaIn(srcAlpha.size(), -3), colourIn(srcAlpha.size(), -3);
    DataChannel alphaOut(dstAlpha.size(), -3), colourOut(dstAlpha.size(), -3);
    // Alpha is read from this copy from here on, so writing the destination alpha cannot disturb
    // the multiplications below.
    copyRect(alphaIn, srcAlpha, srcAlpha.rect(), IPoint());

    if (progress)
        progress->nextStage(weights.share("alphaScale"));
    if (!rescaleNearestRect(&alphaOut, &alphaIn, dstRect, srcRect, progress) || cancelled(progress))
        return false;
    // Only the rescaled rectangle of the destination alpha is replaced.
    copyRect(dstAlpha, alphaOut, dstRect, dstRect.topLeft());

    for (int id = 1; id <= 30; ++id) {
        if (!colours.contains(id))
            continue;
        if (progress)
            progress->nextStage(weights.share("colorMul") / n);
        multiplyByAlpha(src->channelType(id), srcRect, progress, *src->channel(id), alphaIn, colourIn);
        if (cancelled(progress))
            return false;
        if (progress)
            progress->nextStage(weights.share("colorScale") / n);
        if (!rescaleNearestRect(&colourOut, &colourIn, dstRect, srcRect, progress) || cancelled(progress))
            return false;
        if (progress)
            progress->nextStage(weights.share("colorDiv") / n);
        // Divides by the whole-plane temporary alphaOut, which dstRect indexes just as it does the
        // destination.
        divideByAlpha(dst->channelType(id), dstRect, progress, colourOut, alphaOut, *dst->channelForWrite(id));
        if (cancelled(progress))
            return false;
    }
    return true;
}

} // namespace

bool rescalePlaneNearest(PixelPlane* dst, IRect dstRect, const PixelPlane* src, IRect srcRect, bool premultiplied,
                         ProgressData* progress)
{
    if (!dst || !src)
        return false;
    // Empty work counts as success and is tested before the refusals, so an empty rectangle gives
    // true even for planes of different formats.
    if (srcRect.isEmpty() || srcRect.intersected(src->rect()).isEmpty() || src->size().isEmpty())
        return true;
    if (dstRect.isEmpty() || dstRect.intersected(dst->rect()).isEmpty() || dst->size().isEmpty())
        return true;
    // Resampling reads the source while the destination is being written, so overlapping areas
    // would feed results back in.
    if (dst == src && dstRect.intersects(srcRect))
        return false;
    if (!(dst->pixelFormat(kColorChannels) == src->pixelFormat(kColorChannels)))
        return false;
    ChannelSet common(dst->presentChannels(kPlaneChannels).bits() & src->presentChannels(kPlaneChannels).bits());
    if (common.isEmpty())
        return false;
    // Every channel resampled here keeps its element type.
    for (int id = 1; id <= 30; ++id)
        if (common.contains(id) && dst->channelType(id) != src->channelType(id))
            return false;

    // Alpha with no colour beside it has nothing to premultiply and takes the plain path.
    if (premultiplied && common.contains(ChannelId::Alpha) && common.count() >= 2) {
        ChannelSet colours = common;
        colours.remove(ChannelId::Alpha);
        const DataChannel* srcAlpha = src->channel(ChannelId::Alpha);
        uint8_t value[8];
        // Multiplying and dividing by one constant alpha cancels out, so the colours are resampled
        // directly. The raw value can go straight into the destination because the element types
        // were found equal above.
        if (srcAlpha->isUniform(srcRect, value)) {
            dst->channelForWrite(ChannelId::Alpha)->fillRect(dstRect, value);
            return plainPath(dst, dstRect, src, srcRect, colours, progress);
        }
        return premultipliedPath(dst, dstRect, src, srcRect, colours, progress);
    }
    return plainPath(dst, dstRect, src, srcRect, common, progress);
}

} // namespace Pelor::DataStorage
