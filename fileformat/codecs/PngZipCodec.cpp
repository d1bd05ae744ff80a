// The PNG deflate codec over zlib: inflating the IDAT stream, choosing and
// applying a row filter by entropy, deflating; see the header for the rules.

#include "fileformat/codecs/PngZipCodec.h"

#include "app/JobsPool.h"
#include "datastorage/simd/Avx2Lines.h" // PELOR_AVX2
#include "datastorage/simd/SimdLevel.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

constexpr int kZipBlock = 4096;

uint8_t paethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    if (pb <= pc)
        return uint8_t(b);
    return uint8_t(c);
}

#define PELOR_SSE2 __attribute__((target("sse2")))

PELOR_SSE2 inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
PELOR_SSE2 inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

PELOR_SSE2 inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictor of eight samples (16-bit lanes of 0..255): a where
// |p - a| is the smallest, else b where |p - b| <= |p - c|, else c, with
// p = a + b - c.
PELOR_SSE2 inline __m128i paethLanes(__m128i a, __m128i b, __m128i c)
{
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
    return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}

// Sub, and with a previous row Up, Average and Paeth, of the row's bytes
// from `from` (at least the pixel distance d, so that every byte has its
// left neighbour) sixteen at a time; returns where the scalar loops take
// over. The bytes are those of the scalar loops.
PELOR_SSE2 size_t filterBytesSse2(const uint8_t* row, const uint8_t* above, size_t d, size_t from, size_t count,
                                  uint8_t* const out[5])
{
    size_t i = from;
    if (!above) {
        for (; i + 16 <= count; i += 16)
            store16(out[1] + i, _mm_sub_epi8(load16(row + i), load16(row + i - d)));
        return i;
    }
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi8(1);
    for (; i + 16 <= count; i += 16) {
        const __m128i x = load16(row + i), a = load16(row + i - d);
        const __m128i b = load16(above + i), c = load16(above + i - d);
        store16(out[1] + i, _mm_sub_epi8(x, a));
        store16(out[2] + i, _mm_sub_epi8(x, b));
        // (a + b) >> 1: the rounded-up mean less the bit it rounded up.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), low));
        store16(out[3] + i, _mm_sub_epi8(x, mean));
        const __m128i predictedLow = paethLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                                _mm_unpacklo_epi8(c, zero));
        const __m128i predictedHigh = paethLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                                 _mm_unpackhi_epi8(c, zero));
        store16(out[4] + i, _mm_sub_epi8(x, _mm_packus_epi16(predictedLow, predictedHigh)));
    }
    return i;
}

PELOR_AVX2 inline __m256i loadWide(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
PELOR_AVX2 inline void storeWide(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// paethLanes of sixteen samples.
PELOR_AVX2 inline __m256i paethLanes256(__m256i a, __m256i b, __m256i c)
{
    const __m256i bc = _mm256_sub_epi16(b, c), ac = _mm256_sub_epi16(a, c);
    const __m256i pa = _mm256_abs_epi16(bc), pb = _mm256_abs_epi16(ac);
    const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
    const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
    const __m256i notB = _mm256_cmpgt_epi16(pb, pc);
    return _mm256_blendv_epi8(a, _mm256_blendv_epi8(b, c, notB), notA);
}

// filterBytesSse2 thirty-two bytes at a time (the unpacking and packing
// work within each 16-byte half, so the halves keep their order); returns
// where the 16-byte loop takes over. The filters of a few-valued row took
// half its filter choice, sixteen bytes at a time.
PELOR_AVX2 size_t filterBytesAvx2(const uint8_t* row, const uint8_t* above, size_t d, size_t from, size_t count,
                                  uint8_t* const out[5])
{
    size_t i = from;
    if (!above) {
        for (; i + 32 <= count; i += 32)
            storeWide(out[1] + i, _mm256_sub_epi8(loadWide(row + i), loadWide(row + i - d)));
        return i;
    }
    const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi8(1);
    for (; i + 32 <= count; i += 32) {
        const __m256i x = loadWide(row + i), a = loadWide(row + i - d);
        const __m256i b = loadWide(above + i), c = loadWide(above + i - d);
        storeWide(out[1] + i, _mm256_sub_epi8(x, a));
        storeWide(out[2] + i, _mm256_sub_epi8(x, b));
        const __m256i mean =
            _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), low));
        storeWide(out[3] + i, _mm256_sub_epi8(x, mean));
        const __m256i predictedLow = paethLanes256(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                                   _mm256_unpacklo_epi8(c, zero));
        const __m256i predictedHigh = paethLanes256(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                                    _mm256_unpackhi_epi8(c, zero));
        storeWide(out[4] + i, _mm256_sub_epi8(x, _mm256_packus_epi16(predictedLow, predictedHigh)));
    }
    return i;
}

// The rows up to this many bytes keep each count's term of the entropy
// once worked out (a table of a float per count on each thread, 256 KiB at
// the most): a row's five candidates take a logarithm for each of their
// byte values, which cost the rows of a grey picture stored as RGB half
// what their counts did, and a tiled row's, counted from two periods, more.
constexpr int32_t kLongestKeptTerms = 65536;

// Bit b set where the count b of the 64 is not 0, four counts a compare.
PELOR_SSE2 uint64_t countedValues(const uint32_t* counts)
{
    const __m128i zero = _mm_setzero_si128();
    uint64_t seen = 0;
    for (int b = 0; b < 64; b += 4) {
        const __m128i none = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + b)), zero);
        seen |= uint64_t(~_mm_movemask_ps(_mm_castsi128_ps(none)) & 15) << b;
    }
    return seen;
}

// -p ln p for p = k / (n + 1), in single precision.
float entropyTerm(uint32_t k, float total)
{
    const float p = float(k) / total;
    return -p * std::log(p);
}

