/*
 * Shrinks a channel by summing blocks of source samples and dividing by the number really present.
 * reduceBoxed is reduceBoxedRows over the full height; the latter checks its arguments, cuts the
 * row range into 64 x 64 destination tiles and hands them to the job pool. Each job owns a
 * TileReducer, which copies source rows into its private buffer and writes the means straight into
 * the opened tile. Small blocks are read for several destination rows at once, large ones are
 * gathered in running sums. Jobs share the channels and the progress record, but no two units
 * write the same tile.
 */
#include "datastorage/resample/ReduceBoxed.h"

#include "app/JobsPool.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/ResampleSupport.h"
#include "datastorage/simd/HalveRows.h"
#include "datastorage/simd/SimdLevel.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Pelor::DataStorage {

namespace {

// Elements a job reads at once; larger blocks are read in strips.
constexpr int64_t kStripElements = int64_t(1) << 18;

// Integers are summed in 64 bits because 32 would not do for large boxes: 65538 samples of 65535
// already pass 2^32. Floats stay in single precision, so the order of additions affects the
// result.
template <class T>
using Sum = std::conditional_t<std::is_same_v<T, float>, float, uint64_t>;

// count must be above 0; the size check in reduceBoxedRows ensures that a box holds at least one
// source sample. For integers, a sum of 10 over 4 samples gives (10 + 2) / 4 = 3, and 9 gives 11 /
// 4 = 2.
template <class T>
inline T mean(Sum<T> sum, int64_t count)
{
    if constexpr (std::is_same_v<T, float>)
        return sum / float(count);
    else
        return T((sum + uint64_t(count) / 2) / uint64_t(count));
}

// The means of one destination tile's rows [y0, y1) and columns [x0, x1).
// Each box's samples are summed row by row, left to right.
template <class T>
class TileReducer {
public:
    TileReducer(const DataChannel& src, int fx, int fy) : src_(src), fx_(fx), fy_(fy) {}

