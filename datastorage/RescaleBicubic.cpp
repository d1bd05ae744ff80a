/*
 * Resamples a rectangle of one channel into a rectangle of another with a four-by-four cubic
 * kernel. The entry function checks the arguments and picks the sample type; rescale() then builds
 * one weight table per axis and walks the destination in 64 x 64 tiles. For a tile it finds the
 * source area, copies it with a margin into a packed buffer and sums sixteen weighted samples per
 * output sample. An SSE2 path takes what it can of a row and the scalar rule does the rest. Both
 * must add in the same order, or results would depend on the path taken.
 */
#include "datastorage/RescaleBicubic.h"

#include "datastorage/DataChannel.h"
#include "datastorage/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Pelor::DataStorage {

namespace {

// Weights for one output column or row, applied to the source samples base - 1 to base + 2. The
// base counts from the start of the source rectangle, and edge marks a window that reaches outside
// that rectangle.
struct Tap {
    float w[4];
    int base;
    bool edge;
};

// Keys' cubic convolution kernel with a = -0.75, in single precision.
float keys(float t)
{
    // t is a distance from 0 to 2. Both pieces give 0 at t = 1, so they join without a step. The
    // curve is 1 at 0 and 0 at 2, so a position exactly on a sample returns that sample alone.
    if (t < 1.0f)
        return 1.25f * t * t * t - 2.25f * t * t + 1.0f;
    return -0.75f * t * t * t + 3.75f * t * t - 6.0f * t + 3.0f;
}

// Maps the centre of each output sample into the source. With 4 source and 8 destination samples,
// s is 0.5 and i = 3 gives x = 1.25, so base is 1, f is 0.25 and the weights are about -0.105,
// 0.879, 0.262 and -0.035, which add up to 1. The window stays four samples wide at any scale.
std::vector<Tap> table(int srcSize, int dstSize)
{
    if (dstSize < 0)
        throw std::length_error("rescaleBicubicRect(): negative destination size");
    std::vector<Tap> taps(static_cast<size_t>(dstSize));
    // For dstSize 0 the quotient is meaningless but unused, as the loop does not run.
    const float s = float(srcSize) / float(dstSize);
    for (int i = 0; i < dstSize; ++i) {
        // Without the clamp, i = 0 at s = 0.5 would give -0.25. Keeping x at 0 or above also lets
        // int() below act as a floor.
        const float x = std::max(0.0f, (float(i) + 0.5f) * s - 0.5f);
        Tap& t = taps[size_t(i)];
        t.base = int(x);
        const float f = x - float(t.base);
        t.w[0] = keys(1.0f + f);
        t.w[1] = keys(f);
        t.w[2] = keys(1.0f - f);
        t.w[3] = keys(2.0f - f);
        t.edge = t.base < 1 || t.base >= srcSize - 2;
    }
    return taps;
}

// The kernel has negative weights, so a sum can overshoot the range of its samples. Integers round
// to nearest and clamp, so for 8 bits 254.6 gives 255, 254.4 gives 254 and -3 gives 0; floating
// types clamp to 0..1. The negated comparisons also send NaN to 0.
template <class T>
T store(float sum)
{
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
        constexpr float full = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
        const float r = sum >= 0.0f ? sum + 0.5f : sum - 0.5f;
        if (!(r >= 0.0f))
            return 0;
        if (r >= full)
            return T(full);
        return T(r);
    } else {
        if (!(sum > 0.0f))
            return T(0);
        return sum > 1.0f ? T(1) : T(sum);
    }
}

// Copies a rectangle of a channel into a packed buffer on this thread (the
// neighbourhood of one tile is too small to be worth the job pool).
template <class T>
void readRect(const DataChannel& ch, const IRect& r, T* out)
{
    DataChannel::TileReadOnly reader(&ch);
    const size_t w = size_t(r.width());
    // The rectangle must lie inside the channel. Columns 60 up to but not including 70 take 60 to
    // 63 from tile column 0 into buffer columns 0 to 3, then 64 to 69 from tile column 1 into 4 to
    // 9.
    for (int ty = r.top >> 6; ty < (r.bottom + 63) >> 6; ++ty)
        for (int tx = r.left >> 6; tx < (r.right + 63) >> 6; ++tx) {
            const IRect part = IRect(64 * tx, 64 * ty, 64 * tx + 64, 64 * ty + 64).intersected(r);
            reader.switchTo(ch.tileNumber(tx, ty));
            const T* tile = static_cast<const T*>(reader.data());
            for (int y = part.top; y < part.bottom; ++y)
                std::memcpy(out + size_t(y - r.top) * w + size_t(part.left - r.left),
                            tile + (y & 63) * 64 + (part.left & 63), size_t(part.width()) * sizeof(T));
        }
}

