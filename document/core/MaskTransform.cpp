/*
 * Carries masks through free-transform matrices. MapRectToTiles chooses the target rectangle and a
 * grid-aligned channel for it, TransformThroughRecord composes the matrices, and ResampleChannel
 * passes the sampling on with a destination-to-source matrix. TransformMask chains them: it places
 * the content bounds, inverts the matrix, renders into a new channel and installs that channel
 * with its origin last.
 */
#include "document/core/MaskTransform.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/ChannelTransform.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "document/core/LayerXForm.h"
#include "document/core/Selection.h"

#include <cmath>

namespace Pelor::Document {

namespace {

constexpr double kSnap = double(1e-6f);
constexpr double kMaxSide = 300000.0;
constexpr double kMaxPixels = double(int64_t(1) << 30);

double snapped(double v)
{
    // Rounds halves away from zero, then keeps the rounded value only within the tolerance:
    // 2.9999999 becomes 3, while 2.99 stays.
    const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    return std::fabs(v - r) <= kSnap ? r : v;
}

bool isPureTranslation(const DAffineTransform& m)
{
    // The comparison is exact, so a matrix with even a tiny scale or shear goes through full
    // resampling with its fraction intact.
    return m.m11 == 1 && m.m12 == 0 && m.m13 == 0 && m.m21 == 0 && m.m22 == 1 && m.m23 == 0 && m.m33 == 1;
}

} // namespace

bool MapRectToTiles(const IRect& r, const DAffineTransform& m, TilePlacement& out)
{
    DRect mapped;
    DAffineTransform::MapRect(m, r, mapped);
    if (!std::isfinite(mapped.left) || !std::isfinite(mapped.top) || !std::isfinite(mapped.right) ||
        !std::isfinite(mapped.bottom))
        return false;
    double left = snapped(mapped.left), top = snapped(mapped.top);
    double right = snapped(mapped.right), bottom = snapped(mapped.bottom);
    // An empty rectangle at 10 would give floor 10 and ceil 10. The next double above 10 has ceil
    // 11, which makes the target one pixel wide.
    if (right == left)
        right = std::nextafter(right, HUGE_VAL);
    if (bottom == top)
        bottom = std::nextafter(bottom, HUGE_VAL);
    const double x0 = std::floor(left), y0 = std::floor(top), x1 = std::ceil(right), y1 = std::ceil(bottom);
    // The origin's whole pixels are those the target starts from: a mapped
    // edge a rounding error below an integer (a half turn's -1e-14) is
    // snapped up to it, and an origin taken from the unsnapped edge would
    // place the channel's samples one pixel off its content.
    const double fx = x0, fy = y0;
    // Distance from the grid line at or below the origin, 0 to 63 for negative values too. A
    // target from -10 to 20 gets alignment 54 and channel width 30 + 54 = 84.
    const double ax = fx - 64.0 * std::floor(fx / 64.0), ay = fy - 64.0 * std::floor(fy / 64.0);
    const double w = x1 - x0 + ax, h = y1 - y0 + ay;
    // These limits must hold before the int casts below; 1e9 also leaves room to subtract an
    // alignment from an edge without overflow.
    if (!(w >= 0 && h >= 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels) ||
        std::fabs(x0) > 1e9 || std::fabs(y0) > 1e9 || std::fabs(x1) > 1e9 || std::fabs(y1) > 1e9)
        return false;
    out.target = IRect{int(x0), int(y0), int(x1), int(y1)};
    out.alignment = IPoint(int(ax), int(ay));
    out.size = ISize{int(w), int(h)};
    // The grid line plus the fraction of the mapped edge: a top of 70.5 has alignment 6 and gives
    // 64.5.
    out.origin = DPoint(fx - ax + (left - fx), fy - ay + (top - fy));
    return true;
}

DAffineTransform TransformThroughRecord(const LayerXForm& placed, const LayerXForm& x)
{
    // Translations sit in the third row, so the left factor of a product applies first. Swapping
    // factors would change the result.
    return LayerXForm::Multiply(
        LayerXForm::Multiply(placed.matrix, LayerXForm::Translation(-x.frameOrigin.x, -x.frameOrigin.y)), x.matrix);
}

int SamplingKind(int flags)
{
    // Nearest neighbour wins when bits are combined: 0x801 gives 0, not 1.
    return (flags & 0x401) ? 0 : (flags & 0x800) ? 1 : 2;
}

void ResampleChannel(const DataStorage::DataChannel& src, DataStorage::DataChannel& dst, const IRect& srcRect,
                     const IRect& dstRect, const DAffineTransform& inverse, int mode,
                     DataStorage::ProgressData* progress)
{
    DataStorage::transformChannel(src, dst, srcRect, dstRect, inverse, mode, progress);
}

void TransformMask(Selection& dst, Selection& src, const LayerXForm& xform, int flags,
                   DataStorage::ProgressData* progress)
{
    // Written as a negation so that a NaN size is refused as well.
    if (!(xform.frameSize.x > 0) || !(xform.frameSize.y > 0))
        return;
    // Holding the mask here keeps the samples alive when dst and src are the same selection and
    // SetMask replaces them.
    const Selection::Channel::shared_ptr_t source = src.GetMask();
    const IRect bounds = source ? src.GetBounds() : IRect();
    DAffineTransform k = TransformThroughRecord(src.GetXForm(), xform);
    TilePlacement place;
    // Empty bounds still get a one-pixel placement, so the offset of a mask without content
    // follows the transform.
    if (!MapRectToTiles(bounds.isEmpty() ? IRect() : bounds, k, place))
        return;
    dst.Invalidate();
    if (!source || bounds.isEmpty() || place.size.isEmpty()) {
        // A source without content leaves none: a destination that holds
        // samples of its own gets a channel of zeros instead.
        if (source && bounds.isEmpty() && !place.size.isEmpty() && dst.GetMask() && dst.GetMask() != source)
            dst.SetMask(Selection::Channel::shared_ptr_t(new DataStorage::DataChannel(place.size, source->elementType())));
        dst.SetOffset(place.origin);
        return;
    }
    // The origin computed above already carries the fraction, so the samples move by whole pixels
    // and are not blurred: a shift of 3.75 moves them by 3 and leaves 0.75 in the offset. This
    // must stay after MapRectToTiles, which needs the unfloored matrix.
    if (isPureTranslation(k))
        k.m31 = std::floor(k.m31), k.m32 = std::floor(k.m32);
    DAffineTransform inverse;
    if (!DataStorage::resamplingInverse(k, inverse))
        inverse = DAffineTransform(0, 0, 0, 0, 0, 0, 0, 0, 0); // singular: the loops give the background
    // Document position of the channel's pixel (0, 0). The product below first shifts channel
    // pixels by it into the document, then takes them back to the source.
    const double sx = place.target.left - place.alignment.x, sy = place.target.top - place.alignment.y;
    const DAffineTransform n = LayerXForm::Multiply(DAffineTransform(1, 0, 0, 0, 1, 0, sx, sy, 1), inverse);
    // Only the target area is rendered; the alignment margin at the left and top is left as the
    // new channel has it.
    const IRect written(place.alignment, place.target.size());
    // A fresh channel: a cancelled run leaves the mask as it was.
    Selection::Channel::shared_ptr_t channel(new DataStorage::DataChannel(place.size, source->elementType()));
    ResampleChannel(*source, *channel, bounds, written, n, SamplingKind(flags), progress);
    if (progress && progress->isCanceled())
        return;
    dst.SetMask(channel);
    dst.SetOffset(place.origin);
}

} // namespace Pelor::Document
