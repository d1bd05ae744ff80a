// One skeleton (rectangle check, tile walk, uniform shortcut, progress) with
// two families of combining rules.

#include "datastorage/resample/ReduceHalf.h"

#include "datastorage/core/ElementTypes.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/HalveRows.h"
#include "datastorage/simd/SimdLevel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace Pelor::DataStorage {

namespace {

// Left undefined, so that a sample type without its own rule fails to compile.
template <class T>
struct Average;

template <>
struct Average<uint8_t> {
    // Adding half the divisor rounds halves up: 1, 2, 2, 1 gives (6 + 2) >> 2 = 2. The operands
    // are promoted to int, so the sum cannot wrap.
    static uint8_t four(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return uint8_t((a + b + c + d + 2) >> 2); }
    static uint8_t two(uint8_t a, uint8_t b) { return uint8_t((a + b + 1) >> 1); }
};

template <>
struct Average<uint16_t> {
    static uint16_t four(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        // The sum reaches at most 4 * 65535 + 2 = 262142, which needs more than the 16 bits of the
        // result; the shift brings it back into range.
        return uint16_t((unsigned(a) + b + c + d + 2) >> 2);
    }
    static uint16_t two(uint16_t a, uint16_t b) { return uint16_t((unsigned(a) + b + 1) >> 1); }
};

template <>
struct Average<float> {
    // The additions run strictly left to right; regrouping them could change the last bits of the
    // result.
    static float four(float a, float b, float c, float d) { return (((a + b) + c) + d) * 0.25f; }
    static float two(float a, float b) { return (a + b) * 0.5f; }
};

template <>
struct Average<double> {
    static double four(double a, double b, double c, double d) { return (((a + b) + c) + d) * 0.25; }
    static double two(double a, double b) { return (a + b) * 0.5; }
};

// The sample truncated toward zero, low 32 bits. Values that do not fit a
// 64-bit integer (and NaN) count as 0, as the processor's conversion gives.
template <class T>
uint32_t lowBits(T v)
{
    if constexpr (std::is_integral_v<T>) {
        return uint32_t(v);
    } else {
        // The negated comparison also catches NaN, for which every comparison is false. The limit
        // lies just under 2^63, beyond which the conversion to int64_t is undefined.
        if (!(std::fabs(double(v)) < 9.2e18))
            return 0;
        // Going through the signed type keeps negative values defined: -1.5 becomes -1 and then
        // 0xFFFFFFFF.
        return uint32_t(uint64_t(int64_t(v)));
    }
}

// Returns one of the given samples unchanged, so no new values arise. The choice depends on the
// samples' bits alone, hence equal input gives equal output.
template <class T>
struct Pick {
    static T four(T a, T b, T c, T d)
    {
        const uint32_t h = lowBits(a) ^ lowBits(b) ^ lowBits(c) ^ lowBits(d);
        const T v[4] = {a, b, c, d};
        // Bits 16 and 17 of the hash choose the sample. For 8 and 16 bit types they are 0, so the
        // index is 0 ^ 1 = 1 and b, the upper right sample, is taken. For floats 65536, 0, 0, 0
        // they give 1 ^ 1 = 0, which is a.
        return v[((h >> 16) & 3) ^ 1];
    }
    static T two(T a, T b)
    {
        const uint32_t h = lowBits(a) ^ lowBits(b);
        return (h >> 16) & 1 ? a : b;
    }
};

// n averaged samples from two source rows; the vector kernels take the
// leading part when the processor allows.
template <class T, class Rule>
void rowPair(T* d, const T* upper, const T* lower, int n)
{
    int i = 0;
    // The kernels average, so Pick must stay on the scalar loop, as must double. The loop starts
    // at the count the kernel reports as done.
    if constexpr (std::is_same_v<Rule, Average<T>> && !std::is_same_v<T, double>) {
        if (Simd::level() > 0)
            i = Simd::halveRowPair(n, d, upper, lower);
    }
    for (; i < n; ++i)
        d[i] = Rule::four(upper[2 * i], upper[2 * i + 1], lower[2 * i], lower[2 * i + 1]);
}

// Reduces the part (x0, y0)-(x1, y1) of one source tile into the destination
// tile (rows 64 elements apart in both); x0 and y0 are even.
template <class T, class Rule>
void reduceTilePart(T* dst, const T* src, int x0, int y0, int x1, int y1)
{
    // xe and ye end the complete 2 x 2 boxes. Tile borders are multiples of 64, so an odd x1 or y1
    // can come only from the rectangle's own edge, and no box straddles two source tiles.
    const int xe = x1 & ~1, ye = y1 & ~1;
    // A source tile fills a quarter of a destination tile: x0 = 64 gives lx = 0 but dx = 32, the
    // right half.
    const int lx = x0 & 63, dx = (x0 / 2) & 63;
    auto s = [&](int x, int y) { return src[(y & 63) * 64 + (x & 63)]; };
    auto d = [&](int x, int y) -> T& { return dst[((y / 2) & 63) * 64 + ((x / 2) & 63)]; };
    for (int y = y0; y < ye; y += 2) {
        const T* upper = src + (y & 63) * 64 + lx;
        rowPair<T, Rule>(dst + ((y / 2) & 63) * 64 + dx, upper, upper + 64, (xe - x0) / 2);
        // An odd last column has no right neighbour, so its two samples, one above the other, are
        // combined.
        if (x1 & 1)
            d(x1 - 1, y) = Rule::two(s(x1 - 1, y), s(x1 - 1, y + 1));
    }
    // An odd last row is combined in horizontal pairs; the corner left when both sizes are odd is
    // copied.
    if (y1 & 1) {
        for (int x = x0; x < xe; x += 2)
            d(x, y1 - 1) = Rule::two(s(x, y1 - 1), s(x + 1, y1 - 1));
        if (x1 & 1)
            d(x1 - 1, y1 - 1) = s(x1 - 1, y1 - 1);
    }
}

template <class T, template <class> class Rule>
bool reduce(DataChannel* dst, const DataChannel* src, const IRect& srcRect, ProgressData* progress)
{
    // Range of source tiles touched, end exclusive: columns 0 to 65 give (65 + 63) >> 6 = 2 tiles.
    // Progress counts these source tiles, not destination ones.
    const int c0 = srcRect.left >> 6, c1 = std::max(c0 + 1, (srcRect.right + 63) >> 6);
    const int r0 = srcRect.top >> 6, r1 = std::max(r0 + 1, (srcRect.bottom + 63) >> 6);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal((c1 - c0) * (r1 - r0));
    DataChannel::TileReadWrite writer(dst);
    DataChannel::TileReadOnly reader(src);
    const int dstColumns = dst->sizeInTiles().w;
    for (int ty = r0; ty < r1; ++ty) {
        for (int tx = c0; tx < c1; ++tx) {
            const int x0 = std::max(srcRect.left, 64 * tx), y0 = std::max(srcRect.top, 64 * ty);
            const int x1 = std::min(srcRect.right, 64 * tx + 64), y1 = std::min(srcRect.bottom, 64 * ty + 64);
            if (x0 < x1 && y0 < y1) {
                // Up to four source tiles share a destination tile. With 5 destination columns,
                // source tile (3, 2) goes to 1 + 1 * 5 = 6.
                writer.switchTo(tx / 2 + (ty / 2) * dstColumns);
                T* out = static_cast<T*>(writer.data());
                const int n = src->tileNumber(tx, ty);
                // Equal samples need no pixel pass: four integers v average to (4v + 2) >> 2 = v,
                // and a pick gives v too.
                if (src->isTileUniform(n)) {
                    T v;
                    src->tileValue(n, &v);
                    // The ends are rounded up so that an odd last row or column still gets its
                    // destination sample.
                    for (int y = y0 / 2; y < (y1 + 1) / 2; ++y)
                        for (int x = x0 / 2; x < (x1 + 1) / 2; ++x)
                            out[(y & 63) * 64 + (x & 63)] = v;
                } else {
                    reader.switchTo(n);
                    reduceTilePart<T, Rule<T>>(out, static_cast<const T*>(reader.data()), x0, y0, x1, y1);
                }
            }
            if (progress) {
                // Also asked after the last tile, so a late cancel returns false although all
                // tiles are written.
                if (progress->isCanceled())
                    return false;
                progress->step();
            }
        }
    }
    return true;
}

template <template <class> class Rule>
bool reduceHalf(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                ProgressData* progress)
{
    if (!dst || !src)
        return false;
    // The destination rectangle must be the halved source one, ends rounded up: (0, 0)-(5, 3)
    // requires (0, 0)-(3, 2).
    if (dstRect != IRect(srcRect.left / 2, srcRect.top / 2, (srcRect.right + 1) / 2, (srcRect.bottom + 1) / 2))
        return false;
    if (dst->elementType() != src->elementType())
        return false;
    // An empty rectangle succeeds before the containment test, so its position does not matter.
    if (srcRect.isEmpty())
        return true;
    // Both rectangles must lie inside their channels, and srcRect start on
    // even coordinates, so that no tile outside the tables is addressed.
    if (!src->rect().contains(srcRect) || !dst->rect().contains(dstRect) || (srcRect.left & 1) || (srcRect.top & 1))
        return false;
    // The case fixes the T through which tile data is read and written, relying on the equal types
    // checked above. Other element types are refused.
    switch (src->elementType()) {
    case ElementType::UInt8:
        return reduce<uint8_t, Rule>(dst, src, srcRect, progress);
    case ElementType::UInt16:
        return reduce<uint16_t, Rule>(dst, src, srcRect, progress);
    case ElementType::Float:
        return reduce<float, Rule>(dst, src, srcRect, progress);
    case ElementType::Double:
        return reduce<double, Rule>(dst, src, srcRect, progress);
    default:
        return false;
    }
}

} // namespace

// False stands for refused arguments as well as for cancellation; in the second case the tiles
// already done keep their new samples.
bool reduceHalfAverage(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                       ProgressData* progress)
{
    return reduceHalf<Average>(dst, src, dstRect, srcRect, progress);
}

bool reduceHalfPick(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                    ProgressData* progress)
{
    return reduceHalf<Pick>(dst, src, dstRect, srcRect, progress);
}

} // namespace Pelor::DataStorage
