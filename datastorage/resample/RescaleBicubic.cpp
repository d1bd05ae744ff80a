#include "datastorage/resample/RescaleBicubic.h"

#include "datastorage/core/ElementTypes.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/core/AlignedAllocator.h"
#include "datastorage/resample/ResampleSupport.h"
#include "datastorage/simd/BicubicKernels.h"
#include "datastorage/simd/SimdLevel.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Pelor::DataStorage {

namespace {

struct Tap {
    float w[4];
    int base;
    bool edge;
};

std::vector<Tap> table(int srcSize, int dstSize)
{
    if (dstSize < 0)
        throw std::length_error("rescaleBicubicRect(): negative destination size");
    std::vector<Tap> taps(static_cast<size_t>(dstSize));
    const float s = float(srcSize) / float(dstSize);
    for (int i = 0; i < dstSize; ++i) {
        const float x = std::max(0.0f, (float(i) + 0.5f) * s - 0.5f);
        Tap& t = taps[size_t(i)];
        t.base = int(x);
        const float f = x - float(t.base);
        t.w[0] = Resample::keys(1.0f + f);
        t.w[1] = Resample::keys(f);
        t.w[2] = Resample::keys(1.0f - f);
        t.w[3] = Resample::keys(2.0f - f);
        t.edge = t.base < 1 || t.base >= srcSize - 2;
    }
    return taps;
}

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

// The tables of one destination tile for the vector path. Column i of the
// tile's part A reads its window from a widened source row (see
// bicubicWidenRow) at start[i] .. start[i] + 3; the copies at both ends of
// that row stand for the clamped indices of the scalar rule.
struct TileColumns {
    int first = 0, last = 0; // the columns [first, last) that are computed
    alignas(16) int start[64];
    alignas(16) float w[64][4];
};

// Fills the column tables; false when some window cannot be read from a
// widened row exactly as the scalar rule reads it (the tile then takes the
// scalar loop).
bool tileColumns(TileColumns& t, const IRect& A, const IRect& dstRect, const IRect& srcRect, const IRect& S,
                 const IRect& M, const std::vector<Tap>& cols, int lastCol)
{
    const int mw = M.width();
    t.first = -1;
    t.last = -1;
    for (int i = 0; i < 64; ++i) {
        t.start[i] = -Simd::BicubicPad; // columns not computed read the row's first four floats
        std::fill(t.w[i], t.w[i] + 4, 0.0f);
        if (i >= A.width())
            continue;
        const Tap& h = cols[size_t(A.left + i - dstRect.left)];
        const int sx = srcRect.left + h.base;
        if (sx < S.left || sx >= S.right) {
            if (t.first >= 0 && t.last < 0)
                t.last = i;
            continue;
        }
        if (t.last >= 0)
            return false; // computed columns not contiguous
        if (t.first < 0)
            t.first = i;
        const int c0 = sx - 1;
        const int start = c0 - M.left;
        if (start < -Simd::BicubicPad || start + 3 >= mw + Simd::BicubicPad)
            return false;
        for (int k = 0; k < 4; ++k) {
            const int c = h.edge ? std::clamp(c0 + k, 0, lastCol) : c0 + k;
            if (std::clamp(c, M.left, M.right - 1) - M.left != std::clamp(start + k, 0, mw - 1))
                return false;
        }
        t.start[i] = start;
        std::copy(h.w, h.w + 4, t.w[i]);
    }
    if (t.first < 0)
        t.first = t.last = 0;
    else if (t.last < 0)
        t.last = A.width();
    return true;
}

// Reusable buffers of the vector path.
struct VectorBuffers {
    std::vector<float> row;          // one widened source row
    AlignedVector<float> products;   // 4 x 64 horizontal products per source row used
    std::vector<int> slot;           // per row of M: its products, or -1
    alignas(16) float sums[64];
};

// One destination tile by the vector kernels: the horizontal products of
// each source row are formed on first use and shared by every destination
// row whose window holds that row; each destination row then adds its
// products in the scalar order. False when the tile must take the scalar
// loop; nothing is written then.
template <class T>
bool vectorTile(T* out, const T* buffer, const IRect& A, const IRect& dstRect, const IRect& srcRect,
                const IRect& S, const IRect& M, const std::vector<Tap>& cols, const std::vector<Tap>& rows,
                int lastCol, int lastRow, VectorBuffers& b)
{
    TileColumns t;
    if (!tileColumns(t, A, dstRect, srcRect, S, M, cols, lastCol))
        return false;
    const int mw = M.width(), mh = M.height();
    const int count = A.width();
    b.row.resize(size_t(mw) + 2 * Simd::BicubicPad);
    b.slot.assign(size_t(mh), -1);
    // Room for every source row the tile may use, so that pointers into the
    // products stay valid.
    const size_t most = size_t(std::min(mh, 4 * A.height()));
    if (b.products.size() < most * 256)
        b.products.resize(most * 256);
    int used = 0;
    auto products = [&](int r) -> const float* {
        int& s = b.slot[size_t(r)];
        if (s < 0) {
            s = used++;
            Simd::bicubicWidenRow(buffer + size_t(r) * size_t(mw), mw, b.row.data());
            Simd::bicubicProducts(b.row.data() + Simd::BicubicPad, t.start, t.w, count,
                                  b.products.data() + size_t(s) * 256);
        }
        return b.products.data() + size_t(s) * 256;
    };
    T samples[64];
    for (int y = A.top; y < A.bottom; ++y) {
        const Tap& v = rows[size_t(y - dstRect.top)];
        const int sy = srcRect.top + v.base;
        if (sy < S.top || sy >= S.bottom || t.first == t.last)
            continue;
        const float* p[4];
        for (int j = 0; j < 4; ++j) {
            const int r = v.edge ? std::clamp(sy - 1 + j, 0, lastRow) : sy - 1 + j;
            p[j] = products(std::clamp(r, M.top, M.bottom - 1) - M.top);
        }
        Simd::bicubicSums(p, v.w, count, b.sums);
        Simd::bicubicStore(b.sums, count, samples);
        std::memcpy(out + (y & 63) * 64 + ((A.left + t.first) & 63), samples + t.first,
                    size_t(t.last - t.first) * sizeof(T));
    }
    return true;
}

// One destination tile by the scalar rule, the reference for the vector
// path: each sample sums its sixteen products on its own.
template <class T>
void scalarTile(T* out, const T* buffer, const IRect& A, const IRect& dstRect, const IRect& srcRect, const IRect& S,
                const IRect& M, const std::vector<Tap>& cols, const std::vector<Tap>& rows, int lastCol, int lastRow)
{
    const int mw = M.width();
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
    for (int y = A.top; y < A.bottom; ++y) {
        const Tap& v = rows[size_t(y - dstRect.top)];
        const int sy = srcRect.top + v.base;
        if (sy < S.top || sy >= S.bottom)
            continue;
        T* outRow = out + (y & 63) * 64;
        for (int x = A.left; x < A.right; ++x) {
            const Tap& h = cols[size_t(x - dstRect.left)];
            const int sx = srcRect.left + h.base;
            if (sx < S.left || sx >= S.right)
                continue;
            float sum = 0.0f;
            const bool edge = h.edge || v.edge;
            const int c0 = sx - 1, r0 = sy - 1;
            if (!edge && c0 >= M.left && c0 + 3 < M.right && r0 >= M.top && r0 + 3 < M.bottom) {
                // Away from the borders the window is read straight from the
                // buffer.
                const T* p = buffer + size_t(r0 - M.top) * size_t(mw) + size_t(c0 - M.left);
                for (int j = 0; j < 4; ++j, p += mw) {
                    for (int k = 0; k < 4; ++k) {
                        if constexpr (std::is_same_v<T, double>)
                            sum = float(double(sum) + (double(p[k]) * double(h.w[k])) * double(v.w[j]));
                        else
                            sum += (float(p[k]) * h.w[k]) * v.w[j];
                    }
                }
            } else {
                // Near a border the window is clamped to the source channel
                // (indices below 0 read 0).
                int cx[4], rr[4];
                for (int k = 0; k < 4; ++k) {
                    cx[k] = edge ? std::clamp(c0 + k, 0, lastCol) : c0 + k;
                    rr[k] = edge ? std::clamp(r0 + k, 0, lastRow) : r0 + k;
                }
                for (int j = 0; j < 4; ++j) {
                    for (int k = 0; k < 4; ++k) {
                        if constexpr (std::is_same_v<T, double>)
                            sum = float(double(sum) + (sampleD(cx[k], rr[j]) * double(h.w[k])) * double(v.w[j]));
                        else
                            sum += (sample(cx[k], rr[j]) * h.w[k]) * v.w[j];
                    }
                }
            }
            outRow[x & 63] = store<T>(sum);
        }
    }
}

template <class T>
bool rescale(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
             ProgressData* progress)
{
    const int sw = srcRect.width(), sh = srcRect.height();
    const int dw = dstRect.width(), dh = dstRect.height();
    const std::vector<Tap> cols = table(sw, dw);
    const std::vector<Tap> rows = table(sh, dh);
    const IRect D = dst->width() >= 1 && dst->height() >= 1 ? dstRect.intersected(dst->rect()) : IRect();
    const IRect S = srcRect.intersected(src->rect());
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(D.isEmpty() ? 0 : int(std::min<int64_t>(D.area(), INT32_MAX)));
    if (D.isEmpty() || sw <= 0 || sh <= 0)
        return true;

    const int lastCol = src->width() - 1, lastRow = src->height() - 1;
    std::vector<T> buffer;
    // Double samples keep to the scalar rule, whose sums mix precisions.
    const bool vectorOk = Simd::level() > 0;
    VectorBuffers vectorBuffers;
    DataChannel::TileReadWrite writer(dst);
    for (int ty = D.top >> 6; ty < (D.bottom + 63) >> 6; ++ty) {
        for (int tx = D.left >> 6; tx < (D.right + 63) >> 6; ++tx) {
            const IRect A = IRect(64 * tx, 64 * ty, 64 * tx + 64, 64 * ty + 64).intersected(D);
            if (A.isEmpty())
                continue;
            const IRect R{int(srcRect.left + int64_t(A.left - dstRect.left) * sw / dw),
                          int(srcRect.top + int64_t(A.top - dstRect.top) * sh / dh),
                          int(srcRect.left + (int64_t(A.right - dstRect.left) * sw + dw - 1) / dw),
                          int(srcRect.top + (int64_t(A.bottom - dstRect.top) * sh + dh - 1) / dh)};
            if (R.intersected(src->rect()).isEmpty()) {
                // nothing to read for this tile
            } else if (src->rect().contains(R) && !R.isEmpty() && [&] {
                           T v;
                           if (!src->isUniform(R, &v))
                               return false;
                           dst->fillRect(A, &v);
                           return true;
                       }()) {
                // filled from a uniform source area
            } else {
                const IRect M = IRect(R.left - 2, R.top - 2, R.right + 2, R.bottom + 2).intersected(src->rect());
                buffer.resize(size_t(M.width()) * size_t(M.height()));
                // The neighbourhood of one tile is too small to be worth the
                // job pool.
                getData(*src, M, buffer.data(), unsigned(M.width() * int(sizeof(T))), CopyThreads::Caller);
                writer.switchTo(dst->tileNumber(tx, ty));
                T* out = static_cast<T*>(writer.data());
                bool done = false;
                if constexpr (!std::is_same_v<T, double>)
                    done = vectorOk && vectorTile<T>(out, buffer.data(), A, dstRect, srcRect, S, M, cols, rows,
                                                     lastCol, lastRow, vectorBuffers);
                if (!done)
                    scalarTile<T>(out, buffer.data(), A, dstRect, srcRect, S, M, cols, rows, lastCol, lastRow);
            }
            if (progress) {
                if (progress->isCanceled())
                    return false;
                progress->stepBy(int(A.area()));
            }
        }
    }
    return true;
}

} // namespace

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
    switch (src->elementType()) {
    case ElementType::UInt8:
        return rescale<uint8_t>(dst, src, dstRect, srcRect, progress);
    case ElementType::UInt16:
        return rescale<uint16_t>(dst, src, dstRect, srcRect, progress);
    case ElementType::Float:
        return rescale<float>(dst, src, dstRect, srcRect, progress);
    case ElementType::Double:
        return rescale<double>(dst, src, dstRect, srcRect, progress);
    default:
        return false;
    }
}

} // namespace Pelor::DataStorage
