#pragma once

// Per-thread scratch images for the tiled renders of the document: each
// thread keeps its images from call to call, and an image only grows, each
// side within 256..2048 pixels (the renders walk larger areas in tiles of
// the image's size). The pixels are whatever the last user left.
//
//  - threadScratchImage: the 8-bit grey image into which document paths are
//    rasterised.
//  - Private::GetScratchImage: the 32-bit images (straight or premultiplied
//    ARGB) of the shapes, text and text-on-path renders.

#include <QImage>
#include <QSize>

namespace Pelor::Document {

// The calling thread's grey image, grown to the wanted size within the
// limits.
QImage* threadScratchImage(const QSize& wanted);
// The growth step: per side the larger of the current and the wanted side
// (the wanted side for a null image), clamped to 256..2048; a new image of
// that size when it differs (old pixels dropped). Returns the image.
QImage* fitScratchImage(QImage* image, const QSize& wanted);

namespace Private {

// The same growth for an image of any format.
QImage& EnsureImageSize(QImage& image, const QSize& wanted, QImage::Format format);
// The calling thread's ARGB32 image (premultiplied when asked), grown as
// EnsureImageSize does.
QImage& GetScratchImage(const QSize& wanted, bool premultiplied);
// Zeroes width x height 32-bit pixels from (x, y) of a buffer with the given
// row stride, in one sweep when the rows are contiguous.
void ClearPixels32(uchar* bits, int x, int y, int width, int height, int bytesPerLine);

} // namespace Private

} // namespace Pelor::Document
