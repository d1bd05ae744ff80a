/*
 * Works out the canvas a channel needs for its document and moves the content onto it. FitCanvas
 * does only the arithmetic, FitMaskChannel copies samples into a new channel when that result
 * differs from the present state, and FitMask applies both to a selection before it deals with
 * thumbnail keys. Results come back through reference parameters, which a caller may read only
 * after a true return.
 */
#include "document/core/MaskFitting.h"

#include "datastorage/core/ImageLimits.h"
#include "document/DocumentData.h"
#include "document/core/Selection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Pelor::Document {

namespace MaskFittingDetail {
namespace {

constexpr int64_t kGrid = 64;

int64_t floorToGrid(int64_t v)
{
    // The remainder takes the sign of v, so it is shifted into 0..63 first: -10 gives 54 and the
    // result -64, where plain truncation would give 0.
    const int64_t r = ((v % kGrid) + kGrid) % kGrid;
    return v - r;
}

} // namespace
} // namespace MaskFittingDetail

bool FitCanvas(const IRect& contentBounds, const ISize& channelSize, const DPoint& offset, bool clipToDocument,
               const ISize& documentSize, CanvasFit& out)
{
    using MaskFittingDetail::floorToGrid;
    // A NaN would pass the range test below, because comparisons with it are false.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return false;
    const double fx = std::floor(offset.x), fy = std::floor(offset.y);
    // Bounds the offset before the casts to int64_t, which are undefined for doubles out of range.
    if (std::fabs(fx) > double(DataStorage::kMaxImageSide) * 4 || std::fabs(fy) > double(DataStorage::kMaxImageSide) * 4)
        return false;
    const bool noContent = contentBounds.isEmpty();
    const IRect q = noContent ? IRect(0, 0, channelSize.w, channelSize.h) : contentBounds;
    const int64_t left = int64_t(fx) + q.left, top = int64_t(fy) + q.top;
    const int64_t right = int64_t(fx) + q.right, bottom = int64_t(fy) + q.bottom;
    const int64_t docW = documentSize.w, docH = documentSize.h;

    int64_t originX = 0, originY = 0, width = 0, height = 0, posX = 0, posY = 0;
    if (clipToDocument) {
        // The origin stays 0, which is on the grid already, so the alignment below changes nothing
        // here. The position may be negative when content starts left of or above the document.
        width = docW;
        height = docH;
        posX = left;
        posY = top;
    } else if (docW > 0 && docH > 0) {
        if (q.isEmpty()) {
            // Neither content nor channel: the document at (0, 0).
            width = docW;
            height = docH;
        } else {
            // In a document 100 wide, content from -10 to 50 gives origin -10, width 110 and
            // position 0; alignment then makes them -64, 164 and 54.
            originX = std::min<int64_t>(left, 0);
            originY = std::min<int64_t>(top, 0);
            width = std::max(right, docW) - originX;
            height = std::max(bottom, docH) - originY;
            posX = left - originX;
            posY = top - originY;
        }
    } else {
        originX = left;
        originY = top;
        width = right - left;
        height = bottom - top;
    }
    const int64_t alignedX = floorToGrid(originX), alignedY = floorToGrid(originY);
    // Lowering the origin must widen the canvas and push the content by the same amount, or the
    // far edge and the content would shift in the document.
    width += originX - alignedX;
    posX += originX - alignedX;
    height += originY - alignedY;
    posY += originY - alignedY;
    // A zero side is tested as 1, so it is not refused for being empty. The test comes before the
    // narrowing to int.
    if (!DataStorage::imageSizeAccepted(std::max<int64_t>(width, 1), std::max<int64_t>(height, 1)))
        return false;
    out.size = ISize(int(width), int(height));
    out.contentPos = IPoint(int(posX), int(posY));
    out.offset = DPoint(double(alignedX) + (offset.x - fx), double(alignedY) + (offset.y - fy));
    return true;
}

bool FitMaskChannel(const DataStorage::DataChannel& mask, const IRect& bounds, const DPoint& floored,
                    const DPoint& current, bool clipToDocument, const ISize& documentSize,
                    DataStorage::DataChannel::shared_ptr_t& fitted, DPoint& offset, IRect& placed)
{
    CanvasFit fit;
    if (!FitCanvas(bounds, mask.size(), floored, clipToDocument, documentSize, fit))
        return false;
    // With empty bounds FitCanvas places the whole channel, whose corner is (0, 0).
    const IPoint contentAt = bounds.isEmpty() ? IPoint(0, 0) : IPoint(bounds.left, bounds.top);
    if (fit.size == mask.size() && fit.contentPos == contentAt && fit.offset == current)
        return false;
    // The mask's own sample type: a 16-bit or floating-point mask keeps its
    // levels.
    fitted.reset(new DataStorage::DataChannel(fit.size, mask.elementType()));
    placed = IRect();
    if (!bounds.isEmpty()) {
        DataStorage::copyRect(*fitted, mask, bounds, fit.contentPos);
        placed = IRect(fit.contentPos.x, fit.contentPos.y, fit.contentPos.x + bounds.width(),
                       fit.contentPos.y + bounds.height());
        // Clipped content can hang over the canvas edges, so its rectangle is cut to what the
        // canvas holds.
        if (clipToDocument)
            placed = placed.intersected(IRect(documentSize));
    }
    offset = fit.offset;
    return true;
}

void FitMask(Selection& selection, const DocumentData& document, int flags)
{
    // This reference keeps the old mask alive while SetFitted installs its replacement.
    const Selection::Channel::shared_ptr_t mask = selection.GetMask();
    if (!mask)
        return;
    if ((flags & 0x1) && !(selection.Flags() & Selection::NeedsFitting))
        return;
    const bool clip = selection.TakeFittingMarks();
    const IRect bounds = selection.GetBounds();
    // The fraction is dropped here, so a mask at 0.5 gets a fitted offset that differs from its
    // current one and is rebuilt even if its size is right.
    const DPoint floored(std::floor(selection.Offset().x), std::floor(selection.Offset().y));
    Selection::Channel::shared_ptr_t fitted;
    DPoint offset;
    IRect placed;
    if (FitMaskChannel(*mask, bounds, floored, selection.Offset(), clip, document.Size(), fitted, offset, placed))
        selection.SetFitted(fitted, offset, placed);
    if (flags & 0x1)
        return;
    // Reached whether or not a new channel was installed. Without 0x2 only a missing key is filled
    // in.
    ThumbnailList& thumbnails = selection.ThumbnailsRW();
    if (!thumbnails.IsEmpty() && ((flags & 0x2) || thumbnails.Key().isEmpty()))
        thumbnails.SetKey(DocumentData::MakeThumbnailKey(document, selection));
}

} // namespace Pelor::Document
