/*
 * Multiplies a colour channel by a float alpha channel, or divides that alpha out again, one 64 x
 * 64 tile at a time. The two public functions check sizes and element types, clip the rectangle
 * and choose the element type T; multiply or divide then supplies the work for one tile as a
 * lambda. walk drives both: it opens the alpha tile before it calls the lambda, so a uniformly
 * zero tile is settled before the other input is opened, and it also handles progress and
 * cancellation.
 */
#include "datastorage/planes/AlphaMultiply.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"

#include <cmath>
#include <cstdint>

namespace Pelor::DataStorage {

namespace {

// Integers map their full range onto 0..1, so a uint8_t of 51 gives 0.2. Floating values pass
// through unscaled and unclamped.
template <class T>
float normalised(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return float(v) / 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return float(v) / 65535.0f;
    else
        return float(v);
}

// Expects q to be at most 1, which the clamp in divide ensures. Adding 0.5 before the truncating
// cast rounds to nearest: for uint8_t, 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to
// 255.
template <class T>
T fromUnit(float q)
{
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
        constexpr float full = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
        // Negated because a comparison with NaN is false, so NaN lands here instead of in an
        // undefined float to integer cast.
        if (!(q >= 0.0f))
            return 0; // NaN
        return T(q * full + 0.5f);
    } else {
        return T(q);
    }
}

// The reader must already stand on the tile, as walk leaves it. The value starts at 1 so that only
// a zero read from the tile gives true; -0.0 counts as zero, NaN does not.
bool alphaTileIsZero(DataChannel::TileReadOnly& alpha)
{
    if (!alpha.tile() || const_cast<DataChannel::Tile*>(alpha.tile())->checkUniform() == 0)
        return false;
    float a = 1.0f;
    alpha.uniformValue(&a);
    return a == 0.0f;
}

// Walks the tiles of rect; `perTile` gets the tile position and the part of
// rect inside the tile.
template <class PerTile>
void walk(const IRect& rect, ProgressData* progress, DataChannel::TileReadOnly& alpha, PerTile perTile)
{
    if (progress)
        beginTileProgress(progress, rect);
    // Ends the progress on every way out, including the early return on cancellation.
    struct Closer {
        ProgressData* p;
        ~Closer() { endTileProgress(p); }
    } closer{progress};
    // The end index is rounded up so that a partly covered last tile is visited: left 70 and right
    // 130 give columns 1 up to 193 >> 6 = 3, exclusive.
    for (int ty = rect.top >> 6; ty < (rect.bottom + 63) >> 6; ++ty) {
        for (int tx = rect.left >> 6; tx < (rect.right + 63) >> 6; ++tx) {
            if (progress)
                progress->step();
            alpha.switchTo(IPoint(tx, ty));
            const IRect part = IRect(64 * tx, 64 * ty, 64 * tx + 64, 64 * ty + 64).intersected(rect);
            perTile(tx, ty, part);
            if (progress && progress->isCanceled())
                return;
        }
    }
}

// The tiles of rect that lie in the channel (callers pass channel rectangles).
IRect inside(const IRect& rect, const DataChannel& ch)
{
    return rect.intersected(ch.rect());
}

template <class T>
void multiply(const IRect& rect, ProgressData* progress, const DataChannel& colour, const DataChannel& alpha,
              DataChannel& dst)
{
    DataChannel::TileReadOnly c(&colour), a(&alpha);
    DataChannel::TileReadWrite w(&dst);
    walk(rect, progress, a, [&](int tx, int ty, const IRect& part) {
        if (part.isEmpty())
            return;
        if (alphaTileIsZero(a)) {
            const float zero = 0.0f;
            w.switchTo(-1);
            // Fills the whole tile, not only part, since alpha is zero throughout it.
            dst.fillTile(dst.tileNumber(tx, ty), &zero);
            return;
        }
        c.switchTo(IPoint(tx, ty));
        w.switchTo(IPoint(tx, ty));
        const T* cv = static_cast<const T*>(c.data());
        const float* av = static_cast<const float*>(a.data());
        float* out = static_cast<float*>(w.data());
        for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x) {
                // Rows of a tile are 64 elements apart: x = 70, y = 130 gives 2 * 64 + 6 = 134.
                // The shared tile grid lets one index serve all three channels.
                const int i = (y & 63) * 64 + (x & 63);
                out[i] = normalised(cv[i]) * av[i];
            }
    });
}

