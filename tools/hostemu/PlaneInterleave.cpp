/*
 * Turns rows of separate planes into interleaved pixels and back, without state between calls.
 * Each public function picks a path by plane count and sample size: a plain copy for one plane,
 * the vector kernel for three 8-bit planes, otherwise a scalar loop. The kernels do whole groups
 * of sixteen pixels and report how many they did, and the scalar loop finishes the row. Both
 * directions take their byte shuffles from one table.
 */
#include "tools/hostemu/PlaneInterleave.h"

#include "datastorage/simd/SimdLevel.h"

#include <tmmintrin.h>

#include <cstdint>
#include <cstring>

namespace Pelor::HostEmu {

namespace {

// The fixed size lets memcpy move a sample of any alignment. With three planes of 2-byte samples,
// pixel 2 of plane 1 is read at byte 4 of its plane and lands at byte 14 of the row.
template <size_t Bytes>
void interleaveScalar(unsigned char* out, const unsigned char* const* planes, int nPlanes, int count)
{
    for (int x = 0; x < count; ++x)
        for (int p = 0; p < nPlanes; ++p, out += Bytes)
            std::memcpy(out, planes[p] + size_t(x) * Bytes, Bytes);
}

template <size_t Bytes>
void deinterleaveScalar(unsigned char* const* planes, const unsigned char* in, int nPlanes, int count)
{
    for (int x = 0; x < count; ++x)
        for (int p = 0; p < nPlanes; ++p, in += Bytes)
            std::memcpy(planes[p] + size_t(x) * Bytes, in, Bytes);
}

// Byte shuffles for sixteen pixels of three 8-bit planes (48 interleaved
// bytes in three vectors). -128 clears the byte.
struct Shuffles3 {
    // toPixels[k][p]: what plane p contributes to interleaved vector k.
    alignas(16) int8_t toPixels[3][3][16];
    // toPlanes[p][k]: what interleaved vector k contributes to plane p.
    alignas(16) int8_t toPlanes[3][3][16];
};

constexpr Shuffles3 makeShuffles3()
{
    Shuffles3 s{};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i) {
            // For k = 1 and i = 0 this is byte 16, pixel 5 of plane 1: plane 1's shuffle gets 5
            // there and the other two get -128, so each output byte has one source.
            const int at = 16 * k + i; // interleaved byte: pixel at / 3, plane at % 3
            for (int p = 0; p < 3; ++p)
                s.toPixels[k][p][i] = int8_t(p == at % 3 ? at / 3 : -128);
        }
    for (int p = 0; p < 3; ++p)
        for (int j = 0; j < 16; ++j) {
            // Pixel 6 of plane 1 is interleaved byte 19, so vector 1 supplies it from its byte 3
            // and the other two vectors supply zero.
            const int at = 3 * j + p; // pixel j of plane p
            for (int k = 0; k < 3; ++k)
                s.toPlanes[p][k][j] = int8_t(at / 16 == k ? at % 16 : -128);
        }
    return s;
}

constexpr Shuffles3 shuffles3 = makeShuffles3();

// The aligned load needs a 16-byte boundary; the alignas on the tables and their 16-byte rows give
// each row one.
__m128i mask(const int8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

// Sixteen pixels at a time; returns how many pixels it did.
__attribute__((target("sse2,ssse3"))) int interleave3Ssse3(unsigned char* out, const unsigned char* const* planes,
                                                           int count)
{
    const unsigned char *a = planes[0], *b = planes[1], *c = planes[2];
    int x = 0;
    // A load reads sixteen bytes of each plane, so a shorter rest is left to the caller: of 40
    // pixels this does 32 and returns 32.
    for (; x + 16 <= count; x += 16, out += 48) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
        for (int k = 0; k < 3; ++k) {
            const auto& m = shuffles3.toPixels[k];
            // Each shuffle leaves zeros where another plane's bytes belong, so OR merges the three
            // without mixing samples.
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(va, mask(m[0])), _mm_shuffle_epi8(vb, mask(m[1]))),
                                           _mm_shuffle_epi8(vc, mask(m[2])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), v);
        }
    }
    return x;
}

__attribute__((target("sse2,ssse3"))) int deinterleave3Ssse3(unsigned char* const* planes, const unsigned char* in,
                                                             int count)
{
    int x = 0;
    for (; x + 16 <= count; x += 16, in += 48) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        for (int p = 0; p < 3; ++p) {
            const auto& m = shuffles3.toPlanes[p];
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, mask(m[0])), _mm_shuffle_epi8(v1, mask(m[1]))),
                                           _mm_shuffle_epi8(v2, mask(m[2])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[p] + x), v);
        }
    }
    return x;
}

// Has to hold before a kernel is called, as they use SSSE3 instructions whatever the processor
// has. A level of 0 selects the scalar loops even where SSSE3 is present.
bool vector3(int nPlanes, int sampleBytes)
{
    return nPlanes == 3 && sampleBytes == 1 && DataStorage::Simd::level() > 0 && DataStorage::Simd::hasSSSE3();
}

} // namespace

void interleavePlanes(unsigned char* out, const unsigned char* const* planes, int nPlanes, int count, int sampleBytes)
{
    if (nPlanes == 1) {
        std::memcpy(out, planes[0], size_t(count) * size_t(sampleBytes));
    } else if (vector3(nPlanes, sampleBytes)) {
        const int done = interleave3Ssse3(out, planes, count);
        // The scalar loop goes on where the kernel stopped: after 32 of 40 pixels the planes
        // advance by 32 bytes and the row by 96. Below sixteen pixels `done` is 0 and it does the
        // whole row.
        const unsigned char* rest[3] = {planes[0] + done, planes[1] + done, planes[2] + done};
        interleaveScalar<1>(out + 3 * size_t(done), rest, 3, count - done);
    } else if (sampleBytes == 1) {
        interleaveScalar<1>(out, planes, nPlanes, count);
    } else if (sampleBytes == 2) {
        interleaveScalar<2>(out, planes, nPlanes, count);
    } else {
        interleaveScalar<4>(out, planes, nPlanes, count);
    }
}

void deinterleavePlanes(unsigned char* const* planes, const unsigned char* in, int nPlanes, int count, int sampleBytes)
{
    if (nPlanes == 1) {
        std::memcpy(planes[0], in, size_t(count) * size_t(sampleBytes));
    } else if (vector3(nPlanes, sampleBytes)) {
        const int done = deinterleave3Ssse3(planes, in, count);
        // Here the planes are the output, so their advanced pointers keep the tail from
        // overwriting the pixels the kernel stored.
        unsigned char* rest[3] = {planes[0] + done, planes[1] + done, planes[2] + done};
        deinterleaveScalar<1>(rest, in + 3 * size_t(done), 3, count - done);
    } else if (sampleBytes == 1) {
        deinterleaveScalar<1>(planes, in, nPlanes, count);
    } else if (sampleBytes == 2) {
        deinterleaveScalar<2>(planes, in, nPlanes, count);
    } else {
        deinterleaveScalar<4>(planes, in, nPlanes, count);
    }
}

} // namespace Pelor::HostEmu