// The terms -p ln p of the entropy of n filtered bytes, of each count; kept
// per thread for the row length where n is at most kLongestKeptTerms (the
// same numbers: each is worked out the one way).
class EntropyTerms {
public:
    explicit EntropyTerms(int32_t n) : m_total(float(n + 1))
    {
        if (n > kLongestKeptTerms)
            return;
        // Negative: not worked out yet (every term is above 0, as k <= n).
        thread_local std::vector<float> terms;
        thread_local int32_t termsOf = -1;
        if (termsOf != n) {
            terms.assign(size_t(n) + 1, -1.0f);
            termsOf = n;
        }
        m_kept = terms.data();
    }
    float of(uint32_t k)
    {
        if (!m_kept)
            return entropyTerm(k, m_total);
        float& term = m_kept[k];
        if (term < 0.0f)
            term = entropyTerm(k, m_total);
        return term;
    }

private:
    float m_total;
    float* m_kept = nullptr;
};

// The entropy of n filtered bytes from their counts, in the order of the
// byte values (the sum keeps its order).
float entropyOfCounts(const uint32_t (&counts)[256], int32_t n)
{
    EntropyTerms terms(n);
    float h = 0.0f;
    // The values counted, in order, from a bitmap of them (a tiled row's
    // candidates hold a few dozen values, a dither's a few): a test of each
    // of the 256 counts made the camera's grey rows 5 % slower to write.
    for (int word = 0; word < 4; ++word)
        for (uint64_t seen = countedValues(counts + word * 64); seen != 0; seen &= seen - 1)
            h += terms.of(counts[word * 64 + __builtin_ctzll(seen)]);
    return h;
}

// Below this many bytes a count goes straight into the total: the four
// tables' clearing and summing (4 KiB each way) cost more than the bytes
// (a tiled row's three counts of a period or less per filter took a tenth
// of its write). Longer counts keep the tables: straight into the total,
// the rows of 400 bytes of a dither of a grey ramp, long runs of one value,
// took a fifth longer to write.
constexpr size_t kLaneCountBytes = 64;

// The counts of the n bytes (n >= 4), `times` over, added to total (with
// Set, total is the counts, whatever it held), in four tables of Count
// counted side by side, so that runs of one value do not wait on the
// count before them; summed, they are the one count.
template <typename Count, bool Set = false>
void addLaneCounts(const uint8_t* bytes, size_t n, uint32_t times, uint32_t (&total)[256])
{
    Count counts[4][256] = {};
    size_t i = 0;
    // Eight bytes a load, taken apart by shifts (a load a byte beside each
    // count's load and store: the camera's grey rows 2 % slower).
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        ++counts[0][w & 0xFF];
        ++counts[1][(w >> 8) & 0xFF];
        ++counts[2][(w >> 16) & 0xFF];
        ++counts[3][(w >> 24) & 0xFF];
        ++counts[0][(w >> 32) & 0xFF];
        ++counts[1][(w >> 40) & 0xFF];
        ++counts[2][(w >> 48) & 0xFF];
        ++counts[3][w >> 56];
    }
    for (; i < n; ++i)
        ++counts[0][bytes[i]];
    for (int k = 0; k < 256; ++k) {
        const uint32_t sum =
            uint32_t(counts[0][k]) + uint32_t(counts[1][k]) + uint32_t(counts[2][k]) + uint32_t(counts[3][k]);
        if constexpr (Set)
            total[k] = sum;
        else
            total[k] += sum * times;
    }
}

// The rows up to this many bytes count in tables of 16 bits (a table counts
// a quarter of the bytes and seven more at the most): half the clearing
// and summing of tables of 32 bits.
constexpr size_t kShortLaneBytes = size_t(4) * 65528;

// The counts of the n bytes, `times` over, added to total.
void addCounts(const uint8_t* bytes, size_t n, uint32_t times, uint32_t (&total)[256])
{
    if (n < kLaneCountBytes) {
        for (size_t i = 0; i < n; ++i)
            total[bytes[i]] += times;
        return;
    }
    if (n <= kShortLaneBytes)
        addLaneCounts<uint16_t>(bytes, n, times, total);
    else
        addLaneCounts<uint32_t>(bytes, n, times, total);
}

// The counts of the n bytes into total, whatever it held: a row's counts
// made once, without clearing total first and reading it back.
void setCounts(const uint8_t* bytes, size_t n, uint32_t (&total)[256])
{
    if (n < kLaneCountBytes) {
        std::fill(std::begin(total), std::end(total), 0u);
        addCounts(bytes, n, 1, total);
    } else if (n <= kShortLaneBytes) {
        addLaneCounts<uint16_t, true>(bytes, n, 1, total);
    } else {
        addLaneCounts<uint32_t, true>(bytes, n, 1, total);
    }
}

// The longest period looked for (bytes), and the least number of periods a
// row holds for its filter choice to be made from one of them.
constexpr size_t kLongestPeriod = 4096;
constexpr size_t kLeastPeriods = 4;

// The smallest p, a multiple of the pixel distance d with at least
// kLeastPeriods of it in the row and at most kLongestPeriod, such that
// every byte of the row from p on equals the one p before it, and so does
// every byte of the previous row (when there is one); 0 when there is
// none. A row of a tiled pattern or of alike pixels (p = d) repeats so.
size_t rowPeriod(const uint8_t* row, size_t n, const uint8_t* previous, size_t d)
{
    if (d == 0 || n < kLeastPeriods * d || n < 16) // p + 8 <= n below
        return 0;
    const size_t longest = std::min(n / kLeastPeriods, kLongestPeriod);
    uint64_t head;
    std::memcpy(&head, row, 8);
    for (size_t p = d; p <= longest; p += d) {
        // Most rows differ within their first 8 bytes, even rows of noise
        // of two values (where a byte agrees half the time, 8 bytes once in
        // 256 places).
        uint64_t at;
        std::memcpy(&at, row + p, 8);
        if (at != head || std::memcmp(row, row + p, n - p) != 0)
            continue;
        if (!previous || std::memcmp(previous, previous + p, n - p) == 0)
            return p;
    }
    return 0;
}

