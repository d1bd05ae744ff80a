/*
 * Resamples one channel rectangle onto another by nearest neighbour, moving elements as raw bytes,
 * so only their size matters once both types agree. The entry point picks a worker by that size,
 * and the worker walks the destination tile by tile. For each tile it works out the source window,
 * then either fills the tile's part when the window holds one value or copies elements through a
 * table of source columns. Positions are mapped between the unclipped rectangles; the clipped ones
 * only limit what is read and written.
 */
#include "datastorage/resample/RescaleNearest.h"

#include "datastorage/core/ElementTypes.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Pelor::DataStorage {

namespace {

// Rounds half away from zero, as the mapping asks.
inline int roundHalfAway(float v)
{
    // The cast truncates towards zero, so the half is added on the side of the sign. When
    // enlarging four times, column 0 maps to 0.5 x 0.25 - 0.5 = -0.375, then -0.875, which gives
    // source column 0 and not -1.
    return int(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

template <int Size>
inline void copyElement(uint8_t* d, const uint8_t* s)
{
    std::memcpy(d, s, Size);
}

template <int Size>
bool rescale(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
             ProgressData* progress)
{
    const IRect K = dst->width() >= 1 && dst->height() >= 1 ? dstRect.intersected(dst->rect()) : IRect();
    const IRect Q = srcRect.intersected(src->rect());
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(K.isEmpty() ? 0 : int(std::min<int64_t>(K.area(), INT32_MAX)));
    // Returning here keeps empty rectangles out of the divisions below.
    if (K.isEmpty() || dstRect.isEmpty() || srcRect.isEmpty())
        return true;

    const int64_t srcW = srcRect.width(), srcH = srcRect.height();
    const int64_t dstW = dstRect.width(), dstH = dstRect.height();
    const float fx = float(srcW) / float(dstW);
    const float fy = float(srcH) / float(dstH);

    DataChannel::TileReadWrite writer(dst);
    DataChannel::TileReadOnly reader(src);
    uint8_t value[8];
    int columns[64];
    bool result = true;
    const int tc0 = K.left >> 6, tc1 = (K.right + 63) >> 6;
    const int tr0 = K.top >> 6, tr1 = (K.bottom + 63) >> 6;
    for (int ty = tr0; ty < tr1 && result; ++ty) {
        for (int tx = tc0; tx < tc1; ++tx) {
            const IRect T = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(K);
            if (T.isEmpty())
                continue;
            // The source window of the tile part, rounded outwards in 64-bit arithmetic. For 100
            // source columns onto 300, destination columns 64 to 127 give 64 x 100 / 300 = 21 and
            // (128 x 100 + 299) / 300 = 43, so the window is columns 21 to 42.
            const int64_t sl = (T.left - dstRect.left) * srcW / dstW + srcRect.left;
            const int64_t st = (T.top - dstRect.top) * srcH / dstH + srcRect.top;
            const int64_t sr = ((T.right - dstRect.left) * srcW + dstW - 1) / dstW + srcRect.left;
            const int64_t sb = ((T.bottom - dstRect.top) * srcH + dstH - 1) / dstH + srcRect.top;
            const IRect area{int(sl), int(st), int(sr), int(sb)};
            const bool copies = !area.isEmpty() && !area.intersected(src->rect()).isEmpty();
            if (copies) {
                // A fill writes the whole tile part, so it is tried only when the window lies
                // wholly inside the source. Otherwise elements without a source would lose the
                // values they must keep.
                if (sl >= 0 && st >= 0 && sr <= src->width() && sb <= src->height() && src->isUniform(area, value)) {
                    dst->fillRect(T, value);
                } else {
                    writer.switchTo(dst->tileNumber(tx, ty));
                    auto* out = static_cast<uint8_t*>(writer.data());
                    const int w = T.width();
                    for (int i = 0; i < w; ++i)
                        columns[i] = srcRect.left + roundHalfAway((float(T.left + i - dstRect.left) + 0.5f) * fx - 0.5f);
                    // The table never decreases, so its first and last entries vouch for all
                    // between them. The row loop then needs one tile switch per row and no column
                    // checks.
                    const bool oneTile = columns[0] >= Q.left && columns[w - 1] < Q.right &&
                                         columns[0] / 64 == columns[w - 1] / 64;
                    for (int y = T.top; y < T.bottom; ++y) {
                        const int r =
                            srcRect.top + roundHalfAway((float(y - dstRect.top) + 0.5f) * fy - 0.5f);
                        if (r < Q.top || r >= Q.bottom)
                            continue;
                        uint8_t* row = out + (size_t(y & 63) * 64 + size_t(T.left & 63)) * Size;
                        if (oneTile) {
                            reader.switchTo(src->tileNumber(columns[0] / 64, r / 64));
                            const auto* in = static_cast<const uint8_t*>(reader.data()) + size_t(r & 63) * 64 * Size;
                            for (int i = 0; i < w; ++i)
                                copyElement<Size>(row + size_t(i) * Size, in + size_t(columns[i] & 63) * Size);
                        } else {
                            for (int i = 0; i < w; ++i) {
                                const int c = columns[i];
                                if (c < Q.left || c >= Q.right)
                                    continue;
                                reader.switchTo(src->tileNumber(c / 64, r / 64));
                                const auto* in = static_cast<const uint8_t*>(reader.data());
                                copyElement<Size>(row + size_t(i) * Size,
                                                  in + (size_t(r & 63) * 64 + size_t(c & 63)) * Size);
                            }
                        }
                    }
                }
            }
            if (progress) {
                // Checked once per tile, so a cancelled run leaves whole tiles. The break ends
                // only this row of tiles; the outer loop stops because it tests result.
                if (progress->isCanceled()) {
                    result = false;
                    break;
                }
                progress->stepBy(int(T.area()));
            }
        }
    }
    return result;
}

} // namespace

bool rescaleNearestRect(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                        ProgressData* progress)
{
    if (!dst || !src || dst->elementType() != src->elementType())
        return false;
    switch (src->elementType()) {
    case ElementType::UInt8:
        return rescale<1>(dst, src, dstRect, srcRect, progress);
    case ElementType::UInt16:
        return rescale<2>(dst, src, dstRect, srcRect, progress);
    case ElementType::Float:
        return rescale<4>(dst, src, dstRect, srcRect, progress);
    case ElementType::Double:
        return rescale<8>(dst, src, dstRect, srcRect, progress);
    default:
        return false;
    }
}

} // namespace Pelor::DataStorage