    // tile points at the row for y0, not at the tile's start, and its rows are 64 elements apart.
    // x0 must be the tile's left edge, as results are stored from column 0.
    void reduce(T* tile, int x0, int x1, int y0, int y1)
    {
        const int sw = src_.width(), sh = src_.height();
        // The products are formed in 64 bits and cut to the source: 5 source columns halved to 3
        // give 2 * 3 = 6, cut to 5.
        const int left = int(std::min<int64_t>(int64_t(fx_) * x0, sw));
        const int right = int(std::min<int64_t>(int64_t(fx_) * x1, sw));
        const int64_t stripWidth = right - left;
        // The test is whether the source rows of one destination row fit in a strip. With factors
        // of 16 and 64 columns, a destination row needs 16 * 1024 = 16384 elements, so 16 rows go
        // into a read and a full tile takes four.
        if (int64_t(fy_) * stripWidth <= kStripElements) {
            // Whole destination rows: as many as fit in one read.
            const int rowsPerRead = int(std::max<int64_t>(1, kStripElements / (int64_t(fy_) * stripWidth)));
            for (int ya = y0; ya < y1; ya += rowsPerRead) {
                const int yb = std::min(y1, ya + rowsPerRead);
                const int top = int(std::min<int64_t>(int64_t(fy_) * ya, sh));
                const int bottom = int(std::min<int64_t>(int64_t(fy_) * yb, sh));
                buffer_.resize(size_t(stripWidth) * size_t(bottom - top));
                getData(src_, IRect(left, top, right, bottom), buffer_.data(), unsigned(stripWidth * int64_t(sizeof(T))));
                for (int y = ya; y < yb; ++y) {
                    // r0 and r1 are rows within the buffer, hence the subtraction of top. The last
                    // box may be shorter than fy.
                    const int r0 = int(int64_t(fy_) * y) - top;
                    const int r1 = int(std::min<int64_t>(int64_t(fy_) * (y + 1), sh)) - top;
                    T* out = tile + (y - y0) * 64;
                    int x = x0;
                    if constexpr (!std::is_same_v<T, float>) {
                        // Whole 2 x 2 boxes of integers: the vector kernel has
                        // the same rounding, (sum + 2) / 4.
                        const int whole = std::min(x1, sw / 2) - x0;
                        // An odd last column or row makes an incomplete box, which must not reach
                        // the kernel: for 5 source columns sw / 2 = 2, so the third box is left to
                        // the loop below. whole can be 0 when the tile holds just that cut box.
                        if (fx_ == 2 && fy_ == 2 && r1 - r0 == 2 && whole > 0 && Simd::level() > 0) {
                            const T* upper = buffer_.data() + size_t(r0) * size_t(stripWidth) + (2 * x0 - left);
                            // The kernel's return value is the number of boxes it finished; the
                            // scalar loop continues from there.
                            x += Simd::halveRowPair(whole, out, upper, upper + stripWidth);
                        }
                    }
                    for (; x < x1; ++x) {
                        const int c0 = int(int64_t(fx_) * x) - left;
                        const int c1 = int(std::min<int64_t>(int64_t(fx_) * (x + 1), sw)) - left;
                        Sum<T> sum = 0;
                        for (int r = r0; r < r1; ++r) {
                            const T* row = buffer_.data() + size_t(r) * size_t(stripWidth);
                            for (int c = c0; c < c1; ++c)
                                sum += row[c];
                        }
                        // The divisor is the cut box's own size, so border samples are not
                        // darkened: a 2 x 2 box with one column inside the source is divided by 2.
                        out[x - x0] = mean<T>(sum, int64_t(r1 - r0) * (c1 - c0));
                    }
                }
            }
            return;
        }
        for (int y = y0; y < y1; ++y)
            reduceLargeRow(tile + (y - y0) * 64, y, x0, x1);
    }

private:
    // One destination row whose strip does not fit: source rows in batches,
    // columns in chunks of whole boxes (or, for boxes wider than a strip,
    // one source row at a time in chunks), so each box still sums row by row.
    void reduceLargeRow(T* out, int y, int x0, int x1)
    {
        const int sw = src_.width(), sh = src_.height();
        const int top = int(int64_t(fy_) * y);
        const int bottom = int(std::min<int64_t>(int64_t(fy_) * (y + 1), sh));
        const int left = int(int64_t(fx_) * x0);
        const int right = int(std::min<int64_t>(int64_t(fx_) * x1, sw));
        // The vector is reused from row to row, so it must be zeroed here.
        sums_.assign(size_t(x1 - x0), Sum<T>(0));
        const bool wholeBoxes = fx_ <= kStripElements;
        // Chunks end on box borders where possible. With fx = 5000 a chunk is 52 boxes, or 260000
        // columns, and 262144 / 260000 allows one row per read.
        const int64_t chunk = wholeBoxes ? int64_t(fx_) * std::max<int64_t>(1, kStripElements / fx_) : kStripElements;
        // A box wider than a strip is read one source row at a time; with more rows per read, its
        // left part would be summed over several rows before its right part, changing the order of
        // float additions.
        const int rowsPerRead = wholeBoxes ? int(std::max<int64_t>(1, kStripElements / chunk)) : 1;
        for (int ra = top; ra < bottom; ra += rowsPerRead) {
            const int rb = std::min(bottom, ra + rowsPerRead);
            for (int64_t ca = left; ca < right; ca += chunk) {
                const int cb = int(std::min<int64_t>(right, ca + chunk));
                const int width = cb - int(ca);
                buffer_.resize(size_t(width) * size_t(rb - ra));
                getData(src_, IRect(int(ca), ra, cb, rb), buffer_.data(), unsigned(width * int(sizeof(T))));
                for (int r = 0; r < rb - ra; ++r) {
                    const T* row = buffer_.data() + size_t(r) * size_t(width);
                    // The absolute source column picks the sum: with fx = 5000, x0 = 64, ca =
                    // 320000 and c = 5001, 325001 / 5000 - 64 = 1.
                    for (int c = 0; c < width; ++c)
                        sums_[size_t((ca + c) / fx_ - x0)] += row[c];
                }
            }
        }
        for (int x = x0; x < x1; ++x) {
            const int64_t c0 = int64_t(fx_) * x;
            const int64_t c1 = std::min<int64_t>(int64_t(fx_) * (x + 1), sw);
            out[x - x0] = mean<T>(sums_[size_t(x - x0)], int64_t(bottom - top) * (c1 - c0));
        }
    }

