#include "datastorage/core/IntegerDivision.h"
#include "datastorage/morphology/VectorLinePasses.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/Avx2Lines.h"
#include "datastorage/simd/SimdLevel.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#define PELOR_SSE2 __attribute__((target("sse2")))

// The passes are written once over an operations type (Ops, WideOps), in
// VectorLinePassForms.inc, and compiled twice below: as they are, and for
// AVX2, so that no 256-bit vector crosses a call between code with and code
// without AVX.

namespace Pelor::DataStorage {

namespace {

// Extremum of one vector of samples (16 bytes with SSE2, 32 with AVX2), the
// identity of the extremum (the value every sample wins against) and
// unaligned loads and stores. Both widths compute every sample with the same
// comparison, so they give the same bits.
template <class T, bool IsMax>
struct Ops;

template <bool IsMax>
struct Ops<uint8_t, IsMax> {
    using T = uint8_t;
    using V = __m128i;
    static constexpr bool kIsMax = IsMax;
    static constexpr uint8_t kNeutral = IsMax ? 0 : UINT8_MAX;
    PELOR_SSE2 static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    PELOR_SSE2 static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    PELOR_SSE2 static V op(V a, V b) { return IsMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b); }
};

template <bool IsMax>
struct Ops<uint16_t, IsMax> {
    using T = uint16_t;
    using V = __m128i;
    static constexpr bool kIsMax = IsMax;
    static constexpr uint16_t kNeutral = IsMax ? 0 : UINT16_MAX;
    PELOR_SSE2 static V load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    PELOR_SSE2 static void store(uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // SSE2 has no unsigned 16-bit extremum: max(a, b) = (a -sat b) + b and
    // min(a, b) = a - (a -sat b).
    PELOR_SSE2 static V op(V a, V b)
    {
        return IsMax ? _mm_add_epi16(_mm_subs_epu16(a, b), b) : _mm_sub_epi16(a, _mm_subs_epu16(a, b));
    }
};

template <bool IsMax>
struct Ops<float, IsMax> {
    using T = float;
    using V = __m128;
    static constexpr bool kIsMax = IsMax;
    static constexpr float kNeutral =
        IsMax ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    PELOR_SSE2 static V load(const float* p) { return _mm_loadu_ps(p); }
    PELOR_SSE2 static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    PELOR_SSE2 static V op(V a, V b) { return IsMax ? _mm_max_ps(a, b) : _mm_min_ps(a, b); }
};

// The 32-byte forms. Their members are not forced inline: they are inlined
// into the flattened AVX2 entry points (filterBandAvx2, horizontalPassAvx2),
// whose target allows them.
template <class T, bool IsMax>
struct WideOps;

template <bool IsMax>
struct WideOps<uint8_t, IsMax> {
    using T = uint8_t;
    using V = __m256i;
    static constexpr bool kIsMax = IsMax;
    static constexpr uint8_t kNeutral = IsMax ? 0 : UINT8_MAX;
    PELOR_AVX2 static inline V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    PELOR_AVX2 static inline void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    PELOR_AVX2 static inline V op(V a, V b) { return IsMax ? _mm256_max_epu8(a, b) : _mm256_min_epu8(a, b); }
};

template <bool IsMax>
struct WideOps<uint16_t, IsMax> {
    using T = uint16_t;
    using V = __m256i;
    static constexpr bool kIsMax = IsMax;
    static constexpr uint16_t kNeutral = IsMax ? 0 : UINT16_MAX;
    PELOR_AVX2 static inline V load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    PELOR_AVX2 static inline void store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    PELOR_AVX2 static inline V op(V a, V b) { return IsMax ? _mm256_max_epu16(a, b) : _mm256_min_epu16(a, b); }
};

template <bool IsMax>
struct WideOps<float, IsMax> {
    using T = float;
    using V = __m256;
    static constexpr bool kIsMax = IsMax;
    static constexpr float kNeutral = Ops<float, IsMax>::kNeutral;
    PELOR_AVX2 static inline V load(const float* p) { return _mm256_loadu_ps(p); }
    PELOR_AVX2 static inline void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    // The operand order of the 128-bit form: the second operand wins ties.
    PELOR_AVX2 static inline V op(V a, V b) { return IsMax ? _mm256_max_ps(a, b) : _mm256_min_ps(a, b); }
};

// Samples per vector of the widest form: the slack the horizontal pass keeps
// after its padded row.
template <class T>
constexpr int kWidestVectorSamples = int(32 / sizeof(T));

// Sloped passes walk down the buffer in bands of kBand neighbouring lines
// (1 KB of samples per row, so that each page is visited for many samples)
// and filter each band in groups of kGroup lines (64 bytes).
template <class T>
constexpr int kGroup = int(64 / sizeof(T));
template <class T>
constexpr int kBand = int(1024 / sizeof(T));

// Rows m of [rowLo, rowHi] at which some line u of [u0, u1] has its sample
// (column u + m * dx) in columns [x0, x1): [first, last], empty when
// first > last.
void rowsWithin(int dx, int64_t u0, int64_t u1, int64_t x0, int64_t x1, int64_t rowLo, int64_t rowHi,
                int64_t& first, int64_t& last)
{
    first = rowLo;
    last = rowHi;
    if (dx > 0) {
        first = std::max(first, ceilDiv(x0 - u1, dx));
        last = std::min(last, floorDiv(x1 - 1 - u0, dx));
    } else if (dx < 0) {
        first = std::max(first, ceilDiv(u0 - (x1 - 1), -dx));
        last = std::min(last, floorDiv(u1 - x0, -dx));
    } else if (u1 < x0 || u0 > x1 - 1) {
        last = first - 1;
    }
}

// The lines of one row class of a sloped pass: rows m = 0 .. rows-1 of the
// class lie rowStride samples apart, each `width` samples wide, and line u
// meets row m at column u + m * dx. Outputs are wanted in rows outRow0 ..
// outRow1 and columns outX0 .. outX1 - 1.
template <class T>
struct LineFamily {
    T* base;
    ptrdiff_t rowStride;
    int width;
    int rows;
    int dx;
    int64_t outRow0, outRow1;
    int outX0, outX1;

