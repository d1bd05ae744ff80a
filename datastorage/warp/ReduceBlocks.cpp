/*
 * Shrinks an interleaved image inside its own buffer by replacing each fx x fy block with its
 * mean, either plain or weighted by a separate one-channel plane. Both reducers take one block row
 * at a time: they zero a single row of sums, add the source rows of that block row, then write the
 * means to the output row. Reading must finish before writing, because the output overlaps source
 * rows. The sum vectors belong to the caller and only ever grow, so they can be passed again from
 * call to call.
 */
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/warp/ReduceBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Pelor::DataStorage {

// Names of this file, apart from those of the files it is compiled with.
namespace ReduceBlocksDetail {
namespace {

// A block mean as T: integers rounded half away from zero and saturated.
template <class T>
T roundedMean(double v)
{
    if constexpr (std::is_same_v<T, float>) {
        return float(v);
    } else {
        // Adding a half and truncating does the rounding: 99.4 becomes 99.9 and gives 99, while
        // 99.5 becomes 100.0 and gives 100.
        const double r = v + 0.5;
        // The negated test also sends NaN to 0. With the upper test below, no value outside T's
        // range reaches the cast.
        if (!(r >= 1.0))
            return T(0);
        if (r >= fullValueOf<T>())
            return T(fullValueOf<T>());
        return T(r);
    }
}

// Adds one row's samples into the sums of its blocks: block by block, each
// block's samples in row order (the order float sums round in).
template <class T, int Channels>
void addRowToBlocks(const T* row, int width, int fx, int bw, BlockSum<T>* sums, int channels)
{
    // A non-zero Channels makes the inner loop count a compile-time constant; 0 selects the
    // run-time count.
    const int n = Channels > 0 ? Channels : channels;
    int x = 0;
    for (int bx = 0; bx < bw; ++bx, sums += n) {
        // The last block stops at the row's end: width 10 with fx 4 gives block ends 4, 8 and 10.
        const int end = std::min(x + fx, width);
        for (; x < end; ++x)
            for (int c = 0; c < n; ++c)
                sums[c] += BlockSum<T>(row[ptrdiff_t(x) * n + c]);
    }
}

} // namespace
} // namespace ReduceBlocksDetail

namespace RBD = ReduceBlocksDetail;

template <class T>
void reduceBlocks(int fx, int fy, int width, int height, T* data, std::vector<BlockSum<T>>& sums, int channels)
{
    fx = std::max(fx, 1);
    fy = std::max(fy, 1);
    if (width <= 0 || height <= 0 || channels <= 0 || !data || (fx == 1 && fy == 1))
        return;
    // Rounds up in 64 bits, so width + fx - 1 cannot overflow: width 10 with fx 4 gives 13 / 4 = 3
    // blocks.
    const int bw = int((int64_t(width) + fx - 1) / fx);
    const int bh = int((int64_t(height) + fy - 1) / fy);
    const size_t n = size_t(bw) * size_t(channels);
    if (sums.size() < n)
        sums.resize(n);
    // The row routine is chosen once per call; channel counts other than 1, 3 and 4 take the
    // run-time version.
    auto addRow = channels == 4   ? &RBD::addRowToBlocks<T, 4>
                  : channels == 3 ? &RBD::addRowToBlocks<T, 3>
                  : channels == 1 ? &RBD::addRowToBlocks<T, 1>
                                  : &RBD::addRowToBlocks<T, 0>;
    for (int by = 0; by < bh; ++by) {
        std::fill_n(sums.begin(), n, BlockSum<T>(0));
        const int y0 = by * fy, y1 = int(std::min<int64_t>(int64_t(y0) + fy, height));
        for (int y = y0; y < y1; ++y)
            addRow(data + ptrdiff_t(y) * width * channels, width, fx, bw, sums.data(), channels);
        // Rows of block row `by` were all read; row `by` of the buffer
        // belongs to a block row already done (by / fy <= by).
        T* out = data + ptrdiff_t(by) * width * channels;
        const int64_t rows = y1 - y0;
        for (int bx = 0; bx < bw; ++bx) {
            // Samples really present in this block. For width 10 and fx 4, block 2 has 10 - 8 = 2
            // columns, so a partial edge block is not darkened by dividing by the full 4.
            const int64_t cols = std::min<int64_t>(fx, int64_t(width) - int64_t(bx) * fx);
            const int64_t count = cols * rows;
            for (int c = 0; c < channels; ++c) {
                const BlockSum<T> s = sums[size_t(bx) * channels + c];
                if constexpr (std::is_same_v<T, float>)
                    out[ptrdiff_t(bx) * channels + c] = s / float(count);
                else
                    out[ptrdiff_t(bx) * channels + c] = T(truncatedMean(s, uint64_t(count)));
            }
        }
    }
}

template <class T>
void reduceBlocksWeighted(int fx, int fy, int width, int height, T* data, std::vector<double>& sums,
                          const T* weights, std::vector<double>& weightSums, int channels)
{
    // The weights are read at full size throughout, so a weight plane that is to be reduced as
    // well has to be reduced after this call.
    fx = std::max(fx, 1);
    fy = std::max(fy, 1);
    if (width <= 0 || height <= 0 || channels <= 0 || !data || !weights || (fx == 1 && fy == 1))
        return;
    const int bw = int((int64_t(width) + fx - 1) / fx);
    const int bh = int((int64_t(height) + fy - 1) / fy);
    const size_t n = size_t(bw) * size_t(channels);
    if (sums.size() < n)
        sums.resize(n);
    if (weightSums.size() < size_t(bw))
        weightSums.resize(size_t(bw));
    const double scale = 1.0 / fullValueOf<T>();
    for (int by = 0; by < bh; ++by) {
        std::fill_n(sums.begin(), n, 0.0);
        std::fill_n(weightSums.begin(), bw, 0.0);
        const int y0 = by * fy, y1 = int(std::min<int64_t>(int64_t(y0) + fy, height));
        for (int y = y0; y < y1; ++y) {
            const T* row = data + ptrdiff_t(y) * width * channels;
            const T* wrow = weights + ptrdiff_t(y) * width;
            for (int x = 0; x < width; ++x) {
                const double w = double(wrow[x]) * scale;
                double* s = sums.data() + size_t(x / fx) * channels;
                for (int c = 0; c < channels; ++c)
                    s[c] += double(row[ptrdiff_t(x) * channels + c]) * w;
                weightSums[size_t(x / fx)] += w;
            }
        }
        T* out = data + ptrdiff_t(by) * width * channels;
        for (int bx = 0; bx < bw; ++bx) {
            const double ws = weightSums[size_t(bx)];
            // The smallest non-zero integer weights, 1/255 and 1/65535 (about 1.53e-5), both lie
            // above the limit. For integers only a block without any weight divides by 1, and its
            // zero sums give 0.
            const double d = ws >= 1e-5 ? ws : 1.0;
            for (int c = 0; c < channels; ++c)
                out[ptrdiff_t(bx) * channels + c] = RBD::roundedMean<T>(sums[size_t(bx) * channels + c] / d);
        }
    }
}

#define PELOR_REDUCE_BLOCKS(T)                                                                                     \
    template void reduceBlocks<T>(int, int, int, int, T*, std::vector<BlockSum<T>>&, int);                          \
    template void reduceBlocksWeighted<T>(int, int, int, int, T*, std::vector<double>&, const T*,                   \
                                          std::vector<double>&, int);

// The templates are defined in this .cpp, so a further sample type needs its own line here to
// link.
PELOR_REDUCE_BLOCKS(uint8_t)
PELOR_REDUCE_BLOCKS(uint16_t)
PELOR_REDUCE_BLOCKS(float)

#undef PELOR_REDUCE_BLOCKS

} // namespace Pelor::DataStorage