// Four neighbouring output samples of one row at once, one per lane: each
// lane adds its sixteen products in the scalar order, so the results are
// those of the scalar rule. Groups near a border, or whose window leaves the
// buffer, fall back to `scalar`. Returns the first column not done.
template <class T, class Scalar>
__attribute__((target("sse2"))) int fourAtATime(int x, int end, const Tap& v, int sy, const Tap* cols, int srcLeft,
                                                const float* samples, const IRect& M, T* outRow, Scalar& scalar)
{
    const int mw = M.width();
    const int r0 = sy - 1;
    // The four source rows are shared by the whole output row, so one check is enough. Returning x
    // unchanged leaves the row to the caller's scalar loop.
    if (r0 < M.top || r0 + 3 >= M.bottom)
        return x;
    const float* rows = samples + size_t(r0 - M.top) * size_t(mw);
    const int first = x;
    auto windowOffset = [&](const Tap& t, int& offset) {
        const int c0 = srcLeft + t.base - 1;
        offset = c0 - M.left;
        return !t.edge && c0 >= M.left && c0 + 3 < M.right;
    };
    alignas(16) float lanes[8];
    while (x + 4 <= end) {
        const Tap* h = cols + (x - first);
        // Two groups of four when both can go: their independent sums
        // overlap in the processor.
        const int group = x + 8 <= end ? 8 : 4;
        // Filled only up to the first unusable column. Entries 4 to 7 are read only when n is 8.
        int offset[8];
        int ok = 0;
        while (ok < group && windowOffset(h[ok], offset[ok]))
            ++ok;
        // Advancing by one column lets the vector path start at the first place where four
        // neighbours fit, such as just after a left border.
        if (ok < 4) {
            scalar(x);
            ++x;
            continue;
        }
        // Five to seven usable columns count as four; the others are tried again in the next
        // round.
        const int n = ok >= 8 ? 8 : 4;
        __m128 sumA = _mm_setzero_ps(), sumB = _mm_setzero_ps();
        for (int j = 0; j < 4; ++j) {
            const float* row = rows + size_t(j) * size_t(mw);
            const __m128 wj = _mm_set1_ps(v.w[j]);
            for (int k = 0; k < 4; ++k) {
                const __m128 sa =
                    _mm_set_ps(row[offset[3] + k], row[offset[2] + k], row[offset[1] + k], row[offset[0] + k]);
                const __m128 wa = _mm_set_ps(h[3].w[k], h[2].w[k], h[1].w[k], h[0].w[k]);
                // Sample times column weight comes first, then the row weight, as in the scalar
                // sum. Another grouping could round differently.
                sumA = _mm_add_ps(sumA, _mm_mul_ps(_mm_mul_ps(sa, wa), wj));
                if (n == 8) {
                    const __m128 sb =
                        _mm_set_ps(row[offset[7] + k], row[offset[6] + k], row[offset[5] + k], row[offset[4] + k]);
                    const __m128 wb = _mm_set_ps(h[7].w[k], h[6].w[k], h[5].w[k], h[4].w[k]);
                    sumB = _mm_add_ps(sumB, _mm_mul_ps(_mm_mul_ps(sb, wb), wj));
                }
            }
        }
        _mm_store_ps(lanes, sumA);
        _mm_store_ps(lanes + 4, sumB);
        for (int i = 0; i < n; ++i)
            outRow[(x + i) & 63] = store<T>(lanes[i]);
        x += n;
    }
    return x;
}