    // The rows with outputs of lines u0 .. u1.
    void outputRows(int64_t u0, int64_t u1, int64_t& first, int64_t& last) const
    {
        rowsWithin(dx, u0, u1, outX0, outX1, outRow0, outRow1, first, last);
    }
    // Whether line u has a sample in the buffer.
    bool meetsBuffer(int64_t u) const
    {
        int64_t first, last;
        rowsWithin(dx, u, u, 0, width, 0, rows - 1, first, last);
        return first <= last;
    }
};

// Rows walked at a time by the short-line form.
constexpr int64_t kShortLineChunk = 16;

// Counts lines on a progress record (none for null), one step each, until a
// step finds the cancel flag set.
struct LineCounter {
    ProgressData* progress;
    int64_t counted = 0;

    bool count(int64_t lines)
    {
        if (!progress)
            return true;
        for (int64_t i = 0; i < lines; ++i) {
            if (progress->isCanceled())
                return false;
            progress->step();
            ++counted;
        }
        return true;
    }
};


// The passes over 16-byte vectors, and over 32-byte vectors for AVX2.
namespace narrowPasses {
#include "datastorage/morphology/VectorLinePassForms.inc"
} // namespace narrowPasses

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace widePasses {
#include "datastorage/morphology/VectorLinePassForms.inc"
} // namespace widePasses
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

template <class T, bool IsMax>
PELOR_SSE2 void filterBandSse2(const LineFamily<T>& f, int64_t u0, int k, T* scratch)
{
    narrowPasses::lineBand<Ops<T, IsMax>>(f, u0, k, scratch);
}

template <class T, bool IsMax>
[[gnu::flatten]] PELOR_AVX2 void filterBandAvx2(const LineFamily<T>& f, int64_t u0, int k, T* scratch)
{
    widePasses::lineBand<WideOps<T, IsMax>>(f, u0, k, scratch);
}

template <class T, bool IsMax>
bool slopedPass(std::vector<T>& scratch, int width, int height, T* buffer, ptrdiff_t stride, int dx, int dy, int k,
                const IRect& rect, LineCounter& counter, bool wide)
{
    const auto band = wide ? &filterBandAvx2<T, IsMax> : &filterBandSse2<T, IsMax>;
    constexpr int G = kGroup<T>;
    constexpr int B = kBand<T>;
    scratch.resize(size_t((2 * B / G + 1) * (2 * int64_t(k) + 1) + 2) * G);
    for (int c = 0; c < dy && c < height; ++c) {
        // Rows c + m * dy of the buffer; outputs in rows rect.top .. bottom-1.
        const int rows = (height - c + dy - 1) / dy;
        const LineFamily<T> f{buffer + ptrdiff_t(c) * stride,
                              ptrdiff_t(dy) * stride,
                              width,
                              rows,
                              dx,
                              std::max<int64_t>(ceilDiv(rect.top - c, dy), 0),
                              std::min<int64_t>(floorDiv(rect.bottom - 1 - c, dy), rows - 1),
                              rect.left,
                              rect.right};
        if (f.outRow0 > f.outRow1)
            continue;
        // The lines with outputs: u + m * dx in [left, right) for some
        // output row m.
        const int64_t uFirst = rect.left - std::max(f.outRow0 * dx, f.outRow1 * dx);
        const int64_t uLast = rect.right - 1 - std::min(f.outRow0 * dx, f.outRow1 * dx);
        for (int64_t u0 = uFirst; u0 <= uLast; u0 += B) {
            if (k > 0)
                band(f, u0, k, scratch.data());
            if (!counter.progress)
                continue;
            int64_t lines = 0;
            for (int64_t u = u0; u < u0 + B && u <= uLast; ++u)
                lines += f.meetsBuffer(u);
            if (!counter.count(lines))
                return false;
        }
    }
    return true;
}

template <class T, bool IsMax>
PELOR_SSE2 bool horizontalPassSse2(std::vector<T>& scratch, int width, T* buffer, ptrdiff_t stride, int k, const IRect& rect, T* dst,
                                   ptrdiff_t dstStride, LineCounter& counter)
{
    return narrowPasses::horizontalPass<Ops<T, IsMax>>(scratch, width, buffer, stride, k, rect, dst, dstStride, counter);
}

template <class T, bool IsMax>
[[gnu::flatten]] PELOR_AVX2 bool horizontalPassAvx2(std::vector<T>& scratch, int width, T* buffer, ptrdiff_t stride, int k,
                                                    const IRect& rect, T* dst, ptrdiff_t dstStride,
                                                    LineCounter& counter)
{
    return widePasses::horizontalPass<WideOps<T, IsMax>>(scratch, width, buffer, stride, k, rect, dst, dstStride, counter);
}

template <class T, bool IsMax, int K>
PELOR_SSE2 void squareSse2(std::vector<T>& scratch, int width, int height, T* buffer, const IRect& part)
{
    narrowPasses::squareRows<Ops<T, IsMax>, K>(scratch, width, height, buffer, part);
}

template <class T, bool IsMax, int K>
[[gnu::flatten]] PELOR_AVX2 void squareAvx2(std::vector<T>& scratch, int width, int height, T* buffer,
                                            const IRect& part)
{
    widePasses::squareRows<WideOps<T, IsMax>, K>(scratch, width, height, buffer, part);
}

} // namespace

template <class T, bool IsMax>
bool vectorSquareFilter(std::vector<T>& scratch, int width, int height, T* buffer, int k, const IRect& rect)
{
    const IRect part = rect.intersected(IRect(0, 0, width, height));
    if (k < 1 || k > 2)
        return false;
    if (part.isEmpty())
        return true;
    const bool wide = Simd::hasAVX2();
    if (k == 1)
        (wide ? squareAvx2<T, IsMax, 1> : squareSse2<T, IsMax, 1>)(scratch, width, height, buffer, part);
    else
        (wide ? squareAvx2<T, IsMax, 2> : squareSse2<T, IsMax, 2>)(scratch, width, height, buffer, part);
    return true;
}

template <class T>
bool vectorPassesExact(const T*, size_t)
{
    return true;
}

// Negative zero (0x80000000) or NaN (magnitude bits above those of infinity);
// flags are collected 4 samples at a time and looked at every 1024 samples.
template <>
PELOR_SSE2 bool vectorPassesExact<float>(const float* samples, size_t count)
{
    const __m128i negativeZero = _mm_set1_epi32(INT32_MIN);
    const __m128i magnitude = _mm_set1_epi32(INT32_MAX);
    const __m128i infinity = _mm_set1_epi32(0x7F800000);
    size_t i = 0;
    while (i + 4 <= count) {
        const size_t end = std::min(count & ~size_t(3), i + 1024);
        __m128i bad = _mm_setzero_si128();
        for (; i < end; i += 4) {
            const __m128i b = _mm_castps_si128(_mm_loadu_ps(samples + i));
            bad = _mm_or_si128(bad, _mm_cmpeq_epi32(b, negativeZero));
            bad = _mm_or_si128(bad, _mm_cmpgt_epi32(_mm_and_si128(b, magnitude), infinity));
        }
        if (_mm_movemask_epi8(bad) != 0)
            return false;
    }
    for (; i < count; ++i) {
        uint32_t b;
        std::memcpy(&b, samples + i, sizeof b);
        if (b == 0x80000000u || (b & 0x7FFFFFFFu) > 0x7F800000u)
            return false;
    }
    return true;
}

template <class T, bool IsMax>
void vectorLinePass(std::vector<T>& scratch, int width, int height, T* buffer, int dx, int dy, int k,
                    const IRect& rect, T* dst, ptrdiff_t dstStride, ProgressData* progress, ptrdiff_t rowStride)
{
    if (width < 1 || height < 1)
        throw std::invalid_argument("line pass: empty buffer");
    if (k < 0)
        throw std::invalid_argument("line pass: negative half-length");
    if (rowStride != 0 && rowStride < width)
        throw std::invalid_argument("line pass: rows overlap");
    const ptrdiff_t stride = rowStride != 0 ? rowStride : width;
    if (dy < 0) {
        dx = -dx;
        dy = -dy;
    }
    const bool horizontal = dy == 0;
    if ((horizontal && dx != 1) || dy > 4 || dx < -4 || dx > 4)
        throw std::invalid_argument("line pass: unsupported step");
    if (dst && !horizontal)
        throw std::invalid_argument("line pass: only the horizontal pass writes to another buffer");

    // The reference passes' line count: lines from every sample of the edges
    // they start from, including the columns or rows of a narrow buffer that
    // lines of a (4, 1) or (1, 4) family would start from.
    const int64_t w = width, h = height, a = std::abs(dx);
    const int64_t lines = horizontal ? h : a == 0 ? w : a >= dy ? w + a * (h - 1) : h + dy * (w - 1);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(std::min<int64_t>(lines, INT_MAX)));
    LineCounter counter{progress};
    const IRect r = rect.intersected(IRect(0, 0, width, height));
    bool done = true;
    if (!r.isEmpty()) {
        const bool wide = Simd::hasAVX2();
        if (horizontal)
            done = wide ? horizontalPassAvx2<T, IsMax>(scratch, width, buffer, stride, k, r, dst, dstStride, counter)
                        : horizontalPassSse2<T, IsMax>(scratch, width, buffer, stride, k, r, dst, dstStride, counter);
        else
            done = slopedPass<T, IsMax>(scratch, width, height, buffer, stride, dx, dy, k, r, counter, wide);
    }
    // Lines not met (outside the rectangle or the buffer) are counted at the
    // end.
    if (done)
        counter.count(lines - counter.counted);
}

