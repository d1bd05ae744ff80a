#pragma once

// Keeping a channel (an alpha channel, a layer mask, a smart-filter mask, a
// layer's plane) covering both its content and the document on the 64-pixel
// tile grid, or cut to the document once when asked.
//
// Sizes and offsets come from documents and files: the canvas is computed in
// 64-bit arithmetic, and a canvas beyond the library's picture limits is
// refused (FitCanvas returns false and the channel stays as it is).

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"

namespace Pelor::Document {

class DocumentData;
class Selection;

// Where a channel's content lands on its fitted canvas.
struct CanvasFit {
    // The canvas (channel) size.
    ISize size;
    // The content's top-left in the new channel.
    IPoint contentPos;
    // The new offset of the channel in the document.
    DPoint offset;
};

// The canvas for content bounds (channel coordinates; empty means the whole
// channel) of a channel of the given size at the offset, in a document of
// documentSize: the document itself with clipToDocument, else the union of
// the document and the content, its origin lowered to a multiple of 64, and
// the offset's fraction kept. A document of no positive size gives the
// content's own rectangle; empty content in an empty channel gives the
// document at (0, 0). False when the canvas exceeds the picture limits or a
// value is not finite.
bool FitCanvas(const IRect& contentBounds, const ISize& channelSize, const DPoint& offset, bool clipToDocument,
               const ISize& documentSize, CanvasFit& out);

// The fitting of a mask channel whose content bounds are `bounds`, placed
// at the whole-pixel offset `floored`, to a document of documentSize: when
// the canvas, the content's place or the offset (compared with `current`)
// change, a new channel of the mask's own sample type holding the content
// at its new place, its offset and the content's rectangle in it (cut to
// the document with clipToDocument). False when the mask already fits or
// the canvas is refused; the mask itself is never written.
bool FitMaskChannel(const DataStorage::DataChannel& mask, const IRect& bounds, const DPoint& floored,
                    const DPoint& current, bool clipToDocument, const ISize& documentSize,
                    DataStorage::DataChannel::shared_ptr_t& fitted, DPoint& offset, IRect& placed);

// Fits a selection's mask to the document. Flags 0x1: only when it is marked
// as needing it, and without the key step; 0x2: always give the thumbnails
// new keys.
void FitMask(Selection& selection, const DocumentData& document, int flags);

} // namespace Pelor::Document
