// Laying a frame plane or a coloured coverage mask onto a picture, and
// cutting a picture's alpha away through a mask. Every operation runs through
// the tile drivers on the caller's thread; the rectangle rules are in the
// header.

#include "filter/frames/FrameCompositing.h"

#include "cmm/manager/ManagerXForm.h"
#include "cmm/profile/Profile.h"
#include "cmm/values/ColorExchange.h"
#include "datastorage/blend/NormalBlend.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/processing/Multiply.h"
#include "datastorage/processing/TileDrivers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr int kAlpha = ChannelId::Alpha;

// Ids 1 to 12 are the colour channels. A target channel outside this range may be missing from the
// frame, and is then left alone instead of causing a refusal.
bool isColorId(int id) { return id >= 1 && id <= 12; }

// The target rectangle of a source rectangle clipped to the source extent,
// moved to the position and clipped to the target; `move` is what a target
// pixel subtracts to find its source pixel.
IRect placedRect(const IRect& sourceRect, const IRect& sourceExtent, const IPoint& position,
                 const IRect& targetExtent, IPoint& move)
{
    // Worked example: a source rectangle from (-10, 0) to (50, 40) is clipped to start at (0, 0).
    // With position (100, 100) the move is (110, 100), so painting starts at x = 110 and not at
    // 100.
    const IRect clipped = sourceRect.intersected(sourceExtent);
    // On this path `move` is not set; callers test the returned rectangle for emptiness before
    // they use it.
    if (clipped.isEmpty())
        return IRect();
    // Taken from the unclipped corner, so that cutting off part of the source doesn't shift the
    // rest of it on the target.
    move = position - sourceRect.topLeft();
    const IRect placed = clipped.translated(move).intersected(targetExtent);
    return placed.isEmpty() ? IRect() : placed;
}

} // namespace

// Checks every channel first, then blends the colours, then the alpha. The channel sets and types
// are compared before the first write, so a mismatch found there leaves the target as it was.
bool compositeFramePlane(const PixelPlane& frame, PixelPlane& target, const IRect& sourceRect, const IPoint& position)
{
    const DataChannel* frameAlpha = frame.channel(kAlpha);
    if (!frameAlpha)
        return false;
    IPoint move;
    const IRect rect = placedRect(sourceRect, frame.rect(), position, target.rect(), move);
    if (rect.isEmpty())
        return true;

    // The frame must bring every colour channel the target has; a target
    // whose channels and alpha differ in type cannot be blended per channel.
    const bool targetAlpha = target.hasChannel(kAlpha);
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        if (id == kAlpha || !target.hasChannel(id))
            continue;
        if (isColorId(id) && !frame.hasChannel(id))
            return false;
        // Types are compared only for channels the frame also has, since the others are never
        // blended.
        if (targetAlpha && frame.hasChannel(id) && target.channelType(id) != target.channelType(kAlpha))
            return false;
    }

    const Region region(rect);
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        if (id == kAlpha || !target.hasChannel(id) || !frame.hasChannel(id))
            continue;
        const DataChannel* layer = frame.channel(id);
        DataChannel* out = target.channelForWrite(id);
        // The target is blended in place: `out` is both the destination and the first operand.
        // Target operands carry an empty offset, while frame operands carry `move`, which leads
        // from a target pixel back to its frame pixel.
        ProcessingTarget dst{out, region};
        if (targetAlpha) {
            const DataChannel* backdropAlpha = target.channel(kAlpha);
            const BaseDataProcessing::ptr_t op =
                createDataProcessing_blend(out->elementType(), out->elementType(), backdropAlpha->elementType(),
                                           layer->elementType(), frameAlpha->elementType());
            if (!op)
                return false;
            runDataProcessing4(op.get(), dst, {out, {}}, {backdropAlpha, {}}, {layer, move}, {frameAlpha, move},
                               nullptr);
        } else {
            // With no alpha to account for, the frame's alpha is the plain mixing weight: a target
            // value of 100 under a frame value of 200 with alpha 0.25 becomes 125.
            const BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(
                out->elementType(), out->elementType(), layer->elementType(), frameAlpha->elementType());
            if (!op)
                return false;
            runDataProcessing3(op.get(), dst, {out, {}}, {layer, move}, {frameAlpha, move}, nullptr);
        }
    }
    // The alpha has to come after all the colours, because each colour blend reads it as the
    // backdrop's alpha. With 0.5 under 0.5 it becomes 0.75 here, and a colour blended later would
    // see 0.75 in place of 0.5.
    if (targetAlpha) {
        DataChannel* alpha = target.channelForWrite(kAlpha);
        const BaseDataProcessing::ptr_t op =
            createDataProcessing_alpha_blend(alpha->elementType(), alpha->elementType(), frameAlpha->elementType());
        if (!op)
            return false;
        ProcessingTarget dst{alpha, region};
        runDataProcessing2(op.get(), dst, {alpha, {}}, {frameAlpha, move}, nullptr);
    }
    return true;
}

