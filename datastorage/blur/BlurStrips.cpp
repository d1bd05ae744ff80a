/*
 * Erodes rows of tile flags and moves float rectangles between channels and the two strip buffers
 * around a blur. Loading fills A with samples, multiplied by a weight if there is one; storing
 * takes its samples from B, divides the weight out again, optionally clamps, and writes the
 * channel. Between the two calls the blurred samples must therefore have arrived in B. Both
 * directions share one check of type, bounds and buffer room, made before a buffer is touched.
 */
#include "datastorage/blur/BlurStrips.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace Pelor::DataStorage {

void erodeBitRow(std::vector<bool>& dst, const std::vector<bool>& src, int count, int n)
{
    // This also keeps a negative count from turning into a huge size_t in the check below.
    if (count <= 0)
        return;
    if (src.size() < size_t(count) || dst.size() < size_t(count))
        throw std::invalid_argument("erodeBitRow: bit row shorter than the count");

    // Every clear source bit clears up to n destination bits above it, then up
    // to n below it. A spread stops at the first destination bit already clear:
    // the source bit that cleared it spreads at least as far, so every
    // destination bit is cleared at most once per direction.
    for (int k = count - 1; k >= 0; --k) {
        // Going downwards, every bit above k already has its copy, so a later copy cannot undo a
        // cleared bit. With n = 2 and src 111011 (bit 0 first), bit 3 clears bits 4 and 5 here and
        // bits 2 and 1 in the second loop, leaving 100000.
        const bool set = src[k];
        dst[k] = set;
        if (set || n <= 0)
            continue;
        // The 64-bit sum keeps k + n from overflowing for a very large n.
        for (int m = k + 1; m < count && m <= int64_t(k) + n && dst[m]; ++m)
            dst[m] = false;
    }
    if (n <= 0)
        return;
    // The test reads src, since bits cleared in dst by the first loop must not spread again.
    // Ascending order matters: where a spread stops at a bit cleared from a lower source bit, that
    // source bit has already spread downwards.
    for (int k = 0; k < count; ++k) {
        if (src[k])
            continue;
        for (int m = k - 1; m >= 0 && m >= int64_t(k) - n && dst[m]; --m)
            dst[m] = false;
    }
}

namespace {

constexpr int kStripRow = 64;

// The strip functions move raw float elements; a rectangle of rows `stride`
// floats apart from `offset` must fit the strip buffer.
void checkStrip(const DataChannel& channel, const DataChannel* weight, const IRect& rect, int64_t offset,
                int64_t stride, size_t bufferSize, const char* what)
{
    if (channel.elementType() != int(ElementType::Float) ||
        (weight && weight->elementType() != int(ElementType::Float)))
        throw std::invalid_argument(std::string(what) + ": the channels must hold float samples");
    if (!channel.rect().contains(rect) || (weight && !weight->rect().contains(rect)))
        throw std::invalid_argument(std::string(what) + ": rectangle outside the channel");
    // One past the last float used; the last row counts only its width. Three rows of width 10 at
    // stride 64 from offset 0 end at 138.
    const int64_t end = offset + (int64_t(rect.height()) - 1) * stride + rect.width();
    if (offset < 0 || rect.width() > stride || end > int64_t(bufferSize))
        throw std::invalid_argument(std::string(what) + ": rectangle does not fit the strip buffer");
}

} // namespace

template <class T>
void loadWeightedStrip(const DataChannel& channel, const DataChannel* weight, BoxBlurBuffers<T>& buffers,
                       const IRect& rect, int offset)
{
    if (rect.isEmpty())
        return;
    // The smaller buffer sets the limit, even without a weight, when only A is filled.
    checkStrip(channel, weight, rect, offset, kStripRow, std::min(buffers.stripA.size(), buffers.stripB.size()),
               "loadWeightedStrip");
    float* a = buffers.stripA.data() + offset;
    getData(channel, rect, a, kStripRow * sizeof(float));
    if (!weight)
        return;
    float* b = buffers.stripB.data() + offset;
    getData(*weight, rect, b, kStripRow * sizeof(float));
    for (int i = 0; i < rect.height(); ++i)
        for (int j = 0; j < rect.width(); ++j) {
            const ptrdiff_t at = ptrdiff_t(i) * kStripRow + j;
            a[at] = b[at] * a[at];
        }
}

template <class T>
void storeWeightedStrip(DataChannel& channel, const DataChannel* weight, BoxBlurBuffers<T>& buffers,
                        const IRect& rect, int offset, int stride, bool clamp)
{
    if (rect.isEmpty())
        return;
    checkStrip(channel, weight, rect, offset, stride, std::min(buffers.stripA.size(), buffers.stripB.size()),
               "storeWeightedStrip");
    // Reading the weight overwrites A, so nothing still needed may be left there.
    float* b = buffers.stripB.data() + offset;
    if (weight) {
        float* a = buffers.stripA.data() + offset;
        getData(*weight, rect, a, unsigned(stride) * sizeof(float));
        for (int i = 0; i < rect.height(); ++i)
            for (int j = 0; j < rect.width(); ++j) {
                const ptrdiff_t at = ptrdiff_t(i) * stride + j;
                const float m = a[at];
                // The negated test lets a NaN weight through to the division, so the sample
                // becomes NaN instead of keeping its blurred value.
                if (!(std::fabs(m) <= 1e-6f))
                    b[at] = b[at] / m;
            }
    }
    if (clamp) {
        for (int i = 0; i < rect.height(); ++i)
            for (int j = 0; j < rect.width(); ++j) {
                float& v = b[ptrdiff_t(i) * stride + j];
                if (v < 0.0f)
                    v = 0.0f;
                else if (v > 1.0f)
                    v = 1.0f;
            }
    }
    // Division and clamping worked in place, so B now holds the final samples.
    setData(channel, rect, b, unsigned(stride) * sizeof(float));
}

#define PELOR_WEIGHTED_STRIPS(T)                                                                               \
    template void loadWeightedStrip<T>(const DataChannel&, const DataChannel*, BoxBlurBuffers<T>&, const IRect&,  \
                                       int);                                                                     \
    template void storeWeightedStrip<T>(DataChannel&, const DataChannel*, BoxBlurBuffers<T>&, const IRect&, int,  \
                                        int, bool);

// T selects only the buffer type; the samples are float in all three instances. Another T needs a
// line here, because the template bodies are in this source file.
PELOR_WEIGHTED_STRIPS(uint8_t)
PELOR_WEIGHTED_STRIPS(uint16_t)
PELOR_WEIGHTED_STRIPS(float)

#undef PELOR_WEIGHTED_STRIPS

} // namespace Pelor::DataStorage
