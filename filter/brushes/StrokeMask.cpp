/*
 * Accumulates brush dabs into one 16-bit coverage mask. stampPoint places a single dab and
 * stampSegment a spaced row of them; both copy a box of the mask into scratch_, let placeDab merge
 * into that copy, and write it back only if some pixel was not yet full. leftover_ carries the
 * distance since the last dab from one segment to the next, so segments must arrive in path order.
 * takePendingRect hands out the area touched since its last call.
 */
#include "filter/brushes/StrokeMask.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/work/WorkThread.h"
#include "filter/brushes/BrushStamp.h"
#include "filter/styles/StyleMath.h"

#include <algorithm>
#include <cmath>

namespace Pelor {

using namespace DataStorage;

namespace {

const PixelFormat kMaskFormat({ChannelId::Mask}, ElementType::UInt16);

} // namespace

// Spacing falls from 0.2 of the size at inner 0 to 0.1 at inner 100: size 100, inner 50 and aspect
// 1 give 15 pixels. The lower limit is half a pixel along the longer axis, so 0.5 on a horizontal
// and about 0.71 on a diagonal, which keeps the step above zero for stampSegment's loop.
float dabStep(const StrokeBrush& brush, float dx, float dy)
{
    const float spacing = float(brush.size) * (float(brush.inner) * 0.01f * -0.1f + 0.2f) * brush.aspect;
    const float theta = std::atan2(dy, dx);
    const float minStep = 0.5f / std::max(std::fabs(std::cos(theta)), std::fabs(std::sin(theta)));
    return std::max(minStep, spacing);
}

void StrokeMask::reset(const ISize& size)
{
    if (mask_.size() == size && mask_.elementType() == ElementType::UInt16) {
        const uint16_t zero = 0;
        mask_.fillRect(mask_.rect(), &zero);
    } else {
        mask_ = DataChannel(size, ElementType::UInt16);
    }
    pending_.clear();
    leftover_ = 0.0f;
}

void StrokeMask::release()
{
    std::vector<uint16_t>().swap(scratch_);
    mask_ = DataChannel();
    pending_.clear();
}

void StrokeMask::read(const IRect& box)
{
    scratch_.resize(size_t(box.area()));
    ChannelTable table;
    table.extent = mask_.size();
    table.channels[ChannelId::Mask] = &mask_;
    tGetData(table, box, scratch_.data(), unsigned(box.width()) * 2u, kMaskFormat);
}

void StrokeMask::write(const IRect& box)
{
    ChannelTable table;
    table.extent = mask_.size();
    table.channels[ChannelId::Mask] = &mask_;
    tSetData(table, box, scratch_.data(), unsigned(box.width()) * 2u, kMaskFormat);
}

bool StrokeMask::placeDab(const StrokeBrush& brush, float x, float y, const IRect& box)
{
    const DabSampler dab(*brush.stamp, x, y);
    const IRect r = dab.rect().intersected(box);
    if (r.isEmpty())
        return false;
    IRect touched;
    for (int py = r.top; py < r.bottom; ++py) {
        uint16_t* row = scratch_.data() + size_t(py - box.top) * size_t(box.width()) - box.left;
        for (int px = r.left; px < r.right; ++px) {
            const uint32_t m = row[px];
            // A full pixel cannot rise under either merge; a dab that meets only full pixels
            // counts as no change.
            if (m == 65535)
                continue;
            const uint32_t K = dab.value(px, py);
            // With m and K both 32768, Screen gives 49152 while the maximum stays at 32768, so
            // only Screen builds up where dabs overlap.
            row[px] = uint16_t(merge_ == Merge::Screen ? m + K - (m * K) / 65535 : std::max(m, K));
            touched = touched.united(IRect(px, py, px + 1, py + 1));
        }
    }
    if (touched.isEmpty())
        return false;
    const IRect tiles = tileAligned(touched, mask_.size());
    pending_.addRect(tiles);
    if (brush.changed)
        brush.changed->addRect(tiles);
    return true;
}

bool StrokeMask::stampPoint(const StrokeBrush& brush, float x, float y)
{
    leftover_ = 0.0f;
    const IRect r = DabSampler(*brush.stamp, x, y).rect().intersected(mask_.rect());
    if (r.isEmpty())
        return false;
    read(r);
    if (!placeDab(brush, x, y, r))
        return false;
    write(r);
    return true;
}

bool StrokeMask::stampSegment(const StrokeBrush& brush, float x0, float y0, float x1, float y1)
{
    if (x0 == x1 && y0 == y1)
        return false;
    if (x0 == x1)
        x1 = std::nextafter(x1, INFINITY);
    if (y0 == y1)
        y1 = std::nextafter(y1, INFINITY);

    const ISize e = brush.stamp->extent();
    const float hw = float(e.w) / 2.0f;
    const float hh = float(e.h) / 2.0f;
    IRect box(Filter::truncSaturated(double(std::min(x0, x1) - hw)), Filter::truncSaturated(double(std::min(y0, y1) - hh)),
              Filter::truncSaturated(double(std::max(x0, x1) + hw)) + 2,
              Filter::truncSaturated(double(std::max(y0, y1) + hh)) + 2);

    // A long diagonal move with a small brush would fill a mostly empty box:
    // stamp it in halves.
    const int64_t bw = int64_t(box.right) - box.left;
    const int64_t bh = int64_t(box.bottom) - box.top;
    const int64_t area = bw * bh;
    // With a 20 by 20 stamp, a move of 200 by 200 has a 222 by 222 box and is split; the halves
    // have boxes of 122 by 122, under the area limit, and are not. They must run in order because
    // the second starts from the first's leftover_.
    if (area > 16384 && (bw - e.w) * (bh - e.h) > area / 2) {
        const float mx = (x0 + x1) / 2.0f;
        const float my = (y0 + y1) / 2.0f;
        const bool first = stampSegment(brush, x0, y0, mx, my);
        const bool second = stampSegment(brush, mx, my, x1, y1);
        return first || second;
    }

    box = box.intersected(mask_.rect());
    if (box.isEmpty())
        return false;
    read(box);

    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float step = dabStep(brush, dx, dy);
    // With step 15, leftover_ 5 and dist 30, remaining is 35: dabs land 10 and 25 pixels along,
    // and 5 pass on to the next segment.
    float remaining = dist + leftover_;
    if (remaining < step) {
        leftover_ = remaining;
        return false;
    }
    const float ux = dx / dist;
    const float uy = dy / dist;
    float along = step - leftover_;
    bool touched = false;
    while (step <= remaining) {
        if (brush.job && !brush.job->IsEnabled()) {
            // The dabs of this call exist only in scratch_, so returning here leaves them out of
            // the mask.
            leftover_ = 0.0f;
            return false;
        }
        touched |= placeDab(brush, x0 + along * ux, y0 + along * uy, box);
        remaining -= step;
        along += step;
    }
    leftover_ = remaining;
    if (touched)
        write(box);
    return touched;
}

IRect StrokeMask::takePendingRect()
{
    const IRect r = pending_.isEmpty() ? IRect() : pending_.boundingRect();
    pending_.clear();
    return r;
}

} // namespace Pelor
