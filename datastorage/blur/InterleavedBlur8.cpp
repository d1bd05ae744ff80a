/*
 * Blurs selected channels of an interleaved 8-bit image inside a rectangle by way of a float copy.
 * The rectangle is widened by the blur's reach, that area is converted to float and filtered in
 * place, and only the rectangle's pixels are rounded back to bytes. When source and destination
 * differ, the channels that are not blurred are copied over the whole image before the results are
 * stored. The float copy is complete before the destination is written, which is what lets both be
 * the same buffer.
 */
#include "datastorage/blur/InterleavedBlur8.h"

#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/blur/InterleavedGaussianBlur.h"
#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Pelor::DataStorage {

namespace {

// Nearest integer, halves away from zero, limited to 0..255 (NaN gives 0).
// The fraction v - trunc(v) is exact in single precision below 2^23.
inline uint8_t toByte(float v)
{
    // Written as a negated comparison so that NaN also ends here; together with the upper limit it
    // keeps the conversion to int in range.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    const int i = int(v);
    // Comparing the fraction avoids adding 0.5 first, which can round up: 0.49999997 + 0.5 becomes
    // 1.0 in single precision, though the nearest integer is 0. Here 2.5 gives 3 and 254.5 gives
    // 255.
    return uint8_t(i + (v - float(i) >= 0.5f ? 1 : 0));
}

} // namespace

// Strides count pixels, not bytes. With separate buffers, selected channels outside the rectangle
// are not written and keep what the destination held.
void blurInterleaved8(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride,
                      int pixelSize, const uint8_t* selection, float sigmaX, float sigmaY, float* scratch,
                      BoxBlurBuffers<float>& buffers, const IRect& rect, const ISize& size, ProgressData* progress,
                      int alphaIndex)
{
    const int width = std::max(size.w, 0), height = std::max(size.h, 0);
    // Arguments are checked before the empty-size return, so bad ones throw even for an image
    // without pixels.
    if (!source || !destination || !selection || pixelSize < 1)
        throw std::invalid_argument("blurInterleaved8: no buffers or no channels");
    if (sourceStride < width || destinationStride < width)
        throw std::invalid_argument("blurInterleaved8: row stride below the width");
    if (width == 0 || height == 0)
        return;
    const bool inPlace = source == destination;
    const size_t rowBytes = size_t(width) * size_t(pixelSize);
    auto srcRow = [&](int y) { return source + size_t(y) * size_t(sourceStride) * size_t(pixelSize); };
    auto dstRow = [&](int y) { return destination + size_t(y) * size_t(destinationStride) * size_t(pixelSize); };

    // With nothing to blur the whole image is copied, whatever the rectangle and the selection
    // say. A NaN sigma fails this comparison and goes on.
    if (sigmaX <= 0.0f && sigmaY <= 0.0f) {
        if (!inPlace)
            for (int y = 0; y < height; ++y)
                std::memmove(dstRow(y), srcRow(y), rowBytes);
        return;
    }

    const IRect image{0, 0, width, height};
    const IRect written = rect.intersected(image);
    const bool weighted = pixelSize > 1 && alphaIndex >= 0 && alphaIndex < pixelSize;

    // What the rectangle's pixels depend on: the blur's reach around it.
    const FastGaussBlur params(3, sigmaX, sigmaY);
    // With sigma 2 the radius is 2 and three passes reach 6 pixels, so columns 10 to 20 of the
    // rectangle need columns 4 to 26. The sums are formed in 64 bits and clamped before they
    // return to int.
    const int64_t rx = int64_t(params.x.passes) * params.x.radius;
    const int64_t ry = int64_t(params.y.passes) * params.y.radius;
    auto clampInt = [](int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
    const IRect read = written.isEmpty()
                           ? IRect()
                           : IRect{clampInt(written.left - rx), clampInt(written.top - ry),
                                   clampInt(written.right + rx), clampInt(written.bottom + ry)}
                                 .intersected(image);

    // The read area as floats 0..255; inside it the edges repeat only where
    // they are the buffer's edges, since the reach covers the rest.
    std::vector<float> work;
    std::vector<uint8_t> mask(size_t(pixelSize), 0);
    for (int k = 0; k < pixelSize; ++k)
        mask[size_t(k)] = selection[k] ? 1 : 0;
    bool cancelled = false;
    if (!read.isEmpty()) {
        const int rw = read.width(), rh = read.height();
        work.resize(size_t(rw) * size_t(rh) * size_t(pixelSize));
        for (int y = 0; y < rh; ++y) {
            const uint8_t* in = srcRow(read.top + y) + size_t(read.left) * size_t(pixelSize);
            float* out = work.data() + size_t(y) * size_t(rw) * size_t(pixelSize);
            for (size_t i = 0; i < size_t(rw) * size_t(pixelSize); ++i)
                out[i] = float(in[i]);
        }
        // The rectangle in coordinates of the work buffer: columns 10 to 20 in a read area
        // starting at 4 become 6 to 16.
        const IRect local{written.left - read.left, written.top - read.top, written.right - read.left,
                          written.bottom - read.top};
        gaussianBlurInterleaved(work.data(), rw, work.data(), rw, pixelSize, mask.data(), {sigmaX, sigmaY}, scratch,
                                buffers, local, ISize{rw, rh}, progress, false, weighted ? alphaIndex : -1);
        // Remembered rather than returned at once, so the channels that are not blurred still
        // reach the destination after a cancellation.
        cancelled = progress && progress->isCanceled();
    }

    // Channels not blurred travel unchanged into another buffer.
    if (!inPlace)
        for (int k = 0; k < pixelSize; ++k) {
            // In weighted mode the alpha is left out even when it is not selected, because inside
            // the rectangle it is taken from the work buffer.
            if (mask[size_t(k)] || (weighted && k == alphaIndex))
                continue;
            for (int y = 0; y < height; ++y) {
                const uint8_t* in = srcRow(y) + k;
                uint8_t* out = dstRow(y) + k;
                for (int x = 0; x < width; ++x)
                    out[size_t(x) * size_t(pixelSize)] = in[size_t(x) * size_t(pixelSize)];
            }
        }
    if (weighted && !inPlace && !mask[size_t(alphaIndex)]) {
        // The alpha outside the rectangle, as it was.
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = srcRow(y) + alphaIndex;
            uint8_t* out = dstRow(y) + alphaIndex;
            for (int x = 0; x < width; ++x)
                if (y < written.top || y >= written.bottom || x < written.left || x >= written.right)
                    out[size_t(x) * size_t(pixelSize)] = in[size_t(x) * size_t(pixelSize)];
        }
    }
    // Leaves the blurred channels of the destination untouched; the float results of a cancelled
    // run are dropped.
    if (read.isEmpty() || cancelled)
        return;

    const int rw = read.width();
    const size_t step = size_t(pixelSize);
    for (int k = 0; k < pixelSize; ++k) {
        if (!mask[size_t(k)] && !(weighted && k == alphaIndex))
            continue;
        for (int y = written.top; y < written.bottom; ++y) {
            // work holds only the read area, so its row length is rw and both offsets are taken
            // from read's corner, while the destination is addressed in image coordinates.
            const float* in =
                work.data() + (size_t(y - read.top) * size_t(rw) + size_t(written.left - read.left)) * step + size_t(k);
            uint8_t* out = dstRow(y) + size_t(written.left) * step + size_t(k);
            for (int x = 0; x < written.width(); ++x)
                out[size_t(x) * step] = toByte(in[size_t(x) * step]);
        }
    }
}

} // namespace Pelor::DataStorage