template bool vectorPassesExact<uint8_t>(const uint8_t*, size_t);
template bool vectorPassesExact<uint16_t>(const uint16_t*, size_t);

#define PELOR_VECTOR_LINE_PASS(T)                                                                                \
    template void vectorLinePass<T, true>(std::vector<T>&, int, int, T*, int, int, int, const IRect&, T*,         \
                                          ptrdiff_t, ProgressData*, ptrdiff_t);                                  \
    template void vectorLinePass<T, false>(std::vector<T>&, int, int, T*, int, int, int, const IRect&, T*,        \
                                           ptrdiff_t, ProgressData*, ptrdiff_t);

PELOR_VECTOR_LINE_PASS(uint8_t)
PELOR_VECTOR_LINE_PASS(uint16_t)
PELOR_VECTOR_LINE_PASS(float)

#undef PELOR_VECTOR_LINE_PASS

#define PELOR_VECTOR_SQUARE(T)                                                                                   \
    template bool vectorSquareFilter<T, true>(std::vector<T>&, int, int, T*, int, const IRect&);                 \
    template bool vectorSquareFilter<T, false>(std::vector<T>&, int, int, T*, int, const IRect&);

PELOR_VECTOR_SQUARE(uint8_t)
PELOR_VECTOR_SQUARE(uint16_t)
PELOR_VECTOR_SQUARE(float)

#undef PELOR_VECTOR_SQUARE

} // namespace Pelor::DataStorage