// The first `count` bytes of the row filtered each way into out (Sub, and
// with a previous row Up, Average and Paeth; None's bytes are the row's, not
// copied here). The first pixel (no
// pixel to its left: a and c are 0) apart from the rest, which have no test
// a byte (the rows of a large picture spend a tenth of their writing time
// here, besides the deflate); the bytes past it sixteen at a time where
// SSE2 may run, the scalar loops doing the rest (or all).
void filterBytes(const uint8_t* row, const uint8_t* previous, size_t d, size_t count, uint8_t* const out[5])
{
    const size_t head = std::min(d, count);
    uint8_t* const sub = out[1];
    std::memcpy(sub, row, head);
    size_t tail = head;
    if (DataStorage::Simd::level() > 0) {
        if (DataStorage::Simd::hasAVX2())
            tail = filterBytesAvx2(row, previous, d, tail, count, out);
        tail = filterBytesSse2(row, previous, d, tail, count, out);
    }
    for (size_t i = tail; i < count; ++i)
        sub[i] = uint8_t(row[i] - row[i - d]);
    if (!previous)
        return;
    const uint8_t* const b = previous;
    uint8_t* const up = out[2];
    uint8_t* const average = out[3];
    uint8_t* const paeth = out[4];
    for (size_t i = 0; i < head; ++i) {
        up[i] = uint8_t(row[i] - b[i]);
        average[i] = uint8_t(row[i] - (b[i] >> 1));
        paeth[i] = up[i];
    }
    for (size_t i = tail; i < count; ++i) {
        up[i] = uint8_t(row[i] - b[i]);
        average[i] = uint8_t(row[i] - ((int(row[i - d]) + int(b[i])) >> 1));
        paeth[i] = uint8_t(row[i] - paethPredictor(row[i - d], b[i], b[i - d]));
    }
}

// The counts of every d-th of the n bytes (the first at bytes), `times`
// over, added to total, in four tables of Count as addLaneCounts.
template <typename Count>
void addColumnLaneCounts(const uint8_t* bytes, size_t n, size_t d, uint32_t times, uint32_t (&total)[256])
{
    Count counts[4][256] = {};
    size_t i = 0;
    for (; i + 3 * d < n; i += 4 * d) {
        ++counts[0][bytes[i]];
        ++counts[1][bytes[i + d]];
        ++counts[2][bytes[i + 2 * d]];
        ++counts[3][bytes[i + 3 * d]];
    }
    for (; i < n; i += d)
        ++counts[0][bytes[i]];
    for (int k = 0; k < 256; ++k)
        total[k] += (uint32_t(counts[0][k]) + uint32_t(counts[1][k]) + uint32_t(counts[2][k]) +
                     uint32_t(counts[3][k])) *
                    times;
}

// addColumnLaneCounts in tables of 16 bits where a table's counts fit
// them (fewer than kShortLaneBytes bytes counted): half the clearing and
// summing of tables of 32 bits.
void addColumnCounts(const uint8_t* bytes, size_t n, size_t d, uint32_t times, uint32_t (&total)[256])
{
    if (n / d < kShortLaneBytes)
        addColumnLaneCounts<uint16_t>(bytes, n, d, times, total);
    else
        addColumnLaneCounts<uint32_t>(bytes, n, d, times, total);
}

// The most bytes of a pixel whose columns are compared (RGBA of 16 bits).
constexpr size_t kLongestPixel = 8;

// Bit b of of[d][p][c] set where the place b of sixteen bytes, the first
// of them in the column p of pixels of d bytes, is in the column c.
struct ColumnMasks {
    uint16_t of[kLongestPixel + 1][kLongestPixel][kLongestPixel] = {};
    constexpr ColumnMasks()
    {
        for (size_t d = 1; d <= kLongestPixel; ++d)
            for (size_t p = 0; p < d; ++p)
                for (size_t b = 0; b < 16; ++b)
                    of[d][p][(p + b) % d] = uint16_t(of[d][p][(p + b) % d] | (1u << b));
    }
};
constexpr ColumnMasks kColumnMasks;

// Of the columns in `open` (bit c for the column c of pixels of d bytes),
// those whose every byte from the place k on, sixteen at a time, equals
// the one k before it, in the row and in the one above (when there is
// one), the test of the last bytes left to the caller; returns the place
// it stopped at. It stops where no column is left open.
PELOR_SSE2 size_t repeatingColumnsSse2(const uint8_t* row, const uint8_t* previous, size_t d, size_t k, size_t count,
                                       unsigned& open)
{
    const size_t step = 16 % d;
    size_t phase = k % d;
    size_t i = k;
    for (; i + 16 <= count && open != 0; i += 16) {
        __m128i same = _mm_cmpeq_epi8(load16(row + i), load16(row + i - k));
        if (previous)
            same = _mm_and_si128(same, _mm_cmpeq_epi8(load16(previous + i), load16(previous + i - k)));
        if (const unsigned differ = ~unsigned(_mm_movemask_epi8(same)) & 0xFFFFu; differ != 0)
            for (unsigned left = open; left != 0; left &= left - 1) {
                const unsigned c = unsigned(__builtin_ctz(left));
                if ((differ & kColumnMasks.of[d][phase][c]) != 0)
                    open &= ~(1u << c);
            }
        phase += step;
        if (phase >= d)
            phase -= d;
    }
    return i;
}

