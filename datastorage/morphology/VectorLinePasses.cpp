#include "datastorage/core/IntegerDivision.h"
#include "datastorage/morphology/VectorLinePasses.h"

#include "datastorage/core/ProgressData.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#define PELOR_SSE2 __attribute__((target("sse2")))

namespace Pelor::DataStorage {

namespace {

// Extremum of 16 bytes of samples, the identity of the extremum (the value
// every sample wins against) and unaligned loads and stores.
template <class T, bool IsMax>
struct Ops;

template <bool IsMax>
struct Ops<uint8_t, IsMax> {
    using V = __m128i;
    static constexpr uint8_t kNeutral = IsMax ? 0 : UINT8_MAX;
    PELOR_SSE2 static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    PELOR_SSE2 static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    PELOR_SSE2 static V op(V a, V b) { return IsMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b); }
};

template <bool IsMax>
struct Ops<uint16_t, IsMax> {
    using V = __m128i;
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
    using V = __m128;
    static constexpr float kNeutral =
        IsMax ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    PELOR_SSE2 static V load(const float* p) { return _mm_loadu_ps(p); }
    PELOR_SSE2 static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    PELOR_SSE2 static V op(V a, V b) { return IsMax ? _mm_max_ps(a, b) : _mm_min_ps(a, b); }
};

template <class T, bool IsMax>
inline T scalarOp(T a, T b)
{
    return IsMax ? std::max(a, b) : std::min(a, b);
}

template <class T>
constexpr int kVectorLanes = int(16 / sizeof(T));

// Sloped passes walk down the buffer in bands of kBand neighbouring lines
// (1 KB of samples per row, so that each page is visited for many samples)
// and filter each band in groups of kGroup lines (64 bytes).
template <class T>
constexpr int kGroup = int(64 / sizeof(T));
template <class T>
constexpr int kBand = int(1024 / sizeof(T));

// kGroup samples in four vectors, kept in registers.
template <class T, bool IsMax>
struct Group {
    using O = Ops<T, IsMax>;
    typename O::V v[4];