// Returns false only when cancelled; having nothing to write counts as success.
template <class T>
bool rescale(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
             ProgressData* progress)
{
    const int sw = srcRect.width(), sh = srcRect.height();
    const int dw = dstRect.width(), dh = dstRect.height();
    const std::vector<Tap> cols = table(sw, dw);
    const std::vector<Tap> rows = table(sh, dh);
    // Clipping limits what is written, while the tables still cover the whole of dstRect and are
    // indexed from its corner. A destination rectangle hanging over the border is therefore cut
    // off, not squeezed.
    const IRect D = dst->width() >= 1 && dst->height() >= 1 ? dstRect.intersected(dst->rect()) : IRect();
    const IRect S = srcRect.intersected(src->rect());
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(D.isEmpty() ? 0 : int(std::min<int64_t>(D.area(), INT32_MAX)));
    if (D.isEmpty() || sw <= 0 || sh <= 0)
        return true;

    const int lastCol = src->width() - 1, lastRow = src->height() - 1;
    std::vector<T> buffer;
    std::vector<float> floats;
    const bool vectorOk = Simd::level() > 0;
    DataChannel::TileReadWrite writer(dst);
    for (int ty = D.top >> 6; ty < (D.bottom + 63) >> 6; ++ty) {
        for (int tx = D.left >> 6; tx < (D.right + 63) >> 6; ++tx) {
            const IRect A = IRect(64 * tx, 64 * ty, 64 * tx + 64, 64 * ty + 64).intersected(D);
            if (A.isEmpty())
                continue;
            // The source area under this tile, rounded outwards. The products need 64 bits: column
            // 40000 times a width of 60000 is 2.4 billion, beyond a 32-bit int.
            const IRect R{int(srcRect.left + int64_t(A.left - dstRect.left) * sw / dw),
                          int(srcRect.top + int64_t(A.top - dstRect.top) * sh / dh),
                          int(srcRect.left + (int64_t(A.right - dstRect.left) * sw + dw - 1) / dw),
                          int(srcRect.top + (int64_t(A.bottom - dstRect.top) * sh + dh - 1) / dh)};
            if (R.intersected(src->rect()).isEmpty()) {
                // nothing to read for this tile
            } else if (src->rect().contains(R) && !R.isEmpty() && [&] {
                           // The condition does the work itself: when the area holds one value it
                           // fills the tile and returns true, which skips the branch below.
                           T v;
                           if (!src->isUniform(R, &v))
                               return false;
                           dst->fillRect(A, &v);
                           return true;
                       }()) {
                // filled from a uniform source area
            } else {
                // Two extra samples per side cover the kernel. At half a source sample per step,
                // output column 64 has R.left = 32 but x = 31.75, so its window starts at 30.
                const IRect M = IRect(R.left - 2, R.top - 2, R.right + 2, R.bottom + 2).intersected(src->rect());
                const int mw = M.width();
                buffer.resize(size_t(mw) * size_t(M.height()));
                readRect(*src, M, buffer.data());
                // The vector path reads float samples.
                const float* samples = nullptr;
                // Doubles get no float copy, because their products are computed in double
                // precision by the scalar rule.
                if constexpr (std::is_same_v<T, float>) {
                    samples = buffer.data();
                } else if constexpr (!std::is_same_v<T, double>) {
                    floats.assign(buffer.begin(), buffer.end());
                    samples = floats.data();
                }
                auto sample = [&](int c, int r) -> float {
                    c = std::clamp(c, M.left, M.right - 1);
                    r = std::clamp(r, M.top, M.bottom - 1);
                    return float(buffer[size_t(r - M.top) * size_t(mw) + size_t(c - M.left)]);
                };
                auto sampleD = [&](int c, int r) -> double {
                    c = std::clamp(c, M.left, M.right - 1);
                    r = std::clamp(r, M.top, M.bottom - 1);
                    return double(buffer[size_t(r - M.top) * size_t(mw) + size_t(c - M.left)]);
                };
                writer.switchTo(dst->tileNumber(tx, ty));
                T* out = static_cast<T*>(writer.data());
                for (int y = A.top; y < A.bottom; ++y) {
                    const Tap& v = rows[size_t(y - dstRect.top)];
                    const int sy = srcRect.top + v.base;
                    // Skipped rows keep their previous destination samples.
                    if (sy < S.top || sy >= S.bottom)
                        continue;
                    T* outRow = out + (y & 63) * 64;
                    // One output sample by the scalar rule.
                    auto scalarAt = [&](int x) {
                        const Tap& h = cols[size_t(x - dstRect.left)];
                        const int sx = srcRect.left + h.base;
                        if (sx < S.left || sx >= S.right)
                            return;
                        float sum = 0.0f;
                        const bool edge = h.edge || v.edge;
                        const int c0 = sx - 1, r0 = sy - 1;
                        if (!edge && c0 >= M.left && c0 + 3 < M.right && r0 >= M.top && r0 + 3 < M.bottom) {
                            // Away from the borders the window is read
                            // straight from the buffer.
                            const T* p = buffer.data() + size_t(r0 - M.top) * size_t(mw) + size_t(c0 - M.left);
                            for (int j = 0; j < 4; ++j, p += mw) {
                                for (int k = 0; k < 4; ++k) {
                                    // For doubles the products are exact to double precision, but
                                    // the running sum is rounded to float after each addition.
                                    if constexpr (std::is_same_v<T, double>)
                                        sum = float(double(sum) + (double(p[k]) * double(h.w[k])) * double(v.w[j]));
                                    else
                                        sum += (float(p[k]) * h.w[k]) * v.w[j];
                                }
                            }
                        } else {
                            // Near a border the window is clamped to the
                            // source channel (indices below 0 read 0).
                            int cx[4], rr[4];
                            for (int k = 0; k < 4; ++k) {
                                // The edge flag is judged against the source rectangle, but the
                                // clamp is against the channel, so a rectangle inside a larger
                                // channel can still draw on neighbours outside itself. At the
                                // channel's left border, columns -1, 0, 1, 2 become 0, 0, 1, 2.
                                cx[k] = edge ? std::clamp(c0 + k, 0, lastCol) : c0 + k;
                                rr[k] = edge ? std::clamp(r0 + k, 0, lastRow) : r0 + k;
                            }
                            for (int j = 0; j < 4; ++j) {
                                for (int k = 0; k < 4; ++k) {
                                    if constexpr (std::is_same_v<T, double>)
                                        sum = float(double(sum) +
                                                    (sampleD(cx[k], rr[j]) * double(h.w[k])) * double(v.w[j]));
                                    else
                                        sum += (sample(cx[k], rr[j]) * h.w[k]) * v.w[j];
                                }
                            }
                        }
                        outRow[x & 63] = store<T>(sum);
                    };
                    int x = A.left;
                    if constexpr (!std::is_same_v<T, double>) {
                        // The table pointer must start at the tap of column x, since the function
                        // counts its taps from there.
                        if (!v.edge && vectorOk)
                            x = fourAtATime<T>(x, A.right, v, sy, cols.data() + (x - dstRect.left), srcRect.left,
                                                samples, M, outRow, scalarAt);
                    }
                    // Finishes the up to three columns left by the vector path, or the whole row
                    // where that path did not run.
                    for (; x < A.right; ++x)
                        scalarAt(x);
                }
            }
            if (progress) {
                // Cancelling takes effect between tiles, so tiles already written stay changed.
                if (progress->isCanceled())
                    return false;
                progress->stepBy(int(A.area()));
            }
        }
    }
    return true;
}

} // namespace

// Returns false for null channels, differing or unknown element types, a source rectangle outside
// its channel, or cancellation. A negative destination size throws instead. A source rectangle
// without width or height gives true and writes nothing.
bool rescaleBicubicRect(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                        ProgressData* progress)
{
    if (!dst || !src || dst->elementType() != src->elementType())
        return false;
    if (dstRect.right < dstRect.left || dstRect.bottom < dstRect.top)
        throw std::length_error("rescaleBicubicRect(): destination rectangle with negative size");
    // Reading outside the source channel is refused rather than clamped.
    if (!srcRect.isEmpty() && !src->rect().contains(srcRect))
        return false;
    // The element type code selects the sample type, which must match how the tiles are stored,
    // because their data is cast to it directly.
    switch (src->elementType()) {
    case -1:
        return rescale<uint8_t>(dst, src, dstRect, srcRect, progress);
    case -2:
        return rescale<uint16_t>(dst, src, dstRect, srcRect, progress);
    case -3:
        return rescale<float>(dst, src, dstRect, srcRect, progress);
    case -4:
        return rescale<double>(dst, src, dstRect, srcRect, progress);
    default:
        return false;
    }
}

} // namespace Pelor::DataStorage