// Where columns of a row's bytes (the places 0 to d - 1 of each pixel of
// d bytes) repeat the column a sample before them (a byte, two where a
// pixel of 6 or 8 bytes is of 16-bit samples), in the row and in the one
// above: a grey picture stored as RGB, whose samples are alike. Every byte
// a filtered byte is made of (the byte, the one a pixel before it, the ones
// above them) repeats there, so each filter's bytes do too, and the counts
// of the first column of each chain of alike columns stand for the chain's.
// weights[c]: the columns column c's counts stand for (0 where it repeats
// another); false where no column repeats. The compare stops where every
// column has a byte that differs (the first pixel, in most photographs);
// sixteen bytes at a time where SSE2 may run (a byte at a time, the
// compares of a grey picture stored as RGB took a third of its filter
// choice).
bool alikeColumns(const uint8_t* row, const uint8_t* previous, size_t d, size_t count,
                  uint32_t (&weights)[kLongestPixel])
{
    if (d < 2 || d > kLongestPixel || count % d != 0)
        return false;
    const size_t k = d >= 6 ? 2 : 1;
    unsigned open = ((1u << d) - 1) & ~((1u << k) - 1);
    size_t i = DataStorage::Simd::level() > 0 ? repeatingColumnsSse2(row, previous, d, k, count, open) : k;
    for (size_t c = i % d; i < count && open != 0; ++i, c = c + 1 == d ? 0 : c + 1)
        if ((open >> c & 1u) != 0 && (row[i] != row[i - k] || (previous && previous[i] != previous[i - k])))
            open &= ~(1u << c);
    if (open == 0)
        return false;
    bool repeats[kLongestPixel] = {};
    for (size_t c = k; c < d; ++c)
        repeats[c] = (open >> c & 1u) != 0;
    for (size_t c = 0; c < d; ++c)
        weights[c] = repeats[c] ? 0 : 1;
    for (size_t c = k; c < d; ++c)
        if (repeats[c]) {
            size_t lead = c - k;
            while (repeats[lead])
                lead -= k;
            ++weights[lead];
        }
    return true;
}

// The most byte values a candidate's count is made by compares of
// (addFewCounts), and the least bytes it serves.
constexpr int kFewValues = 6;
constexpr size_t kFewCountBytes = 64;

// The values of a row's candidate of one filter, when it held kFewValues
// or fewer (count 0: more, or not yet counted): the next row's candidate of
// that filter most often holds the same ones (a dither, two-valued noise,
// line art, their 16-bit forms).
struct FewValues {
    int count = 0;
    uint8_t values[kFewValues] = {};
};
using RowsFewValues = std::array<FewValues, 5>;

// The counts of the n bytes added to total where each of them is one of
// the K values: for each value, sixteen bytes compared at a time and the
// matches summed (a byte counter per lane, gathered each 255 blocks).
// False, total as it was, where a byte is none of them. A scalar count of
// a few-valued row's bytes waits on the store of the count before it, each
// byte (1.5 to 2.5 cycles a byte): the row filter choice of a dither of a
// grey ramp took 0.6 of zlib's level 1 on the rows chosen.
template <int K>
PELOR_SSE2 bool fewCountsOf(const uint8_t* bytes, size_t n, const uint8_t* values, uint32_t* counted)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i value[K], lanes[K], sums[K];
#pragma GCC unroll 8
    for (int j = 0; j < K; ++j) {
        value[j] = _mm_set1_epi8(char(values[j]));
        lanes[j] = zero;
        sums[j] = zero;
    }
    size_t i = 0;
    int inLanes = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = load16(bytes + i);
        __m128i any = zero;
#pragma GCC unroll 8
        for (int j = 0; j < K; ++j) {
            const __m128i same = _mm_cmpeq_epi8(x, value[j]);
            any = _mm_or_si128(any, same);
            lanes[j] = _mm_sub_epi8(lanes[j], same);
        }
        if (_mm_movemask_epi8(any) != 0xFFFF)
            return false;
        if (++inLanes == 255) {
#pragma GCC unroll 8
            for (int j = 0; j < K; ++j) {
                sums[j] = _mm_add_epi64(sums[j], _mm_sad_epu8(lanes[j], zero));
                lanes[j] = zero;
            }
            inLanes = 0;
        }
    }
    for (int j = 0; j < K; ++j) {
        const __m128i sum = _mm_add_epi64(sums[j], _mm_sad_epu8(lanes[j], zero));
        counted[j] = uint32_t(_mm_cvtsi128_si32(sum)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
    }
    for (; i < n; ++i) {
        int j = 0;
        while (j < K && bytes[i] != values[j])
            ++j;
        if (j == K)
            return false;
        ++counted[j];
    }
    return true;
}

// fewCountsOf thirty-two bytes at a time: on a few-valued row the
// compares took the other half of its filter choice, sixteen at a time.
template <int K>
PELOR_AVX2 bool fewCountsOfAvx2(const uint8_t* bytes, size_t n, const uint8_t* values, uint32_t* counted)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i value[K], lanes[K], sums[K];
#pragma GCC unroll 8
    for (int j = 0; j < K; ++j) {
        value[j] = _mm256_set1_epi8(char(values[j]));
        lanes[j] = zero;
        sums[j] = zero;
    }
    size_t i = 0;
    int inLanes = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = loadWide(bytes + i);
        __m256i any = zero;
#pragma GCC unroll 8
        for (int j = 0; j < K; ++j) {
            const __m256i same = _mm256_cmpeq_epi8(x, value[j]);
            any = _mm256_or_si256(any, same);
            lanes[j] = _mm256_sub_epi8(lanes[j], same);
        }
        if (_mm256_movemask_epi8(any) != -1)
            return false;
        if (++inLanes == 255) {
#pragma GCC unroll 8
            for (int j = 0; j < K; ++j) {
                sums[j] = _mm256_add_epi64(sums[j], _mm256_sad_epu8(lanes[j], zero));
                lanes[j] = zero;
            }
            inLanes = 0;
        }
    }
    uint32_t got[K];
    for (int j = 0; j < K; ++j) {
        const __m256i sum = _mm256_add_epi64(sums[j], _mm256_sad_epu8(lanes[j], zero));
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        got[j] = uint32_t(_mm_cvtsi128_si32(half)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(half, 8)));
    }
    // The last bytes by the 16-byte compares (their counts added).
    if (!fewCountsOf<K>(bytes + i, n - i, values, counted))
        return false;
    for (int j = 0; j < K; ++j)
        counted[j] += got[j];
    return true;
}

