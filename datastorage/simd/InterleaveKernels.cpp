// Channel gather and scatter over interleaved bytes (see InterleaveKernels.h).
// A group of sixteen pixels spans `step` registers of sixteen bytes; for each
// register a shuffle mask picks (gather) or places (scatter) the channel's
// bytes, and an all-ones select mask keeps the other bytes on scatter.

#include "datastorage/simd/InterleaveKernels.h"

#include "datastorage/simd/KernelPrimitives.h"

#include <tmmintrin.h>

namespace Pelor::DataStorage::Simd {

namespace InterleaveKernelsDetail {

// Masks for one step: gather[k][i] picks byte step*i of register k (0x80
// elsewhere); place[k][j] takes source byte (16k + j) / step where that
// position belongs to the channel; keep[k][j] is 0xFF on the other bytes.
struct Masks {
    alignas(16) uint8_t gather[4][16];
    alignas(16) uint8_t place[4][16];
    alignas(16) uint8_t keep[4][16];
};

constexpr Masks makeMasks(int step)
{
    Masks m{};
    for (int k = 0; k < step; ++k)
        for (int i = 0; i < 16; ++i) {
            const int fromGather = step * i - 16 * k;
            m.gather[k][i] = fromGather >= 0 && fromGather < 16 ? uint8_t(fromGather) : 0x80;
            const int p = 16 * k + i;
            const bool ours = p % step == 0;
            m.place[k][i] = ours ? uint8_t(p / step) : 0x80;
            m.keep[k][i] = ours ? 0x00 : 0xFF;
        }
    return m;
}

constexpr Masks kMasks[3] = {makeMasks(2), makeMasks(3), makeMasks(4)};

// Masks of whole pixels: split[k][j][i] picks byte step*i + k of register j
// for channel k; join[k][j][i] takes byte p / step of channel k where byte
// p = 16j + i of the pixels is channel k's (p % step == k).
struct PixelMasks {
    alignas(16) uint8_t split[4][4][16];
    alignas(16) uint8_t join[4][4][16];
};

constexpr PixelMasks makePixelMasks(int step)
{
    PixelMasks m{};
    for (int k = 0; k < step; ++k)
        for (int j = 0; j < step; ++j)
            for (int i = 0; i < 16; ++i) {
                const int from = step * i + k - 16 * j;
                m.split[k][j][i] = from >= 0 && from < 16 ? uint8_t(from) : 0x80;
                const int p = 16 * j + i;
                m.join[k][j][i] = p % step == k ? uint8_t(p / step) : 0x80;
            }
    return m;
}

constexpr PixelMasks kPixelMasks[3] = {makePixelMasks(2), makePixelMasks(3), makePixelMasks(4)};

// The loops are unrolled over the registers of a group and the channels, so
// that a group stays in registers; the masks are read from the table.
template <int Step, bool Stream = false>
PELOR_SSSE3 void splitGroups(int n, uint8_t* const dst[], const uint8_t* src)
{
    const PixelMasks& m = kPixelMasks[Step - 2];
    uint8_t* out[Step];
    for (int k = 0; k < Step; ++k)
        out[k] = dst[k];
    for (int x = 0; x < n; x += 16) {
        __m128i in[Step];
#pragma GCC unroll 4
        for (int j = 0; j < Step; ++j)
            in[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * Step + 16 * j));
#pragma GCC unroll 4
        for (int k = 0; k < Step; ++k) {
            if (!out[k])
                continue;
            __m128i v = _mm_shuffle_epi8(in[0], *reinterpret_cast<const __m128i*>(m.split[k][0]));
#pragma GCC unroll 4
            for (int j = 1; j < Step; ++j)
                v = _mm_or_si128(v, _mm_shuffle_epi8(in[j], *reinterpret_cast<const __m128i*>(m.split[k][j])));
            if constexpr (Stream)
                _mm_stream_si128(reinterpret_cast<__m128i*>(out[k] + x), v);
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k] + x), v);
        }
    }
}

// A block of rows: the whole groups of each row in registers, the last
// pixels of a row one by one.
template <int Step>
PELOR_SSSE3 void splitBlock(int width, int height, uint8_t* const dst[], int dstStride, const uint8_t* src,
                            size_t srcStride)
{
    const int n = width / 16 * 16;
    uint8_t* row[Step];
    for (int y = 0; y < height; ++y, src += srcStride) {
        for (int k = 0; k < Step; ++k)
            row[k] = dst[k] ? dst[k] + size_t(y) * size_t(dstStride) : nullptr;
        splitGroups<Step>(n, row, src);
        for (int x = n; x < width; ++x)
            for (int k = 0; k < Step; ++k)
                if (row[k])
                    row[k][x] = src[x * Step + k];
    }
}

// Tile rows of 64 pixels with streaming stores.
template <int Step>
PELOR_SSSE3 void splitTileBlock(int height, uint8_t* const dst[], int dstStride, const uint8_t* src, size_t srcStride)
{
    uint8_t* row[Step];
    for (int y = 0; y < height; ++y, src += srcStride) {
        for (int k = 0; k < Step; ++k)
            row[k] = dst[k] ? dst[k] + size_t(y) * size_t(dstStride) : nullptr;
        splitGroups<Step, true>(64, row, src);
    }
    _mm_sfence();
}