// Converts the colour once to the target's channels and profile, then lays it down channel by
// channel with the mask as its alpha, and raises the target's alpha last.
bool paintThroughMask(PixelPlane& target, const DataChannel& mask, const QColor& color, const IRect& sourceRect,
                      const IPoint& position)
{
    if (mask.elementType() != ElementType::UInt16)
        return false;
    IPoint move;
    const IRect rect = placedRect(sourceRect, mask.rect(), position, target.rect(), move);
    if (rect.isEmpty())
        return true;
    const bool targetAlpha = target.hasChannel(kAlpha);
    // Has a meaning only when the target has an alpha channel; the loop below tests that first.
    const int alphaType = target.channelType(kAlpha);
    for (int id = 1; id <= 12; ++id)
        if (targetAlpha && target.hasChannel(id) && target.channelType(id) != alphaType)
            return false;

    // The colour, opaque, as one pixel of the target's colour channels in its
    // profile; its alpha is the opacity.
    const float opacity = float(color.alphaF());
    QColor solid = color.isValid() ? color : QColor(Qt::black);
    solid.setAlpha(255);
    // 0x1FFE has bits 1 to 12 set, the same range as isColorId. A target with none of these
    // channels returns true with its alpha unchanged.
    const PixelFormat format = target.pixelFormat(ChannelSet(0x1FFE));
    if (format.count() == 0)
        return true;
    // Holds one sample per selected channel, at the offsets the format gives. There is room for 16
    // samples of four bytes, and the set above selects at most 12.
    alignas(8) uint8_t pixel[16 * 4] = {};
    const DataStorage::sXFormOptions options{0, -1, CMM::cProfile::ptr_t(), -1};
    ColorExchange::fromQColor(solid).convertTo(format, CMM::profileOf(target.profile()), pixel, options);

    const Region region(rect);
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        DataChannel* out = target.channelForWrite(id);
        const int type = out->elementType();
        // The colour as a channel of its own, under the painted rectangle only.
        DataChannel colour(target.size(), type);
        // Filled from a single sample. The channel has the target's size, so it is read without an
        // offset; pixels outside `rect` are not filled, and the region keeps the processing away
        // from them.
        colour.fillRect(rect, pixel + format.offset(k));
        ProcessingTarget dst{out, region};
        if (targetAlpha) {
            const DataChannel* alpha = target.channel(kAlpha);
            const BaseDataProcessing::ptr_t op =
                createDataProcessing_blend(type, type, alpha->elementType(), type, ElementType::UInt16);
            if (!op)
                return false;
            if (opacity < 1.0f)
                op->setOpacity(opacity);
            runDataProcessing4(op.get(), dst, {out, {}}, {alpha, {}}, {&colour, {}}, {&mask, move}, nullptr);
        } else {
            const BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(type, type, type, ElementType::UInt16);
            if (!op)
                return false;
            op->setOpacity(opacity);
            runDataProcessing3(op.get(), dst, {out, {}}, {&colour, {}}, {&mask, move}, nullptr);
        }
    }
    // As with a frame, the alpha follows the colours, which need its old value. The same opacity
    // goes into both steps: a full mask at opacity 0.5 over alpha 0.5 gives 0.75.
    if (targetAlpha) {
        DataChannel* alpha = target.channelForWrite(kAlpha);
        const BaseDataProcessing::ptr_t op =
            createDataProcessing_alpha_blend(alpha->elementType(), alpha->elementType(), ElementType::UInt16);
        if (!op)
            return false;
        if (opacity < 1.0f)
            op->setOpacity(opacity);
        ProcessingTarget dst{alpha, region};
        runDataProcessing2(op.get(), dst, {alpha, {}}, {&mask, move}, nullptr);
    }
    return true;
}

// Only the alpha changes; the colour samples under the mask keep their values. Worked example:
// opacity 0.25 is rounded to 64/255, so a full mask takes an 8-bit alpha of 200 to about 150.
void eraseThroughMask(PixelPlane& target, const DataChannel& mask, const IRect& sourceRect, const IPoint& position,
                      float opacity)
{
    if (mask.elementType() != ElementType::UInt16 || !target.hasChannel(kAlpha))
        return;
    IPoint move;
    const IRect rect = placedRect(sourceRect, mask.rect(), position, target.rect(), move);
    if (rect.isEmpty())
        return;
    const int type = target.channelType(kAlpha);
    // Shared by the three cases below, which differ only in the alpha's sample type. The channel
    // is requested for writing in here, so an unsupported type never gets that far.
    auto run = [&](BaseDataProcessing& op) {
        DataChannel* alpha = target.channelForWrite(kAlpha);
        ProcessingTarget dst{alpha, Region(rect)};
        runDataProcessing2(&op, dst, {alpha, {}}, {&mask, move}, nullptr);
    };
    // The sample types are template arguments, so the run-time type has to be matched to a case.
    // The second argument is fixed, as the mask was checked to be 16-bit above.
    switch (type) {
    case ElementType::UInt8: {
        DataProcessing_invert_mul<ElementType::UInt8, ElementType::UInt16> op(opacity);
        run(op);
        break;
    }
    case ElementType::UInt16: {
        DataProcessing_invert_mul<ElementType::UInt16, ElementType::UInt16> op(opacity);
        run(op);
        break;
    }
    case ElementType::Float: {
        DataProcessing_invert_mul<ElementType::Float, ElementType::UInt16> op(opacity);
        run(op);
        break;
    }
    default:
        break;
    }
}