// The counts of the n bytes into counted (few.count of them, of few's
// values in order) where each byte is one of few's values; else false.
bool fewCounts(const uint8_t* bytes, size_t n, const FewValues& few, uint32_t* counted)
{
    if (DataStorage::Simd::hasAVX2())
        switch (few.count) {
        case 1: return fewCountsOfAvx2<1>(bytes, n, few.values, counted);
        case 2: return fewCountsOfAvx2<2>(bytes, n, few.values, counted);
        case 3: return fewCountsOfAvx2<3>(bytes, n, few.values, counted);
        case 4: return fewCountsOfAvx2<4>(bytes, n, few.values, counted);
        case 5: return fewCountsOfAvx2<5>(bytes, n, few.values, counted);
        case 6: return fewCountsOfAvx2<6>(bytes, n, few.values, counted);
        default: return false;
        }
    switch (few.count) {
    case 1: return fewCountsOf<1>(bytes, n, few.values, counted);
    case 2: return fewCountsOf<2>(bytes, n, few.values, counted);
    case 3: return fewCountsOf<3>(bytes, n, few.values, counted);
    case 4: return fewCountsOf<4>(bytes, n, few.values, counted);
    case 5: return fewCountsOf<5>(bytes, n, few.values, counted);
    case 6: return fewCountsOf<6>(bytes, n, few.values, counted);
    default: return false;
    }
}

// The entropy of n filtered bytes from the counts of few's values (in the
// order of the values: the sum entropyOfCounts makes); few keeps the
// values counted (those of a count above 0).
float entropyOfFew(FewValues& few, const uint32_t* counted, int32_t n)
{
    EntropyTerms terms(n);
    float h = 0.0f;
    FewValues held;
    for (int j = 0; j < few.count; ++j)
        if (counted[j] != 0) {
            h += terms.of(counted[j]);
            held.values[held.count++] = few.values[j];
        }
    few = held;
    return h;
}

// The values of a count, when kFewValues or fewer (else count 0).
FewValues fewValuesOf(const uint32_t (&counts)[256])
{
    FewValues few;
    for (int word = 0; word < 4; ++word) {
        for (uint64_t seen = countedValues(counts + word * 64); seen != 0; seen &= seen - 1) {
            if (few.count == kFewValues)
                return FewValues{};
            few.values[few.count++] = uint8_t(word * 64 + __builtin_ctzll(seen));
        }
    }
    return few;
}

// The counts of a repeating row's candidate whose counts are all short
// (under kLaneCountBytes: a period and a pixel under 64 bytes, a tile of a
// few pixels, alike pixels), with the values counted kept as a bitmap as
// they come: no table of 256 to clear, and the entropy sums the values in
// their order from the bitmap, without looking through the 256 counts for
// them (which, with the clearing, was most of a tiled row's filter choice).
// Every value counted has a count above 0 (each count is added once or
// more), so these are the values, the order and the sum entropyOfCounts
// makes.
class ShortCounts {
public:
    void add(const uint8_t* bytes, size_t n, uint32_t times)
    {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t v = bytes[i];
            const uint64_t bit = uint64_t(1) << (v & 63);
            if ((m_seen[v >> 6] & bit) == 0) {
                m_seen[v >> 6] |= bit;
                m_counts[v] = 0;
            }
            m_counts[v] += times;
        }
    }
    float entropy(int32_t n) const
    {
        EntropyTerms terms(n);
        float h = 0.0f;
        for (int word = 0; word < 4; ++word)
            for (uint64_t seen = m_seen[word]; seen != 0; seen &= seen - 1)
                h += terms.of(m_counts[word * 64 + __builtin_ctzll(seen)]);
        return h;
    }

private:
    uint64_t m_seen[4] = {};
    uint32_t m_counts[256]; // those of the values in m_seen alone are set
};

// A row's filter choice: the winner's type, and the row's period (0 for
// none) with the bytes each candidate holds (the row's, or 2p + d).
struct FilterChoice {
    int best = 0;
    size_t period = 0;
    size_t filtered = 0;
};

// Each filter's bytes of a row that repeats with period p (rowPeriod)
// repeat with p from byte p + d on: every byte they are made from (the
// byte, the one a pixel before it, the ones above them) repeats there. So
// the counts, the entropies and the winner follow from the first 2p + d
// bytes (the first p + d once, then one period as often as it fits, then
// the start of the period for what is left), with the same numbers as the
// full count, and only the winner's bytes are written out past them
// (completeRepeats).
// With `few` (the values of the row before's candidates), a candidate of
// a row that neither repeats nor has alike columns is counted by compares
// where it holds those values alone, and `few` takes this row's.
FilterChoice chooseFilter(const uint8_t* row, size_t count, const uint8_t* previous, size_t d,
                          std::array<std::vector<uint8_t>, 5>& candidates, RowsFewValues* few = nullptr)
{
    const bool hasPrevious = previous != nullptr;
    FilterChoice choice;
    choice.period = rowPeriod(row, count, previous, d);
    const size_t period = choice.period;
    choice.filtered = period > 0 ? 2 * period + d : count;
    const int kinds = hasPrevious ? 5 : 2;
    for (int t = 0; t < kinds; ++t) {
        candidates[size_t(t)].resize(choice.filtered + 1);
        candidates[size_t(t)][0] = uint8_t(t);
    }
    uint8_t* const out[5] = {candidates[0].data() + 1, candidates[1].data() + 1,
                             hasPrevious ? candidates[2].data() + 1 : nullptr,
                             hasPrevious ? candidates[3].data() + 1 : nullptr,
                             hasPrevious ? candidates[4].data() + 1 : nullptr};
    filterBytes(row, previous, d, choice.filtered, out);
    // Whether the columns are alike is looked at where a count needs it
    // (not where every candidate is counted by compares).
    uint32_t weights[kLongestPixel];
    int alike = period == 0 ? -1 : 0;
    float bestH = 0.0f;
    for (int t = 0; t < kinds; ++t) {
        const uint8_t* bytes = t == 0 ? row : out[t];
        FewValues* const known = few && period == 0 ? &(*few)[size_t(t)] : nullptr;
        uint32_t counted[kFewValues];
        float h = 0.0f;
        // Alike columns' counts stand for the whole row's: the compares
        // count the same.
        if (known && count >= kFewCountBytes && DataStorage::Simd::level() > 0 &&
            fewCounts(bytes, count, *known, counted)) {
            h = entropyOfFew(*known, counted, int32_t(count));
        } else if (period > 0 && period + d < kLaneCountBytes) {
            const size_t rest = count - (period + d);
            ShortCounts counts;
            counts.add(bytes, period + d, 1);
            counts.add(bytes + period + d, period, uint32_t(rest / period));
            counts.add(bytes + period + d, rest % period, 1);
            h = counts.entropy(int32_t(count));
        } else {
            uint32_t total[256];
            if (alike < 0)
                alike = alikeColumns(row, previous, d, count, weights) ? 1 : 0;
            if (alike == 0 && period == 0) {
                setCounts(bytes, count, total);
            } else if (alike > 0) {
                std::fill(std::begin(total), std::end(total), 0u);
                for (size_t c = 0; c < d; ++c)
                    if (weights[c] > 0)
                        addColumnCounts(bytes + c, count - c, d, weights[c], total);
            } else {
                std::fill(std::begin(total), std::end(total), 0u);
                const size_t rest = count - (period + d);
                addCounts(bytes, period + d, 1, total);
                addCounts(bytes + period + d, period, uint32_t(rest / period), total);
                addCounts(bytes + period + d, rest % period, 1, total);
            }
            h = entropyOfCounts(total, int32_t(count));
            if (known)
                *known = fewValuesOf(total);
        }
        if (t == 0 || h < bestH) {
            bestH = h;
            choice.best = t;
        }
    }
    return choice;
}

