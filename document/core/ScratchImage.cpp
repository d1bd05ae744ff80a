/*
 * Hands out reusable images held in thread-local storage, so threads share no pixels and need no
 * lock. The getters all pass through EnsureImageSize, which decides whether the present image
 * still serves or a new one is allocated.
 */
#include "document/core/ScratchImage.h"

#include <algorithm>
#include <cstring>

namespace Pelor::Document {

namespace ScratchImageDetail {
namespace {

constexpr int kMinSide = 256;
constexpr int kMaxSide = 2048;

int clampSide(int side)
{
    return std::clamp(side, kMinSide, kMaxSide);
}

} // namespace
} // namespace ScratchImageDetail

namespace Private {

QImage& EnsureImageSize(QImage& image, const QSize& wanted, QImage::Format format)
{
    using ScratchImageDetail::clampSide;
    // A null image with 300x100 wanted becomes 300x256; wanting 200x400 next gives 300x400, and
    // wanting 5000x10 after that gives 2048x400. The result can thus be smaller than wanted, and
    // callers must go by its real size.
    QSize target = image.isNull() ? wanted : image.size().expandedTo(wanted);
    target = QSize(clampSide(target.width()), clampSide(target.height()));
    if (!image.isNull() && image.size() == target && image.format() == format)
        return image;
    image = QImage(target, format);
    return image;
}

QImage& GetScratchImage(const QSize& wanted, bool premultiplied)
{
    // Separate images per format, since a change of format reallocates even at equal size.
    thread_local QImage straight;
    thread_local QImage premultipliedImage;
    if (premultiplied)
        return EnsureImageSize(premultipliedImage, wanted, QImage::Format_ARGB32_Premultiplied);
    return EnsureImageSize(straight, wanted, QImage::Format_ARGB32);
}

void ClearPixels32(uchar* bits, int x, int y, int width, int height, int bytesPerLine)
{
    if (width <= 0 || height <= 0)
        return;
    // Widening before multiplying keeps large offsets from overflowing int; x and y must not be
    // negative.
    uchar* start = bits + size_t(y) * size_t(bytesPerLine) + size_t(x) * 4;
    const size_t rowBytes = size_t(width) * 4;
    if (rowBytes == size_t(bytesPerLine)) {
        std::memset(start, 0, rowBytes * size_t(height));
        return;
    }
    for (int row = 0; row < height; ++row)
        std::memset(start + size_t(row) * size_t(bytesPerLine), 0, rowBytes);
}

} // namespace Private

QImage* fitScratchImage(QImage* image, const QSize& wanted)
{
    Private::EnsureImageSize(*image, wanted, QImage::Format_Grayscale8);
    return image;
}

QImage* threadScratchImage(const QSize& wanted)
{
    thread_local QImage image;
    // A later call on this thread may replace the pixels, so pointers into them must not be kept
    // across calls.
    return fitScratchImage(&image, wanted);
}

} // namespace Pelor::Document