template <int Step>
PELOR_SSSE3 void joinGroups(int n, uint8_t* dst, const uint8_t* const src[])
{
    const PixelMasks& m = kPixelMasks[Step - 2];
    const uint8_t* from[Step];
    for (int k = 0; k < Step; ++k)
        from[k] = src[k];
    for (int x = 0; x < n; x += 16) {
        __m128i in[Step];
#pragma GCC unroll 4
        for (int k = 0; k < Step; ++k)
            in[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[k] + x));
#pragma GCC unroll 4
        for (int j = 0; j < Step; ++j) {
            __m128i v = _mm_shuffle_epi8(in[0], *reinterpret_cast<const __m128i*>(m.join[0][j]));
#pragma GCC unroll 4
            for (int k = 1; k < Step; ++k)
                v = _mm_or_si128(v, _mm_shuffle_epi8(in[k], *reinterpret_cast<const __m128i*>(m.join[k][j])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * Step + 16 * j), v);
        }
    }
}

template <int Step>
PELOR_SSSE3 void gatherGroups(int n, uint8_t* dst, const uint8_t* src)
{
    const Masks& m = kMasks[Step - 2];
    __m128i mask[Step];
    for (int k = 0; k < Step; ++k)
        mask[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.gather[k]));
    for (int x = 0; x < n; x += 16) {
        const uint8_t* s = src + x * Step;
        __m128i out = _mm_setzero_si128();
        for (int k = 0; k < Step; ++k)
            out = _mm_or_si128(out, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k)),
                                                     mask[k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
    }
}

template <int Step>
PELOR_SSSE3 void scatterGroups(int n, uint8_t* dst, const uint8_t* src)
{
    const Masks& m = kMasks[Step - 2];
    __m128i place[Step], keep[Step];
    for (int k = 0; k < Step; ++k) {
        place[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.place[k]));
        keep[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.keep[k]));
    }
    for (int x = 0; x < n; x += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        uint8_t* d = dst + x * Step;
        for (int k = 0; k < Step; ++k) {
            auto* at = reinterpret_cast<__m128i*>(d + 16 * k);
            const __m128i old = _mm_and_si128(_mm_loadu_si128(at), keep[k]);
            _mm_storeu_si128(at, _mm_or_si128(old, _mm_shuffle_epi8(in, place[k])));
        }
    }
}

// Whole groups whose 16 x step bytes end at or before the last pixel's own
// byte plus one: the group at x reads up to byte (x + 16) x step - 1, which
// must stay below (count - 1) x step + 1.
int wholeGroups(int count)
{
    return count < 17 ? 0 : (count - 1) / 16 * 16;
}

} // namespace InterleaveKernelsDetail

int gatherBytes(int step, int count, uint8_t* dst, const uint8_t* src)
{
    using namespace InterleaveKernelsDetail;
    const int n = wholeGroups(count);
    if (n == 0)
        return 0;
    switch (step) {
    case 2: gatherGroups<2>(n, dst, src); return n;
    case 3: gatherGroups<3>(n, dst, src); return n;
    case 4: gatherGroups<4>(n, dst, src); return n;
    default: return 0;
    }
}

int scatterBytes(int step, int count, uint8_t* dst, const uint8_t* src)
{
    using namespace InterleaveKernelsDetail;
    const int n = wholeGroups(count);
    if (n == 0)
        return 0;
    switch (step) {
    case 2: scatterGroups<2>(n, dst, src); return n;
    case 3: scatterGroups<3>(n, dst, src); return n;
    case 4: scatterGroups<4>(n, dst, src); return n;
    default: return 0;
    }
}

int splitBytes(int step, int count, uint8_t* const dst[], const uint8_t* src)
{
    using namespace InterleaveKernelsDetail;
    const int n = count < 16 ? 0 : count / 16 * 16;
    if (n == 0)
        return 0;
    switch (step) {
    case 2: splitGroups<2>(n, dst, src); return n;
    case 3: splitGroups<3>(n, dst, src); return n;
    case 4: splitGroups<4>(n, dst, src); return n;
    default: return 0;
    }
}

bool splitPixelRows(int step, int width, int height, uint8_t* const dst[], int dstStride, const uint8_t* src,
                    size_t srcStride)
{
    using namespace InterleaveKernelsDetail;
    switch (step) {
    case 2: splitBlock<2>(width, height, dst, dstStride, src, srcStride); return true;
    case 3: splitBlock<3>(width, height, dst, dstStride, src, srcStride); return true;
    case 4: splitBlock<4>(width, height, dst, dstStride, src, srcStride); return true;
    default: return false;
    }
}

bool splitTileRows(int step, int height, uint8_t* const dst[], int dstStride, const uint8_t* src, size_t srcStride)
{
    using namespace InterleaveKernelsDetail;
    switch (step) {
    case 2: splitTileBlock<2>(height, dst, dstStride, src, srcStride); return true;
    case 3: splitTileBlock<3>(height, dst, dstStride, src, srcStride); return true;
    case 4: splitTileBlock<4>(height, dst, dstStride, src, srcStride); return true;
    default: return false;
    }
}

int joinBytes(int step, int count, uint8_t* dst, const uint8_t* const src[])
{
    using namespace InterleaveKernelsDetail;
    const int n = count < 16 ? 0 : count / 16 * 16;
    if (n == 0)
        return 0;
    switch (step) {
    case 2: joinGroups<2>(n, dst, src); return n;
    case 3: joinGroups<3>(n, dst, src); return n;
    case 4: joinGroups<4>(n, dst, src); return n;
    default: return 0;
    }
}

} // namespace Pelor::DataStorage::Simd