// The filtered bytes of a row that repeats (choice.period > 0) past the
// first choice.filtered of them in `bytes`: the period doubles until the
// row's `count` are full.
void completeRepeats(uint8_t* bytes, const FilterChoice& choice, size_t d, size_t count)
{
    for (size_t filledTo = choice.filtered; filledTo < count;) {
        const size_t step = std::min(filledTo - (choice.period + d), count - filledTo);
        std::memcpy(bytes + filledTo, bytes + choice.period + d, step);
        filledTo += step;
    }
}

// The Adler-32 of a row's filter byte and its count filtered bytes at
// `into` (into[0] the type). A row that repeats (choice.period > 0) is
// the first p + d bytes, then its period P as often as it fits, then the
// start of P: P repeated is made from P's check value by adler32_combine,
// doubling, so a tiled row or one of alike pixels is not read through (the
// check values were a tenth of a repeated tile's write). The value
// adler32 gives of the whole row either way.
uLong filteredRowAdler(const uint8_t* into, const FilterChoice& choice, size_t d, size_t count)
{
    if (choice.period == 0)
        return adler32_z(1, into, count + 1);
    const size_t p = choice.period;
    const uint8_t* const period = into + 1 + p + d;
    uLong adler = adler32_z(1, into, 1 + p + d);
    const size_t rest = count - (p + d);
    size_t times = rest / p;
    uLong power = adler32_z(1, period, p);
    z_off_t powerBytes = z_off_t(p);
    while (times > 0) {
        if ((times & 1) != 0)
            adler = adler32_combine(adler, power, powerBytes);
        times >>= 1;
        if (times > 0) {
            power = adler32_combine(power, power, powerBytes);
            powerBytes *= 2;
        }
    }
    const size_t tail = rest % p;
    return tail > 0 ? adler32_combine(adler, adler32_z(1, period, tail), z_off_t(tail)) : adler;
}

// The chosen filter's row (its type byte, then the row's count bytes) into
// `into`, straight from the winner's candidate; the Adler-32 of those
// count + 1 bytes.
uLong chooseFilterInto(const uint8_t* row, size_t count, const uint8_t* previous, size_t d,
                       std::array<std::vector<uint8_t>, 5>& candidates, RowsFewValues& few, uint8_t* into)
{
    const FilterChoice choice = chooseFilter(row, count, previous, d, candidates, &few);
    if (choice.best == 0) {
        into[0] = 0;
        std::memcpy(into + 1, row, choice.filtered);
    } else {
        std::memcpy(into, candidates[size_t(choice.best)].data(), choice.filtered + 1);
    }
    if (choice.period > 0)
        completeRepeats(into + 1, choice, d, count);
    return filteredRowAdler(into, choice, d, count);
}

} // namespace

const std::vector<uint8_t>& PngZipCodec::ChooseFilter(const uint8_t* row, int32_t n, const uint8_t* previous,
                                                      int distance, std::array<std::vector<uint8_t>, 5>& candidates)
{
    const size_t d = size_t(distance);
    const size_t count = size_t(n);
    const FilterChoice choice = chooseFilter(row, count, previous, d, candidates);
    // None's candidate holds the row's bytes too.
    std::memcpy(candidates[0].data() + 1, row, choice.filtered);
    std::vector<uint8_t>& chosen = candidates[size_t(choice.best)];
    if (choice.period > 0) {
        // Only the winner is the row's: the others' few bytes are dropped.
        chosen.resize(count + 1);
        completeRepeats(chosen.data() + 1, choice, d, count);
        for (size_t t = 0; t < candidates.size(); ++t)
            if (int(t) != choice.best)
                candidates[t].clear();
    }
    return chosen;
}

PngZipCodec::PngZipCodec(BaseReadWrite* file, int32_t samplesPerPixel, int32_t rawDeflate, int32_t level)
    : BaseCodec(file), samplesPerPixel(samplesPerPixel < 1 ? 1 : samplesPerPixel), rawDeflate(rawDeflate),
      level(level < -1 || level > 9 ? -1 : level),
      deflater(this->level, [this](const uint8_t* bytes, size_t n) { this->file->WriteBytes(bytes, int64_t(n)); },
               kZipBlock, DeflateStream::Matches::RunsWhereSmaller),
      ioBuffer(kZipBlock, 0)
{
}

PngZipCodec::~PngZipCodec() { closeStream(); }

void PngZipCodec::closeStream()
{
    dropBatch();
    if (streamState == Inflating0 || streamState == Inflating)
        inflateEnd(&stream);
    else if (streamState == DeflateOpened || streamState == Deflating)
        deflater.Drop();
    streamState = Idle;
}