    PELOR_SSE2 static Group load(const T* p)
    {
        Group g;
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            g.v[i] = O::load(p + i * kVectorLanes<T>);
        return g;
    }
    PELOR_SSE2 void store(T* p) const
    {
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            O::store(p + i * kVectorLanes<T>, v[i]);
    }
    // The extremum with the samples at p.
    PELOR_SSE2 Group with(const T* p) const
    {
        Group g;
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            g.v[i] = O::op(v[i], O::load(p + i * kVectorLanes<T>));
        return g;
    }
};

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

// van Herk/Gil-Werman over a band of kBand neighbouring lines u0 ..
// u0 + kBand - 1, in place. Rows are cut into segments of d = 2k+1 rows; the
// output of row m, whose window m-k .. m+k spans the end of one segment and
// the start of the next, is the extremum of a suffix extremum (to the end of
// the earlier segment) and a prefix extremum (from the start of the later
// one). The band walks down its segments, each in groups of kGroup lines: a
// group's prefixes go to `prefix`, its suffixes to its place in the band's
// suffix area for this segment, and its outputs in rows s-k .. s+k, whose
// windows end in this segment, are written. A row is written only after the
// segment holding it has been read. Samples outside the buffer take the
// identity.
template <class T, bool IsMax>
PELOR_SSE2 void filterBand(const LineFamily<T>& f, int64_t u0, int k, T* scratch)
{
    using O = Ops<T, IsMax>;
    using Gr = Group<T, IsMax>;
    constexpr int G = kGroup<T>;
    constexpr int B = kBand<T>;
    int64_t bandFirst, bandLast;
    f.outputRows(u0, u0 + B - 1, bandFirst, bandLast);
    if (bandFirst > bandLast)
        return;

    const int d = 2 * k + 1;
    const ptrdiff_t groupRuns = ptrdiff_t(d) * G;
    T* suffixes[2] = {scratch, scratch + (B / G) * groupRuns}; // by segment parity
    T* prefix = suffixes[1] + (B / G) * groupRuns;
    T* partial = prefix + groupRuns;
    T* out = partial + G;

    // A group's output rows [groupFirst, groupLast]. It takes part in segment
    // s when it has outputs in this segment (rows s-k .. s+k) or in the next
    // one (rows s+d-k .. s+d+k), whose windows start in this segment.
    int64_t groupFirst[B / G], groupLast[B / G];
    for (int g = 0; g < B / G; ++g)
        f.outputRows(u0 + int64_t(g) * G, u0 + int64_t(g) * G + G - 1, groupFirst[g], groupLast[g]);
    auto takesPart = [&](int g, int64_t s) {
        return groupFirst[g] <= groupLast[g] && s - k <= groupLast[g] && s + d + k >= groupFirst[g];
    };

    // Row m of a group of lines starting at g0 begins at column g0 + m * dx,
    // so the group's rows lie `step` samples apart.
    const ptrdiff_t step = f.rowStride + f.dx;
    auto readable = [&](int64_t g0, int64_t m) {
        const int64_t c = g0 + m * f.dx;
        return m >= 0 && m < f.rows && c >= 0 && c + G <= f.width;
    };
    // The group's samples of row m when some lie outside the buffer: copied
    // into `partial` with the identity for the missing ones.
    auto readPartial = [&](int64_t g0, int64_t m) -> const T* {
        std::fill(partial, partial + G, O::kNeutral);
        if (m < 0 || m >= f.rows)
            return partial;
        const int64_t c = g0 + m * f.dx;
        const int64_t from = std::max<int64_t>(c, 0), to = std::min<int64_t>(c + G, f.width);
        if (from < to)
            std::memcpy(partial + (from - c), f.base + m * f.rowStride + from, size_t(to - from) * sizeof(T));
        return partial;
    };

    int parity = 0;
    for (int64_t s = bandFirst - k; s - k <= bandLast; s += d, parity ^= 1) {
        for (int g = 0; g < B / G; ++g) {
            if (!takesPart(g, s))
                continue;
            const int64_t g0 = u0 + int64_t(g) * G;
            T* suffix = suffixes[parity] + g * groupRuns;
            const T* previous = suffixes[parity ^ 1] + g * groupRuns;
            const T* rows = f.base + s * step + g0; // row s + i at rows + i * step
            if (readable(g0, s) && readable(g0, s + d - 1)) {
                Gr run = Gr::load(rows);
                run.store(prefix);
                _mm_prefetch(reinterpret_cast<const char*>(rows + d * step), _MM_HINT_T0);
                for (int i = 1; i < d; ++i) {
                    _mm_prefetch(reinterpret_cast<const char*>(rows + (d + i) * step), _MM_HINT_T0);
                    run = run.with(rows + i * step);
                    run.store(prefix + i * G);
                }
                run = Gr::load(rows + (d - 1) * step);
                run.store(suffix + (d - 1) * G);
                for (int i = d - 2; i >= 0; --i) {
                    run = run.with(rows + i * step);
                    run.store(suffix + i * G);
                }
            } else {
                Gr run = Gr::load(readPartial(g0, s));
                run.store(prefix);
                for (int i = 1; i < d; ++i) {
                    run = run.with(readPartial(g0, s + i));
                    run.store(prefix + i * G);
                }
                run = Gr::load(readPartial(g0, s + d - 1));
                run.store(suffix + (d - 1) * G);
                for (int i = d - 2; i >= 0; --i) {
                    run = run.with(readPartial(g0, s + i));
                    run.store(suffix + i * G);
                }
            }
            // Row m ends its window at prefix i = m+k-s and starts it at
            // suffix i+1 of the previous segment, except for m = s+k whose
            // window is this segment. Only the wanted columns are written.
            const int64_t first = std::max(s - k, groupFirst[g]), last = std::min(s + k, groupLast[g]);
            for (int64_t m = first; m <= last; ++m) {
                const int i = int(m + k - s);
                const Gr result = i == 2 * k ? Gr::load(prefix + i * G)
                                             : Gr::load(previous + (i + 1) * G).with(prefix + i * G);
                T* row = f.base + m * step + g0;
                const int64_t c = g0 + m * f.dx;
                if (c >= f.outX0 && c + G <= f.outX1) {
                    result.store(row);
                    continue;
                }
                result.store(out);
                const int64_t from = std::max<int64_t>(c, f.outX0), to = std::min<int64_t>(c + G, f.outX1);
                if (from < to)
                    std::memcpy(row + (from - c), out + (from - c), size_t(to - from) * sizeof(T));
            }
        }
    }
}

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

template <class T, bool IsMax>
bool slopedPass(std::vector<T>& scratch, int width, int height, T* buffer, int dx, int dy, int k,
                const IRect& rect, LineCounter& counter)
{
    constexpr int G = kGroup<T>;
    constexpr int B = kBand<T>;
    scratch.resize(size_t((2 * B / G + 1) * (2 * int64_t(k) + 1) + 2) * G);
    for (int c = 0; c < dy && c < height; ++c) {
        // Rows c + m * dy of the buffer; outputs in rows rect.top .. bottom-1.
        const int rows = (height - c + dy - 1) / dy;
        const LineFamily<T> f{buffer + ptrdiff_t(c) * width,
                              ptrdiff_t(dy) * width,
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
                filterBand<T, IsMax>(f, u0, k, scratch.data());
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

// Step (1, 0): the wanted columns of each row, with k samples on both sides
// (the identity beyond the buffer), are copied into scratch, where sweep j
// makes place x the extremum of places x .. x+2^j-1; the output at x combines
// two windows of the largest such width W <= 2k+1, places x .. x+W-1 and
// x+2k+1-W .. x+2k.
template <class T, bool IsMax>
PELOR_SSE2 bool horizontalPass(std::vector<T>& scratch, int width, T* buffer, int k, const IRect& rect, T* dst,
                               ptrdiff_t dstStride, LineCounter& counter)
{
    using O = Ops<T, IsMax>;
    constexpr int L = kVectorLanes<T>;
    const int d = 2 * k + 1;
    const int columns = rect.width();
    const int n = columns + 2 * k;
    scratch.resize(size_t(n) + L);
    T* ext = scratch.data();
    // Places [from, to) of ext hold buffer samples.
    const int from = std::max(k - rect.left, 0);
    const int to = std::min(n, width - rect.left + k);
    for (int y = rect.top; y < rect.bottom; ++y) {
        const T* row = buffer + ptrdiff_t(y) * width;
        T* out = dst ? dst + (y - rect.top) * dstStride : buffer + ptrdiff_t(y) * width + rect.left;
        if (k == 0) {
            if (dst)
                std::memcpy(out, row + rect.left, size_t(columns) * sizeof(T));
        } else {
            // The sweeps overwrite the padding too: it is refilled per row.
            std::fill(ext, ext + from, O::kNeutral);
            std::memcpy(ext + from, row + rect.left - k + from, size_t(to - from) * sizeof(T));
            std::fill(ext + to, ext + n + L, O::kNeutral);
            int w = 1;
            for (; 2 * w <= d; w *= 2) {
                // Places 0 .. n-2w stay needed; reading beyond n only
                // touches the slack.
                const int places = n - 2 * w + 1;
                for (int x = 0; x < places; x += L)
                    O::store(ext + x, O::op(O::load(ext + x), O::load(ext + x + w)));
            }
            const int shift = d - w;
            int x = 0;
            for (; x + L <= columns; x += L)
                O::store(out + x, O::op(O::load(ext + x), O::load(ext + x + shift)));
            for (; x < columns; ++x)
                out[x] = scalarOp<T, IsMax>(ext[x], ext[x + shift]);
        }
        if (!counter.count(1))
            return false;
    }
    return true;
}

} // namespace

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
                    const IRect& rect, T* dst, ptrdiff_t dstStride, ProgressData* progress)
{
    if (width < 1 || height < 1)
        throw std::invalid_argument("line pass: empty buffer");
    if (k < 0)
        throw std::invalid_argument("line pass: negative half-length");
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
        done = horizontal ? horizontalPass<T, IsMax>(scratch, width, buffer, k, r, dst, dstStride, counter)
                          : slopedPass<T, IsMax>(scratch, width, height, buffer, dx, dy, k, r, counter);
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
                                          ptrdiff_t, ProgressData*);                                             \
    template void vectorLinePass<T, false>(std::vector<T>&, int, int, T*, int, int, int, const IRect&, T*,        \
                                           ptrdiff_t, ProgressData*);

PELOR_VECTOR_LINE_PASS(uint8_t)
PELOR_VECTOR_LINE_PASS(uint16_t)
PELOR_VECTOR_LINE_PASS(float)

#undef PELOR_VECTOR_LINE_PASS

} // namespace Pelor::DataStorage