template <class T>
void divide(const IRect& rect, ProgressData* progress, const DataChannel& premultiplied, const DataChannel& alpha,
            DataChannel& dst)
{
    DataChannel::TileReadOnly p(&premultiplied), a(&alpha);
    DataChannel::TileReadWrite w(&dst);
    walk(rect, progress, a, [&](int tx, int ty, const IRect& part) {
        // Returns before the output tile is opened for writing, so a tile without alpha is left as
        // it is.
        if (part.isEmpty() || alphaTileIsZero(a))
            return;
        p.switchTo(IPoint(tx, ty));
        w.switchTo(IPoint(tx, ty));
        const float* pv = static_cast<const float*>(p.data());
        const float* av = static_cast<const float*>(a.data());
        T* out = static_cast<T*>(w.data());
        for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x) {
                const int i = (y & 63) * 64 + (x & 63);
                const float alphaValue = av[i];
                // A NaN alpha fails this test and goes on to give a NaN quotient.
                if (std::fabs(alphaValue) <= 0.000001f)
                    continue;
                float q = pv[i] / alphaValue;
                // A premultiplied 0.6 over alpha 0.5 gives 1.2 and is cut to 1. NaN fails both
                // comparisons and stays NaN.
                q = q < 0.0f ? 0.0f : (q > 1.0f ? 1.0f : q);
                out[i] = fromUnit<T>(q);
            }
    });
}

bool sameSize(const DataChannel& a, const DataChannel& b, const DataChannel& c)
{
    return a.size() == b.size() && b.size() == c.size();
}

} // namespace

void multiplyByAlpha(int colourType, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                     const DataChannel& alpha, DataChannel& dst)
{
    // The three channels must share their tile grid and hold the types the
    // loops read and write.
    if (!sameSize(colour, alpha, dst) || colour.elementType() != colourType ||
        alpha.elementType() != ElementType::Float || dst.elementType() != ElementType::Float)
        return;
    // The sizes are equal, so clipping to dst keeps the tile walk within all three channels.
    const IRect r = inside(rect, dst);
    if (r.isEmpty())
        return;
    switch (colourType) {
    case ElementType::UInt8:
        return multiply<uint8_t>(r, progress, colour, alpha, dst);
    case ElementType::UInt16:
        return multiply<uint16_t>(r, progress, colour, alpha, dst);
    case ElementType::Float:
        return multiply<float>(r, progress, colour, alpha, dst);
    case ElementType::Double:
        return multiply<double>(r, progress, colour, alpha, dst);
    default:
        return;
    }
}

void divideByAlpha(int dstType, const IRect& rect, ProgressData* progress, const DataChannel& premultiplied,
                   const DataChannel& alpha, DataChannel& dst)
{
    // divide writes through a pointer to the type chosen by dstType, so a mismatch would store
    // elements of the wrong width.
    if (!sameSize(premultiplied, alpha, dst) || dst.elementType() != dstType ||
        alpha.elementType() != ElementType::Float || premultiplied.elementType() != ElementType::Float)
        return;
    const IRect r = inside(rect, dst);
    if (r.isEmpty())
        return;
    switch (dstType) {
    case ElementType::UInt8:
        return divide<uint8_t>(r, progress, premultiplied, alpha, dst);
    case ElementType::UInt16:
        return divide<uint16_t>(r, progress, premultiplied, alpha, dst);
    case ElementType::Float:
        return divide<float>(r, progress, premultiplied, alpha, dst);
    case ElementType::Double:
        return divide<double>(r, progress, premultiplied, alpha, dst);
    default:
        return;
    }
}

} // namespace Pelor::DataStorage