void PngZipCodec::fail(int code)
{
    const char* message = stream.msg ? stream.msg : zError(code);
    const QString text = QString::fromLatin1(message ? message : "");
    closeStream();
    throw FileFormatError(text);
}

void PngZipCodec::Reset()
{
    flushBatch();
    previousRow.clear();
}

int32_t PngZipCodec::Finish()
{
    int32_t written = int32_t(flushBatch(true));
    if (streamState == DeflateOpened || streamState == Deflating)
        written += int32_t(deflater.Finish());
    closeStream();
    return written;
}

int64_t PngZipCodec::DecodeBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    if (streamState == Idle) {
        // A failure kept when the bytes asked for were out was taken for the
        // stream's end; more bytes wanted put it inside the data.
        if (streamEnded && endFault.kind == InflateEnd::Broken)
            throwFormatError("Damaged file!",
                             QStringLiteral("the compressed data do not inflate: %1").arg(endFault.zlibWords));
        if (streamEnded)
            return 0;
        stream = z_stream{};
        const int rc = rawDeflate == 1 ? inflateInit2(&stream, -15) : inflateInit(&stream);
        if (rc != Z_OK) {
            const char* message = stream.msg ? stream.msg : zError(rc);
            throw FileFormatError(QString::fromLatin1(message ? message : ""));
        }
        streamState = Inflating0;
    }
    stream.next_out = static_cast<Bytef*>(buffer);
    stream.avail_out = uInt(count);
    for (;;) {
        if (stream.avail_in == 0) {
            const int64_t got = file->ReadBytes(ioBuffer.data(), kZipBlock);
            if (got < 0)
                fail(Z_ERRNO);
            if (streamState == Inflating0) {
                if (got == 0)
                    return 0;
                streamState = Inflating;
            }
            stream.next_in = ioBuffer.data();
            stream.avail_in = uInt(got);
        }
        const int rc = inflate(&stream, Z_SYNC_FLUSH);
        if (rc == Z_BUF_ERROR) {
            closeStream();
            return 0;
        }
        if ((rc == Z_DATA_ERROR || rc == Z_NEED_DICT) && stream.avail_out == 0) {
            // The call's bytes are all out before zlib fails: the stream's
            // end fails (its check value, most often); StreamEnd tells it.
            endFault = InflateEnd::brokenBy(stream, rc);
            closeStream();
            streamEnded = true;
            return count;
        }
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) {
            const char* message = stream.msg ? stream.msg : zError(rc);
            const QString text = QString::fromLatin1(message ? message : "");
            closeStream();
            throwFormatError("Damaged file!", QStringLiteral("the compressed data do not inflate: %1").arg(text));
        }
        if (rc == Z_MEM_ERROR)
            fail(rc);
        if (rc == Z_STREAM_END) {
            const int64_t delivered = int64_t(count) - int64_t(stream.avail_out);
            inputPastEnd = stream.avail_in;
            closeStream();
            streamEnded = true;
            return delivered;
        }
        if (stream.avail_out == 0)
            return count;
    }
}

InflateEnd PngZipCodec::StreamEnd()
{
    if (streamState != Inflating0 && streamState != Inflating)
        return endFault;
    const InflateEnd end = inflateToEnd(stream, [this] {
        const int64_t got = file->ReadBytes(ioBuffer.data(), kZipBlock);
        if (got < 0)
            fail(Z_ERRNO);
        stream.next_in = ioBuffer.data();
        stream.avail_in = uInt(got);
        return got > 0;
    });
    if (end.sound())
        inputPastEnd = stream.avail_in;
    closeStream();
    streamEnded = true;
    endFault = end;
    return end;
}

const std::vector<uint8_t>& PngZipCodec::ChooseFilter(const uint8_t* row, int32_t n,
                                                      const std::vector<uint8_t>& previous, int distance,
                                                      std::array<std::vector<uint8_t>, 5>& candidates)
{
    return ChooseFilter(row, n, previous.empty() ? nullptr : previous.data(), distance, candidates);
}

int64_t PngZipCodec::encodeRow(const uint8_t* row, int32_t n, int distance)
{
    if (n <= 0)
        return 0;
    const int64_t before = flushBatch();
    // Rows of one image or pass share one length; a longer row than the
    // previous one filters as a first row instead of reading past it.
    if (!previousRow.empty() && previousRow.size() < size_t(n))
        previousRow.clear();
    const std::vector<uint8_t>& chosen = ChooseFilter(row, n, previousRow, distance, candidates);
    previousRow.assign(row, row + n);
    return before + deflateBytes(chosen.data(), size_t(n) + 1, adler32_z(1, chosen.data(), size_t(n) + 1));
}

int64_t PngZipCodec::EncodeBytes(const void* buffer, int32_t count)
{
    return encodeRow(static_cast<const uint8_t*>(buffer), count, samplesPerPixel);
}

void PngZipCodec::fileOrder(const uint16_t* values, int32_t count, uint8_t* out) const
{
    const size_t n = size_t(count > 0 ? count : 0);
    if (file->IsLittleEndian() == (std::endian::native == std::endian::little)) {
        if (static_cast<const void*>(out) != static_cast<const void*>(values))
            std::memcpy(out, values, 2 * n);
        return;
    }
    // Each value's two bytes swapped, four values at a time, so that the
    // rows of a large 16-bit picture pass at nearly the speed of a copy.
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t x;
        std::memcpy(&x, values + i, 8);
        x = ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
        std::memcpy(out + 2 * i, &x, 8);
    }
    for (; i < n; ++i) {
        const uint16_t v = uint16_t((values[i] >> 8) | (values[i] << 8));
        std::memcpy(out + 2 * i, &v, 2);
    }
}

int64_t PngZipCodec::EncodeU16(const uint16_t* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    byteRow.resize(size_t(count) * 2);
    fileOrder(buffer, count, byteRow.data());
    return encodeRow(byteRow.data(), count * 2, 2 * samplesPerPixel);
}