    const DataChannel& src_;
    int fx_, fy_;
    // Both vectors are scratch that keeps its memory between calls, so a reducer must not be
    // shared by threads.
    std::vector<T> buffer_;
    std::vector<Sum<T>> sums_;
};

} // namespace

template <class T>
void reduceBoxedRows(const DataChannel* src, DataChannel* dst, int fx, int fy, int top, int bottom,
                     ProgressData* progress)
{
    constexpr int type = elementCodeOf<T>();
    // The tiles are later written through a T pointer, so a channel of another type must be
    // stopped here.
    if (!src || !dst || src->elementType() != type || dst->elementType() != type)
        throw std::invalid_argument("reduceBoxed: channels of another element type");
    if (fx < 1 || fy < 1)
        throw std::invalid_argument("reduceBoxed: reduction factors below 1");
    const int sw = src->width(), sh = src->height();
    const int dw = dst->width(), dh = dst->height();
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1)
        throw std::invalid_argument("reduceBoxed: empty channel");
    // Rounded up, 5 columns by 2 allow (5 + 1) / 2 = 3. This bound makes the last box start inside
    // the source, which the divisions and the unclipped box starts rely on.
    if (int64_t(dw) > (int64_t(sw) + fx - 1) / fx || int64_t(dh) > (int64_t(sh) + fy - 1) / fy)
        throw std::invalid_argument("reduceBoxed: destination larger than the source divided by the factors");

    ProgressStage stage(progress);
    top = std::max(0, top);
    bottom = std::min(dh, bottom);
    if (top >= bottom)
        return;
    const int tilesX = std::max(1, (dw + 63) / 64);
    // Tile rows are counted from the one holding top: rows 100 to 200 give firstRow 1 and (200 +
    // 63) / 64 - 1 = 3 tile rows.
    const int firstRow = top / 64, tileRows = (bottom + 63) / 64 - firstRow;
    if (progress)
        progress->setTotal(tilesX * tileRows);

    parallel_for(
        0, unsigned(tilesX * tileRows),
        [&](unsigned from, unsigned to) {
            TileReducer<T> reducer(*src, fx, fy);
            for (unsigned t = from; t < to; ++t) {
                const int tx = int(t) % tilesX, ty = firstRow + int(t) / tilesX;
                const int x0 = tx * 64, x1 = std::min(dw, x0 + 64);
                // The first and last tile rows may be covered in part. With top = 100 the write
                // starts 100 - 64 = 36 rows into the tile.
                const int y0 = std::max(top, ty * 64), y1 = std::min(bottom, ty * 64 + 64);
                {
                    // The inner block destroys the writer before the cancel check and the progress
                    // step.
                    DataChannel::TileReadWrite writer(dst, dst->tileNumber(tx, ty), 0);
                    reducer.reduce(static_cast<T*>(writer.data()) + (y0 - ty * 64) * 64, x0, x1, y0, y1);
                }
                if (progress) {
                    // Checked after a tile is complete, so cancelling leaves whole tiles behind.
                    // Nothing is returned, so a caller has to ask the progress record.
                    if (progress->isCanceled())
                        return;
                    progress->step();
                }
            }
        },
        1, hardware_threads);
}

template <class T>
void reduceBoxed(const DataChannel* src, DataChannel* dst, int fx, int fy, ProgressData* progress)
{
    // A null dst must not be asked for its height; it is passed on and refused by the check in
    // reduceBoxedRows.
    reduceBoxedRows<T>(src, dst, fx, fy, 0, dst ? dst->height() : 0, progress);
}

// The template bodies are visible in this source file alone, so another sample type needs its own
// instantiation here as well as an elementCodeOf value.
template void reduceBoxed<unsigned char>(const DataChannel*, DataChannel*, int, int, ProgressData*);
template void reduceBoxed<unsigned short>(const DataChannel*, DataChannel*, int, int, ProgressData*);
template void reduceBoxed<float>(const DataChannel*, DataChannel*, int, int, ProgressData*);
template void reduceBoxedRows<unsigned char>(const DataChannel*, DataChannel*, int, int, int, int, ProgressData*);
template void reduceBoxedRows<unsigned short>(const DataChannel*, DataChannel*, int, int, int, int, ProgressData*);
template void reduceBoxedRows<float>(const DataChannel*, DataChannel*, int, int, int, int, ProgressData*);

} // namespace Pelor::DataStorage