uint8_t* PngZipCodec::RowsRoom(int32_t count, int32_t values, bool sixteen)
{
    room = Room{};
    if (count <= 0 || values <= 0)
        return nullptr;
    const size_t n = size_t(values) * (sixteen ? 2 : 1);
    // Rows of one image share one length; a waiting batch of another length
    // goes first. With one worker, whose filters are chosen on this thread
    // with nothing to overlap, the waiting batch goes first too: one batch's
    // room then serves every call (a picture of two batches or more touched
    // twice the fresh memory, a tenth of a small picture's write in page
    // faults).
    if (waitingBatch >= 0 && (batches[waitingBatch].rowBytes != n || workerBound() <= 1))
        room.written += flushBatch();
    // The row before these: the waiting batch's last, else the previous
    // call's; a longer row than it filters as a first row.
    const uint8_t* before = nullptr;
    if (waitingBatch >= 0) {
        const RowBatch& waiting = batches[waitingBatch];
        before = waiting.rows.data() + waiting.rows.size() - n;
    } else if (previousRow.size() >= n) {
        before = previousRow.data();
    }
    RowBatch& batch = batches[waitingBatch == 0 ? 1 : 0];
    const size_t first = before ? 1 : 0;
    batch.rowBytes = n;
    batch.count = count;
    // Room for the row before too, which the next call's rows have: the
    // first call's room grown by a row copied the batch into fresh memory
    // (a sixth of the page faults of a picture of two batches).
    batch.rows.reserve((size_t(count) + 1) * n);
    batch.rows.resize((size_t(count) + first) * n);
    if (before)
        std::memcpy(batch.rows.data(), before, n);
    room.count = count;
    room.values = values;
    room.sixteen = sixteen;
    room.hasBefore = before != nullptr;
    return batch.rows.data() + first * n;
}

int64_t PngZipCodec::EncodeRoom()
{
    if (room.count <= 0)
        return std::exchange(room.written, 0);
    const Room rows = std::exchange(room, Room{});
    const int next = waitingBatch == 0 ? 1 : 0;
    RowBatch& batch = batches[next];
    const size_t n = batch.rowBytes;
    const int distance = rows.sixteen ? 2 * samplesPerPixel : samplesPerPixel;
    uint8_t* const own = batch.rows.data() + (rows.hasBefore ? n : 0);
    // 16-bit values in the file's order, in place.
    if (rows.sixteen)
        for (int32_t y = 0; y < rows.count; ++y) {
            uint8_t* row = own + size_t(y) * n;
            fileOrder(reinterpret_cast<const uint16_t*>(row), rows.values, row);
        }
    batch.filtered.resize(size_t(rows.count) * (n + 1));
    batch.adlers.resize(size_t(rows.count));
    // The filters of the rows side by side, on the job pool while the
    // waiting batch is deflated (its pieces may wait for workers, and the
    // wait helps choosing these filters).
    const bool hasBefore = rows.hasBefore;
    uint8_t* const filtered = batch.filtered.data();
    uLong* const adlers = batch.adlers.data();
    const auto choose = [own, filtered, adlers, n, distance, hasBefore](size_t from, size_t to) {
        std::array<std::vector<uint8_t>, 5> scratch;
        RowsFewValues few;
        for (size_t y = from; y < to; ++y) {
            const uint8_t* row = own + y * n;
            const uint8_t* above = y > 0 || hasBefore ? row - n : nullptr;
            adlers[y] = chooseFilterInto(row, n, above, size_t(distance), scratch, few, filtered + y * (n + 1));
        }
    };
    batch.group = -1;
    if (workerBound() > 1 && rows.count > 1) {
        constexpr size_t kRowsPerTask = 8;
        batch.group = JobsPool::instance().run_range(choose, 0, size_t(rows.count), kRowsPerTask);
    } else {
        choose(0, size_t(rows.count));
    }
    const int64_t written = rows.written + flushBatch();
    waitingBatch = next;
    return written;
}

int64_t PngZipCodec::EncodeRows(const uint8_t* rows, int32_t count, int32_t values, bool sixteen)
{
    uint8_t* const into = RowsRoom(count, values, sixteen);
    if (into)
        std::memcpy(into, rows, size_t(count) * size_t(values) * (sixteen ? 2 : 1));
    return EncodeRoom();
}

int64_t PngZipCodec::flushBatch(bool last)
{
    if (waitingBatch < 0)
        return 0;
    RowBatch& batch = batches[waitingBatch];
    waitingBatch = -1;
    if (batch.group >= 0) {
        const int group = batch.group;
        batch.group = -1;
        JobsPool::instance().wait(group);
    }
    // The batch's check value from its rows', in order.
    uLong adler = 1;
    const z_off_t rowBytes = z_off_t(batch.rowBytes + 1);
    for (const uLong rowAdler : batch.adlers)
        adler = adler32_combine(adler, rowAdler, rowBytes);
    const int64_t written = deflateBytes(batch.filtered.data(), batch.filtered.size(), adler, last);
    previousRow.assign(batch.rows.end() - std::ptrdiff_t(batch.rowBytes), batch.rows.end());
    return written;
}

void PngZipCodec::dropBatch() noexcept
{
    for (RowBatch& batch : batches) {
        if (batch.group < 0)
            continue;
        const int group = batch.group;
        batch.group = -1;
        try {
            JobsPool::instance().wait(group);
        } catch (...) {
            // Dropped: what its filters came to no longer matters.
        }
    }
    waitingBatch = -1;
}

int64_t PngZipCodec::deflateBytes(const uint8_t* data, size_t n, uLong adler, bool last)
{
    if (streamState == Inflating0 || streamState == Inflating)
        closeStream();
    streamState = Deflating;
    // The whole image data in one batch: one call deflates it from the
    // batch, without copying the rows into the stream's pieces.
    if (last && !deflater.IsOpen())
        return deflater.Deflate(data, n, adler);
    return deflater.Write(data, n, adler);
}

} // namespace Pelor::Document::FileFormat::Codecs
